#include "lang/vm/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Sine and cosine take one of three routes by |x|: up to pi/4 fdlibm's minimax polynomials directly; up to 51400 a
// reduction by pi/128 and a table (below); beyond that, and for arguments very close to a multiple of pi/128, the
// classic fdlibm design, a Cody-Waite reduction by pi/2 in three 33-bit parts giving the reduced argument as a head and
// a tail, and the same polynomials (the cosine kernel in its later, more accurate form). Every step is an ordinary IEEE
// operation, and each is sign-symmetric under round-to-nearest, so sin is exactly odd and cos exactly even.

namespace Virel
{
namespace FastMath
{

using namespace SinCosRoutes;

namespace
{

uint64_t bitsOf(double x)
{
	uint64_t bits;
	std::memcpy(&bits, &x, sizeof(bits));
	return bits;
}

/// The biased exponent of x (bits 52 to 62).
int exponentOf(double x)
{
	return int((bitsOf(x) >> 52) & 0x7ff);
}

const double two_over_pi = 6.36619772367581382433e-01;
const double pio2_1 = 1.57079632673412561417e+00; // the first 33 bits of pi/2
const double pio2_1t = 6.07710050650619224932e-11; // pi/2 - pio2_1
const double pio2_2 = 6.07710050630396597660e-11; // the next 33 bits
const double pio2_2t = 2.02226624879595063154e-21; // pi/2 - (pio2_1 + pio2_2)
const double pio2_3 = 2.02226624871116645580e-21; // the next 33 bits
const double pio2_3t = 8.47842766036889956997e-32; // pi/2 - (pio2_1 + pio2_2 + pio2_3)

/// x = n pi/2 + (y0 + y1) with |y0 + y1| <= about pi/4; returns n. For |x| < reduction_limit.
int reduceByPiOver2(double x, double& y0, double& y1)
{
	const double fn = (x * two_over_pi + round_shift) - round_shift;
	const int n = int(fn);
	double r = x - fn * pio2_1;
	double w = fn * pio2_1t;
	y0 = r - w;
	const int e = exponentOf(x);
	if(e - exponentOf(y0) > 16)
	{
		// Cancellation in the first step: take the second part.
		double t = r;
		w = fn * pio2_2;
		r = t - w;
		w = fn * pio2_2t - ((t - r) - w);
		y0 = r - w;
		if(e - exponentOf(y0) > 49)
		{
			t = r;
			w = fn * pio2_3;
			r = t - w;
			w = fn * pio2_3t - ((t - r) - w);
			y0 = r - w;
		}
	}
	y1 = (r - y0) - w;
	return n;
}

/// sin(x + y) for |x + y| <= pi/4, y a tail much smaller than x. The polynomial is split (Estrin) for a shorter chain
/// of dependent operations.
double kernelSin(double x, double y)
{
	const double z = x * x;
	const double z2 = z * z;
	const double v = z * x;
	const double r = (s2 + z * s3) + z2 * ((s4 + z * s5) + z2 * s6);
	return x - ((z * (0.5 * y - v * r) - y) - v * s1);
}

/// sin(x) for |x| <= pi/4: the kernel above without a tail, in fdlibm's shorter form.
double kernelSinNoTail(double x)
{
	const double z = x * x;
	const double z2 = z * z;
	const double v = z * x;
	const double r = (s2 + z * s3) + z2 * ((s4 + z * s5) + z2 * s6);
	return x + v * (s1 + z * r);
}

/// cos(x + y) for |x + y| <= pi/4.
double kernelCos(double x, double y)
{
	const double z = x * x;
	const double w = z * z;
	const double r = z * ((c1 + z * c2) + w * c3) + w * w * ((c4 + z * c5) + w * c6);
	const double hz = 0.5 * z;
	const double one_minus_hz = 1.0 - hz;
	return one_minus_hz + (((1.0 - one_minus_hz) - hz) + (z * r - x * y));
}

// The fast path reduces by pi/128 instead (Cody-Waite in three parts, the first two of 32 bits, exact products for
// |x| < 2^21 pi/128) and looks up sin and cos of the multiple: sin(x) = S cos r + C sin r with |r| <= pi/256, where
// short polynomials suffice. Its chain of dependent operations is shorter than that of the pi/2 reduction and the
// kernels, and nothing in it branches on the quadrant: an orbit computes one sine after the other, so that latency is
// what a render waits for. Every step is sign-symmetric, and the table is too (entry 256 - j is minus entry j), so sin
// stays odd and cos even.

} // namespace

const double SinCosRoutes::sin_table[256][2] = {
	{ 0x0.0p+0, 0x0.0p+0 },
	{ 0x1.92155f7a3667ep-6, -0x1.b1d63091a0130p-64 },
	{ 0x1.91f65f10dd814p-5, -0x1.912bd0d569a90p-61 },
	{ 0x1.2d52092ce19f6p-4, -0x1.9a088a8bf6b2cp-59 },
	{ 0x1.917a6bc29b42cp-4, -0x1.e2718d26ed688p-60 },
	{ 0x1.f564e56a9730ep-4, 0x1.a2704729ae56dp-59 },
	{ 0x1.2c8106e8e613ap-3, 0x1.13000a89a11e0p-58 },
	{ 0x1.5e214448b3fc6p-3, 0x1.531ff779ddac6p-57 },
	{ 0x1.8f8b83c69a60bp-3, -0x1.26d19b9ff8d82p-57 },
	{ 0x1.c0b826a7e4f63p-3, -0x1.af1439e521935p-62 },
	{ 0x1.f19f97b215f1bp-3, -0x1.42deef11da2c4p-57 },
	{ 0x1.111d262b1f677p-2, 0x1.824c20ab7aa9ap-56 },
	{ 0x1.294062ed59f06p-2, -0x1.5d28da2c4612dp-56 },
	{ 0x1.4135c94176601p-2, 0x1.0c97c4afa2518p-56 },
	{ 0x1.58f9a75ab1fddp-2, -0x1.efdc0d58cf620p-62 },
	{ 0x1.7088530fa459fp-2, -0x1.44b19e0864c5dp-56 },
	{ 0x1.87de2a6aea963p-2, -0x1.72cedd3d5a610p-57 },
	{ 0x1.9ef7943a8ed8ap-2, 0x1.6da81290bdbabp-57 },
	{ 0x1.b5d1009e15cc0p-2, 0x1.5b362cb974183p-57 },
	{ 0x1.cc66e9931c45ep-2, 0x1.6850e59c37f8fp-58 },
	{ 0x1.e2b5d3806f63bp-2, 0x1.e0d891d3c6841p-58 },
	{ 0x1.f8ba4dbf89abap-2, -0x1.2ec1fc1b776b8p-60 },
	{ 0x1.073879922ffeep-1, -0x1.a5a014347406cp-55 },
	{ 0x1.11eb3541b4b23p-1, -0x1.ef23b69abe4f1p-55 },
	{ 0x1.1c73b39ae68c8p-1, 0x1.b25dd267f6600p-55 },
	{ 0x1.26d054cdd12dfp-1, -0x1.5da743ef3770cp-55 },
	{ 0x1.30ff7fce17035p-1, -0x1.efcc626f74a6fp-57 },
	{ 0x1.3affa292050b9p-1, 0x1.e3e25e3954964p-56 },
	{ 0x1.44cf325091dd6p-1, 0x1.8076a2cfdc6b3p-57 },
	{ 0x1.4e6cabbe3e5e9p-1, 0x1.3c293edceb327p-57 },
	{ 0x1.57d69348ceca0p-1, -0x1.75720992bfbb2p-55 },
	{ 0x1.610b7551d2cdfp-1, -0x1.251b352ff2a37p-56 },
	{ 0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55 },
	{ 0x1.72d0837efff96p-1, 0x1.0d4ef0f1d915cp-55 },
	{ 0x1.7b5df226aafafp-1, -0x1.0f537acdf0ad7p-56 },
	{ 0x1.83b0e0bff976ep-1, -0x1.6f420f8ea3475p-56 },
	{ 0x1.8bc806b151741p-1, -0x1.2c5e12ed1336dp-55 },
	{ 0x1.93a22499263fbp-1, 0x1.3d419a920df0bp-55 },
	{ 0x1.9b3e047f38741p-1, -0x1.30ee286712474p-55 },
	{ 0x1.a29a7a0462782p-1, -0x1.128bb015df175p-56 },
	{ 0x1.a9b66290ea1a3p-1, 0x1.9f630e8b6dac8p-60 },
	{ 0x1.b090a58150200p-1, -0x1.926da300ffccep-55 },
	{ 0x1.b728345196e3ep-1, -0x1.bc69f324e6d61p-55 },
	{ 0x1.bd7c0ac6f952ap-1, -0x1.825a732ac700ap-55 },
	{ 0x1.c38b2f180bdb1p-1, -0x1.6e0b1757c8d07p-56 },
	{ 0x1.c954b213411f5p-1, -0x1.2fb761e946603p-58 },
	{ 0x1.ced7af43cc773p-1, -0x1.e7b6bb5ab58aep-58 },
	{ 0x1.d4134d14dc93ap-1, -0x1.4ef5295d25af2p-55 },
	{ 0x1.d906bcf328d46p-1, 0x1.457e610231ac2p-56 },
	{ 0x1.ddb13b6ccc23cp-1, 0x1.83c37c6107db3p-55 },
	{ 0x1.e212104f686e5p-1, -0x1.014c76c126527p-55 },
	{ 0x1.e6288ec48e112p-1, -0x1.16b56f2847754p-57 },
	{ 0x1.e9f4156c62ddap-1, 0x1.760b1e2e3f81ep-55 },
	{ 0x1.ed740e7684963p-1, 0x1.e82c791f59cc2p-56 },
	{ 0x1.f0a7efb9230d7p-1, 0x1.52c7adc6b4989p-56 },
	{ 0x1.f38f3ac64e589p-1, -0x1.d7bafb51f72e6p-56 },
	{ 0x1.f6297cff75cb0p-1, 0x1.562172a361fd3p-56 },
	{ 0x1.f8764fa714ba9p-1, 0x1.ab256778ffcb6p-56 },
	{ 0x1.fa7557f08a517p-1, -0x1.7a0a8ca13571fp-55 },
	{ 0x1.fc26470e19fd3p-1, 0x1.1ec8668ecaceep-55 },
	{ 0x1.fd88da3d12526p-1, -0x1.87df6378811c7p-55 },
	{ 0x1.fe9cdad01883ap-1, 0x1.521ecd0c67e35p-57 },
	{ 0x1.ff621e3796d7ep-1, -0x1.c57bc2e24aa15p-57 },
	{ 0x1.ffd886084cd0dp-1, -0x1.1354d4556e4cbp-55 },
	{ 0x1.0000000000000p+0, 0x0.0p+0 },
	{ 0x1.ffd886084cd0dp-1, -0x1.1354d4556e4cbp-55 },
	{ 0x1.ff621e3796d7ep-1, -0x1.c57bc2e24aa15p-57 },
	{ 0x1.fe9cdad01883ap-1, 0x1.521ecd0c67e35p-57 },
	{ 0x1.fd88da3d12526p-1, -0x1.87df6378811c7p-55 },
	{ 0x1.fc26470e19fd3p-1, 0x1.1ec8668ecaceep-55 },
	{ 0x1.fa7557f08a517p-1, -0x1.7a0a8ca13571fp-55 },
	{ 0x1.f8764fa714ba9p-1, 0x1.ab256778ffcb6p-56 },
	{ 0x1.f6297cff75cb0p-1, 0x1.562172a361fd3p-56 },
	{ 0x1.f38f3ac64e589p-1, -0x1.d7bafb51f72e6p-56 },
	{ 0x1.f0a7efb9230d7p-1, 0x1.52c7adc6b4989p-56 },
	{ 0x1.ed740e7684963p-1, 0x1.e82c791f59cc2p-56 },
	{ 0x1.e9f4156c62ddap-1, 0x1.760b1e2e3f81ep-55 },
	{ 0x1.e6288ec48e112p-1, -0x1.16b56f2847754p-57 },
	{ 0x1.e212104f686e5p-1, -0x1.014c76c126527p-55 },
	{ 0x1.ddb13b6ccc23cp-1, 0x1.83c37c6107db3p-55 },
	{ 0x1.d906bcf328d46p-1, 0x1.457e610231ac2p-56 },
	{ 0x1.d4134d14dc93ap-1, -0x1.4ef5295d25af2p-55 },
	{ 0x1.ced7af43cc773p-1, -0x1.e7b6bb5ab58aep-58 },
	{ 0x1.c954b213411f5p-1, -0x1.2fb761e946603p-58 },
	{ 0x1.c38b2f180bdb1p-1, -0x1.6e0b1757c8d07p-56 },
	{ 0x1.bd7c0ac6f952ap-1, -0x1.825a732ac700ap-55 },
	{ 0x1.b728345196e3ep-1, -0x1.bc69f324e6d61p-55 },
	{ 0x1.b090a58150200p-1, -0x1.926da300ffccep-55 },
	{ 0x1.a9b66290ea1a3p-1, 0x1.9f630e8b6dac8p-60 },
	{ 0x1.a29a7a0462782p-1, -0x1.128bb015df175p-56 },
	{ 0x1.9b3e047f38741p-1, -0x1.30ee286712474p-55 },
	{ 0x1.93a22499263fbp-1, 0x1.3d419a920df0bp-55 },
	{ 0x1.8bc806b151741p-1, -0x1.2c5e12ed1336dp-55 },
	{ 0x1.83b0e0bff976ep-1, -0x1.6f420f8ea3475p-56 },
	{ 0x1.7b5df226aafafp-1, -0x1.0f537acdf0ad7p-56 },
	{ 0x1.72d0837efff96p-1, 0x1.0d4ef0f1d915cp-55 },
	{ 0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55 },
	{ 0x1.610b7551d2cdfp-1, -0x1.251b352ff2a37p-56 },
	{ 0x1.57d69348ceca0p-1, -0x1.75720992bfbb2p-55 },
	{ 0x1.4e6cabbe3e5e9p-1, 0x1.3c293edceb327p-57 },
	{ 0x1.44cf325091dd6p-1, 0x1.8076a2cfdc6b3p-57 },
	{ 0x1.3affa292050b9p-1, 0x1.e3e25e3954964p-56 },
	{ 0x1.30ff7fce17035p-1, -0x1.efcc626f74a6fp-57 },
	{ 0x1.26d054cdd12dfp-1, -0x1.5da743ef3770cp-55 },
	{ 0x1.1c73b39ae68c8p-1, 0x1.b25dd267f6600p-55 },
	{ 0x1.11eb3541b4b23p-1, -0x1.ef23b69abe4f1p-55 },
	{ 0x1.073879922ffeep-1, -0x1.a5a014347406cp-55 },
	{ 0x1.f8ba4dbf89abap-2, -0x1.2ec1fc1b776b8p-60 },
	{ 0x1.e2b5d3806f63bp-2, 0x1.e0d891d3c6841p-58 },
	{ 0x1.cc66e9931c45ep-2, 0x1.6850e59c37f8fp-58 },
	{ 0x1.b5d1009e15cc0p-2, 0x1.5b362cb974183p-57 },
	{ 0x1.9ef7943a8ed8ap-2, 0x1.6da81290bdbabp-57 },
	{ 0x1.87de2a6aea963p-2, -0x1.72cedd3d5a610p-57 },
	{ 0x1.7088530fa459fp-2, -0x1.44b19e0864c5dp-56 },
	{ 0x1.58f9a75ab1fddp-2, -0x1.efdc0d58cf620p-62 },
	{ 0x1.4135c94176601p-2, 0x1.0c97c4afa2518p-56 },
	{ 0x1.294062ed59f06p-2, -0x1.5d28da2c4612dp-56 },
	{ 0x1.111d262b1f677p-2, 0x1.824c20ab7aa9ap-56 },
	{ 0x1.f19f97b215f1bp-3, -0x1.42deef11da2c4p-57 },
	{ 0x1.c0b826a7e4f63p-3, -0x1.af1439e521935p-62 },
	{ 0x1.8f8b83c69a60bp-3, -0x1.26d19b9ff8d82p-57 },
	{ 0x1.5e214448b3fc6p-3, 0x1.531ff779ddac6p-57 },
	{ 0x1.2c8106e8e613ap-3, 0x1.13000a89a11e0p-58 },
	{ 0x1.f564e56a9730ep-4, 0x1.a2704729ae56dp-59 },
	{ 0x1.917a6bc29b42cp-4, -0x1.e2718d26ed688p-60 },
	{ 0x1.2d52092ce19f6p-4, -0x1.9a088a8bf6b2cp-59 },
	{ 0x1.91f65f10dd814p-5, -0x1.912bd0d569a90p-61 },
	{ 0x1.92155f7a3667ep-6, -0x1.b1d63091a0130p-64 },
	{ 0x0.0p+0, 0x0.0p+0 },
	{ -0x1.92155f7a3667ep-6, 0x1.b1d63091a0130p-64 },
	{ -0x1.91f65f10dd814p-5, 0x1.912bd0d569a90p-61 },
	{ -0x1.2d52092ce19f6p-4, 0x1.9a088a8bf6b2cp-59 },
	{ -0x1.917a6bc29b42cp-4, 0x1.e2718d26ed688p-60 },
	{ -0x1.f564e56a9730ep-4, -0x1.a2704729ae56dp-59 },
	{ -0x1.2c8106e8e613ap-3, -0x1.13000a89a11e0p-58 },
	{ -0x1.5e214448b3fc6p-3, -0x1.531ff779ddac6p-57 },
	{ -0x1.8f8b83c69a60bp-3, 0x1.26d19b9ff8d82p-57 },
	{ -0x1.c0b826a7e4f63p-3, 0x1.af1439e521935p-62 },
	{ -0x1.f19f97b215f1bp-3, 0x1.42deef11da2c4p-57 },
	{ -0x1.111d262b1f677p-2, -0x1.824c20ab7aa9ap-56 },
	{ -0x1.294062ed59f06p-2, 0x1.5d28da2c4612dp-56 },
	{ -0x1.4135c94176601p-2, -0x1.0c97c4afa2518p-56 },
	{ -0x1.58f9a75ab1fddp-2, 0x1.efdc0d58cf620p-62 },
	{ -0x1.7088530fa459fp-2, 0x1.44b19e0864c5dp-56 },
	{ -0x1.87de2a6aea963p-2, 0x1.72cedd3d5a610p-57 },
	{ -0x1.9ef7943a8ed8ap-2, -0x1.6da81290bdbabp-57 },
	{ -0x1.b5d1009e15cc0p-2, -0x1.5b362cb974183p-57 },
	{ -0x1.cc66e9931c45ep-2, -0x1.6850e59c37f8fp-58 },
	{ -0x1.e2b5d3806f63bp-2, -0x1.e0d891d3c6841p-58 },
	{ -0x1.f8ba4dbf89abap-2, 0x1.2ec1fc1b776b8p-60 },
	{ -0x1.073879922ffeep-1, 0x1.a5a014347406cp-55 },
	{ -0x1.11eb3541b4b23p-1, 0x1.ef23b69abe4f1p-55 },
	{ -0x1.1c73b39ae68c8p-1, -0x1.b25dd267f6600p-55 },
	{ -0x1.26d054cdd12dfp-1, 0x1.5da743ef3770cp-55 },
	{ -0x1.30ff7fce17035p-1, 0x1.efcc626f74a6fp-57 },
	{ -0x1.3affa292050b9p-1, -0x1.e3e25e3954964p-56 },
	{ -0x1.44cf325091dd6p-1, -0x1.8076a2cfdc6b3p-57 },
	{ -0x1.4e6cabbe3e5e9p-1, -0x1.3c293edceb327p-57 },
	{ -0x1.57d69348ceca0p-1, 0x1.75720992bfbb2p-55 },
	{ -0x1.610b7551d2cdfp-1, 0x1.251b352ff2a37p-56 },
	{ -0x1.6a09e667f3bcdp-1, 0x1.bdd3413b26456p-55 },
	{ -0x1.72d0837efff96p-1, -0x1.0d4ef0f1d915cp-55 },
	{ -0x1.7b5df226aafafp-1, 0x1.0f537acdf0ad7p-56 },
	{ -0x1.83b0e0bff976ep-1, 0x1.6f420f8ea3475p-56 },
	{ -0x1.8bc806b151741p-1, 0x1.2c5e12ed1336dp-55 },
	{ -0x1.93a22499263fbp-1, -0x1.3d419a920df0bp-55 },
	{ -0x1.9b3e047f38741p-1, 0x1.30ee286712474p-55 },
	{ -0x1.a29a7a0462782p-1, 0x1.128bb015df175p-56 },
	{ -0x1.a9b66290ea1a3p-1, -0x1.9f630e8b6dac8p-60 },
	{ -0x1.b090a58150200p-1, 0x1.926da300ffccep-55 },
	{ -0x1.b728345196e3ep-1, 0x1.bc69f324e6d61p-55 },
	{ -0x1.bd7c0ac6f952ap-1, 0x1.825a732ac700ap-55 },
	{ -0x1.c38b2f180bdb1p-1, 0x1.6e0b1757c8d07p-56 },
	{ -0x1.c954b213411f5p-1, 0x1.2fb761e946603p-58 },
	{ -0x1.ced7af43cc773p-1, 0x1.e7b6bb5ab58aep-58 },
	{ -0x1.d4134d14dc93ap-1, 0x1.4ef5295d25af2p-55 },
	{ -0x1.d906bcf328d46p-1, -0x1.457e610231ac2p-56 },
	{ -0x1.ddb13b6ccc23cp-1, -0x1.83c37c6107db3p-55 },
	{ -0x1.e212104f686e5p-1, 0x1.014c76c126527p-55 },
	{ -0x1.e6288ec48e112p-1, 0x1.16b56f2847754p-57 },
	{ -0x1.e9f4156c62ddap-1, -0x1.760b1e2e3f81ep-55 },
	{ -0x1.ed740e7684963p-1, -0x1.e82c791f59cc2p-56 },
	{ -0x1.f0a7efb9230d7p-1, -0x1.52c7adc6b4989p-56 },
	{ -0x1.f38f3ac64e589p-1, 0x1.d7bafb51f72e6p-56 },
	{ -0x1.f6297cff75cb0p-1, -0x1.562172a361fd3p-56 },
	{ -0x1.f8764fa714ba9p-1, -0x1.ab256778ffcb6p-56 },
	{ -0x1.fa7557f08a517p-1, 0x1.7a0a8ca13571fp-55 },
	{ -0x1.fc26470e19fd3p-1, -0x1.1ec8668ecaceep-55 },
	{ -0x1.fd88da3d12526p-1, 0x1.87df6378811c7p-55 },
	{ -0x1.fe9cdad01883ap-1, -0x1.521ecd0c67e35p-57 },
	{ -0x1.ff621e3796d7ep-1, 0x1.c57bc2e24aa15p-57 },
	{ -0x1.ffd886084cd0dp-1, 0x1.1354d4556e4cbp-55 },
	{ -0x1.0000000000000p+0, 0x0.0p+0 },
	{ -0x1.ffd886084cd0dp-1, 0x1.1354d4556e4cbp-55 },
	{ -0x1.ff621e3796d7ep-1, 0x1.c57bc2e24aa15p-57 },
	{ -0x1.fe9cdad01883ap-1, -0x1.521ecd0c67e35p-57 },
	{ -0x1.fd88da3d12526p-1, 0x1.87df6378811c7p-55 },
	{ -0x1.fc26470e19fd3p-1, -0x1.1ec8668ecaceep-55 },
	{ -0x1.fa7557f08a517p-1, 0x1.7a0a8ca13571fp-55 },
	{ -0x1.f8764fa714ba9p-1, -0x1.ab256778ffcb6p-56 },
	{ -0x1.f6297cff75cb0p-1, -0x1.562172a361fd3p-56 },
	{ -0x1.f38f3ac64e589p-1, 0x1.d7bafb51f72e6p-56 },
	{ -0x1.f0a7efb9230d7p-1, -0x1.52c7adc6b4989p-56 },
	{ -0x1.ed740e7684963p-1, -0x1.e82c791f59cc2p-56 },
	{ -0x1.e9f4156c62ddap-1, -0x1.760b1e2e3f81ep-55 },
	{ -0x1.e6288ec48e112p-1, 0x1.16b56f2847754p-57 },
	{ -0x1.e212104f686e5p-1, 0x1.014c76c126527p-55 },
	{ -0x1.ddb13b6ccc23cp-1, -0x1.83c37c6107db3p-55 },
	{ -0x1.d906bcf328d46p-1, -0x1.457e610231ac2p-56 },
	{ -0x1.d4134d14dc93ap-1, 0x1.4ef5295d25af2p-55 },
	{ -0x1.ced7af43cc773p-1, 0x1.e7b6bb5ab58aep-58 },
	{ -0x1.c954b213411f5p-1, 0x1.2fb761e946603p-58 },
	{ -0x1.c38b2f180bdb1p-1, 0x1.6e0b1757c8d07p-56 },
	{ -0x1.bd7c0ac6f952ap-1, 0x1.825a732ac700ap-55 },
	{ -0x1.b728345196e3ep-1, 0x1.bc69f324e6d61p-55 },
	{ -0x1.b090a58150200p-1, 0x1.926da300ffccep-55 },
	{ -0x1.a9b66290ea1a3p-1, -0x1.9f630e8b6dac8p-60 },
	{ -0x1.a29a7a0462782p-1, 0x1.128bb015df175p-56 },
	{ -0x1.9b3e047f38741p-1, 0x1.30ee286712474p-55 },
	{ -0x1.93a22499263fbp-1, -0x1.3d419a920df0bp-55 },
	{ -0x1.8bc806b151741p-1, 0x1.2c5e12ed1336dp-55 },
	{ -0x1.83b0e0bff976ep-1, 0x1.6f420f8ea3475p-56 },
	{ -0x1.7b5df226aafafp-1, 0x1.0f537acdf0ad7p-56 },
	{ -0x1.72d0837efff96p-1, -0x1.0d4ef0f1d915cp-55 },
	{ -0x1.6a09e667f3bcdp-1, 0x1.bdd3413b26456p-55 },
	{ -0x1.610b7551d2cdfp-1, 0x1.251b352ff2a37p-56 },
	{ -0x1.57d69348ceca0p-1, 0x1.75720992bfbb2p-55 },
	{ -0x1.4e6cabbe3e5e9p-1, -0x1.3c293edceb327p-57 },
	{ -0x1.44cf325091dd6p-1, -0x1.8076a2cfdc6b3p-57 },
	{ -0x1.3affa292050b9p-1, -0x1.e3e25e3954964p-56 },
	{ -0x1.30ff7fce17035p-1, 0x1.efcc626f74a6fp-57 },
	{ -0x1.26d054cdd12dfp-1, 0x1.5da743ef3770cp-55 },
	{ -0x1.1c73b39ae68c8p-1, -0x1.b25dd267f6600p-55 },
	{ -0x1.11eb3541b4b23p-1, 0x1.ef23b69abe4f1p-55 },
	{ -0x1.073879922ffeep-1, 0x1.a5a014347406cp-55 },
	{ -0x1.f8ba4dbf89abap-2, 0x1.2ec1fc1b776b8p-60 },
	{ -0x1.e2b5d3806f63bp-2, -0x1.e0d891d3c6841p-58 },
	{ -0x1.cc66e9931c45ep-2, -0x1.6850e59c37f8fp-58 },
	{ -0x1.b5d1009e15cc0p-2, -0x1.5b362cb974183p-57 },
	{ -0x1.9ef7943a8ed8ap-2, -0x1.6da81290bdbabp-57 },
	{ -0x1.87de2a6aea963p-2, 0x1.72cedd3d5a610p-57 },
	{ -0x1.7088530fa459fp-2, 0x1.44b19e0864c5dp-56 },
	{ -0x1.58f9a75ab1fddp-2, 0x1.efdc0d58cf620p-62 },
	{ -0x1.4135c94176601p-2, -0x1.0c97c4afa2518p-56 },
	{ -0x1.294062ed59f06p-2, 0x1.5d28da2c4612dp-56 },
	{ -0x1.111d262b1f677p-2, -0x1.824c20ab7aa9ap-56 },
	{ -0x1.f19f97b215f1bp-3, 0x1.42deef11da2c4p-57 },
	{ -0x1.c0b826a7e4f63p-3, 0x1.af1439e521935p-62 },
	{ -0x1.8f8b83c69a60bp-3, 0x1.26d19b9ff8d82p-57 },
	{ -0x1.5e214448b3fc6p-3, -0x1.531ff779ddac6p-57 },
	{ -0x1.2c8106e8e613ap-3, -0x1.13000a89a11e0p-58 },
	{ -0x1.f564e56a9730ep-4, -0x1.a2704729ae56dp-59 },
	{ -0x1.917a6bc29b42cp-4, 0x1.e2718d26ed688p-60 },
	{ -0x1.2d52092ce19f6p-4, 0x1.9a088a8bf6b2cp-59 },
	{ -0x1.91f65f10dd814p-5, 0x1.912bd0d569a90p-61 },
	{ -0x1.92155f7a3667ep-6, 0x1.b1d63091a0130p-64 },
};

namespace
{

/// sin(x) and cos(x) by the fdlibm route: for the middle range and for arguments very close to a multiple of pi/128,
/// where the fast reduction lacks relative accuracy.
void sinCosAccurate(double x, double& s, double& c)
{
	double y0, y1;
	const int n = reduceByPiOver2(x, y0, y1);
	const double ks = kernelSin(y0, y1);
	const double kc = kernelCos(y0, y1);
	switch(n & 3)
	{
	case 0: s = ks; c = kc; return;
	case 1: s = kc; c = -ks; return;
	case 2: s = -ks; c = -kc; return;
	default: s = -kc; c = ks; return;
	}
}

/// sin(x) and cos(x) for 2^-27 <= |x| < reduction_limit.
inline void sinCosReduced(double x, double& s, double& c)
{
	if(!(std::fabs(x) < fast_limit))
	{
		sinCosAccurate(x, s, c);
		return;
	}
	const double fn = (x * k128_over_pi + round_shift) - round_shift;
	const double r0 = x - fn * pi128_1; // exact
	const double w = fn * pi128_2; // exact
	const double r = r0 - w;
	// The tail of r: the rounding error of r0 - w (two-sum) and the third part.
	const double bb = r - r0;
	const double r_tail = ((r0 - (r - bb)) - (w + bb)) - fn * pi128_3;
	if(std::fabs(r) < 0x1p-40)
	{
		// Within 2^-40 of a multiple of pi/128 the reduction's absolute error (about 2^-100) could show.
		sinCosAccurate(x, s, c);
		return;
	}
	const int j = int(fn) & 255;
	const double s_hi = sin_table[j][0];
	const double s_lo = sin_table[j][1];
	const double c_hi = sin_table[(j + 64) & 255][0];
	const double c_lo = sin_table[(j + 64) & 255][1];
	const double z = r * r;
	const double z2 = z * z;
	// sin r = r + sin_rest and cos r = 1 + cos_rest; the first omitted terms are below 2^-64.
	const double sin_rest = (r * z) * ((-1.0 / 6 + z * (1.0 / 120)) + z2 * (-1.0 / 5040));
	const double cos_rest = z * ((-1.0 / 2 + z * (1.0 / 24)) + z2 * (-1.0 / 720));
	const double sin_small = ((s_lo + c_lo * r) + c_hi * (sin_rest + r_tail)) + s_hi * cos_rest;
	s = s_hi + (c_hi * r + sin_small);
	const double cos_small = ((c_lo - s_lo * r) - s_hi * (sin_rest + r_tail)) + c_hi * cos_rest;
	c = c_hi + (cos_small - s_hi * r);
}

} // namespace

double sin(double x)
{
	if(!(std::fabs(x) < reduction_limit))
		return std::sin(x); // huge, infinite or NaN
	if(std::fabs(x) < 0x1p-26)
		return x; // x^3/6 is below half an ulp of x; keeps -0
	// Most arguments of a render are small: no reduction for them.
	if(std::fabs(x) <= pi_over_4)
		return kernelSinNoTail(x);
	double s, c;
	sinCosReduced(x, s, c);
	return s;
}

double cos(double x)
{
	if(!(std::fabs(x) < reduction_limit))
		return std::cos(x);
	if(std::fabs(x) < 0x1p-27)
		return 1.0;
	if(std::fabs(x) <= pi_over_4)
		return kernelCos(x, 0.0);
	double s, c;
	sinCosReduced(x, s, c);
	return c;
}

void sincos(double x, double* s, double* c)
{
	if(!(std::fabs(x) < reduction_limit))
	{
		*s = std::sin(x);
		*c = std::cos(x);
		return;
	}
	if(std::fabs(x) < 0x1p-26)
	{
		*s = x;
		*c = cos(x);
		return;
	}
	if(std::fabs(x) <= pi_over_4)
	{
		*s = kernelSinNoTail(x);
		*c = kernelCos(x, 0.0);
		return;
	}
	sinCosReduced(x, *s, *c);
}

// sinh and cosh from e^a and e^-a together, Tang's table-driven method: a = (64m + j) ln2/64 + r with |r| <= ln2/128,
// e^a = 2^m 2^(j/64) e^r and e^-a = 2^m' 2^(j'/64) e^-r where -(64m + j) = 64m' + j'. e^r and e^-r share the even and
// odd parts of one polynomial, the table holds 2^(j/64) as a head and a tail, and the large terms are summed with
// their exact error, so that (e^a -/+ e^-a) / 2 rounds about once, without a division. Below 1/2 the Taylor series
// take over.

namespace
{

const double sixty_four_over_ln2 = 0x1.71547652b82fep+6;
const double ln2_over_64_hi = 0x1.62e42fefa0000p-7; // 36 bits: k * ln2_over_64_hi is exact for k < 2^17
const double ln2_over_64_lo = 0x1.cf79abc9e3b3ap-46;

/// 2^(j/64) = hi + lo, each rounded to nearest.
const double exp2_table[64][2] = {
	{ 0x1.0000000000000p+0, 0x0.0p+0 },
	{ 0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56 },
	{ 0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55 },
	{ 0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57 },
	{ 0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54 },
	{ 0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59 },
	{ 0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54 },
	{ 0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54 },
	{ 0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55 },
	{ 0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55 },
	{ 0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54 },
	{ 0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55 },
	{ 0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54 },
	{ 0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55 },
	{ 0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55 },
	{ 0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54 },
	{ 0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55 },
	{ 0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54 },
	{ 0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54 },
	{ 0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56 },
	{ 0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55 },
	{ 0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58 },
	{ 0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59 },
	{ 0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56 },
	{ 0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56 },
	{ 0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54 },
	{ 0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55 },
	{ 0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54 },
	{ 0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54 },
	{ 0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54 },
	{ 0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54 },
	{ 0x1.6623882552225p+0, -0x1.bb60987591c34p-54 },
	{ 0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54 },
	{ 0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57 },
	{ 0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55 },
	{ 0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54 },
	{ 0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55 },
	{ 0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56 },
	{ 0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54 },
	{ 0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54 },
	{ 0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54 },
	{ 0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55 },
	{ 0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57 },
	{ 0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54 },
	{ 0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56 },
	{ 0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54 },
	{ 0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54 },
	{ 0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54 },
	{ 0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54 },
	{ 0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57 },
	{ 0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56 },
	{ 0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55 },
	{ 0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55 },
	{ 0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54 },
	{ 0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56 },
	{ 0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54 },
	{ 0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55 },
	{ 0x1.da9e603db3285p+0, 0x1.c2300696db532p-54 },
	{ 0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54 },
	{ 0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55 },
	{ 0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54 },
	{ 0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54 },
	{ 0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54 },
	{ 0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55 },
};

double powerOfTwo(int k)
{
	const uint64_t bits = uint64_t(k + 1023) << 52;
	double d;
	std::memcpy(&d, &bits, sizeof(d));
	return d;
}

/// The parts of e^a and e^-a that sinh and cosh share: 2^(k/64) e^r and 2^(-k/64) e^-r, halved, with a = k ln2/64 + r.
struct HalfExpTerms
{
	double up, up_lo; // 2^(k/64) / 2, head and tail
	double down, down_lo; // 2^(-k/64) / 2, head and tail
	double r, r_tail;
	double even, odd; // e^r = 1 + r + even + odd
};

/// The terms of halfExpSum for 2^-27 <= a < 709.
inline HalfExpTerms halfExpTerms(double a)
{
	HalfExpTerms t;
	const double fk = (a * sixty_four_over_ln2 + round_shift) - round_shift;
	const int k = int(fk);
	// a - k ln2/64 as a head and a tail; the first difference is exact (the two are close).
	const double r0 = a - fk * ln2_over_64_hi;
	const double r1 = -fk * ln2_over_64_lo;
	t.r = r0 + r1;
	t.r_tail = (r0 - t.r) + r1;
	// A factor below 2^-1022 is taken as 2^-1022: its term is then below 2^-2000 of the other.
	const int minus_k = -k;
	const double scale_up = powerOfTwo((k >> 6) - 1);
	const double scale_down = powerOfTwo(std::max((minus_k >> 6) - 1, -1022));
	t.up = exp2_table[k & 63][0] * scale_up;
	t.up_lo = exp2_table[k & 63][1] * scale_up;
	t.down = exp2_table[minus_k & 63][0] * scale_down;
	t.down_lo = exp2_table[minus_k & 63][1] * scale_down;
	// To r^6/6!: the rest is below 2^-64.
	const double z = t.r * t.r;
	t.even = z * 0.5 + (z * z) * (1.0 / 24 + z * (1.0 / 720));
	t.odd = (t.r * z) * (1.0 / 6 + z * (1.0 / 120));
	return t;
}

/// up e^r + sign down e^-r for sign +1 or -1 = big + diff (r + odd) + big even + the tails, where big and diff are
/// the sum and difference of the heads, with their exact errors. Negating down and down_lo is exact, so the sign
/// may be applied here as well as to the scale of the table entries.
inline double halfExpSumOf(const HalfExpTerms& t, double sign)
{
	const double up = t.up;
	const double down = sign * t.down;
	const double down_lo = sign * t.down_lo;
	const double big = up + down;
	const double big_part = big - down;
	const double big_err = (up - big_part) + (down - (big - big_part));
	const double diff = up - down;
	const double diff_part = diff + down;
	const double diff_err = (up - diff_part) - (down + (diff - diff_part));
	const double tails = (big_err + (t.up_lo + down_lo)) + ((t.up_lo - down_lo + diff_err) * t.r + diff * t.r_tail);
	return big + ((diff * (t.r + t.odd) + big * t.even) + tails);
}

/// (e^a + sign e^-a) / 2 for 2^-27 <= a < 709 and sign +1 or -1: cosh or sinh of a.
double halfExpSum(double a, double sign)
{
	return halfExpSumOf(halfExpTerms(a), sign);
}

/// sinh(x) for 2^-26 <= |x| < 1/2, z = x^2. There the large terms of the sum would cancel to a few ulps; the odd
/// Taylor series (to x^17 / 17!, the rest is below 2^-70) is exact, and a shorter chain.
inline double sinhSeries(double x, double z)
{
	const double z2 = z * z;
	const double z4 = z2 * z2;
	return x + (x * z) * (((1.0 / 6 + z * (1.0 / 120)) + z2 * (1.0 / 5040 + z * (1.0 / 362880)))
		+ z4 * ((1.0 / 39916800 + z * (1.0 / 6227020800.0)) + z2 * (1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0))));
}

/// cosh(x) for 2^-27 <= |x| < 1/2, z = x^2: the even Taylor series to x^16 / 16! (the rest is below 2^-70), a shorter
/// chain than the sum.
inline double coshSeries(double z)
{
	const double z2 = z * z;
	const double z4 = z2 * z2;
	const double p = ((1.0 / 2 + z * (1.0 / 24)) + z2 * (1.0 / 720 + z * (1.0 / 40320)))
		+ z4 * ((1.0 / 3628800 + z * (1.0 / 479001600.0)) + z2 * (1.0 / 87178291200.0 + z * (1.0 / 20922789888000.0)));
	return 1.0 + z * p;
}

} // namespace

double sinh(double x)
{
	const double a = std::fabs(x);
	if(a < 0x1p-26)
		return x;
	if(!(a < 709.0))
		return std::sinh(x); // near overflow, infinite or NaN
	if(a < 0.5)
		return sinhSeries(x, a * a);
	return std::copysign(halfExpSum(a, -1.0), x);
}

double cosh(double x)
{
	const double a = std::fabs(x);
	if(a < 0x1p-27)
		return 1.0;
	if(a < 0.5)
		return coshSeries(a * a);
	if(!(a < 709.0))
		return std::cosh(x);
	return halfExpSum(a, 1.0);
}

SinhCosh sinhCosh(double x)
{
	const double a = std::fabs(x);
	if(a >= 0x1p-26 && a < 0.5)
	{
		const double z = a * a;
		return SinhCosh{ sinhSeries(x, z), coshSeries(z) };
	}
	// Below that, from 709 on and for NaN the two take routes of their own.
	if(!(a >= 0.5 && a < 709.0))
		return SinhCosh{ sinh(x), cosh(x) };
	const HalfExpTerms t = halfExpTerms(a);
	return SinhCosh{ std::copysign(halfExpSumOf(t, -1.0), x), halfExpSumOf(t, 1.0) };
}

} // namespace FastMath
} // namespace Virel
