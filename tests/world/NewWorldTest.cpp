/*
 * Checks newEmptyWorld twice over: with an empty template, where the world gets default settings
 * and a drawn palette, and with a template whose imaging and colouring are carried over. The
 * results are read from the returned node tree and from the text that WorldTest::writeNode makes
 * of it. Random use is checked by copying the generator before a call, stepping that copy with
 * advanced and comparing the two with sameState. The copy has to be taken before the call under
 * test, because the call moves the generator it is given.
 */
#include "world/NewWorld.h"

#include "utils/PCG32.h"
#include "world/WorldNodeIFS.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;

namespace
{

// The increment is compared too, because it selects the stream: two generators with equal state
// but different increments part ways at the next draw.
bool sameState(const PCG32& a, const PCG32& b)
{
	return a.state == b.state && a.increment == b.increment;
}

// Works on a by-value copy, so the caller's generator stays where it was.
PCG32 advanced(PCG32 rng, int num_draws)
{
	for(int i = 0; i < num_draws; ++i)
		rng.next();
	return rng;
}

TEST(NewWorldTest, EmptyTemplateGivesTheDefaultWorld)
{
	PCG32 rng(31, 1);
	const PCG32 before = rng;
	const WorldNodeIFSRef ifs = newEmptyWorld(WorldNodeIFSRef(), 8, 800, 600, rng);
	// Five draws for each of the 8 palette knots make 40. An extra draw for the camera or imaging
	// would shift whatever is drawn after this call.
	EXPECT_TRUE(sameState(rng, advanced(before, 5 * 8)));
	EXPECT_EQ(ifs->name, "New empty world");
	EXPECT_EQ(ifs->iterators->name, "iterators");
	EXPECT_EQ(ifs->iterators->numChildren(), 0u);
	EXPECT_TRUE(ifs->anim_length.isNull());
	EXPECT_TRUE(ifs->anim_fps.isNull());
	EXPECT_TRUE(ifs->anim_exposure_time.isNull());
	EXPECT_TRUE(ifs->anim_exposure_shape.isNull());
	EXPECT_TRUE(ifs->wrap_anim.isNull());

	const WorldNodeCamera& cam = *ifs->camera;
	EXPECT_EQ(cam.name, "Camera");
	EXPECT_EQ(cam.pos->name, "pos");
	EXPECT_EQ(cam.pos->x, 0.0);
	EXPECT_EQ(cam.pos->y, 0.0);
	EXPECT_TRUE(cam.pos->val_curve.isNull());
	EXPECT_EQ(cam.rotate->value, 0.0);
	EXPECT_EQ(cam.sensor_width->value, 4.0);
	EXPECT_TRUE(cam.viewing_transform.isNull());

	const WorldNodeImaging& im = *ifs->imaging;
	EXPECT_EQ(im.name, "Imaging");
	EXPECT_EQ(im.image_width->value, 800);
	EXPECT_EQ(im.image_height->value, 600);
	EXPECT_EQ(im.image_aa_level->value, 2);
	// The exact match needs double storage: 0.1 held as a float would widen to a slightly
	// different double and fail.
	EXPECT_EQ(im.background_colour->values[0], 0.1);
	EXPECT_EQ(im.background_colour->values[3], 1.0);
	EXPECT_EQ(im.flam3_gamma->value, 3.6);
	EXPECT_EQ(im.flam3_highlight_power->value, 0.003);
	EXPECT_EQ(im.flam3_gamma_linear_threshold->value, 0.0);
	EXPECT_TRUE(im.mitchell_netravali_blur.isNull());
	EXPECT_TRUE(im.mitchell_netravali_ring.isNull());
	EXPECT_TRUE(im.mitchell_netravali_width.isNull());

	ASSERT_TRUE(ifs->colouring.nonNull());
	EXPECT_EQ(ifs->colouring->name, "Colouring");
	EXPECT_EQ(ifs->colouring->hue->knots.size(), 8u);
}

TEST(NewWorldTest, DefaultWorldWritesItsParts)
{
	PCG32 rng(2, 1);
	const std::string text = WorldTest::writeNode(*newEmptyWorld(WorldNodeIFSRef(), 2, 1024, 640, rng));
	const char* expected_in_order[] = {
		"<IFS name=\"New empty world\">\n",
		"\t<imaging name=\"Imaging\">\n",
		"\t\t<int name=\"image_width\">1024</int>\n",
		"\t\t<int name=\"image_height\">640</int>\n",
		"\t\t<int name=\"image_aa_level\">2</int>\n",
		"\t\t<int name=\"image_layers\">1</int>\n",
		"\t\t<int name=\"image_quality\">0</int>\n",
		"\t\t<string name=\"antialiasing_mode\">strong</string>\n",
		"\t\t<real name=\"brightness\">4</real>\n",
		"\t\t<bool name=\"apply_bg_before_curves\">false</bool>\n",
		"\t\t<real name=\"flam3_gamma\">3.6</real>\n",
		"\t\t<real name=\"flam3_vibrancy\">1</real>\n",
		"\t\t<bool name=\"flam3_use_highlight_power\">false</bool>\n",
		"\t\t<real name=\"flam3_highlight_power\">0.003</real>\n",
		"\t\t<real name=\"flam3_gamma_linear_threshold\">0</real>\n",
		"\t<camera name=\"Camera\">\n",
		"\t\t<real name=\"rotate\">0</real>\n",
		"\t\t<real name=\"sensor_width\">4</real>\n",
		"\t<node name=\"iterators\">\n",
		"\t</node>\n",
		"\t<colouring>\n",
		"</IFS>\n",
	};
	// Each search starts one character past the start of the previous match, so the lines must
	// appear in this order, while unlisted lines may stand between them.
	size_t pos = 0;
	for(const char* line : expected_in_order)
	{
		const size_t found = text.find(line, pos);
		ASSERT_NE(found, std::string::npos) << line << "\nin\n" << text;
		pos = found + 1;
	}
	// These searches cover the text from its start, since an unset optional part must not be
	// written anywhere.
	EXPECT_EQ(text.find("anim_"), std::string::npos);
	EXPECT_EQ(text.find("wrap_anim"), std::string::npos);
	EXPECT_EQ(text.find("mitchell"), std::string::npos);
}

TEST(NewWorldTest, TemplateImagingAndColouringAreCopiedWithoutDrawing)
{
	PCG32 rng(40, 1);
	const WorldNodeIFSRef templ = newEmptyWorld(WorldNodeIFSRef(), 4, 320, 200, rng);
	// Copied after the template is built, so the 20 draws for its 4 knots do not count.
	const PCG32 before = rng;
	const WorldNodeIFSRef ifs = newEmptyWorld(templ, 8, 1024, 640, rng);
	EXPECT_TRUE(sameState(rng, before));
	// Different pointers with equal text mean a copy; a shared node would let an edit of one world
	// show in the other.
	EXPECT_NE(ifs->imaging.getPointer(), templ->imaging.getPointer());
	EXPECT_NE(ifs->colouring.getPointer(), templ->colouring.getPointer());
	EXPECT_EQ(WorldTest::writeNode(*ifs->imaging), WorldTest::writeNode(*templ->imaging));
	EXPECT_EQ(WorldTest::writeNode(*ifs->colouring), WorldTest::writeNode(*templ->colouring));
	// The template wins over the arguments: width 320 instead of 1024, and 4 knots instead of 8.
	EXPECT_EQ(ifs->imaging->image_width->value, 320);
	EXPECT_EQ(ifs->colouring->hue->knots.size(), 4u);

	// Imaging only: the palette is drawn.
	templ->colouring.reset();
	// The call above drew nothing, so before still matches rng here, and 3 knots take 15 draws.
	const WorldNodeIFSRef ifs2 = newEmptyWorld(templ, 3, 1024, 640, rng);
	EXPECT_TRUE(sameState(rng, advanced(before, 15)));
	EXPECT_EQ(ifs2->imaging->image_width->value, 320);
	EXPECT_EQ(ifs2->colouring->hue->knots.size(), 3u);
	EXPECT_TRUE(templ->colouring.isNull());
}

} // namespace
