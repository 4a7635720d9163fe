#include "lang/vm/FastMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// exp, log and pow by table-driven reductions (Tang's method). exp: x = (128k + j) ln2/128 + r with |r| <= ln2/256,
// e^x = 2^k 2^(j/128) e^r, 2^(j/128) from a table as a head and a relative tail, e^r - 1 from its Taylor series.
// log: x = 2^k z with z in [0.708, 1.417), z near c, the middle of one of 128 intervals; with invc, 1/c in 12 bits,
// log x = k ln2 - log(invc) + log1p(z invc - 1), and z invc - 1 known as an exact head and a small tail: without FMA
// the leading 21 bits of z times invc are exact, with FMA the product and its error. pow(x, y) = e^(y log x) with
// log x in two doubles, good to about 2^-66 of itself, the product y log x with its error, and the exp reduction above
// with the product's tail added to r. The forms without FMA give the same bits on every processor. Arguments off the
// fast routes (zero, subnormal, negative, infinite and NaN arguments, results that overflow or underflow or come near
// it) go to the C library.

namespace Virel
{
namespace FastMath
{
namespace
{

uint64_t bitsOf(double x)
{
	uint64_t b;
	std::memcpy(&b, &x, sizeof(b));
	return b;
}

double fromBits(uint64_t b)
{
	double x;
	std::memcpy(&x, &b, sizeof(x));
	return x;
}

/// 2^(j/128) = head (1 + tail), the head rounded to nearest.
struct ExpEntry
{
	double tail;
	double head;
};

const ExpEntry exp_table[128] = {
	{ 0x0.0p+0, 0x1.0000000000000p+0 },
	{ 0x1.b3b4f1a88bf6ep-54, 0x1.0163da9fb3335p+0 },
	{ -0x1.160139cd8dc5dp-56, 0x1.02c9a3e778061p+0 },
	{ -0x1.05e7a108766d1p-54, 0x1.04315e86e7f85p+0 },
	{ 0x1.cd2523567f613p-55, 0x1.059b0d3158574p+0 },
	{ -0x1.bce8023f98efap-55, 0x1.0706b29ddf6dep+0 },
	{ 0x1.0f74e61e6c861p-57, 0x1.0874518759bc8p+0 },
	{ 0x1.0a3e45b33d399p-54, 0x1.09e3ecac6f383p+0 },
	{ 0x1.79aa65d837b6dp-54, 0x1.0b5586cf9890fp+0 },
	{ 0x1.eb51a92fdeffcp-55, 0x1.0cc922b7247f7p+0 },
	{ 0x1.ebe3d702f9cd1p-60, 0x1.0e3ec32d3d1a2p+0 },
	{ -0x1.a033489906e0bp-57, 0x1.0fb66affed31bp+0 },
	{ -0x1.556522a2fbd0ep-54, 0x1.11301d0125b51p+0 },
	{ -0x1.080ef8c4eea55p-58, 0x1.12abdc06c31ccp+0 },
	{ -0x1.1c923b9d5f416p-54, 0x1.1429aaea92de0p+0 },
	{ 0x1.0d3e3e95c55afp-55, 0x1.15a98c8a58e51p+0 },
	{ -0x1.01b15eaa59348p-55, 0x1.172b83c7d517bp+0 },
	{ -0x1.f1ff055de323dp-55, 0x1.18af9388c8deap+0 },
	{ 0x1.b898c3f1353bfp-55, 0x1.1a35beb6fcb75p+0 },
	{ -0x1.6d99c7611eb26p-54, 0x1.1bbe084045cd4p+0 },
	{ 0x1.aecf73e3a2f60p-54, 0x1.1d4873168b9aap+0 },
	{ -0x1.fe782cb86389dp-55, 0x1.1ed5022fcd91dp+0 },
	{ 0x1.a6f4144a6c38dp-55, 0x1.2063b88628cd6p+0 },
	{ 0x1.07a05b0e4047dp-55, 0x1.21f49917ddc96p+0 },
	{ 0x1.68efde3a8a894p-54, 0x1.2387a6e756238p+0 },
	{ 0x1.75e18f274487dp-55, 0x1.251ce4fb2a63fp+0 },
	{ 0x1.0472b981fe7f2p-55, 0x1.26b4565e27cddp+0 },
	{ -0x1.6b87b3f71085ep-54, 0x1.284dfe1f56381p+0 },
	{ 0x1.2f7e16d09ab31p-55, 0x1.29e9df51fdee1p+0 },
	{ -0x1.d219b1a6fbffap-60, 0x1.2b87fd0dad990p+0 },
	{ 0x1.b3782720c0ab4p-55, 0x1.2d285a6e4030bp+0 },
	{ 0x1.e149289cecb8fp-57, 0x1.2ecafa93e2f56p+0 },
	{ 0x1.34d754db0abb6p-55, 0x1.306fe0a31b715p+0 },
	{ 0x1.64201e2ac744cp-55, 0x1.32170fc4cd831p+0 },
	{ 0x1.fdd395dd3f84ap-55, 0x1.33c08b26416ffp+0 },
	{ -0x1.6a3803b8e5b04p-55, 0x1.356c55f929ff1p+0 },
	{ -0x1.24aedcc4b5068p-54, 0x1.371a7373aa9cbp+0 },
	{ -0x1.907f81b512d8ep-54, 0x1.38cae6d05d866p+0 },
	{ -0x1.1d1e83e9436d2p-56, 0x1.3a7db34e59ff7p+0 },
	{ -0x1.91919b3ce1b15p-54, 0x1.3c32dc313a8e5p+0 },
	{ 0x1.59f48a72a4c6dp-55, 0x1.3dea64c123422p+0 },
	{ -0x1.312607a28698ap-54, 0x1.3fa4504ac801cp+0 },
	{ -0x1.8a78f4817895bp-58, 0x1.4160a21f72e2ap+0 },
	{ -0x1.c2c9b67499a1bp-56, 0x1.431f5d950a897p+0 },
	{ 0x1.363ed60c2ac11p-59, 0x1.44e086061892dp+0 },
	{ 0x1.666093b0664efp-54, 0x1.46a41ed1d0057p+0 },
	{ 0x1.ecce1daa10379p-57, 0x1.486a2b5c13cd0p+0 },
	{ 0x1.3ff8e3f0f1230p-54, 0x1.4a32af0d7d3dep+0 },
	{ 0x1.690cebb7aafb0p-56, 0x1.4bfdad5362a27p+0 },
	{ 0x1.31dbdeb54e077p-54, 0x1.4dcb299fddd0dp+0 },
	{ -0x1.f94340071a38ep-55, 0x1.4f9b2769d2ca7p+0 },
	{ -0x1.7deccdc93a349p-55, 0x1.516daa2cf6642p+0 },
	{ -0x1.8dec6bd0f385fp-56, 0x1.5342b569d4f82p+0 },
	{ -0x1.61246ec7b5cf6p-55, 0x1.551a4ca5d920fp+0 },
	{ 0x1.3350518fdd78ep-54, 0x1.56f4736b527dap+0 },
	{ 0x1.b98b72f8a9b05p-56, 0x1.58d12d497c7fdp+0 },
	{ 0x1.063e1e21c5409p-54, 0x1.5ab07dd485429p+0 },
	{ 0x1.4c7855019c6eap-60, 0x1.5c9268a5946b7p+0 },
	{ 0x1.432e62b64c035p-54, 0x1.5e76f15ad2148p+0 },
	{ -0x1.ce44a6199769fp-55, 0x1.605e1b976dc09p+0 },
	{ -0x1.c33c53bef4da8p-55, 0x1.6247eb03a5585p+0 },
	{ -0x1.45378892be9aep-55, 0x1.6434634ccc320p+0 },
	{ -0x1.3cedd78565858p-54, 0x1.6623882552225p+0 },
	{ 0x1.710aa807e1964p-58, 0x1.68155d44ca973p+0 },
	{ -0x1.3b3efbf5e2228p-54, 0x1.6a09e667f3bcdp+0 },
	{ -0x1.a12ad8734b982p-57, 0x1.6c012750bdabfp+0 },
	{ -0x1.367efb86da9eep-57, 0x1.6dfb23c651a2fp+0 },
	{ -0x1.0dc3d54e08851p-55, 0x1.6ff7df9519484p+0 },
	{ -0x1.81f647e5a3ecfp-56, 0x1.71f75e8ec5f74p+0 },
	{ -0x1.6ee4ac08b7db0p-55, 0x1.73f9a48a58174p+0 },
	{ -0x1.619321e55e68ap-55, 0x1.75feb564267c9p+0 },
	{ 0x1.09ccb5e09d4d3p-54, 0x1.780694fde5d3fp+0 },
	{ -0x1.b32dcb94da51dp-56, 0x1.7a11473eb0187p+0 },
	{ 0x1.4ecfd5467c06bp-54, 0x1.7c1ed0130c132p+0 },
	{ 0x1.5ebe1abd66c55p-57, 0x1.7e2f336cf4e62p+0 },
	{ -0x1.8a1c52fb3cf42p-55, 0x1.80427543e1a12p+0 },
	{ -0x1.369b6f13b3734p-54, 0x1.82589994cce13p+0 },
	{ -0x1.05e843a19ff1ep-55, 0x1.8471a4623c7adp+0 },
	{ -0x1.4d450d872576ep-54, 0x1.868d99b4492edp+0 },
	{ 0x1.0ad675b0e8a00p-54, 0x1.88ac7d98a6699p+0 },
	{ 0x1.db72fc1f0eab4p-55, 0x1.8ace5422aa0dbp+0 },
	{ -0x1.5b6609cc5e7ffp-57, 0x1.8cf3216b5448cp+0 },
	{ 0x1.bf68359f35f44p-56, 0x1.8f1ae99157736p+0 },
	{ -0x1.3091fa71e3d83p-54, 0x1.9145b0b91ffc6p+0 },
	{ -0x1.da9b88b6c1e29p-58, 0x1.93737b0cdc5e5p+0 },
	{ -0x1.c23f97c90b959p-57, 0x1.95a44cbc8520fp+0 },
	{ -0x1.2434322f4f9aap-54, 0x1.97d829fde4e50p+0 },
	{ -0x1.5ca6cd7668e4bp-55, 0x1.9a0f170ca07bap+0 },
	{ 0x1.1affc2b91ce27p-56, 0x1.9c49182a3f090p+0 },
	{ 0x1.dd235e10a73bbp-57, 0x1.9e86319e32323p+0 },
	{ -0x1.7c50422622263p-55, 0x1.a0c667b5de565p+0 },
	{ 0x1.b1c86e3e231d5p-55, 0x1.a309bec4a2d33p+0 },
	{ -0x1.1bbd1d3bcbb15p-54, 0x1.a5503b23e255dp+0 },
	{ 0x1.0cc319cee31d2p-54, 0x1.a799e1330b358p+0 },
	{ 0x1.469846e735ab3p-55, 0x1.a9e6b5579fdbfp+0 },
	{ -0x1.2dfcd978e9db4p-55, 0x1.ac36bbfd3f37ap+0 },
	{ 0x1.c1a7792cb3387p-55, 0x1.ae89f995ad3adp+0 },
	{ -0x1.07b8f4ad1d9fap-54, 0x1.b0e07298db666p+0 },
	{ -0x1.5c3d956dcaebap-58, 0x1.b33a2b84f15fbp+0 },
	{ -0x1.0a40e3da6f640p-54, 0x1.b59728de5593ap+0 },
	{ -0x1.8d6f438ad9334p-57, 0x1.b7f76f2fb5e47p+0 },
	{ -0x1.1eee26b588a35p-54, 0x1.ba5b030a1064ap+0 },
	{ 0x1.4ffd70a5fddcdp-56, 0x1.bcc1e904bc1d2p+0 },
	{ -0x1.1bdfbfa9298acp-54, 0x1.bf2c25bd71e09p+0 },
	{ 0x1.36eae30af0cb3p-56, 0x1.c199bdd85529cp+0 },
	{ 0x1.ee3325c9ffd94p-55, 0x1.c40ab5fffd07ap+0 },
	{ 0x1.4e08fd10959acp-55, 0x1.c67f12e57d14bp+0 },
	{ 0x1.3cdaf384e1a67p-57, 0x1.c8f6d9406e7b5p+0 },
	{ 0x1.76b2c6c921968p-57, 0x1.cb720dcef9069p+0 },
	{ -0x1.08a1883ccb5d2p-55, 0x1.cdf0b555dc3fap+0 },
	{ -0x1.fad5d3ffffa6fp-55, 0x1.d072d4a07897cp+0 },
	{ -0x1.00dae3875a949p-54, 0x1.d2f87080d89f2p+0 },
	{ 0x1.4a385a63d07a7p-56, 0x1.d5818dcfba487p+0 },
	{ -0x1.2919e2040220fp-55, 0x1.d80e316c98398p+0 },
	{ 0x1.e5a50d5c192acp-55, 0x1.da9e603db3285p+0 },
	{ 0x1.43a59ac016b4bp-55, 0x1.dd321f301b460p+0 },
	{ -0x1.2d52107b43e1fp-55, 0x1.dfc97337b9b5fp+0 },
	{ -0x1.92ab93b470dc9p-55, 0x1.e264614f5a129p+0 },
	{ 0x1.4b604603a88d3p-56, 0x1.e502ee78b3ff6p+0 },
	{ 0x1.3c5ec519d7271p-55, 0x1.e7a51fbc74c83p+0 },
	{ -0x1.ff7128fd391f0p-55, 0x1.ea4afa2a490dap+0 },
	{ -0x1.dae98e223747dp-55, 0x1.ecf482d8e67f1p+0 },
	{ 0x1.ec3bc41aa2008p-55, 0x1.efa1bee615a27p+0 },
	{ 0x1.42b94c3a9eb32p-55, 0x1.f252b376bba97p+0 },
	{ 0x1.a64a931d185eep-55, 0x1.f50765b6e4540p+0 },
	{ -0x1.e37bae43be3edp-55, 0x1.f7bfdad9cbe14p+0 },
	{ 0x1.7893b4d91cd9dp-56, 0x1.fa7c1819e90d8p+0 },
	{ 0x1.305c14160cc89p-58, 0x1.fd3c22b8f71f1p+0 },
};

/// Entry i is for x = 2^k z with i the top 7 bits of the mantissa of x - log_offset (as integers): z below 1 in steps
/// of 1/256 from log_offset, above 1 in steps of 1/128, entry 74 from 1 - 2^-8.6 to 1 + 2^-8.6. invc is 1/c, c the
/// middle of the entry's interval, in 12 bits (1 for entry 74, so that log is exact there up to the polynomial), and
/// -log(invc) = logc_head + logc_tail, the head a multiple of 2^-42.
struct LogEntry
{
	double invc;
	double logc_head;
	double logc_tail;
};

const LogEntry log_table[128] = {
	{ 0x1.6860000000000p+0, -0x1.5e2cc8a45c000p-2, -0x1.ceb5ac2f963e8p-44 },
	{ 0x1.6680000000000p+0, -0x1.58d54f86e0000p-2, -0x1.791f30a795215p-45 },
	{ 0x1.6480000000000p+0, -0x1.531ac457ee000p-2, -0x1.df83b7d931501p-44 },
	{ 0x1.62a0000000000p+0, -0x1.4db4640907000p-2, -0x1.107349fb3187dp-44 },
	{ 0x1.60a0000000000p+0, -0x1.47e9c6d5e3000p-2, 0x1.ece4e014bf52ep-45 },
	{ 0x1.5ec0000000000p+0, -0x1.42742b427e000p-2, 0x1.9872702b82675p-44 },
	{ 0x1.5ce0000000000p+0, -0x1.3cf711eda4000p-2, -0x1.378b901d14371p-44 },
	{ 0x1.5b00000000000p+0, -0x1.3772662bfe000p-2, 0x1.e9436ac53b023p-44 },
	{ 0x1.5940000000000p+0, -0x1.3245009570000p-2, -0x1.d271b9bdae59dp-44 },
	{ 0x1.5760000000000p+0, -0x1.2cb1755758000p-2, 0x1.52cc23af9d69ap-44 },
	{ 0x1.55a0000000000p+0, -0x1.27760896e0000p-2, 0x1.911c9c937179dp-45 },
	{ 0x1.53e0000000000p+0, -0x1.2233bad341000p-2, 0x1.d7a40e12627d4p-45 },
	{ 0x1.5220000000000p+0, -0x1.1cea79ddf9000p-2, -0x1.ecdf4c87ffd51p-47 },
	{ 0x1.5060000000000p+0, -0x1.179a334012000p-2, 0x1.8d01c8373efc8p-49 },
	{ 0x1.4ea0000000000p+0, -0x1.1242d4389d000p-2, 0x1.5a69ff2e6af22p-44 },
	{ 0x1.4d00000000000p+0, -0x1.0d46b579ab000p-2, -0x1.d2c81f640e1e6p-44 },
	{ 0x1.4b40000000000p+0, -0x1.07e1714f1d000p-2, 0x1.efcc64f384bd5p-44 },
	{ 0x1.49a0000000000p+0, -0x1.02d849dbe6000p-2, 0x1.f051345b83928p-46 },
	{ 0x1.4800000000000p+0, -0x1.fb9186d5e4000p-3, 0x1.d572aab993c87p-47 },
	{ 0x1.4660000000000p+0, -0x1.f1659b919c000p-3, -0x1.2be34ea3eeea0p-45 },
	{ 0x1.44c0000000000p+0, -0x1.e72cb107da000p-3, -0x1.dd48ccdf5471cp-46 },
	{ 0x1.4320000000000p+0, -0x1.dce6a5d6d0000p-3, 0x1.6c188b3e492a4p-44 },
	{ 0x1.4180000000000p+0, -0x1.d293581b6c000p-3, 0x1.83270128aaa5fp-44 },
	{ 0x1.4000000000000p+0, -0x1.c8ff7c79aa000p-3, 0x1.7794f689f8434p-45 },
	{ 0x1.3e60000000000p+0, -0x1.be924da25a000p-3, 0x1.96d3a28b4384fp-44 },
	{ 0x1.3ce0000000000p+0, -0x1.b4e6528042000p-3, 0x1.21a9989c3c6f4p-44 },
	{ 0x1.3b60000000000p+0, -0x1.ab2e97c25e000p-3, -0x1.c3cdd3ef123c7p-45 },
	{ 0x1.39e0000000000p+0, -0x1.a16b00bb12000p-3, -0x1.d4cde4b8e26cdp-47 },
	{ 0x1.3860000000000p+0, -0x1.979b70533c000p-3, -0x1.270594db15055p-49 },
	{ 0x1.36e0000000000p+0, -0x1.8dbfc90832000p-3, 0x1.55c9e77ad59cdp-44 },
	{ 0x1.3560000000000p+0, -0x1.83d7ece9a8000p-3, -0x1.bf38b97c69b8cp-46 },
	{ 0x1.33e0000000000p+0, -0x1.79e3bd9796000p-3, -0x1.e34d811462d1bp-46 },
	{ 0x1.3280000000000p+0, -0x1.70b8f97a1a000p-3, -0x1.4ea64f6a95befp-44 },
	{ 0x1.3100000000000p+0, -0x1.66acd4272a000p-3, -0x1.aa1bdbfc6c785p-44 },
	{ 0x1.2fa0000000000p+0, -0x1.5d6be4357c000p-3, -0x1.8740cec95cbe4p-44 },
	{ 0x1.2e40000000000p+0, -0x1.542033a7a8000p-3, -0x1.68d68ed855f0ep-45 },
	{ 0x1.2ce0000000000p+0, -0x1.4ac9a963a8000p-3, 0x1.7ecc136008e2cp-46 },
	{ 0x1.2b80000000000p+0, -0x1.41682bf728000p-3, 0x1.10047081f849dp-45 },
	{ 0x1.2a20000000000p+0, -0x1.37fba195e6000p-3, -0x1.fa5cb4f9f7627p-44 },
	{ 0x1.28c0000000000p+0, -0x1.2e83f0180e000p-3, 0x1.f0c2ac284e1cep-44 },
	{ 0x1.2760000000000p+0, -0x1.2500fcf876000p-3, -0x1.32533cbe64243p-45 },
	{ 0x1.2620000000000p+0, -0x1.1c518a8e8c000p-3, 0x1.572209a5864b4p-44 },
	{ 0x1.24c0000000000p+0, -0x1.12b8cf2518000p-3, -0x1.48a4a13c0a0fcp-44 },
	{ 0x1.2380000000000p+0, -0x1.09f561ee72000p-3, 0x1.8f3057157d1a8p-45 },
	{ 0x1.2240000000000p+0, -0x1.012850a6e0000p-3, 0x1.a86194805bf94p-46 },
	{ 0x1.20e0000000000p+0, -0x1.eedd699630000p-4, -0x1.0babf79afc26bp-44 },
	{ 0x1.1fa0000000000p+0, -0x1.dd1a3dcc84000p-4, 0x1.14371256fc770p-44 },
	{ 0x1.1e60000000000p+0, -0x1.cb4343fa84000p-4, 0x1.345f9013ce2fap-45 },
	{ 0x1.1d20000000000p+0, -0x1.b9584fc4b0000p-4, -0x1.247be94d9294ap-45 },
	{ 0x1.1be0000000000p+0, -0x1.a7593439dc000p-4, 0x1.0fb676117adcfp-44 },
	{ 0x1.1aa0000000000p+0, -0x1.9545c3d080000p-4, -0x1.003053f1248cdp-44 },
	{ 0x1.1980000000000p+0, -0x1.84ef898e84000p-4, 0x1.7d5cd246977c9p-44 },
	{ 0x1.1840000000000p+0, -0x1.72b4f842ec000p-4, 0x1.704ccc00c9dd3p-44 },
	{ 0x1.1720000000000p+0, -0x1.623b3a6c88000p-4, 0x1.7767656884919p-44 },
	{ 0x1.15e0000000000p+0, -0x1.4fd8dd6648000p-4, 0x1.939638588db5bp-44 },
	{ 0x1.14c0000000000p+0, -0x1.3f3b004140000p-4, -0x1.e2474acdfcec5p-49 },
	{ 0x1.1380000000000p+0, -0x1.2cb0283f5c000p-4, -0x1.e1ee2ca657021p-44 },
	{ 0x1.1260000000000p+0, -0x1.1bed8c0854000p-4, -0x1.de2827c86bdc2p-45 },
	{ 0x1.1140000000000p+0, -0x1.0b194ee0d0000p-4, -0x1.666ea4f69edccp-44 },
	{ 0x1.1020000000000p+0, -0x1.f466971820000p-5, -0x1.189984a26eedcp-44 },
	{ 0x1.0f00000000000p+0, -0x1.d276b8adb0000p-5, -0x1.6a423c78a64b0p-46 },
	{ 0x1.0de0000000000p+0, -0x1.b062b62af0000p-5, -0x1.5850ba4cc03b2p-44 },
	{ 0x1.0cc0000000000p+0, -0x1.8e2a4243a0000p-5, -0x1.b9eeb01426490p-45 },
	{ 0x1.0ba0000000000p+0, -0x1.6bcd0eb270000p-5, -0x1.31d189d39a343p-46 },
	{ 0x1.0aa0000000000p+0, -0x1.4d2238cb20000p-5, -0x1.206ea5e6961dap-46 },
	{ 0x1.0980000000000p+0, -0x1.2a7ec22150000p-5, 0x1.78ce77a9163fep-45 },
	{ 0x1.0860000000000p+0, -0x1.07b5a41270000p-5, 0x1.ee592f749718fp-44 },
	{ 0x1.0760000000000p+0, -0x1.d15438b940000p-6, 0x1.d2d081b089ddep-44 },
	{ 0x1.0660000000000p+0, -0x1.9300b1e930000p-6, -0x1.03d553cab292dp-44 },
	{ 0x1.0540000000000p+0, -0x1.4c99e04900000p-6, -0x1.decc65df5f4a5p-46 },
	{ 0x1.0440000000000p+0, -0x1.0dc4518b00000p-6, 0x1.9bc2f380313fcp-45 },
	{ 0x1.0340000000000p+0, -0x1.9d61aadc60000p-7, -0x1.7b196327b4257p-44 },
	{ 0x1.0220000000000p+0, -0x1.0ee096e280000p-7, 0x1.360c1c336f7f4p-44 },
	{ 0x1.0120000000000p+0, -0x1.1f5e7919c0000p-8, -0x1.7ed6d505ac2b9p-44 },
	{ 0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0 },
	{ 0x1.fcc0000000000p-1, 0x1.a1536feb40000p-8, -0x1.4347176e4963ep-45 },
	{ 0x1.f8c0000000000p-1, 0x1.d351063fa0000p-7, 0x1.1a8d92df000bfp-45 },
	{ 0x1.f4e0000000000p-1, 0x1.67ecb49bc0000p-6, 0x1.cde236044c670p-44 },
	{ 0x1.f120000000000p-1, 0x1.e30d2cab50000p-6, -0x1.c034803d1f327p-45 },
	{ 0x1.ed60000000000p-1, 0x1.2f8e2887a0000p-5, -0x1.561c583db0540p-44 },
	{ 0x1.e9a0000000000p-1, 0x1.6e0ee312f0000p-5, 0x1.0f4dbf9f3bb75p-44 },
	{ 0x1.e600000000000p-1, 0x1.aaef2d0fb0000p-5, 0x1.0fc1a353bb42ep-45 },
	{ 0x1.e280000000000p-1, 0x1.e624c4a0b8000p-5, -0x1.0f25c74676689p-44 },
	{ 0x1.df00000000000p-1, 0x1.10e45b3cb0000p-4, -0x1.7cf69284a3465p-44 },
	{ 0x1.db80000000000p-1, 0x1.2eee507b40000p-4, 0x1.8081edd77c860p-47 },
	{ 0x1.d800000000000p-1, 0x1.4d3115d208000p-4, -0x1.53a2582f4e1efp-48 },
	{ 0x1.d4a0000000000p-1, 0x1.6a95c8529c000p-4, 0x1.cf2940ef5bb3fp-44 },
	{ 0x1.d160000000000p-1, 0x1.87172eb29c000p-4, -0x1.fbc1cfd99d35ep-44 },
	{ 0x1.ce20000000000p-1, 0x1.a3cbb939ec000p-4, -0x1.b9cd3ae3ef7b1p-44 },
	{ 0x1.cae0000000000p-1, 0x1.c0b420b528000p-4, 0x1.b1ed4bf9f4d9dp-44 },
	{ 0x1.c7a0000000000p-1, 0x1.ddd121e1bc000p-4, 0x1.424adf4dbb060p-47 },
	{ 0x1.c480000000000p-1, 0x1.fa01c9db58000p-4, -0x1.8f351fa48a730p-47 },
	{ 0x1.c160000000000p-1, 0x1.0b323a6fa2000p-3, -0x1.12ec38958900dp-44 },
	{ 0x1.be60000000000p-1, 0x1.18ea141252000p-3, 0x1.f61bc739fdd73p-47 },
	{ 0x1.bb40000000000p-1, 0x1.274d717ad4000p-3, 0x1.8a65ba0967592p-44 },
	{ 0x1.b860000000000p-1, 0x1.34a1259d42000p-3, -0x1.1e22a9a0da9e0p-44 },
	{ 0x1.b560000000000p-1, 0x1.42a103dae0000p-3, -0x1.3a63538074187p-44 },
	{ 0x1.b280000000000p-1, 0x1.5022b292f6000p-3, 0x1.48a05ff36a25bp-44 },
	{ 0x1.afa0000000000p-1, 0x1.5dbb55bfec000p-3, 0x1.af02c499b2c7ap-49 },
	{ 0x1.acc0000000000p-1, 0x1.6b6b3bedd2000p-3, -0x1.95c23166cb1fbp-44 },
	{ 0x1.aa00000000000p-1, 0x1.7898d85444000p-3, 0x1.8e67be3dbaf3fp-44 },
	{ 0x1.a740000000000p-1, 0x1.85dc4dfda8000p-3, -0x1.0f4a9f6f9fc8cp-45 },
	{ 0x1.a480000000000p-1, 0x1.9335e5d594000p-3, 0x1.3115c3abd47dap-44 },
	{ 0x1.a1e0000000000p-1, 0x1.a0090f5290000p-3, -0x1.8dcdfb7b6ac7fp-45 },
	{ 0x1.9f40000000000p-1, 0x1.acf0e940e8000p-3, -0x1.3ff8e2c0cd8fdp-44 },
	{ 0x1.9ca0000000000p-1, 0x1.b9edb6cda0000p-3, 0x1.1174ab2977a69p-45 },
	{ 0x1.9a00000000000p-1, 0x1.c6ffbc6f00000p-3, 0x1.ee138d3a69d43p-44 },
	{ 0x1.9780000000000p-1, 0x1.d386668720000p-3, -0x1.73650b38932bcp-44 },
	{ 0x1.9500000000000p-1, 0x1.e020cc6236000p-3, -0x1.52b00adb91424p-45 },
	{ 0x1.9280000000000p-1, 0x1.eccf2c8fea000p-3, -0x1.bec63a3e75640p-44 },
	{ 0x1.9000000000000p-1, 0x1.f991c6cb3c000p-3, -0x1.90d04cd7cc834p-44 },
	{ 0x1.8da0000000000p-1, 0x1.02e201e7b4000p-2, 0x1.f06bba25d2906p-44 },
	{ 0x1.8b40000000000p-1, 0x1.09047aa6f9000p-2, 0x1.f18e83ce75c0ep-44 },
	{ 0x1.88e0000000000p-1, 0x1.0f306a7fa5000p-2, 0x1.c220fa42cb215p-45 },
	{ 0x1.8680000000000p-1, 0x1.1565eed456000p-2, -0x1.e75adfb6aba25p-49 },
	{ 0x1.8420000000000p-1, 0x1.1ba5259157000p-2, 0x1.67fd6fa27ffc0p-44 },
	{ 0x1.81e0000000000p-1, 0x1.21993e7b12000p-2, -0x1.7feb4b54473f7p-44 },
	{ 0x1.7fa0000000000p-1, 0x1.27964118a4000p-2, 0x1.d602de8687e9cp-47 },
	{ 0x1.7d60000000000p-1, 0x1.2d9c484211000p-2, 0x1.0c98bdd55547bp-44 },
	{ 0x1.7b20000000000p-1, 0x1.33ab6f4959000p-2, 0x1.dac4944814ad2p-45 },
	{ 0x1.7900000000000p-1, 0x1.396ce359bc000p-2, -0x1.5839c5663663dp-47 },
	{ 0x1.76e0000000000p-1, 0x1.3f36ab95cc000p-2, 0x1.c6f51de4cc1cap-44 },
	{ 0x1.74c0000000000p-1, 0x1.4508e03b62000p-2, -0x1.e21c7b50dccc8p-44 },
	{ 0x1.72a0000000000p-1, 0x1.4ae399f2c3000p-2, -0x1.2d575e039325dp-45 },
	{ 0x1.7080000000000p-1, 0x1.50c6f1d11c000p-2, -0x1.a0e6b7e827c2cp-44 },
	{ 0x1.6e80000000000p-1, 0x1.5659950695000p-2, 0x1.4c5fd2badc774p-46 },
	{ 0x1.6c60000000000p-1, 0x1.5c4df0ab3a000p-2, -0x1.85029c920a17ap-44 },
	{ 0x1.6a60000000000p-1, 0x1.61f0c5d577000p-2, -0x1.de55a860ec41ap-44 },
};

constexpr double round_shift = 6755399441055744.0; // 1.5 * 2^52: adding and subtracting it rounds to an integer
constexpr double n_over_ln2 = 0x1.71547652b82fep+7; // 128 / ln2
constexpr double ln2_over_n_head = 0x1.62e42fefa0000p-8; // 36 bits: k * ln2_over_n_head is exact for |k| < 2^17
constexpr double ln2_over_n_tail = 0x1.cf79abc9e3b3ap-47;
constexpr double ln2_head = 0x1.62e42fefa3800p-1; // a multiple of 2^-42, like the table's heads
constexpr double ln2_tail = 0x1.ef35793c76730p-45;
constexpr uint64_t log_offset = 0x3fe6aaaa00000000ull; // 0.70833
constexpr unsigned one_entry = 74; // the table entry of 1
constexpr double exp_limit = 700.0; // from e^-700 on, the correction scale * tmp below is still normal

/// a b + c rounded twice (SSE2 and AVX) or once (FMA).
struct Separate
{
	static constexpr bool fused = false;
	static double mulAdd(double a, double b, double c) { return a * b + c; }
};

struct Fused
{
	static constexpr bool fused = true;
	static double mulAdd(double a, double b, double c) { return __builtin_fma(a, b, c); }
};

/// e^(a + b) for |a| < exp_limit and |b| below about 2^-20 |a| (b = 0 for exp itself).
template<typename M, bool WithTail>
__attribute__((always_inline)) inline double expOf(double a, double b)
{
	const double shifted = M::mulAdd(a, n_over_ln2, round_shift);
	const uint64_t ki = bitsOf(shifted); // the low bits hold k = round(a 128/ln2)
	const double kd = shifted - round_shift;
	double r = M::mulAdd(kd, -ln2_over_n_tail, M::mulAdd(kd, -ln2_over_n_head, a)); // the inner one is exact
	if(WithTail)
		r += b;
	const ExpEntry& e = exp_table[ki & 127];
	// 2^(k/128) = 2^((k - j)/128) 2^(j/128): the high bits of k go into the head's exponent.
	const double scale = fromBits(bitsOf(e.head) + ((ki - (ki & 127)) << 45));
	const double r2 = r * r;
	const double tmp = M::mulAdd(r2 * r2, M::mulAdd(r, 1.0 / 120, 1.0 / 24), M::mulAdd(r2, M::mulAdd(r, 1.0 / 6, 0.5), e.tail + r));
	return M::mulAdd(scale, tmp, scale);
}

/// The argument decomposed for log: x = 2^k z, z near the entry's c, and z invc - 1 = r_head + r_tail with r_head
/// exact (without FMA also r_head^2: r_head has at most 26 bits).
struct LogReduction
{
	double k;
	const LogEntry* entry;
	double r_head;
	double r_tail;
};

/// x positive, normal and finite. Squared: r_head^2 must be exact.
template<typename M, bool Squared>
__attribute__((always_inline)) inline LogReduction reduceForLog(uint64_t ix)
{
	const uint64_t tmp = ix - log_offset;
	const unsigned i = unsigned(tmp >> 45) & 127;
	const int64_t k = int64_t(tmp) >> 52;
	const uint64_t iz = ix - (tmp & 0xfff0000000000000ull); // z in [log_offset, 2 log_offset)
	const double z = fromBits(iz);
	const LogEntry& e = log_table[i];
	if(M::fused)
	{
		// z invc - 1 = (p - 1) + (z invc - p), both exact.
		const double p = z * e.invc;
		return { double(k), &e, p - 1.0, M::mulAdd(z, e.invc, -p) };
	}
	// z_head has 21 bits; for log near 1 (invc = 1), where the head is not squared, it is z itself, so that
	// r = z - 1 is not split into a head and a tail that would round apart.
	const bool whole = !Squared && i == one_entry;
	const double z_head = fromBits((iz + (whole ? 0 : 0x80000000ull)) & (whole ? ~0ull : 0xffffffff00000000ull));
	return { double(k), &e, z_head * e.invc - 1.0, (z - z_head) * e.invc };
}

bool positiveNormal(uint64_t ix)
{
	return ix - 0x0010000000000000ull < 0x7fe0000000000000ull;
}

template<typename M>
__attribute__((always_inline)) inline double expWith(double x)
{
	if(!(std::fabs(x) < exp_limit))
		return std::exp(x); // overflow, underflow, infinities and NaN
	return expOf<M, false>(x, 0.0);
}

template<typename M>
__attribute__((always_inline)) inline double logWith(double x)
{
	const uint64_t ix = bitsOf(x);
	if(!positiveNormal(ix))
		return std::log(x); // zeros, subnormals, negative numbers, infinities and NaN
	const LogReduction d = reduceForLog<M, false>(ix);
	const double t1 = M::mulAdd(d.k, ln2_head, d.entry->logc_head); // exact
	const double t2 = t1 + d.r_head;
	const double lo1 = M::mulAdd(d.k, ln2_tail, d.entry->logc_tail);
	const double lo2 = (t1 - t2) + d.r_head; // exact: |t1| >= |r_head| unless t1 = 0
	const double r = d.r_head + d.r_tail;
	const double r2 = r * r;
	const double p = r2 * M::mulAdd(r2 * r2, M::mulAdd(r, 1.0 / 7, -1.0 / 6), M::mulAdd(r2, M::mulAdd(r, 0.2, -0.25),
		M::mulAdd(r, 1.0 / 3, -0.5)));
	return t2 + (lo1 + lo2 + d.r_tail + p);
}

template<typename M>
__attribute__((always_inline)) inline double powWith(double x, double y)
{
	const uint64_t ix = bitsOf(x);
	if(!positiveNormal(ix))
		return std::pow(x, y); // x zero, subnormal, negative (the integer-y rules), infinite or NaN

	// log x = hi + lo as in log above, with the sums' errors kept and r^2/2 from r_head^2 (exact without FMA, with
	// its error added with FMA).
	const LogReduction d = reduceForLog<M, true>(ix);
	const double t1 = M::mulAdd(d.k, ln2_head, d.entry->logc_head);
	const double t2 = t1 + d.r_head;
	const double lo1 = M::mulAdd(d.k, ln2_tail, d.entry->logc_tail);
	const double lo2 = (t1 - t2) + d.r_head;
	const double r = d.r_head + d.r_tail;
	const double half_r_head = -0.5 * d.r_head;
	const double square_head = d.r_head * half_r_head; // -r_head^2/2, exact without FMA
	const double hi = t2 + square_head;
	double lo3 = d.r_tail * M::mulAdd(-0.5, r, half_r_head); // the rest of -r^2/2
	if(M::fused)
		lo3 += M::mulAdd(d.r_head, half_r_head, -square_head);
	const double lo4 = (t2 - hi) + square_head;
	const double r2 = r * r;
	const double p = r2 * r * M::mulAdd(r2 * r2, M::mulAdd(r, -0.125, 1.0 / 7), M::mulAdd(r2, M::mulAdd(r, -1.0 / 6, 0.2),
		M::mulAdd(r, -0.25, 1.0 / 3)));
	const double lo = lo1 + lo2 + d.r_tail + lo3 + lo4 + p;
	const double log_hi = hi + lo;
	const double log_lo = (hi - log_hi) + lo;

	// y log x = e_hi + e_lo.
	double e_hi, e_lo;
	if(M::fused)
	{
		e_hi = y * log_hi;
		e_lo = M::mulAdd(y, log_lo, M::mulAdd(y, log_hi, -e_hi)); // the inner one is the product's exact error
	}
	else
	{
		// e_hi is the exact product of the leading 26 bits of each.
		const double y_head = fromBits(bitsOf(y) & 0xfffffffff8000000ull);
		const double log_head = fromBits(bitsOf(log_hi) & 0xfffffffff8000000ull);
		const double log_rest = (log_hi - log_head) + log_lo;
		e_hi = y_head * log_head;
		e_lo = (y - y_head) * log_head + y * log_rest;
	}
	if(!(std::fabs(e_hi) < exp_limit))
		return std::pow(x, y); // overflow, underflow or near it, y infinite or NaN
	return expOf<M, true>(e_hi, e_lo);
}

double expSse2(double x) { return expWith<Separate>(x); }
double logSse2(double x) { return logWith<Separate>(x); }
double powSse2(double x, double y) { return powWith<Separate>(x, y); }
__attribute__((target("avx"))) double expAvx(double x) { return expWith<Separate>(x); }
__attribute__((target("avx"))) double logAvx(double x) { return logWith<Separate>(x); }
__attribute__((target("avx"))) double powAvx(double x, double y) { return powWith<Separate>(x, y); }
__attribute__((target("avx,fma"))) double expFma(double x) { return expWith<Fused>(x); }
__attribute__((target("avx,fma"))) double logFma(double x) { return logWith<Fused>(x); }
__attribute__((target("avx,fma"))) double powFma(double x, double y) { return powWith<Fused>(x, y); }

} // namespace

const ExpLogFunctions& expLogFunctions(ExpLogEncoding encoding)
{
	static const ExpLogFunctions sse2 = { &expSse2, &logSse2, &powSse2 };
	static const ExpLogFunctions avx = { &expAvx, &logAvx, &powAvx };
	static const ExpLogFunctions fma = { &expFma, &logFma, &powFma };
	switch(encoding)
	{
	case ExpLogEncoding::Avx: return avx;
	case ExpLogEncoding::Fma: return fma;
	default: return sse2;
	}
}

const ExpLogFunctions& hostExpLog()
{
	static const ExpLogFunctions& host = expLogFunctions(
		__builtin_cpu_supports("fma") ? ExpLogEncoding::Fma : __builtin_cpu_supports("avx") ? ExpLogEncoding::Avx : ExpLogEncoding::Sse2);
	return host;
}

double exp(double x)
{
	return hostExpLog().exp(x);
}

double log(double x)
{
	return hostExpLog().log(x);
}

double pow(double x, double y)
{
	return hostExpLog().pow(x, y);
}

} // namespace FastMath
} // namespace Virel
