// Device program, first part: the types and support functions that the generated code calls.
// A name written between two at signs is shared with the generated code; it becomes the name the generated code
// uses for it (hashed when identifier renaming is on) when the text is decoded.

typedef struct
{
	int @histo_xres@;
	int @histo_yres@;
	uint @frame@;
	uint nbk_exposure_shape;
	float nbk_render_time;
	float nbk_exposure_time;
} @KernelArgs@;

typedef struct
{
	@real@ @t@;
	uint @d@;
	@vec2r@ @cam_x_basis@;
	@vec2r@ @cam_y_basis@;
	@vec2r@ @cam_topleft@;
	__global const uint* nbk_row; // this sample's Sobol row
} @ThreadData@;

#define NBK_ROW_LENGTH 21200u

// Draw n of the sample: its row word (cyclically) plus a hashed offset of n, as the CPU sampler draws.
inline uint nbk_raw(const @ThreadData@* td, uint n)
{
	const uint h = (n ^ 0x00BC602Fu) * 0x9E3779B9u;
	const uint rotated = (h << 6) | (h >> 26);
	const uint h2 = (rotated ^ h) * 0x9E3779B9u;
	return td->nbk_row[n % NBK_ROW_LENGTH] + ((h2 >> 12) ^ (h2 << 5)) + h2;
}

// Uniform in [0, 1).
inline @real@ nbk_uniform(const @ThreadData@* td, uint n)
{
#if @USE_DOUBLE@
	return (@real@)nbk_raw(td, n) * (@real@)(1.0 / 4294967296.0);
#else
	return (float)(nbk_raw(td, n) >> 8) * (1.0f / 16777216.0f);
#endif
}

// Standard normal from draws n and n + 1 (Box-Muller).
inline @real@ nbk_gaussian(const @ThreadData@* td, uint n)
{
	const uint w1 = nbk_raw(td, n);
	const uint w2 = nbk_raw(td, n + 1);
	const @real@ r = sqrt((@real@)-2.0 * log(((@real@)w1 + (@real@)1.0) * (@real@)(1.0 / 4294967296.0)));
	const @real@ theta = (@real@)w2 * (@real@)1.4629180792671596e-9;
	return r * cos(theta);
}

// The generated code draws through these two, inside functions whose ThreadData parameter is thread_data.
#define @getSample@(frame_, dim_, qrng_) nbk_uniform(@thread_data@, (dim_))
#define @rndGaussian@(frame_, dim_, qrng_) nbk_gaussian(@thread_data@, (dim_))

// Hermite spline tables: m times, then per knot (value, in tangent, out tangent) or, for two components,
// (x, y, in x, in y, out x, out y).
inline float nbk_pos_mod(float x, float y)
{
	if(x >= 0.0f)
		return fmod(x, y);
	const float r = y - fmod(-x, y);
	return (r == y || isnan(r)) ? 0.0f : r;
}

// Folds t into [t0, tL); false when the end value (index in *end) answers instead.
inline bool nbk_fold_time(__global const float* times, uint m, bool wrap, float* t, uint* end)
{
	const float t0 = times[0];
	const float tl = times[m - 1];
	if(!(*t > t0))
	{
		if(!wrap)
		{
			*end = 0;
			return false;
		}
		*t = nbk_pos_mod(*t - t0, tl - t0) + t0;
	}
	if(*t >= tl)
	{
		if(!wrap)
		{
			*end = m - 1;
			return false;
		}
		*t = nbk_pos_mod(*t - t0, tl - t0) + t0;
	}
	return true;
}

inline uint nbk_segment_start(__global const float* times, uint m, float t)
{
	uint first = 0;
	uint count = m;
	while(count > 0)
	{
		const uint step = count / 2;
		const uint middle = first + step;
		if(t >= times[middle])
		{
			first = middle + 1;
			count -= step + 1;
		}
		else
			count = step;
	}
	return first < 1 ? 0 : min(first - 1, m - 2);
}

inline float4 nbk_hermite(float t, float ta, float tb)
{
	const float h = tb - ta;
	const float u = (t - ta) / h;
	const float u2 = u * u;
	const float u3 = u2 * u;
	return (float4)((u3 + u3) - u2 * 3.0f + 1.0f, 3.0f * u2 - 2.0f * u3, (u3 - 2.0f * u2 + u) * h, (u3 - u2) * h);
}

inline float @float_spline_eval@(@real@ time, bool wrap, uint m, __global const float* table)
{
	if(m == 0)
		return 0.0f;
	__global const float* v = table + m;
	if(m == 1)
		return v[0];
	float t = (float)time;
	uint end;
	if(!nbk_fold_time(table, m, wrap, &t, &end))
		return v[3 * end];
	const uint a = nbk_segment_start(table, m, t);
	const float4 w = nbk_hermite(t, table[a], table[a + 1]);
	__global const float* ea = v + 3 * a;
	__global const float* eb = ea + 3;
	return w.z * ea[2] + w.x * ea[0] + w.y * eb[0] + w.w * eb[1];
}

inline float2 @float2_spline_eval@(@real@ time, bool wrap, uint m, __global const float* table)
{
	if(m == 0)
		return (float2)(0.0f, 0.0f);
	__global const float* v = table + m;
	if(m == 1)
		return (float2)(v[0], v[1]);
	float t = (float)time;
	uint end;
	if(!nbk_fold_time(table, m, wrap, &t, &end))
		return (float2)(v[6 * end], v[6 * end + 1]);
	const uint a = nbk_segment_start(table, m, t);
	const float4 w = nbk_hermite(t, table[a], table[a + 1]);
	__global const float* ea = v + 6 * a;
	__global const float* eb = ea + 6;
	return (float2)(w.w * eb[2] + ((w.x * ea[0] + w.z * ea[4]) + w.y * eb[0]),
		w.w * eb[3] + ((w.x * ea[1] + w.z * ea[5]) + w.y * eb[1]));
}

// gamma + ln z + the sum over n >= 1 of z^n / (n n!), stopped before the first term of squared modulus below the
// threshold and after n = 63 at the latest.
inline @vec2r@ nbk_ei_series(@vec2r@ z, @real@ gamma, @real@ threshold)
{
	@vec2r@ sum = z;
	@vec2r@ term = z;
	for(int n = 2; n <= 63; ++n)
	{
		term = (@vec2r@)(term.x * z.x - term.y * z.y, term.x * z.y + term.y * z.x) / (@real@)n;
		const @vec2r@ c = term / (@real@)n;
		if(c.x * c.x + c.y * c.y < threshold)
			break;
		sum += c;
	}
	return (@vec2r@)(gamma + (@real@)0.5 * log(z.x * z.x + z.y * z.y) + sum.x, atan2(z.y, z.x) + sum.y);
}

inline @vec2r@ nbk_ei(@vec2r@ z, @real@ s)
{
	return s * nbk_ei_series(z, (@real@)0.5772156715393066, (@real@)1e-20);
}

inline @vec2r@ nbk_li(@vec2r@ z, @real@ s)
{
	const @vec2r@ w = (@vec2r@)((@real@)0.5 * log(z.x * z.x + z.y * z.y), atan2(z.y, z.x));
	return s * nbk_ei_series(w, (@real@)0.5772156649015329, (@real@)1e-10f);
}
