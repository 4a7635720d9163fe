/*
 * Checks the behaviour shared by world nodes and the list node that holds them. A list keeps
 * references to its children, and each child has one parent link back, which adding, removing and
 * cloning must keep in step. Subtree order and index lookups follow the same walk, so an index
 * found in a tree matches the position in its collected nodes. XML writing and animation calls go
 * from the list down to its children.
 */
#include "world/WorldNodeList.h"

#include "world/AnimationContext.h"
#include "world/WorldNodeCurve.h"
#include "world/WorldNodeInt.h"
#include "world/WorldNodeReal.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;
using WorldTest::writeNode;

TEST(WorldNodeTest, TypeNamesFollowTheIdTable)
{
	const char* expected[] = {"root", "camera", "colouring", "node", "curve", "vec2_curve", "IFS", "imaging", "iterator",
		"metadata", "flam3_variation", "flam3_transform", "shader", "int", "bool", "string", "table", "vec2_table", "vec2",
		"vec4", "real", "affine2", "transform_def", "weights_selector", "shader"};
	// Ids 12 and 24 both give "shader", so a type name cannot always be turned back into one id.
	// The ids just outside the table, -1 and 25, give "Unknown".
	for(int32_t id = 0; id <= 24; ++id)
		EXPECT_EQ(expected[id], WorldNode::typeNameForId(id)) << id;
	EXPECT_EQ("Unknown", WorldNode::typeNameForId(-1));
	EXPECT_EQ("Unknown", WorldNode::typeNameForId(25));
	EXPECT_EQ("node", WorldNodeList().typeName());
	EXPECT_EQ("real", WorldNodeReal().typeName());
}

TEST(WorldNodeTest, NameAttributeIsEscapedAndWrittenEvenWhenEmpty)
{
	WorldNodeReal real;
	EXPECT_EQ(" name=\"\"", real.nameAttributeText());
	// Quotes are escaped as well as the markup characters, since the name is written inside a
	// quoted attribute.
	real.setName("a&b\"c<d>");
	EXPECT_EQ(" name=\"a&amp;b&quot;c&lt;d&gt;\"", real.nameAttributeText());
}

TEST(WorldNodeListTest, SubtreeIsDepthFirstPreOrderWithoutParameterCurves)
{
	WorldNodeListRef outer = new WorldNodeList("outer");
	WorldNodeListRef inner = new WorldNodeList("inner");
	WorldNodeRealRef real = new WorldNodeReal("r", 1.0);
	real->setValueAtTime(2.0, 1.0); // Gives the real a val_curve, which is not listed.
	ASSERT_TRUE(real->val_curve.nonNull());
	WorldNodeRef tail = new WorldNodeInt("n", 3);
	outer->addChild(inner);
	inner->addChild(real);
	outer->addChild(tail);

	std::vector<WorldNode*> nodes;
	outer->getSubtree(nodes);
	ASSERT_EQ(4u, nodes.size());
	EXPECT_EQ(outer.getPointer(), nodes[0]);
	EXPECT_EQ(inner.getPointer(), nodes[1]);
	EXPECT_EQ(real.getPointer(), nodes[2]);
	EXPECT_EQ(tail.getPointer(), nodes[3]);

	// The index counts nodes in the walk above, starting with the list itself at 0: outer 0, inner
	// 1, real 2, tail 3. Whatever the walk does not visit gives -1, be it a parameter's curve or a
	// node further up the tree.
	EXPECT_EQ(0, outer->subtreeIndexOf(outer.getPointer()));
	EXPECT_EQ(2, outer->subtreeIndexOf(real.getPointer()));
	EXPECT_EQ(3, outer->subtreeIndexOf(tail.getPointer()));
	EXPECT_EQ(-1, outer->subtreeIndexOf(real->val_curve.getPointer()));
	EXPECT_EQ(-1, inner->subtreeIndexOf(outer.getPointer()));
}

TEST(WorldNodeListTest, AddChildSetsTheParent)
{
	WorldNodeListRef list = new WorldNodeList("l");
	WorldNodeRef child = new WorldNodeInt("n", 1);
	EXPECT_EQ(nullptr, child->parent);
	list->addChild(child);
	EXPECT_EQ(list.getPointer(), child->parent);
	EXPECT_EQ(1u, list->numChildren());
}

