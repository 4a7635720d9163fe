#pragma once

namespace Nebulith
{
class WorldNodeCamera;
struct AnimationContext;
}

/// The affine map from world space to histogram cells: a point p lands at X = x_axis . (p - top_left),
/// Y = y_axis . (p - top_left).
struct CameraTransform
{
	double x_axis[2];
	double y_axis[2];
	double top_left[2];
};

/// The camera's map for a grid of grid_width x grid_height cells of aspect `aspect` (width / height): `pos` lands
/// in the middle, the sensor width spans grid_width cells, the view turns by rotate_degrees, and world y grows
/// upwards while Y grows downwards. The values are the camera's at the render time (curves already evaluated).
void computeCameraTransform(int grid_width, int grid_height, double aspect, double rotate_degrees,
	double sensor_width, const double pos[2], CameraTransform& out);

/// The same map for the world's camera at context.time: rotate, sensor_width and pos from their val_curves when
/// animated (scalar curves wrap when context.wrap_anim and their time-curve flag are set, the pos curve when
/// context.wrap_anim is), from their constants otherwise. The curves are evaluated through the tables that the
/// camera's last updateAnimation built. Throws Lumerin::Exception "Error: The camera has no <parameter>." when a
/// parameter is missing.
void computeCameraTransform(int grid_width, int grid_height, double aspect, const Nebulith::WorldNodeCamera& camera,
	const Nebulith::AnimationContext& context, CameraTransform& out);
