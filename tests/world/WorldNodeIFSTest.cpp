/*
 * Checks reading, writing, cloning and animation of a whole IFS node. Most tests start from a node
 * made by WorldTest::makeIFS, write it to text, edit that text with ifsTextWith or replaced, and
 * read it back to see what the reader accepts, converts or refuses. The edits search for exact
 * pieces of the writer's output, so a change to its layout or to the values makeIFS sets shows up
 * here as a failed search.
 */
#include "world/WorldNodeIFS.h"

#include "world/AnimationContext.h"

#include "WorldBuilders.h"
#include "WorldTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Nebulith;

namespace
{

// The IFS text with `extra` inserted after the imaging element.
std::string ifsTextWith(const WorldNodeIFS& ifs, const std::string& extra)
{
	std::string text = WorldTest::writeNode(ifs);
	// Position of the closing line plus its length, so the extra text starts on the line after it.
	// This relies on the writer putting </imaging> on a line of its own behind one tab.
	const size_t pos = text.find("\t</imaging>\n") + std::string("\t</imaging>\n").size();
	return text.insert(pos, extra);
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
	const size_t pos = text.find(from);
	EXPECT_NE(pos, std::string::npos) << from;
	// Replaces the first occurrence. A missing pattern is reported as a failure and the text
	// returned unchanged, so a test does not silently go on with an edit that never happened.
	return pos == std::string::npos ? text : text.replace(pos, from.size(), to);
}

WorldNodeIFSRef readIFS(const std::string& text)
{
	WorldNodeIFSRef ifs = new WorldNodeIFS();
	WorldTest::readNode(*ifs, text);
	return ifs;
}

} // namespace

TEST(WorldNodeIFSTest, WriteReadAndClone)
{
	WorldNodeIFSRef ifs = WorldTest::makeIFS("Fractal", 2);
	// Two of the animation settings are given and the others stay null, so the text shows both how
	// present settings are ordered and that absent ones are not written.
	ifs->anim_fps = new WorldNodeReal("anim_fps", 25);
	ifs->anim_exposure_shape = new WorldNodeString("anim_exposure_shape", "triangular");
	const std::string text = WorldTest::writeNode(*ifs);
	EXPECT_EQ(text.substr(0, text.find('\n')), "<IFS name=\"Fractal\">");
	// Imaging, the present animation settings in their order, camera, iterators, colouring.
	const size_t imaging = text.find("\t<imaging"), fps = text.find("\t<real name=\"anim_fps\">25</real>"),
				 shape = text.find("\t<string name=\"anim_exposure_shape\">"), camera = text.find("\t<camera"),
				 iterators = text.find("\t<node name=\"iterators\">"), colouring = text.find("\t<colouring>");
	// A missing element has position npos, the largest value, and breaks the chain at the next
	// comparison. The last one has no next comparison, so colouring needs its own check.
	EXPECT_TRUE(imaging < fps && fps < shape && shape < camera && camera < iterators && iterators < colouring && colouring != std::string::npos);

	WorldNodeIFSRef read = readIFS(text);
	EXPECT_EQ(WorldTest::writeNode(*read), text);
	EXPECT_EQ(read->iterators->numChildren(), 2u);
	// The parent link does not appear in the text, so the round trip above could not reveal a
	// missing one.
	EXPECT_EQ(read->iterators->children[1]->parent, read->iterators.getPointer());
	// Absent animation settings stay null after reading; they are not filled with defaults.
	EXPECT_TRUE(read->anim_length.isNull() && read->wrap_anim.isNull() && read->anim_exposure_time.isNull());

	WorldNodeIFSRef copy = ifs->clone().downcast<WorldNodeIFS>();
	EXPECT_EQ(WorldTest::writeNode(*copy), text);
	EXPECT_NE(&copy->lock, &ifs->lock);
	EXPECT_NE(copy->iterators.getPointer(), ifs->iterators.getPointer());
	// Changing a value deep in the copy's camera shows that the clone reaches below the direct
	// children.
	copy->camera->rotate->value = 45;
	EXPECT_EQ(ifs->camera->rotate->value, 0.0);

	// An element tagged flam3_IFS reads the same.
	WorldNodeIFSRef older = readIFS(replaced(replaced(text, "<IFS name=", "<flam3_IFS name="), "</IFS>", "</flam3_IFS>"));
	// The comparison is with the unedited text: whatever tag was read, the node is written as IFS.
	EXPECT_EQ(WorldTest::writeNode(*older), text);
}