TEST(WorldNodeListTest, CloneIsDeepWithParentsInTheCopy)
{
	WorldNodeListRef list = new WorldNodeList("l");
	WorldNodeRealRef real = new WorldNodeReal("r", 1.5);
	list->addChild(real);
	list->addChild(new WorldNodeList("sub"));

	WorldNodeListRef copy = list->clone().downcast<WorldNodeList>();
	EXPECT_EQ("l", copy->name);
	// The copy is a root of its own until it is added somewhere; its children point to the copy
	// and the originals still point to the source.
	EXPECT_EQ(nullptr, copy->parent);
	ASSERT_EQ(2u, copy->numChildren());
	for(size_t i = 0; i < 2; ++i)
	{
		EXPECT_NE(list->children[i].getPointer(), copy->children[i].getPointer());
		EXPECT_EQ(copy.getPointer(), copy->children[i]->parent);
		EXPECT_EQ(list.getPointer(), list->children[i]->parent);
	}
	copy->children[0].downcast<WorldNodeReal>()->value = 7.0;
	EXPECT_EQ(1.5, real->value);
}

TEST(WorldNodeListTest, RemoveChildRemovesEveryOccurrenceAndClearsTheParent)
{
	WorldNodeListRef list = new WorldNodeList("l");
	WorldNodeRef a = new WorldNodeInt("a", 1);
	WorldNodeRef b = new WorldNodeInt("b", 2);
	list->addChild(a);
	list->addChild(b);
	// The same node may be listed twice. The children are now a, b, a, and one removal takes out
	// both entries, leaving b at index 0.
	list->addChild(a);

	list->removeChild(a);
	ASSERT_EQ(1u, list->numChildren());
	EXPECT_EQ(b, list->children[0]);
	EXPECT_EQ(nullptr, a->parent);

	// Removing a node that is not in the list does nothing, and the remaining child keeps its
	// parent.
	WorldNodeRef stranger = new WorldNodeInt("s", 3);
	list->removeChild(stranger);
	EXPECT_EQ(1u, list->numChildren());
	EXPECT_EQ(list.getPointer(), b->parent);
}

TEST(WorldNodeListTest, RemoveChildByItsOwnElementReleasesTheNode)
{
	WorldNodeListRef list = new WorldNodeList("l");
	list->addChild(new WorldNodeInt("a", 1));
	list->addChild(new WorldNodeInt("b", 2));
	// The list holds the sole reference to each of these nodes, so the removal below releases the
	// first one while the argument still names its slot. The raw pointer lets the test recognise b
	// after it moves from index 1 to 0 without adding a reference.
	WorldNode* b = list->children[1].getPointer();
	list->removeChild(list->children[0]); // The argument refers into the vector being replaced.
	ASSERT_EQ(1u, list->numChildren());
	EXPECT_EQ(b, list->children[0].getPointer());
}

TEST(WorldNodeListTest, RemoveChildKeepsAParentLinkToAnotherList)
{
	WorldNodeListRef first = new WorldNodeList("first");
	WorldNodeListRef second = new WorldNodeList("second");
	WorldNodeRef node = new WorldNodeInt("n", 1);
	first->addChild(node);
	second->addChild(node); // Now the node's parent is the second list.
	// The parent link is cleared if it points to the list doing the removal. Here it already
	// points to the second list, so clearing it would cut the node off from a list that still
	// holds it.
	first->removeChild(node);
	EXPECT_EQ(second.getPointer(), node->parent);
}

TEST(WorldNodeListTest, WritesNameOnlyWhenNotEmpty)
{
	// Unlike an int or a real, which write name="" for an empty name, a list leaves the attribute
	// out.
	EXPECT_EQ("<node>\n</node>\n", writeNode(WorldNodeList()));

	WorldNodeList list("iterators");
	list.addChild(new WorldNodeInt("n", -4));
	EXPECT_EQ("\t<node name=\"iterators\">\n\t\t<int name=\"n\">-4</int>\n\t</node>\n", writeNode(list, 1));
}

TEST(WorldNodeListTest, ForwardsAnimationCallsToChildren)
{
	WorldNodeList list;
	WorldNodeRealRef real = new WorldNodeReal("r", 0.0);
	real->setValueAtTime(1.0, 5.0); // Knots at 0 and 5.
	// A third knot, so that the trim at time 6 has something to remove. Two knots left afterwards
	// show that the list passed the call on to its child.
	real->val_curve->setKnot(10.f, 2.f);
	list.addChild(real);

	list.trimAnimation(true, 6.0);
	EXPECT_EQ(2u, real->val_curve->knots.size());

	AnimationContext context;
	list.updateAnimation(context);
	// The child's lookup table has as many times as the curve has knots left.
	EXPECT_EQ(2u, real->val_curve->table.times.size());
}
