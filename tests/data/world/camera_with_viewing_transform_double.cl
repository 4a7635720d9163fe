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

void affine2_init_0(__constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const real x_axis_angle  = static_float_data[4];
	const real x_axis_length = static_float_data[5];
	const real y_axis_angle  = static_float_data[6];
	const real y_axis_length = static_float_data[7];
	const vec2r offset = (vec2r)((real)static_float_data[8], (real)static_float_data[9]);
	const real d2r = 0.01745329251994329576923690768489;
	const vec2r x_axis = (vec2r)(cos(x_axis_angle * d2r), sin(x_axis_angle * d2r)) * x_axis_length;
	const vec2r y_axis = (vec2r)(cos(y_axis_angle * d2r), sin(y_axis_angle * d2r)) * y_axis_length;
	dynamic_float_data[0] = x_axis.x;
	dynamic_float_data[1] = y_axis.x;
	dynamic_float_data[2] = x_axis.y;
	dynamic_float_data[3] = y_axis.y;
	dynamic_float_data[4] = offset.x;
	dynamic_float_data[5] = offset.y;
}

vec2r affine2_eval_0(const vec2r p_in, __constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const vec2r x_axis = (vec2r)(dynamic_float_data[0], dynamic_float_data[1]);
	const vec2r y_axis = (vec2r)(dynamic_float_data[2], dynamic_float_data[3]);
	const vec2r offset = (vec2r)(dynamic_float_data[4], dynamic_float_data[5]);
	return (vec2r)(dot(x_axis, p_in), dot(y_axis, p_in)) + offset;
}

void linear_init_1(__constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const real linear = static_float_data[10];
	const linear_init_result init_result = linear_init_1_virel_double_(linear);
	dynamic_float_data[6] = (float)init_result.w;
}

vec2r linear_eval_1(const vec2r p_in, __constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const real w = dynamic_float_data[6];
	const uint base_dim = thread_data->d;
	thread_data->d = base_dim + 0;
	return linear_eval_1_virel_vec2__double_(&p_in, w).v;
}

vec2r flam3_transform_2(const vec2r p_in, __constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const vec2r p_yflip = (vec2r)(p_in.x, -p_in.y);
	const vec2r p_affine = affine2_eval_0(p_yflip, kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data);
	vec2r p_result = p_affine;
	const vec2r sum_xforms_input = p_result;
	p_result = linear_eval_1(sum_xforms_input, kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data);
	return (vec2r)(p_result.x, -p_result.y);
}
vec2r applyCameraTransform(vec2r p_in, __constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	return flam3_transform_2(p_in, kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data);
}

