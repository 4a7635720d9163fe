/*
 * Computes the world-to-grid map; the camera overload evaluates the parameters and passes them to
 * the numeric one, which divides by aspect and sensor_width, so neither may be zero.
 */
#include "render/CameraTransform.h"

#include "render/RequiredNode.h"
#include "world/AnimationContext.h"
#include "world/WorldNodeCamera.h"

#include <cmath>

void computeCameraTransform(int grid_width, int grid_height, double aspect, double rotate_degrees,
	double sensor_width, const double pos[2], CameraTransform& out)
{
	const double theta = rotate_degrees * 0.017453292519943295;
	const double c = std::cos(theta);
	const double s = std::sin(theta);
	const double sensor_height = sensor_width / aspect;

	// From the centre, half a width back along (c, s) and half a height up along (-s, c).
	// Unrotated at pos (0, 0), width 4 and aspect 2 give (-2, 1).
	out.top_left[0] = pos[0] - (sensor_width / 2) * c + (sensor_height / 2) * -s;
	out.top_left[1] = pos[1] - (sensor_width / 2) * s + (sensor_height / 2) * c;

	const double sx = double(grid_width) / sensor_width;
	// Negative so that Y grows downwards: 50 rows over height 2 give -25, and the centre lands at
	// -25 * (0 - 1) = 25.
	const double sy = -double(grid_height) / sensor_height;
	out.x_axis[0] = sx * c;
	out.x_axis[1] = sx * s;
	out.y_axis[0] = sy * -s;
	out.y_axis[1] = sy * c;
}

void computeCameraTransform(int grid_width, int grid_height, double aspect, const Nebulith::WorldNodeCamera& camera,
	const Nebulith::AnimationContext& context, CameraTransform& out)
{
	const double rotate =
		requiredNode(camera.rotate, "The camera has no rotate.").valueAtTime(context.time, context.wrap_anim);
	const double sensor_width =
		requiredNode(camera.sensor_width, "The camera has no sensor_width.").valueAtTime(context.time, context.wrap_anim);
	double pos[2];
	requiredNode(camera.pos, "The camera has no pos.").valueAtTime(context.time, context.wrap_anim, pos[0], pos[1]);
	computeCameraTransform(grid_width, grid_height, aspect, rotate, sensor_width, pos, out);
}
