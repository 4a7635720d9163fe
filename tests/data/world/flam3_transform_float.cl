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

void affine2_init_1(__constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const real x_axis_angle  = static_float_data[6];
	const real x_axis_length = static_float_data[7];
	const real y_axis_angle  = static_float_data[8];
	const real y_axis_length = static_float_data[9];
	const vec2r offset = (vec2r)((real)static_float_data[10], (real)static_float_data[11]);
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

vec2r affine2_eval_1(const vec2r p_in, __constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const vec2r x_axis = (vec2r)(dynamic_float_data[6], dynamic_float_data[7]);
	const vec2r y_axis = (vec2r)(dynamic_float_data[8], dynamic_float_data[9]);
	const vec2r offset = (vec2r)(dynamic_float_data[10], dynamic_float_data[11]);
	return (vec2r)(dot(x_axis, p_in), dot(y_axis, p_in)) + offset;
}

void linear_init_2(__constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const real linear = static_float_data[12];
	const linear_init_result init_result = linear_init_2_virel_float_(linear);
	dynamic_float_data[12] = (float)init_result.w;
}

vec2r linear_eval_2(const vec2r p_in, __constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const real w = dynamic_float_data[12];
	const uint base_dim = thread_data->d;
	thread_data->d = base_dim + 0;
	return linear_eval_2_virel_vec2__float_(&p_in, w).v;
}

void linear_init_3(__constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const real linear = static_float_data[13];
	const linear_init_result init_result = linear_init_3_virel_float_(linear);
	dynamic_float_data[13] = (float)init_result.w;
}

vec2r linear_eval_3(const vec2r p_in, __constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const real w = dynamic_float_data[13];
	const uint base_dim = thread_data->d;
	thread_data->d = base_dim + 0;
	return linear_eval_3_virel_vec2__float_(&p_in, w).v;
}

void jitter_init_4(__constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const real jitter = static_float_data[14];
	const real jitter_amount = static_float_data[15];
	const jitter_init_result init_result = jitter_init_4_virel_float__float_(jitter, jitter_amount);
	dynamic_float_data[14] = (float)init_result.w;
	dynamic_float_data[15] = (float)init_result.a;
}

vec2r jitter_eval_4(const vec2r p_in, __constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const real w = dynamic_float_data[14];
	const real a = dynamic_float_data[15];
	const uint base_dim = thread_data->d;
	const real unit_rnd_0 = getSample(kernel_args->frame, base_dim + 0, qrng_data);
	const real unit_rnd_1 = getSample(kernel_args->frame, base_dim + 1, qrng_data);
	const real gauss_rnd_0 = rndGaussian(kernel_args->frame, base_dim + 2, qrng_data);
	thread_data->d = base_dim + 4;
	return jitter_eval_4_virel_vec2__float__float__float__float__float_(&p_in, w, a, unit_rnd_0, unit_rnd_1, gauss_rnd_0).v;
}

vec2r noinit_eval_5(const vec2r p_in, __constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const uint base_dim = thread_data->d;
	thread_data->d = base_dim + 0;
	return noinit_eval_5_virel_vec2_(&p_in).v;
}

vec2r flam3_transform_6(const vec2r p_in, __constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const vec2r p_yflip = (vec2r)(p_in.x, -p_in.y);
	const vec2r p_affine = affine2_eval_0(p_yflip, kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data);
	vec2r p_result = p_affine;
	p_result = linear_eval_2(p_result, kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data);
	const vec2r sum_xforms_input = p_result;
	p_result = linear_eval_3(sum_xforms_input, kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data);
	p_result += jitter_eval_4(sum_xforms_input, kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data);
	p_result = noinit_eval_5(p_result, kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data);
	p_result = affine2_eval_1(p_result, kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data);
	return (vec2r)(p_result.x, -p_result.y);
}
