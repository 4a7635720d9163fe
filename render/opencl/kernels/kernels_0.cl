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

#if @NEED_CRACKLE_INTERNAL@
// Cellular noise of the crackle variation: cell points jittered by hashed cell coordinates, a point pulled towards
// its nearest cell point by its distance to the cell's edge. The tables are the CPU renderer's.
__constant uchar nbk_hash_x[256] = {
	231, 101, 162, 155, 221, 105, 34, 28, 173, 99, 112, 78, 175, 163, 215, 207,
	170, 117, 85, 178, 238, 137, 42, 177, 11, 7, 149, 37, 216, 38, 71, 80,
	59, 249, 108, 103, 110, 158, 104, 16, 165, 235, 138, 194, 47, 160, 92, 35,
	60, 76, 241, 187, 168, 192, 82, 102, 147, 83, 227, 72, 237, 74, 151, 30,
	223, 153, 39, 77, 27, 139, 56, 253, 127, 164, 26, 242, 206, 118, 197, 228,
	79, 195, 136, 247, 25, 185, 36, 87, 46, 70, 111, 57, 198, 96, 171, 150,
	62, 15, 52, 181, 239, 142, 252, 191, 132, 225, 189, 14, 140, 211, 244, 208,
	130, 245, 133, 8, 69, 123, 128, 166, 63, 4, 141, 106, 212, 134, 129, 58,
	64, 167, 199, 95, 5, 201, 210, 209, 190, 40, 67, 115, 146, 196, 232, 229,
	176, 131, 113, 180, 88, 90, 33, 254, 84, 98, 50, 183, 9, 20, 86, 55,
	226, 148, 243, 114, 230, 145, 2, 174, 202, 49, 179, 240, 109, 126, 121, 220,
	152, 12, 100, 251, 68, 205, 122, 161, 124, 32, 248, 48, 54, 23, 65, 204,
	246, 1, 73, 186, 203, 219, 24, 217, 3, 156, 143, 10, 157, 18, 116, 172,
	222, 44, 119, 91, 29, 234, 6, 214, 125, 213, 17, 31, 75, 144, 97, 107,
	94, 184, 233, 224, 41, 22, 0, 45, 218, 51, 89, 182, 200, 135, 81, 53,
	66, 193, 21, 120, 93, 43, 188, 13, 61, 236, 19, 250, 154, 169, 255, 159,
};
__constant uchar nbk_hash_y[256] = {
	50, 163, 25, 146, 86, 180, 182, 69, 21, 138, 129, 216, 104, 224, 160, 113,
	82, 252, 234, 59, 17, 148, 62, 232, 176, 172, 125, 65, 211, 46, 102, 22,
	45, 255, 195, 47, 57, 194, 12, 58, 177, 168, 84, 75, 61, 124, 30, 98,
	114, 157, 187, 237, 228, 24, 132, 16, 240, 96, 109, 123, 213, 175, 218, 144,
	200, 52, 8, 87, 74, 141, 150, 205, 106, 251, 230, 134, 225, 120, 40, 38,
	44, 239, 167, 169, 212, 210, 231, 101, 103, 166, 206, 181, 108, 110, 2, 111,
	220, 64, 31, 9, 0, 159, 116, 107, 70, 186, 197, 85, 26, 89, 127, 147,
	118, 185, 244, 215, 72, 51, 23, 5, 229, 90, 128, 214, 29, 53, 233, 162,
	253, 126, 63, 245, 7, 119, 28, 174, 42, 201, 1, 203, 142, 250, 76, 133,
	151, 115, 204, 254, 153, 56, 190, 227, 155, 158, 246, 54, 18, 41, 36, 221,
	149, 179, 60, 165, 77, 184, 161, 217, 35, 100, 37, 33, 152, 199, 3, 202,
	10, 131, 80, 48, 78, 247, 19, 117, 11, 140, 95, 55, 135, 173, 94, 156,
	207, 183, 6, 14, 13, 235, 99, 105, 208, 223, 130, 238, 164, 219, 236, 249,
	189, 49, 192, 121, 226, 81, 27, 198, 20, 88, 241, 188, 15, 66, 112, 139,
	143, 178, 137, 34, 196, 92, 79, 122, 170, 191, 83, 171, 93, 242, 145, 43,
	67, 71, 73, 243, 209, 248, 136, 32, 154, 39, 97, 193, 4, 68, 222, 91,
};
__constant uchar nbk_hash_z[256] = {
	139, 47, 196, 125, 189, 195, 215, 57, 213, 109, 73, 48, 226, 8, 0, 41,
	242, 24, 110, 19, 87, 238, 94, 4, 230, 140, 6, 248, 107, 42, 208, 237,
	235, 78, 22, 158, 54, 81, 45, 163, 233, 200, 75, 89, 176, 2, 166, 253,
	53, 144, 10, 9, 184, 149, 201, 150, 181, 55, 117, 159, 18, 16, 168, 251,
	212, 147, 65, 171, 141, 34, 182, 240, 157, 43, 66, 13, 135, 232, 11, 77,
	3, 64, 84, 134, 162, 63, 21, 221, 167, 223, 101, 178, 234, 194, 62, 206,
	123, 119, 100, 132, 59, 161, 174, 14, 52, 118, 136, 105, 137, 102, 49, 121,
	249, 12, 46, 156, 72, 185, 145, 99, 211, 98, 61, 224, 115, 112, 222, 31,
	130, 164, 173, 236, 127, 198, 245, 160, 96, 202, 244, 36, 175, 28, 188, 172,
	153, 17, 108, 67, 37, 220, 91, 60, 169, 187, 85, 252, 114, 7, 116, 92,
	29, 152, 131, 58, 143, 228, 103, 32, 151, 231, 218, 69, 229, 74, 122, 193,
	44, 1, 148, 68, 71, 76, 82, 124, 247, 129, 170, 183, 138, 255, 246, 254,
	217, 5, 179, 40, 106, 79, 133, 111, 186, 23, 104, 35, 225, 216, 197, 20,
	56, 86, 113, 239, 88, 204, 243, 191, 209, 210, 90, 51, 203, 180, 26, 126,
	120, 27, 192, 15, 33, 70, 219, 214, 38, 146, 165, 80, 207, 155, 199, 190,
	30, 154, 95, 142, 93, 227, 50, 128, 177, 97, 83, 241, 250, 39, 205, 25,
};
__constant float nbk_jitter[256] = {
	0.3441532f, 0.3683344f, 0.3009147f, 0.7874165f, 0.03515624f, 0.40321319f, 0.73604351f, 0.07584713f,
	0.57435056f, 0.70658029f, 0.85853671f, 0.16185899f, 0.72269596f, 0.66563676f, 0.62668525f, 0.21255293f,
	0.16351143f, 0.70387354f, 0.68409659f, 0.30739533f, 0.72990571f, 0.06657134f, 0.39434976f, 0.61327705f,
	0.41335805f, 0.46056951f, 0.02154708f, 0.92229345f, 0.81426354f, 0.88988233f, 0.75075256f, 0.14196337f,
	0.43765024f, 0.13448003f, 0.20107636f, 0.92385221f, 0.37447809f, 0.54244305f, 0.54858446f, 0.33638172f,
	0.57515648f, 0.51189558f, 0.73979826f, 0.34728929f, 0.92639311f, 0.92711398f, 0.54302477f, 0.44983172f,
	0.2061345f, 0.92204854f, 0.58640023f, 0.08084112f, 0.71485109f, 0.9564268f, 0.6837955f, 0.53506359f,
	0.81472017f, 0.52985266f, 0.10702351f, 0.05924625f, 0.95505326f, 0.12023115f, 0.46845634f, 0.28772591f,
	0.47424523f, 0.1254128f, 0.38020918f, 0.11921428f, 0.03651733f, 0.19413899f, 0.91619854f, 0.58011073f,
	0.77959693f, 0.7583876f, 0.64865658f, 0.23740583f, 0.01901467f, 0.84606362f, 0.48839324f, 0.07210043f,
	0.58186519f, 0.63466214f, 0.53560772f, 0.5662884f, 0.27580372f, 0.14583502f, 0.67505391f, 0.25252275f,
	0.78629458f, 0.94241594f, 0.94388866f, 0.76362167f, 0.66621274f, 0.81988803f, 0.98757242f, 0.89575091f,
	0.17543891f, 0.01978177f, 0.27372114f, 0.48854098f, 0.51552586f, 0.98659086f, 0.82269452f, 0.00714187f,
	0.16070359f, 0.09410997f, 0.50876893f, 0.58707957f, 0.12635122f, 0.74279615f, 0.80475597f, 0.37155982f,
	0.29951824f, 0.08537293f, 0.20696629f, 0.47845208f, 0.03684105f, 0.93856481f, 0.3778578f, 0.04532807f,
	0.92544239f, 0.7528149f, 0.95151707f, 0.73220861f, 0.88485749f, 0.80402321f, 0.34180941f, 0.41485669f,
	0.8355269f, 0.23764305f, 0.82920976f, 0.4597487f, 0.24281171f, 0.6239346f, 0.01466879f, 0.95414061f,
	0.32803831f, 0.74000922f, 0.16576485f, 0.16507041f, 0.85290275f, 0.96367955f, 0.35075531f, 0.93545572f,
	0.08395035f, 0.85074158f, 0.25486803f, 0.72762303f, 0.80985624f, 0.44480668f, 0.29268593f, 0.33281545f,
	0.42757101f, 0.78268937f, 0.93371301f, 0.7680768f, 0.90544114f, 0.50364498f, 0.61994568f, 0.30491642f,
	0.55157166f, 0.75423297f, 0.721092f, 0.86952814f, 0.7295743f, 0.87426696f, 0.56474166f, 0.21978394f,
	0.17001787f, 0.14930027f, 0.0674712f, 0.81084992f, 0.62055952f, 0.23231532f, 0.52588149f, 0.530081f,
	0.64533961f, 0.85542487f, 0.55462985f, 0.53803714f, 0.21715598f, 0.13068329f, 0.68254993f, 0.28271115f,
	0.72015888f, 0.44718656f, 0.42120736f, 0.07536547f, 0.23629632f, 0.15817347f, 0.43409372f, 0.8950041f,
	0.57894724f, 0.12297862f, 0.051577f, 0.5322467f, 0.29776183f, 0.14003509f, 0.96849131f, 0.84055438f,
	0.18427106f, 0.90544693f, 0.58999319f, 0.94953717f, 0.71325484f, 0.99718094f, 0.63271293f, 0.03874261f,
	0.1958938f, 0.37591816f, 0.79613903f, 0.61565835f, 0.00973629f, 0.03004802f, 0.03895733f, 0.74647283f,
	0.34202464f, 0.92082874f, 0.88038357f, 0.75795139f, 0.00162899f, 0.81584862f, 0.02075971f, 0.76271141f,
	0.63385507f, 0.26013604f, 0.97460389f, 0.1191977f, 0.93384971f, 0.97233005f, 0.47829058f, 0.74804604f,
	0.6855205f, 0.52286092f, 0.32157054f, 0.49219438f, 0.93503271f, 0.61059647f, 0.76307704f, 0.33069053f,
	0.84602367f, 0.985372f, 0.71799907f, 0.91834938f, 0.475211f, 0.78441431f, 0.12714564f, 0.07511663f,
	0.86438775f, 0.20543185f, 0.99009694f, 0.50788251f, 0.6587514f, 0.80567045f, 0.61689606f, 0.9772031f,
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
