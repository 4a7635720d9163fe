// Device program, second part: the kernels. One work item per parallel sample (the RNG kernel: per dimension).
// Each sample's dynamic block starts with the generated data (selection thresholds, shaders, node slots); the
// 12 slots after the shaders hold the sample's iteration state between launches.

#define NBK_N @NUM_ITERATORS@
#define NBK_STATE (NBK_N * NBK_N + 3 * NBK_N)
#define NBK_P_X 0
#define NBK_P_Y 1
#define NBK_COLOUR 2
#define NBK_ITERATOR 3
#define NBK_DIMENSION 4
#define NBK_ALIVE 5
#define NBK_TIME 6
#define NBK_WARM_UP 20u

// Float addition to global memory without float atomics: compare-and-swap on the bit pattern.
inline void nbk_atomic_add(volatile __global float* p, float v)
{
	volatile __global uint* q = (volatile __global uint*)p;
	uint old = *q;
	for(;;)
	{
		const uint wanted = as_uint(as_float(old) + v);
		const uint seen = atomic_cmpxchg(q, old, wanted);
		if(seen == old)
			break;
		old = seen;
	}
}

inline void nbk_add_share(__global float* accumulation, size_t cell, float4 colour, float share)
{
	__global float* c = accumulation + 4 * cell;
	nbk_atomic_add(c + 0, colour.x * share);
	nbk_atomic_add(c + 1, colour.y * share);
	nbk_atomic_add(c + 2, colour.z * share);
	nbk_atomic_add(c + 3, colour.w * share);
}

// The integer part of a plot coordinate, or INT_MIN for NaN, infinities and values outside the int range.
inline int nbk_plot_coordinate(float v)
{
	if(!(v > -2147483648.0f - 1.0f && v < 2147483648.0f))
		return (int)0x80000000;
	return (int)v;
}

__kernel void @zeroKernel@(__global float* buffer)
{
	buffer[get_global_id(0)] = 0.0f;
}

// State row s holds the Sobol point of index first_index + s (low 32 bits), in Gray-code order.
__kernel void @RNGKernel@(const uint first_index, __global const uint* restrict qrng, __global uint* restrict state)
{
	const uint dim = get_global_id(0);
	if(dim >= NBK_ROW_LENGTH)
		return;
	__global const uint* directions = qrng + 32 * dim;
	const uint gray = first_index ^ (first_index >> 1);
	uint v = 0;
	for(uint b = 0; b < 32; ++b)
		if((gray >> b) & 1u)
			v ^= directions[b];
	state[dim] = v;
	for(uint s = 1; s < @MAX_PARALLEL_SAMPLES@; ++s)
	{
		const uint i = first_index + s;
		const uint j = i == 0 ? 0 : 31 - clz(i & (0u - i));
		v ^= directions[j];
		state[(size_t)s * NBK_ROW_LENGTH + dim] = v;
	}
}

// The time offset inside the exposure window from the uniform draw u, uniform or triangular.
inline float nbk_exposure_offset(float u, uint shape, float exposure_time)
{
	if(shape == 0)
		return (u - 0.5f) * exposure_time;
	const float v = 2.0f * u - 1.0f;
	const float sgn = v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
	const float q = fmax(v / sqrt(fabs(v)), -1.0f) - sgn;
	return q * 0.5f * exposure_time;
}

// Start point, time, first iterator and colour of each sample of the pass, and the generated data at its time.
__kernel void @initStateKernel@(__constant @KernelArgs@* restrict @kernel_args@, __global const float* restrict @static_float_data@,
	__global const uint* restrict state, __global @real@* restrict dynamic_blocks)
{
	const uint s = get_global_id(0);
	if(s >= @MAX_PARALLEL_SAMPLES@)
		return;
	__global @real@* const restrict @dynamic_float_data@ = dynamic_blocks + (size_t)s * @DYN_FLOATS@;
	@ThreadData@ td;
	@ThreadData@* const restrict @thread_data@ = &td;
	td.nbk_row = state + (size_t)s * NBK_ROW_LENGTH;
	__global const uint* const restrict @qrng_data@ = td.nbk_row;

	const @real@ inv_2_32 = (@real@)(1.0 / 4294967296.0);
	const @real@ x0 = (@real@)2.0 * (@real@)(uint)(td.nbk_row[0] + 155489619u) * inv_2_32 - (@real@)1.0;
	const @real@ y0 = (@real@)2.0 * (@real@)(uint)(td.nbk_row[1] + 548517411u) * inv_2_32 - (@real@)1.0;
	const float dt = nbk_exposure_offset((float)nbk_uniform(&td, 2), @kernel_args@->nbk_exposure_shape, @kernel_args@->nbk_exposure_time);
	uint m = (uint)(nbk_uniform(&td, 3) * (@real@)NBK_N);
	if(m >= NBK_N)
		m = NBK_N - 1;
	const @real@ c = nbk_uniform(&td, 4);
	td.@t@ = (@real@)(@kernel_args@->nbk_render_time + dt);
	td.@d@ = 5;

	@initDynamicData@(@kernel_args@, @static_float_data@, @dynamic_float_data@, @qrng_data@, @thread_data@);

	__global @real@* st = @dynamic_float_data@ + NBK_STATE;
	st[NBK_P_X] = x0;
	st[NBK_P_Y] = y0;
	st[NBK_COLOUR] = c;
	st[NBK_ITERATOR] = @bitCastUIntToReal@(m);
	st[NBK_DIMENSION] = @bitCastUIntToReal@(td.@d@);
	st[NBK_ALIVE] = @bitCastUIntToReal@(1u);
	st[NBK_TIME] = td.@t@;
}

