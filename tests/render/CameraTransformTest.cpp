/*
 * Checks the mapping from world coordinates to grid cells, first from plain numbers and then from
 * a world's camera at a given time. Both forms of computeCameraTransform fill a CameraTransform,
 * which mapPoint applies to a world point so that the tables can state expected cells. Cell (0, 0)
 * is the top left corner and Y grows downwards, while world y grows upwards. The camera tests load
 * the world afresh for each case, because they change it.
 */
#include "render/CameraTransform.h"

#include "utils/Exception.h"
#include "world/AnimationContext.h"
#include "world/WorldDocument.h"
#include "world/WorldNodeIFS.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

// Takes the offset from the top left corner and projects it on the two axes, which are scaled in
// cells per world unit. With the corner at (-2, 2) and axes (250, 0) and (0, -250), the point (2,
// 2) has offset (4, 0) and lands on cell (1000, 0).
void mapPoint(const CameraTransform& t, double px, double py, double& X, double& Y)
{
	const double dx = px - t.top_left[0];
	const double dy = py - t.top_left[1];
	X = t.x_axis[0] * dx + t.x_axis[1] * dy;
	Y = t.y_axis[0] * dx + t.y_axis[1] * dy;
}

} // namespace

TEST(CameraTransform, MapsWorldPointsToCells)
{
	// On the wide grid a unit spans 2064 / 4 = 516 cells both ways, so the half height is 648 /
	// 516, the same as 2 * 1296 / 2064.
	struct Case
	{
		const char* name;
		int gx, gy;
		double aspect, rotate, sensor_width, pos[2];
		double p[2];
		double X, Y;
	} cases[] = {
		{ "centre", 1000, 1000, 1.0, 0.0, 4.0, { 0, 0 }, { 0, 0 }, 500, 500 },
		{ "top right corner", 1000, 1000, 1.0, 0.0, 4.0, { 0, 0 }, { 2, 2 }, 1000, 0 },
		{ "bottom left corner", 1000, 1000, 1.0, 0.0, 4.0, { 0, 0 }, { -2, -2 }, 0, 1000 },
		{ "moved camera", 1000, 1000, 1.0, 0.0, 4.0, { 1, -1 }, { 1, -1 }, 500, 500 },
		// Wide grid: the sensor height is the width over the aspect.
		{ "wide grid", 2064, 1296, 2064.0 / 1296.0, 0.0, 4.0, { 0, 0 }, { 2, 0 }, 2064, 648 },
		{ "wide grid top", 2064, 1296, 2064.0 / 1296.0, 0.0, 4.0, { 0, 0 }, { 0, 2.0 * 1296 / 2064 }, 1032, 0 },
		// Turning the camera by 90 degrees: world +y now points along +X.
		{ "rotated", 1000, 1000, 1.0, 90.0, 4.0, { 0, 0 }, { 0, 1 }, 750, 500 },
		{ "rotated x", 1000, 1000, 1.0, 90.0, 4.0, { 0, 0 }, { 1, 0 }, 500, 750 },
	};
	for(const Case& c : cases)
	{
		CameraTransform t;
		computeCameraTransform(c.gx, c.gy, c.aspect, c.rotate, c.sensor_width, c.pos, t);
		double X, Y;
		mapPoint(t, c.p[0], c.p[1], X, Y);
		EXPECT_NEAR(X, c.X, 1e-9) << c.name;
		EXPECT_NEAR(Y, c.Y, 1e-9) << c.name;
	}
}

TEST(CameraTransform, AxesAndCorner)
{
	CameraTransform t;
	const double pos[2] = { 0.0, 0.0 };
	computeCameraTransform(1000, 1000, 1.0, 0.0, 4.0, pos, t);
	EXPECT_DOUBLE_EQ(t.top_left[0], -2.0);
	EXPECT_DOUBLE_EQ(t.top_left[1], 2.0);
	// 1000 cells over a sensor width of 4 give 250 cells per unit; the y axis is negative because
	// rows run down.
	EXPECT_DOUBLE_EQ(t.x_axis[0], 250.0);
	EXPECT_DOUBLE_EQ(t.x_axis[1], 0.0);
	EXPECT_DOUBLE_EQ(t.y_axis[0], 0.0);
	EXPECT_DOUBLE_EQ(t.y_axis[1], -250.0);
}