TEST(WorldNodeIFSTest, OlderForms)
{
	WorldNodeIFSRef ifs = WorldTest::makeIFS("", 1, 1024);
	// anim_length as an int element becomes a real; a legacy camera scale becomes sensor_width.
	std::string text = ifsTextWith(*ifs, "\t<int name=\"anim_length\">10</int>\n\t<int name=\"anim_fps\">24</int>\n");
	// Works as long as makeIFS writes a sensor_width of 4; otherwise replaced reports the missing
	// pattern.
	text = replaced(text, "<real name=\"sensor_width\">4</real>", "<real name=\"scale\">2</real>");
	WorldNodeIFSRef read = readIFS(text);
	ASSERT_TRUE(read->anim_length.nonNull() && read->anim_fps.nonNull());
	EXPECT_EQ(read->anim_length->value, 10.0);
	EXPECT_EQ(read->anim_fps->value, 24.0);
	ASSERT_TRUE(read->camera->sensor_width.nonNull());
	// The value is converted and not just renamed: 512 is the 1024 given to makeIFS divided by the
	// scale of 2.
	EXPECT_EQ(read->camera->sensor_width->value, 512.0);
	EXPECT_EQ(read->camera->sensor_width->name, "sensor_width");
	const std::string written = WorldTest::writeNode(*read);
	EXPECT_NE(written.find("\t<real name=\"anim_length\">10</real>\n"), std::string::npos);
	EXPECT_NE(written.find("\t\t<real name=\"sensor_width\">512</real>\n"), std::string::npos);

	// A real element wins over an int element of the same name.
	WorldNodeIFSRef both = readIFS(ifsTextWith(*ifs, "\t<int name=\"anim_length\">10</int>\n\t<real name=\"anim_length\">2.5</real>\n"));
	// The int element comes first in the text and still loses, so the tag decides and not the
	// order.
	EXPECT_EQ(both->anim_length->value, 2.5);
}

TEST(WorldNodeIFSTest, IteratorsFromTheFirstIteratorElementOn)
{
	WorldNodeIFSRef ifs = WorldTest::makeIFS("", 2);
	std::string text = WorldTest::writeNode(*ifs);
	text = replaced(text, "\t<node name=\"iterators\">\n", "\t<node name=\"iterators\">\n<!-- a comment -->\n<real name=\"skipped\">1</real>\n");
	// The element after the first iterator is read as an iterator, whatever its tag.
	text = replaced(text, "\t\t<iterator name=\"Iterator 1\">", "\t\t<other name=\"Iterator 1\">");
	// The pattern includes the end of the iterators node, so it matches the end tag of the last
	// iterator. Start and end tag have to change together for the text to stay well formed.
	text = replaced(text, "\t\t</iterator>\n\t</node>", "\t\t</other>\n\t</node>");
	WorldNodeIFSRef read = readIFS(text);
	// The comment and the real in front of the first iterator do not count, which leaves the two
	// iterators.
	ASSERT_EQ(read->iterators->numChildren(), 2u);
	EXPECT_EQ(read->iterators->children[1]->name, "Iterator 1");
	EXPECT_EQ(read->iterators->children[1]->getType(), WorldNodeIterator::TYPE_ID);
}

