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

// The generated code calls them under their typed names, with a vec2 pointer and a vec2 result.
#if @USE_DOUBLE@
#define @Ei_internal_vec2__double_@(z, s) @vec2_vector_double__2__@(nbk_ei((z)->v, (s)))
#define @Li_internal_vec2__double_@(z, s) @vec2_vector_double__2__@(nbk_li((z)->v, (s)))
#else
#define @Ei_internal_vec2__float_@(z, s) @vec2_vector_float__2__@(nbk_ei((z)->v, (s)))
#define @Li_internal_vec2__float_@(z, s) @vec2_vector_float__2__@(nbk_li((z)->v, (s)))
#endif

#if @NEED_CRACKLE_INTERNAL@
// Cellular noise of the crackle variation: cell points jittered by hashed cell coordinates, a point pulled towards
// its nearest cell point by its distance to the cell's edge. The table bodies marked NEBULITH_TABLE are filled
// from the CPU renderer's tables when the text is decoded.
__constant uchar nbk_hash_x[256] = {
	NEBULITH_TABLE(hash_x)
};
__constant uchar nbk_hash_y[256] = {
	NEBULITH_TABLE(hash_y)
};
__constant uchar nbk_hash_z[256] = {
	NEBULITH_TABLE(hash_z)
};
__constant float nbk_jitter[256] = {
	NEBULITH_TABLE(jitter)
};
// Pieces (bound, c, b, a, d, e) of the radial map; the last bound is infinite.
__constant float nbk_radial_pieces[8][6] = {
	{ 0.20925808f, 0.f, -0.84548724f, 4.467804f, 2.113718f, -2.3655f },
	{ 0.4100613f, -0.004227436f, -2.5364616f, 4.8323765f, 2.1982667f, -0.7885f },
	{ 0.59184104f, -0.029592052f, -5.072923f, 6.011877f, 2.4519129f, -0.39425f },
	{ 0.7979286f, -0.10568590f, -8.454872f, 8.756896f, 2.9592052f, -0.23655f },
	{ 0.9184105f, -0.020080321f, -6.763898f, 6.6498795f, 2.578736f, -0.2956875f },
	{ 0.97928554f, 0.20820123f, -4.227436f, 3.3043878f, 1.8177975f, -0.4731f },
	{ 0.9940816f, 0.45237795f, -2.5364616f, 1.3811591f, 1.1752272f, -0.7885f },
	{ INFINITY, 0.6980403f, -1.2078389f, 0.36471868f, 0.60391945f, -1.65585f },
};

#if @USE_DOUBLE@
#define NBK_TINY 1e-100
#else
#define NBK_TINY 1e-37f
#endif

// floor(v) as an int; false for NaN and beyond +-2^30, so that neighbours and sums stay in range.
inline bool nbk_floor_index(@real@ v, int* out)
{
	const @real@ f = floor(v);
	if(!(f >= (@real@)-1073741824.0 && f <= (@real@)1073741824.0))
		return false;
	*out = (int)f;
	return true;
}

inline float nbk_radial_map(float u)
{
	int r = 0;
	while(r < 7 && !(nbk_radial_pieces[r][0] > u))
		++r;
	return (sqrt(nbk_radial_pieces[r][3] - (nbk_radial_pieces[r][1] - u) * nbk_radial_pieces[r][2]) - nbk_radial_pieces[r][4]) * nbk_radial_pieces[r][5];
}

inline @vec2r@ nbk_crackle(@real@ a0, @real@ a1, @real@ a2, @real@ a3, @real@ a4, @real@ a5, @real@ a6, @real@ a7)
{
	const @vec2r@ bad = (@vec2r@)(NAN, NAN);
	if(!(isfinite(a0) && isfinite(a1) && isfinite(a2) && isfinite(a3) && isfinite(a4) && isfinite(a5) && isfinite(a6) && isfinite(a7)) || a3 == (@real@)0)
		return bad;
	const @real@ r = (@real@)nbk_radial_map((float)sqrt(a0));
	const @real@ theta = a1 * (@real@)6.283185307179586;
	const @vec2r@ p = (@vec2r@)(r * sin(theta), r * cos(theta));
	const @real@ cs = a3;
	int cx, cy;
	if(!nbk_floor_index(p.x * ((@real@)1 / cs) - (@real@)0.5, &cx) || !nbk_floor_index(p.y * ((@real@)1 / cs) - (@real@)0.5, &cy))
		return bad;
	if(!(fabs(a7) < (@real@)1073741824.0))
		return bad;
	const int layer = (int)a7;
	const uchar hz0 = nbk_hash_z[(uint)layer & 255];
	const uchar hz1 = nbk_hash_z[(uint)(layer + 1) & 255];
	@vec2r@ points[9];
	for(int i = 0; i < 3; ++i)
		for(int j = 0; j < 3; ++j)
		{
			const int X = cx - 1 + i;
			const int Y = cy - 1 + j;
			const uchar hx = nbk_hash_x[(uint)X & 255];
			const uchar hy = nbk_hash_y[(uint)Y & 255];
			const float jx = nbk_jitter[hx ^ hz0 ^ hy] - 0.5f;
			const float jy = nbk_jitter[hx ^ hz1 ^ hy] - 0.5f;
			points[3 * i + j] = (@vec2r@)(((@real@)jx * a5 + (@real@)((float)X + 0.5f) + (@real@)0.5) * cs,
				((@real@)jy * a5 + (@real@)((float)Y + 0.5f) + (@real@)0.5) * cs);
		}
	int k = 0;
	@real@ best = dot(points[0] - p, points[0] - p);
	for(int i = 1; i < 9; ++i)
	{
		const @real@ d2 = dot(points[i] - p, points[i] - p);
		if(d2 < best)
		{
			best = d2;
			k = i;
		}
	}
	const @vec2r@ c = points[k];
	points[k] = (@vec2r@)((@real@)1e10, (@real@)1e10);
	@real@ e = (@real@)-1e10;
	for(int i = 0; i < 9; ++i)
	{
		const @vec2r@ d = points[i] - c;
		const @real@ v = (@real@)2 * dot(p - c, d) / dot(d, d);
		if(v > e)
			e = v;
	}
	const @real@ f = pow((@real@)(float)(e + NBK_TINY), a4) * a6 / (e + NBK_TINY);
	return ((p - c) * f + c) * a2;
}

