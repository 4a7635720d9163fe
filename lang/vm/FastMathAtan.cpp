#include "lang/vm/FastMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// atan2 by fdlibm's design: atan(t) for t = |y/x| is hi + atan(s) with s the argument reduced about 0, 1/2, 1, 3/2 or
// infinity, and fdlibm's polynomial for atan(s). The reduced argument comes from |y| and |x| themselves, in one
// division (fdlibm divides twice, first for t, then for s); the interval and its constants are picked without a
// branch, since a render's angles fall anywhere. Zeros, infinities, NaN and ratios beyond 2^±60 go to the C library.

namespace Virel
{
namespace FastMath
{
namespace
{

int exponentBits(double x)
{
	uint64_t bits;
	std::memcpy(&bits, &x, sizeof(bits));
	return int((bits >> 52) & 0x7ff);
}

// Per interval of t (below 7/16, 11/16, 19/16, 39/16, and beyond): s = (|y| a - |x| b) / (|x| c + |y| d), and
// atan(t) = hi + lo + atan(s), hi + lo being atan of 0, 1/2, 1, 3/2 and infinity.
struct Interval
{
	double a, b, c, d, hi, lo;
};

const Interval intervals[5] = {
	{ 1.0, 0.0, 1.0, 0.0, 0.0, 0.0 },
	{ 2.0, 1.0, 2.0, 1.0, 4.63647609000806093515e-01, 2.26987774529616870924e-17 },
	{ 1.0, 1.0, 1.0, 1.0, 7.85398163397448278999e-01, 3.06161699786838301793e-17 },
	{ 1.0, 1.5, 1.0, 1.5, 9.82793723247329054082e-01, 1.39033110312309984516e-17 },
	{ 0.0, 1.0, 0.0, 1.0, 1.57079632679489655800e+00, 6.12323399573676603587e-17 },
};

const double pi = 3.1415926535897931160e+00;
const double pi_lo = 1.2246467991473531772e-16;

} // namespace

double atan2(double y, double x)
{
	const double ax = std::fabs(x);
	const double ay = std::fabs(y);
	const int ex = exponentBits(ax);
	const int ey = exponentBits(ay);
	// Zeros, subnormals, infinities and NaN, values beyond 2^±1000 (whose products below could overflow or lose bits),
	// and ratios beyond 2^60 either way.
	if(ex < 24 || ex > 2023 || ey < 24 || ey > 2023 || ex - ey > 60 || ey - ex > 60)
		return std::atan2(y, x);

	const int k = int(ay >= ax * 0.4375) + int(ay >= ax * 0.6875) + int(ay >= ax * 1.1875) + int(ay >= ax * 2.4375);
	const Interval& I = intervals[k];
	const double s = (ay * I.a - ax * I.b) / (ax * I.c + ay * I.d);

	// fdlibm's atan polynomial in odd and even parts.
	const double z = s * s;
	const double w = z * z;
	const double s1 = z * (3.33333333333329318027e-01 + w * (1.42857142725034663711e-01 + w * (9.09088713343650656196e-02 +
		w * (6.66107313738753120669e-02 + w * (4.97687799461593236017e-02 + w * 1.62858201153657823623e-02)))));
	const double s2 = w * (-1.99999999998764832476e-01 + w * (-1.11111104054623557880e-01 + w * (-7.69187620504482999495e-02 +
		w * (-5.83357013379057348645e-02 + w * -3.65315727442169155270e-02))));
	const double t = I.hi - ((s * (s1 + s2) - I.lo) - s);

	const double r = x > 0.0 ? t : pi - (t - pi_lo);
	return y < 0.0 ? -r : r;
}

} // namespace FastMath
} // namespace Virel
