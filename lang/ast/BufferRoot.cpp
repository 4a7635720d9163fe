#include "lang/ast/BufferRoot.h"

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

} // namespace Virel
