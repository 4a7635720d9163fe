#pragma once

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
