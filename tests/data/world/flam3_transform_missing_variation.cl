void affine2_init_0(__constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const real x_axis_angle  = static_float_data[0];
	const real x_axis_length = static_float_data[1];
	const real y_axis_angle  = static_float_data[2];
	const real y_axis_length = static_float_data[3];
	const vec2r offset = (vec2r)((real)static_float_data[4], (real)static_float_data[5]);
	const real d2r = 0.01745329251994329576923690768489f;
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

vec2r flam3_transform_1(const vec2r p_in, __constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const vec2r p_yflip = (vec2r)(p_in.x, -p_in.y);
	const vec2r p_affine = affine2_eval_0(p_yflip, kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data);
	vec2r p_result = p_affine;
	const vec2r sum_xforms_input = p_result;
	p_result = (sum_xforms_input, kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data);
	return (vec2r)(p_result.x, -p_result.y);
}
