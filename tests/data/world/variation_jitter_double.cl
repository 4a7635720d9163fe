void jitter_init_3(__constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const real jitter = static_float_data[1];
	const real jitter_amount = static_float_data[2];
	const jitter_init_result init_result = jitter_init_3_virel_double__double_(jitter, jitter_amount);
	dynamic_float_data[10] = (float)init_result.w;
	dynamic_float_data[11] = (float)init_result.a;
}

vec2r jitter_eval_3(const vec2r p_in, __constant KernelArgs * const restrict kernel_args, __global const float * const restrict static_float_data, __global real * const restrict dynamic_float_data, __global const uint * const restrict qrng_data, ThreadData * const restrict thread_data)
{
	const real w = dynamic_float_data[10];
	const real a = dynamic_float_data[11];
	const uint base_dim = thread_data->d;
	const real unit_rnd_0 = getSample(kernel_args->frame, base_dim + 0, qrng_data);
	const real unit_rnd_1 = getSample(kernel_args->frame, base_dim + 1, qrng_data);
	const real gauss_rnd_0 = rndGaussian(kernel_args->frame, base_dim + 2, qrng_data);
	thread_data->d = base_dim + 4;
	return jitter_eval_3_virel_vec2__double__double__double__double__double_(&p_in, w, a, unit_rnd_0, unit_rnd_1, gauss_rnd_0).v;
}