TEST(WorldNodeIFSTest, ReadingUpdatesTheAnimationForTimeZero)
{
	// A time curve on the first iterator's palette index with knots at 0, 1 and 3.
	WorldNodeIFSRef ifs = WorldTest::makeIFS("", 1);
	WorldNodeRealRef index = ifs->iterators->children[0].downcast<WorldNodeIterator>()->shader->palette_index;
	index->value = 0;
	// The arguments are value, then time. The curve holds 0 at time 0, 1 at time 1 and 0.5 at time
	// 3.
	index->setValueAtTime(1.0, 1.0);
	index->setValueAtTime(0.5, 3.0);

	WorldNodeIFSRef wrapped = readIFS(ifsTextWith(*ifs, "\t<real name=\"anim_length\">4</real>\n\t<bool name=\"wrap_anim\">true</bool>\n"));
	const WorldNodeCurve& wrapped_curve = *wrapped->iterators->children[0].downcast<WorldNodeIterator>()->shader->palette_index->val_curve;
	// With a length of 4, time 5 wraps to 5 - 4 = 1, where the value is 1. The test does not call
	// updateAnimation itself; reading has to leave the curve ready to evaluate.
	EXPECT_FLOAT_EQ(wrapped_curve.evaluate(5.f, true), wrapped_curve.evaluate(1.f, true));
	EXPECT_FLOAT_EQ(wrapped_curve.evaluate(1.f, true), 1.f);

	WorldNodeIFSRef plain = readIFS(ifsTextWith(*ifs, "\t<real name=\"anim_length\">4</real>\n"));
	const WorldNodeCurve& plain_curve = *plain->iterators->children[0].downcast<WorldNodeIterator>()->shader->palette_index->val_curve;
	EXPECT_FLOAT_EQ(plain_curve.evaluate(5.f, false), 0.5f); // After the last knot: its value.
	// An absent wrap_anim counts as false in the context.
	EXPECT_EQ(plain->makeAnimationContext(2.f).wrap_anim, false);
	EXPECT_EQ(plain->makeAnimationContext(2.f).anim_length, 4.f);
	EXPECT_EQ(plain->makeAnimationContext(2.f).time, 2.f);

	// setWrapAnim creates wrap_anim and trims the time curves beyond the first knot plus the length.
	ifs->setWrapAnim(true, 2);
	ASSERT_TRUE(ifs->wrap_anim.nonNull());
	EXPECT_TRUE(ifs->wrap_anim->value);
	// The first knot is at 0 and the length is 2, so the limit is 0 + 2 = 2: the knot at 3 goes
	// and the one at 1 stays.
	ASSERT_EQ(index->val_curve->knots.size(), 2u);
	EXPECT_EQ(index->val_curve->knots[1].time, 1.f);
	ifs->setWrapAnim(false, 0.5);
	EXPECT_FALSE(ifs->wrap_anim->value);
	// Switching wrapping off trims nothing, although the knot at 1 lies beyond 0 + 0.5.
	EXPECT_EQ(index->val_curve->knots.size(), 2u);
}

TEST(WorldNodeIFSTest, TransformsAndSubtree)
{
	WorldNodeIFSRef ifs = WorldTest::makeIFS("", 3);
	ifs->camera->viewing_transform = new WorldNodeFlam3Transform("Final");
	const std::vector<WorldNodeFlam3Transform*> transforms = ifs->getTransforms();
	// Three from the iterators, in their order, and the camera's viewing transform last.
	ASSERT_EQ(transforms.size(), 4u);
	EXPECT_EQ(transforms[2], ifs->iterators->children[2].downcast<WorldNodeIterator>()->transform.getPointer());
	EXPECT_EQ(transforms[3], ifs->camera->viewing_transform.getPointer());

	std::vector<WorldNode*> subtree;
	ifs->getSubtree(subtree);
	EXPECT_EQ(subtree[0], ifs.getPointer());
	EXPECT_EQ(subtree[1], ifs->imaging.getPointer());
	// The IFS is entry 0 and the imaging part takes 1 to 18, so the camera follows at 19.
	EXPECT_EQ(subtree[19], ifs->camera.getPointer()); // The imaging node lists itself and its 17 curves.
	EXPECT_EQ(ifs->subtreeIndexOf(ifs->colouring.getPointer()), (int32_t)subtree.size() - 2);
}

