#include "world/WorldNodePath.h"

#include "WorldBuilders.h"

#include <gtest/gtest.h>

using namespace Nebulith;

namespace
{

WorldNodeIFSRef cloneOf(const WorldNodeIFSRef& ifs) { return ifs->clone().downcast<WorldNodeIFS>(); }

WorldNodeIteratorRef iteratorOf(const WorldNodeIFSRef& ifs, size_t i)
{
	return ifs->iterators->children[i].downcast<WorldNodeIterator>();
}

} // namespace

TEST(WorldNodePath, EveryNodeOfAnIFSIsFoundAgainInItselfAndInACopy)
{
	const WorldNodeIFSRef ifs = WorldTest::makeIFS("paths", 3);
	const WorldNodeIFSRef copy = cloneOf(ifs);
	std::vector<WorldNode*> nodes, copied;
	ifs->getSubtree(nodes);
	copy->getSubtree(copied);
	ASSERT_EQ(nodes.size(), copied.size());
	for(size_t i = 0; i < nodes.size(); ++i)
	{
		WorldNodePath path;
		ASSERT_TRUE(findWorldNodePath(*ifs, nodes[i], path)) << i;
		EXPECT_EQ(path.empty(), i == 0);
		EXPECT_EQ(worldNodeAtPath(*ifs, path), nodes[i]) << i << " " << nodes[i]->name;
		EXPECT_EQ(worldNodeAtPath(*copy, path), copied[i]) << i << " " << nodes[i]->name;
	}
	WorldNodePath path;
	EXPECT_FALSE(findWorldNodePath(*ifs, copied[5], path));
	EXPECT_TRUE(path.empty());
	EXPECT_FALSE(findWorldNodePath(*ifs, nullptr, path));
}

TEST(WorldNodePath, EditsBeforeTheNodeDoNotMoveWhatThePathFinds)
{
	const WorldNodeIFSRef ifs = WorldTest::makeIFS("paths", 3);
	WorldNodePath pre1, pre0, weight;
	ASSERT_TRUE(findWorldNodePath(*ifs, iteratorOf(ifs, 1)->transform->pre_affine.getPointer(), pre1));
	ASSERT_TRUE(findWorldNodePath(*ifs, iteratorOf(ifs, 0)->transform->pre_affine.getPointer(), pre0));
	ASSERT_TRUE(findWorldNodePath(*ifs, iteratorOf(ifs, 2)->weights_selector->per_iterator_weights->children[1].getPointer(), weight));

	// A camera transform ahead of the iterators shifts every later node's position in the subtree.
	WorldNodeIFSRef with_camera = cloneOf(ifs);
	with_camera->camera->viewing_transform = new WorldNodeFlam3Transform("Camera transform");
	EXPECT_EQ(worldNodeAtPath(*with_camera, pre1), iteratorOf(with_camera, 1)->transform->pre_affine.getPointer());
	EXPECT_EQ(worldNodeAtPath(*with_camera, weight),
		iteratorOf(with_camera, 2)->weights_selector->per_iterator_weights->children[1].getPointer());

	// Without iterator 0, iterator 1 is found by its name; iterator 0's nodes are nowhere.
	WorldNodeIFSRef without_first = cloneOf(ifs);
	without_first->iterators->removeChild(WorldNodeRef(without_first->iterators->children[0]));
	EXPECT_EQ(worldNodeAtPath(*without_first, pre1), iteratorOf(without_first, 0)->transform->pre_affine.getPointer());
	EXPECT_EQ(worldNodeAtPath(*without_first, pre0), nullptr);

	// Two iterators of the name, neither where the path says: none is taken.
	WorldNodeIFSRef doubled = cloneOf(ifs);
	doubled->iterators->removeChild(WorldNodeRef(doubled->iterators->children[0]));
	iteratorOf(doubled, 0)->name = "Iterator 2";
	EXPECT_EQ(worldNodeAtPath(*doubled, pre1), nullptr);
	EXPECT_EQ(worldNodeAtPath(*doubled, pre0), nullptr);
	// A node renamed in place is found by its position and type; one renamed in a list that also lost a node
	// is not known to be the one meant.
	WorldNodeIFSRef renamed = cloneOf(ifs);
	iteratorOf(renamed, 1)->name = "Other";
	iteratorOf(renamed, 1)->transform->pre_affine->name = "abcd";
	EXPECT_EQ(worldNodeAtPath(*renamed, pre1), iteratorOf(renamed, 1)->transform->pre_affine.getPointer());
	WorldNodePath renamed_pre;
	ASSERT_TRUE(findWorldNodePath(*renamed, iteratorOf(renamed, 1)->transform->pre_affine.getPointer(), renamed_pre));
	EXPECT_EQ(worldNodeAtPath(*ifs, renamed_pre), iteratorOf(ifs, 1)->transform->pre_affine.getPointer());
	renamed->iterators->removeChild(WorldNodeRef(renamed->iterators->children[2]));
	EXPECT_EQ(worldNodeAtPath(*renamed, pre1), nullptr);
	// A node of another type in the renamed node's place is not it.
	WorldNodeIFSRef retyped = cloneOf(ifs);
	retyped->iterators->children[1] = new WorldNodeReal("Iterator 1", 1);
	EXPECT_EQ(worldNodeAtPath(*retyped, pre1), nullptr);
}