// ITER_DEPTH iterations of every sample from iteration iteration_offset on: the first 20 of a sample warm up, the
// rest are counted and plotted bilinearly into the accumulation cells; a NaN point ends the sample.
__kernel void @mainIterationKernel@(const uint iteration_offset, __constant @KernelArgs@* restrict @kernel_args@,
	__global const float* restrict @static_float_data@, __global const float4* restrict palette, __global const uint* restrict state,
	__global @real@* restrict dynamic_blocks, __global float* restrict accumulation, __global float* restrict counters)
{
	const uint s = get_global_id(0);
	if(s >= @MAX_PARALLEL_SAMPLES@)
		return;
	__global @real@* const restrict @dynamic_float_data@ = dynamic_blocks + (size_t)s * @DYN_FLOATS@;
	__global @real@* st = @dynamic_float_data@ + NBK_STATE;
	if(@bitCastRealToUInt@(st[NBK_ALIVE]) == 0)
		return;
	@ThreadData@ td;
	@ThreadData@* const restrict @thread_data@ = &td;
	td.nbk_row = state + (size_t)s * NBK_ROW_LENGTH;
	__global const uint* const restrict @qrng_data@ = td.nbk_row;
	td.@t@ = st[NBK_TIME];
	td.@d@ = @bitCastRealToUInt@(st[NBK_DIMENSION]);
	@getCameraVectors@(@kernel_args@, @static_float_data@, @dynamic_float_data@, @qrng_data@, @thread_data@);

	@vec2r@ p = (@vec2r@)(st[NBK_P_X], st[NBK_P_Y]);
	float c = (float)st[NBK_COLOUR];
	uint m = @bitCastRealToUInt@(st[NBK_ITERATOR]);
	uint alive = 1;
	const int W = @kernel_args@->@histo_xres@;
	const int H = @kernel_args@->@histo_yres@;
	const float palette_scale = (float)(@PAL_VALUES@ - 1);
	float iterations = 0.0f;
	float plotted = 0.0f;

	for(uint k = 0; k < @ITER_DEPTH@; ++k)
	{
		const uint r = nbk_raw(&td, td.@d@);
		td.@d@ += 1;
		__global const @real@* row = @dynamic_float_data@ + m * NBK_N;
		uint next = NBK_N - 1;
		for(uint j = 0; j + 1 < NBK_N; ++j)
			if(@bitCastRealToUInt@(row[j]) >= r)
			{
				next = j;
				break;
			}
		m = next;

		const @vec2r@ q = @applyTransform@(p, m, @kernel_args@, @static_float_data@, @dynamic_float_data@, @qrng_data@, @thread_data@);
		if(isnan(q.x) || isnan(q.y))
		{
			alive = 0;
			break;
		}
		p = q;
		__global const @real@* shader = @dynamic_float_data@ + NBK_N * NBK_N + 3 * m;
		const float next_c = c + ((float)shader[0] - c) * (float)shader[1];
		if(!isnan(next_c))
			c = next_c;
		if(iteration_offset + k < NBK_WARM_UP)
			continue;
		iterations += 1.0f;

		const float opacity = (float)shader[2];
		if(!(opacity != 0.0f) || isnan(opacity))
			continue;
		const @vec2r@ f = @applyCameraTransform@(p, @kernel_args@, @static_float_data@, @dynamic_float_data@, @qrng_data@, @thread_data@);
		const @vec2r@ delta = f - td.@cam_topleft@;
		const float X = (float)(td.@cam_x_basis@.x * delta.x + td.@cam_x_basis@.y * delta.y);
		const float Y = (float)(td.@cam_y_basis@.x * delta.x + td.@cam_y_basis@.y * delta.y);
		const int ix = nbk_plot_coordinate(X);
		const int iy = nbk_plot_coordinate(Y);
		if(!(ix >= 1 && ix < W - 1 && iy >= 1 && iy < H - 1))
			continue;

		float cc = c >= 1.0f ? 1.0f : c;
		if(!(cc > 0.0f))
			cc = 0.0f;
		const float a = cc * palette_scale;
		const int j = (int)a;
		const float frac = a - (float)j;
		const float4 colour = (palette[j] + (palette[j + 1] - palette[j]) * frac) * opacity;
		const float fx = X - (float)ix;
		const float fy = Y - (float)iy;
		const size_t cell = (size_t)iy * (size_t)W + (size_t)ix;
		nbk_add_share(accumulation, cell, colour, (1.0f - fx) * (1.0f - fy));
		nbk_add_share(accumulation, cell + 1, colour, fx * (1.0f - fy));
		nbk_add_share(accumulation, cell + W, colour, (1.0f - fx) * fy);
		nbk_add_share(accumulation, cell + W + 1, colour, fx * fy);
		plotted += 1.0f;
	}

	st[NBK_P_X] = p.x;
	st[NBK_P_Y] = p.y;
	st[NBK_COLOUR] = c;
	st[NBK_ITERATOR] = @bitCastUIntToReal@(m);
	st[NBK_DIMENSION] = @bitCastUIntToReal@(td.@d@);
	st[NBK_ALIVE] = @bitCastUIntToReal@(alive);
	counters[2 * s] += iterations;
	counters[2 * s + 1] += plotted;
}
