/*
 * Holds the top-level definitions of one source buffer and applies whole-tree operations to them
 * in order. traverse puts the root at the bottom of the ancestor stack, so that a definition finds
 * its parent there while a pass runs; print and sourceString simply visit the list. Asking the
 * root for a type or a clone throws.
 */
#include "lang/ast/BufferRoot.h"

#include "lang/ast/ArithmeticExpressions.h"
#include "lang/ast/BracketLiterals.h"
#include "lang/ast/ConstantFolding.h"
#include "lang/ast/IntArithmetic.h"
#include "lang/ast/IntervalSet.h"
#include "lang/ast/LetBlock.h"
#include "lang/ast/NamedConstant.h"
#include "lang/ast/PassContext.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/ast/Variable.h"
#include "lang/frontend/Token.h"
#include "lang/vm/CheckedCast.h"
#include "lang/vm/FunctionDefinition.h"
#include "lang/vm/FunctionExpression.h"
#include "lang/vm/FunctionTable.h"
#include "lang/vm/GetTupleElementBuiltInFunc.h"
#include "lang/vm/InterpreterState.h"
#include <algorithm>
#include <limits>

#include "lang/vm/FunctionDefinition.h"

namespace Virel
{

TypeRef BufferRoot::type() const { throw BaseException("root has no type."); }

ASTNodeRef BufferRoot::clone(CloneMap&) { throw BaseException("BufferRoot::clone()"); }

void BufferRoot::print(int depth, std::ostream& s) const
{
	for(const ASTNodeRef& def : top_level_defs)
	{
		def->print(depth + 1, s);
		s << "\n";
	}
}

std::string BufferRoot::sourceString() const
{
	std::string s;
	for(const ASTNodeRef& def : top_level_defs)
	{
		// Built-in and external definitions have no source text.
		if(def->node_type == FunctionDefinitionType && static_cast<const FunctionDefinition&>(*def).body.isNull())
			continue;
		s += def->sourceString() + "\n";
	}
	return s + "\n";
}

void BufferRoot::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	stack.clear();
	stack.push_back(this);
	for(size_t i = 0; i < top_level_defs.size(); ++i)
	{
		// The index and the held reference keep this loop valid if a pass replaces or adds entries
		// in top_level_defs during the walk; iterators could dangle.
		const ASTNodeRef node = top_level_defs[i];
		node->traverse(context, stack);
	}
	stack.pop_back();
}

} // namespace Virel