// The generated code calls the crackle of its precision under its typed name, for a vec2 result.
#if @USE_DOUBLE@
#define @crackle_internal_double__double__double__double__double__double__double__double_@(a0, a1, a2, a3, a4, a5, a6, a7) \
	@vec2_vector_double__2__@(nbk_crackle(a0, a1, a2, a3, a4, a5, a6, a7))
#else
#define @crackle_internal_float__float__float__float__float__float__float__float_@(a0, a1, a2, a3, a4, a5, a6, a7) \
	@vec2_vector_float__2__@(nbk_crackle(a0, a1, a2, a3, a4, a5, a6, a7))
#endif
#endif

#if @NEED_CRACKLE_OLD_INTERNAL@
// Simplex noise of the older crackle: the CPU renderer's permutation (indices wrap at 1024) and unit gradients.
__constant uint nbk_simplex_perm[1024] = {
	NEBULITH_TABLE(simplex_perm)
};
__constant @real@ nbk_simplex_gradients[1024][3] = {
	NEBULITH_TABLE(simplex_gradients)
};

#if @USE_DOUBLE@
#define NBK_OLD_TINY 1e-100
#else
#define NBK_OLD_TINY 1e-37f
#endif

inline bool nbk_old_floor_index(@real@ v, int* out)
{
	const @real@ f = floor(v);
	if(!(f >= (@real@)-1073741824.0 && f <= (@real@)1073741824.0))
		return false;
	*out = (int)f;
	return true;
}

inline uint nbk_perm(uint i) { return nbk_simplex_perm[i & 1023]; }

// 3D simplex noise; NaN for coordinates beyond the index range.
inline @real@ nbk_simplex3(@real@ x, @real@ y, @real@ z)
{
	const @real@ s = (x + y + z) * (@real@)(1.0 / 3.0);
	int i, j, k;
	if(!nbk_old_floor_index(x + s, &i) || !nbk_old_floor_index(y + s, &j) || !nbk_old_floor_index(z + s, &k))
		return (@real@)NAN;
	const @real@ t = ((@real@)i + (@real@)j + (@real@)k) * (@real@)(1.0 / 6.0);
	const @real@ x0 = x - ((@real@)i - t), y0 = y - ((@real@)j - t), z0 = z - ((@real@)k - t);
	int i1, j1, k1, i2, j2, k2;
	if(x0 >= y0)
	{
		if(y0 >= z0)      { i1 = 1; j1 = 0; k1 = 0; i2 = 1; j2 = 1; k2 = 0; }
		else if(x0 >= z0) { i1 = 1; j1 = 0; k1 = 0; i2 = 1; j2 = 0; k2 = 1; }
		else              { i1 = 0; j1 = 0; k1 = 1; i2 = 1; j2 = 0; k2 = 1; }
	}
	else
	{
		if(y0 < z0)       { i1 = 0; j1 = 0; k1 = 1; i2 = 0; j2 = 1; k2 = 1; }
		else if(x0 < z0)  { i1 = 0; j1 = 1; k1 = 0; i2 = 0; j2 = 1; k2 = 1; }
		else              { i1 = 0; j1 = 1; k1 = 0; i2 = 1; j2 = 1; k2 = 0; }
	}
	const @real@ corners[4][3] = {
		{ x0, y0, z0 },
		{ x0 - (@real@)i1 + (@real@)(1.0 / 6.0), y0 - (@real@)j1 + (@real@)(1.0 / 6.0), z0 - (@real@)k1 + (@real@)(1.0 / 6.0) },
		{ x0 - (@real@)i2 + (@real@)(1.0 / 3.0), y0 - (@real@)j2 + (@real@)(1.0 / 3.0), z0 - (@real@)k2 + (@real@)(1.0 / 3.0) },
		{ x0 - (@real@)0.5, y0 - (@real@)0.5, z0 - (@real@)0.5 },
	};
	const uint ii = (uint)i & 1023, jj = (uint)j & 1023, kk = (uint)k & 1023;
	const uint g[4] = {
		nbk_perm(ii + nbk_perm(jj + nbk_perm(kk))),
		nbk_perm(ii + i1 + nbk_perm(jj + j1 + nbk_perm(kk + k1))),
		nbk_perm(ii + i2 + nbk_perm(jj + j2 + nbk_perm(kk + k2))),
		nbk_perm(ii + 1 + nbk_perm(jj + 1 + nbk_perm(kk + 1))),
	};
	@real@ sum = 0;
	for(int c = 0; c < 4; ++c)
	{
		const @real@ q = (@real@)0.6 - corners[c][0] * corners[c][0] - corners[c][1] * corners[c][1] - corners[c][2] * corners[c][2];
		if(q > (@real@)0)
			sum += (q * q) * (q * q) * (nbk_simplex_gradients[g[c]][0] * corners[c][0] + nbk_simplex_gradients[g[c]][1] * corners[c][1] +
				nbk_simplex_gradients[g[c]][2] * corners[c][2]);
	}
	return (@real@)32 * sum;
}

