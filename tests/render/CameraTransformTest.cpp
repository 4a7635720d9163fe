#include "render/CameraTransform.h"

#include <gtest/gtest.h>

namespace
{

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
	EXPECT_DOUBLE_EQ(t.x_axis[0], 250.0);
	EXPECT_DOUBLE_EQ(t.x_axis[1], 0.0);
	EXPECT_DOUBLE_EQ(t.y_axis[0], 0.0);
	EXPECT_DOUBLE_EQ(t.y_axis[1], -250.0);
}
