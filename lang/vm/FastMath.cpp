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

} // namespace FastMath
} // namespace Virel