// The nine cell points around the centre cell; false when a noise value is undefined.
inline bool nbk_old_cell_points(int cx, int cy, @real@ z, @real@ cs, @real@ amplitude, @vec2r@ points[9])
{
	for(int i = 0; i < 3; ++i)
		for(int j = 0; j < 3; ++j)
		{
			const @real@ X = (@real@)(cx - 1 + i);
			const @real@ Y = (@real@)(cy - 1 + j);
			const @real@ nx = nbk_simplex3((@real@)2.5 * X, (@real@)2.5 * Y, z);
			const @real@ ny = nbk_simplex3((@real@)2.5 * Y + (@real@)30.2, (@real@)2.5 * X - (@real@)12.1, z + (@real@)19.8);
			if(isnan(nx) || isnan(ny))
				return false;
			points[3 * i + j] = (@vec2r@)((nx * amplitude + X) * cs, (ny * amplitude + Y) * cs);
		}
	return true;
}

inline @vec2r@ nbk_crackle_old(@real@ a0, @real@ a1, @real@ a2, @real@ a3, @real@ a4, @real@ a5, @real@ a6, @real@ a7, @real@ a8, @real@ a9)
{
	const @vec2r@ bad = (@vec2r@)(NAN, NAN);
	if(!(isfinite(a0) && isfinite(a1) && isfinite(a2) && isfinite(a3) && isfinite(a4) && isfinite(a5) && isfinite(a6) && isfinite(a7) &&
		   isfinite(a8) && isfinite(a9)) || a5 == (@real@)0)
		return bad;
	const @real@ theta = a3 * (@real@)6.283185307179586;
	const @real@ r = (a0 + a1) * (@real@)0.5 + (a2 - (@real@)0.5) * (@real@)0.25;
	const @vec2r@ p = (@vec2r@)(r * sin(theta), r * cos(theta));
	const @real@ cs = a5;
	int cx, cy;
	if(!nbk_old_floor_index(p.x * ((@real@)1 / cs), &cx) || !nbk_old_floor_index(p.y * ((@real@)1 / cs), &cy))
		return bad;
	const @real@ z = a9 * (@real@)2.5;
	@vec2r@ points[9];
	if(!nbk_old_cell_points(cx, cy, z, cs, a7, points))
		return bad;
	int k = 0;
	@real@ best = dot(points[0] - p, points[0] - p);
	for(int i = 1; i < 9; ++i)
	{
		const @real@ d2 = dot(points[i] - p, points[i] - p);
		if(d2 < best)
		{
			best = d2;
			k = i;
		}
	}
	cx += k / 3 - 1;
	cy += k % 3 - 1;
	if(!nbk_old_cell_points(cx, cy, z, cs, a7, points))
		return bad;
	const @vec2r@ c = points[4];
	@real@ e = (@real@)-1e30;
	for(int i = 0; i < 9; ++i)
	{
		if(i == 4)
			continue;
		const @vec2r@ d = points[i] - c;
		const @real@ v = (d.x == (@real@)0 && d.y == (@real@)0) ? (@real@)1 : (@real@)2 * dot(p - c, d) / dot(d, d);
		if(v > e)
			e = v;
	}
	const @real@ f = pow(e + NBK_OLD_TINY, a6) * a8 / (e + NBK_OLD_TINY);
	return ((p - c) * f + c) * a4;
}

#if @USE_DOUBLE@
#define @crackle_old_internal_double__double__double__double__double__double__double__double__double__double_@(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9) \
	@vec2_vector_double__2__@(nbk_crackle_old(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9))
#else
#define @crackle_old_internal_float__float__float__float__float__float__float__float__float__float_@(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9) \
	@vec2_vector_float__2__@(nbk_crackle_old(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9))
#endif
#endif