namespace
{

Nebulith::WorldNodeIFSRef loadThreeIterators()
{
	return Nebulith::loadWorldFile(std::string(NEBULITH_TEST_DATA_DIR) + "/render/three_iterators.nebx")->ifs_list.at(0);
}

} // namespace

TEST(CameraTransform, FromTheWorldCameraAtATime)
{
	using namespace Nebulith;
	// The fixture's camera: pos (1, -1), sensor_width 4, rotate animated from 0 degrees at 0 s to 90 at 4 s;
	// anim_length 8. Here pos moves from (1, -1) to (3, 1) over the same 4 s.
	struct Case
	{
		const char* name;
		bool wrap;
		float time;
		double p[2];
		double X, Y;
	} cases[] = {
		{ "time 0: pos in the middle", true, 0.0f, { 1, -1 }, 500, 500 },
		{ "time 0: corner", true, 0.0f, { 3, 1 }, 1000, 0 },
		{ "time 4: moved and turned", true, 4.0f, { 3, 1 }, 500, 500 },
		{ "time 4: world +y along +X", true, 4.0f, { 3, 2 }, 750, 500 },
		{ "time 8 wraps to time 0", true, 8.0f, { 3, 1 }, 1000, 0 },
		{ "time 8 without wrap holds the last knots", false, 8.0f, { 3, 2 }, 750, 500 },
	};
	for(const Case& c : cases)
	{
		WorldNodeIFSRef ifs = loadThreeIterators();
		// Adds the second position at 4 s, the time of the last rotation knot.
		ASSERT_TRUE(ifs->camera->pos->setValueAtTime(3.0, 1.0, 4.0f));
		ifs->wrap_anim->value = c.wrap;
		ifs->updateAnimation(ifs->makeAnimationContext(0.0f)); // rebuilds the curve tables with this wrap

		CameraTransform t;
		// At 4 s the camera is at (3, 1) and turned by 90 degrees, so (3, 2), one unit above it,
		// lands 250 cells right of the centre at (750, 500).
		computeCameraTransform(1000, 1000, 1.0, *ifs->camera, ifs->makeAnimationContext(c.time), t);
		double X, Y;
		mapPoint(t, c.p[0], c.p[1], X, Y);
		EXPECT_NEAR(X, c.X, 1e-9) << c.name;
		EXPECT_NEAR(Y, c.Y, 1e-9) << c.name;
	}
}

TEST(CameraTransform, WorldCameraWithoutAParameterIsRefused)
{
	using namespace Nebulith;
	struct Case
	{
		std::function<void(WorldNodeCamera&)> change;
		const char* message;
	} cases[] = {
		{ [](WorldNodeCamera& c) { c.rotate = WorldNodeRealRef(); }, "Error: The camera has no rotate." },
		{ [](WorldNodeCamera& c) { c.sensor_width = WorldNodeRealRef(); }, "Error: The camera has no sensor_width." },
		{ [](WorldNodeCamera& c) { c.pos = WorldNodeVec2Ref(); }, "Error: The camera has no pos." },
	};
	for(const Case& c : cases)
	{
		WorldNodeIFSRef ifs = loadThreeIterators();
		// Clears one parameter only, so the message has to name that one.
		c.change(*ifs->camera);
		CameraTransform t;
		try
		{
			computeCameraTransform(1000, 1000, 1.0, *ifs->camera, ifs->makeAnimationContext(0.0f), t);
			// Records the failure without leaving the loop, so the remaining cases still run.
			ADD_FAILURE() << "no error: " << c.message;
		}
		catch(const Lumerin::Exception& e)
		{
			EXPECT_EQ(e.what(), c.message);
		}
	}
}
