#include "lang/ast/PassContext.h"

#include "lang/ast/ArithmeticExpressions.h"
#include "lang/ast/LetBlock.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/ast/Variable.h"
#include "lang/vm/FunctionDefinition.h"
#include <gtest/gtest.h>

using namespace Virel;

namespace
{

// Counts destructions, so tests can tell when a node is freed.
class CountedLiteral : public IntLiteral
{
public:
	CountedLiteral(int64_t v, int* destroyed_) : IntLiteral(v, 32, true, invalidBufferPosition()), destroyed(destroyed_) {}
	~CountedLiteral() { ++*destroyed; }
	int* destroyed;
};

ASTNodeRef lit(int64_t v) { return new IntLiteral(v, 32, true, invalidBufferPosition()); }

} // namespace

TEST(PassContextTest, ReplacementFindsTheParentWhetherTheNodePushedItselfOrNot)
{
	int destroyed = 0;
	const ASTNodeRef old_child = new CountedLiteral(1, &destroyed);
	Reference<AdditionExpression> sum = new AdditionExpression(old_child, lit(2), invalidBufferPosition());
	{
		PassContext context(PassKind_SimplifyIf);
		// A leaf does not push itself: the parent is on top.
		std::vector<ASTNode*> stack{ sum.getPointer() };
		ASTNode* old_ptr = old_child.getPointer();
		const ASTNodeRef replacement = lit(5);
		ASTNodeRef(old_child); // The tree and the context keep it from here on.
		replaceNodeInParent(context, stack, old_ptr, replacement);
		EXPECT_TRUE(context.tree_changed);
		EXPECT_EQ(sum->a.getPointer(), replacement.getPointer());
		EXPECT_EQ(stack.size(), 1u);
		EXPECT_EQ(context.replaced_nodes.size(), 1u);
	}

	// A node that pushed itself: the entry below it is the parent.
	Reference<AdditionExpression> outer = new AdditionExpression(sum.getPointer(), lit(3), invalidBufferPosition());
	PassContext context(PassKind_SimplifyIf);
	std::vector<ASTNode*> stack{ outer.getPointer(), sum.getPointer() };
	replaceNodeInParent(context, stack, sum.getPointer(), lit(9));
	EXPECT_EQ(outer->a->node_type, IntLiteralType);
	EXPECT_EQ(stack.size(), 2u);
}

TEST(PassContextTest, ReplacedNodesLiveUntilTheContextEnds)
{
	int destroyed = 0;
	Reference<AdditionExpression> sum = new AdditionExpression(new CountedLiteral(1, &destroyed), lit(2), invalidBufferPosition());
	{
		PassContext context(PassKind_SimplifyIf);
		std::vector<ASTNode*> stack{ sum.getPointer() };
		for(int i = 0; i < 6; ++i) // Past the four inline entries.
			replaceNodeInParent(context, stack, sum->a.getPointer(), i == 0 ? lit(7) : ASTNodeRef(new CountedLiteral(i, &destroyed)));
		EXPECT_EQ(destroyed, 0);
		EXPECT_EQ(context.replaced_nodes.size(), 6u);
	}
	EXPECT_EQ(destroyed, 5); // The five counted literals taken out; the sixth is still in the tree.
}

TEST(PassContextTest, CloneSubtreeRepointsLinksIntoTheCopy)
{
	// let a = 1 in a + b, with b bound to a clause outside the copied subtree.
	const Reference<LetNode> outer_clause = new LetNode({ LetNodeVar("b", TypeRef()) }, lit(4), invalidBufferPosition());
	const Reference<LetNode> clause = new LetNode({ LetNodeVar("a", TypeRef()) }, lit(1), invalidBufferPosition());
	Reference<Variable> a = new Variable("a", invalidBufferPosition());
	a->binding_type = LetVariable;
	a->bound_let_node = clause.getPointer();
	a->let_var_index = 0;
	Reference<Variable> b = new Variable("b", invalidBufferPosition());
	b->binding_type = LetVariable;
	b->bound_let_node = outer_clause.getPointer();
	b->let_var_index = 0;
	const ASTNodeRef block = new LetBlock(new AdditionExpression(a.getPointer(), b.getPointer(), invalidBufferPosition()), { clause }, invalidBufferPosition());

	const ASTNodeRef copy = cloneSubtree(block);
	const LetBlock& copied_block = static_cast<const LetBlock&>(*copy);
	const AdditionExpression& copied_sum = static_cast<const AdditionExpression&>(*copied_block.expr);
	const Variable& copied_a = static_cast<const Variable&>(*copied_sum.a);
	const Variable& copied_b = static_cast<const Variable&>(*copied_sum.b);
	EXPECT_EQ(copied_a.bound_let_node, copied_block.lets[0].getPointer());
	EXPECT_NE(copied_a.bound_let_node, clause.getPointer());
	EXPECT_EQ(copied_b.bound_let_node, outer_clause.getPointer());
}
