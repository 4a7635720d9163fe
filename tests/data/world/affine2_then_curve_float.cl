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

inline real curve_1(__constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data) { return (real)float_spline_eval(thread_data->t, true, 3, &static_float_data[6]); }
inline vec2r vec2_curve_2(__constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data) { return float2_spline_eval(thread_data->t, true, 3, &static_float_data[21]); }
void affine2_init_3(__constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const real x_axis_angle  = curve_1(kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data);
	const real x_axis_length = static_float_data[18];
	const real y_axis_angle  = static_float_data[19];
	const real y_axis_length = static_float_data[20];
	const vec2r offset = vec2_curve_2(kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data);
	const real d2r = 0.01745329251994329576923690768489f;
	const vec2r x_axis = (vec2r)(cos(x_axis_angle * d2r), sin(x_axis_angle * d2r)) * x_axis_length;
	const vec2r y_axis = (vec2r)(cos(y_axis_angle * d2r), sin(y_axis_angle * d2r)) * y_axis_length;
	dynamic_float_data[6] = x_axis.x;
	dynamic_float_data[7] = y_axis.x;
	dynamic_float_data[8] = x_axis.y;
	dynamic_float_data[9] = y_axis.y;
	dynamic_float_data[10] = offset.x;
	dynamic_float_data[11] = offset.y;
}

vec2r affine2_eval_3(const vec2r p_in, __constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const vec2r x_axis = (vec2r)(dynamic_float_data[6], dynamic_float_data[7]);
	const vec2r y_axis = (vec2r)(dynamic_float_data[8], dynamic_float_data[9]);
	const vec2r offset = (vec2r)(dynamic_float_data[10], dynamic_float_data[11]);
	return (vec2r)(dot(x_axis, p_in), dot(y_axis, p_in)) + offset;
}

inline real curve_4(__constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data) { return (real)float_spline_eval(thread_data->t, false, 2, &static_float_data[42]); }