TEST(WorldNodeIFSTest, MissingParts)
{
	const std::string text = WorldTest::writeNode(*WorldTest::makeIFS("", 1));
	// Cuts from the opening text through the end of the closing text, in a copy, so each case
	// starts from the complete IFS.
	auto without = [&](const std::string& open, const std::string& close) {
		const size_t begin = text.find(open);
		const size_t end = text.find(close, begin) + close.size();
		return std::string(text).erase(begin, end - begin);
	};
	// In the last case the imaging element is present, but a comment stands directly in front of
	// it, and the reader reports the element as missing.
	const std::pair<std::string, std::string> cases[] = {
		{ without("\t<imaging", "</imaging>\n"), "Missing imaging element (in element 'IFS', around line 1, column 1)." },
		{ without("\t<camera", "</camera>\n"), "Missing camera element (in element 'IFS', around line 1, column 1)." },
		{ without("\t<colouring", "</colouring>\n"), "Missing colouring element (in element 'IFS', around line 1, column 1)." },
		{ replaced(text, "<imaging name=\"Imaging\">", "<!--imaging--><imaging name=\"Imaging\">"),
			"Missing imaging element (in element 'IFS', around line 1, column 1)." },
	};
	for(const auto& c : cases)
	{
		WorldNodeIFS ifs;
		EXPECT_EQ(WorldTest::readError(ifs, c.first), c.second);
	}

	// Every selector needs one weight per iterator; more are accepted.
	WorldNodeIFSRef two = WorldTest::makeIFS("", 2);
	// The second iterator is left with one weight for two iterators, while the first gets three.
	// The error names the second, so the surplus in the first was accepted.
	two->iterators->children[1].downcast<WorldNodeIterator>()->weights_selector->per_iterator_weights->children.pop_back();
	two->iterators->children[0].downcast<WorldNodeIterator>()->weights_selector->per_iterator_weights->addChild(new WorldNodeReal("extra", 1));
	const std::string short_text = WorldTest::writeNode(*two);
	// Newlines before the element plus one, since lines count from 1. Column 9 in the message fits
	// two tabs counted as four columns each.
	const size_t line = std::count(short_text.begin(), short_text.begin() + short_text.find("<iterator name=\"Iterator 1\">"), '\n') + 1;
	WorldNodeIFS ifs;
	EXPECT_EQ(WorldTest::readError(ifs, short_text),
		"The weights_selector of iterator 'Iterator 1' has 1 per_iterator_weights entries for 2 iterators (in element 'iterator', around line " +
			std::to_string(line) + ", column 9).");
}

// The weights table grows with the square of the iterator count: more than the bound is refused before any iterator
// is read.
TEST(WorldNodeIFSTest, TooManyIteratorsAreRefused)
{
	const std::string text = WorldTest::writeNode(*WorldTest::makeIFS("", 1));
	std::string many;
	// The loop includes the bound, which gives one iterator more than allowed. The elements are
	// empty because none of them has to be read.
	for(size_t i = 0; i <= WorldNodeIFS::MAX_ITERATORS; ++i)
		many += "<iterator/>";
	const size_t begin = text.find("<iterator ");
	const size_t end = text.find("</iterator>", begin) + std::string("</iterator>").size();
	const std::string too_many = std::string(text).replace(begin, end - begin, many);
	const size_t line = std::count(too_many.begin(), too_many.begin() + too_many.find("<node name=\"iterators\">"), '\n') + 1;
	WorldNodeIFS ifs;
	// The 512 is spelled out here, so a change to MAX_ITERATORS has to be made in this message
	// too. The position is that of the iterators node, not of a single iterator.
	EXPECT_EQ(WorldTest::readError(ifs, too_many), "Error: An IFS may have at most 512 iterators (in element 'node', around line " +
		std::to_string(line) + ", column 5).");
}
