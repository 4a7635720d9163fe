void getCameraVectors(__constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const vec2r cam_pos = (vec2r)((real)static_float_data[0], (real)static_float_data[1]);
	const real  cam_rot = static_float_data[2] * (real)(3.1415926535897932384626433832795 / 180.0);
	const real  cam_sensor_width = static_float_data[3];

	const real cos_theta = cos(cam_rot);
	const real sin_theta = sin(cam_rot);
	const vec2r x_basis = (vec2r)( cos_theta, sin_theta);
	const vec2r y_basis = (vec2r)(-sin_theta, cos_theta);
	const real inv_aspect_ratio = (real)kernel_args->histo_yres / (real)kernel_args->histo_xres;
	const real x_len = cam_sensor_width;
	const real y_len = cam_sensor_width * inv_aspect_ratio;

	thread_data->cam_topleft = cam_pos - x_basis * (x_len * (real)0.5) + y_basis * (y_len * (real)0.5);
	thread_data->cam_x_basis = x_basis * ( kernel_args->histo_xres / x_len);
	thread_data->cam_y_basis = y_basis * (-kernel_args->histo_yres / y_len);
}

vec2r applyCameraTransform(vec2r p_in, __constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data) { return p_in; }

