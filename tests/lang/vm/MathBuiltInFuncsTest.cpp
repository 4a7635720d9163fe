/*
 * Runs the math built-ins on floats, doubles and vectors through the interpreter and through
 * JIT-compiled code, and compares what comes out, mainly as bit patterns, because == takes -0.0
 * for 0.0 and fails on NaN. A built-in is created for a kind and a type, its emitted body becomes
 * a JIT function, and one compile call after the last definition makes the functions callable by
 * name. Other tests pin exact results for zeros and NaNs, the interpreter's error messages, and
 * the time and space bounds.
 */
#include "lang/vm/MathBuiltInFuncs.h"

#include "BuiltInTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Virel;

namespace
{

const float qnanf = std::numeric_limits<float>::quiet_NaN();

// Copying the bytes is the well-defined way to see the representation; reading a float through an
// integer pointer would break the aliasing rules.
uint32_t bits(float x)
{
	uint32_t b;
	std::memcpy(&b, &x, 4);
	return b;
}

uint64_t bits(double x)
{
	uint64_t b;
	std::memcpy(&b, &x, 8);
	return b;
}

float floatOf(const ValueRef& v) { return static_cast<const FloatValue&>(*v).value; }
double doubleOf(const ValueRef& v) { return static_cast<const DoubleValue&>(*v).value; }

// A kind without a case falls through to NaNBuiltInFunc, so a kind added to the tests needs its
// own line here or the wrong function gets checked.
BuiltInFuncRef make(BuiltInFunc::Kind kind, const TypeRef& t)
{
	switch(kind)
	{
	case BuiltInFunc::PowKind: return new PowBuiltInFunc(t);
	case BuiltInFunc::SqrtKind: return new SqrtBuiltInFunc(t);
	case BuiltInFunc::ExpKind: return new ExpBuiltInFunc(t);
	case BuiltInFunc::LogKind: return new LogBuiltInFunc(t);
	case BuiltInFunc::SinKind: return new SinBuiltInFunc(t);
	case BuiltInFunc::CosKind: return new CosBuiltInFunc(t);
	case BuiltInFunc::AbsKind: return new AbsBuiltInFunc(t);
	case BuiltInFunc::FloorKind: return new FloorBuiltInFunc(t);
	case BuiltInFunc::CeilKind: return new CeilBuiltInFunc(t);
	case BuiltInFunc::SignKind: return new SignBuiltInFunc(t);
	case BuiltInFunc::FRemKind: return new FRemBuiltInFunc(t);
	default: return new NaNBuiltInFunc(t);
	}
}

const MathBuiltInFunc& asMath(const BuiltInFuncRef& f) { return static_cast<const MathBuiltInFunc&>(*f); }

} // namespace

// Every scalar function on float and double: the interpreter and the compiled body give the same bits.
TEST(MathBuiltInFuncsTest, ScalarResultsAgreeBitForBitBetweenInterpreterAndCompiledCode)
{
	// y is 0 and unread for the one-argument kinds. The inputs aim at edges: pow(-2, 0.5),
	// sqrt(-1) and a remainder by 0 give NaN, the signed zeros test the sign bit, and 3.0e9 lies
	// beyond a 32-bit int, so a floor that went through one would show.
	const struct
	{
		BuiltInFunc::Kind kind;
		double x, y;
	} cases[] = {
		{ BuiltInFunc::PowKind, 2.5, 3.25 }, { BuiltInFunc::PowKind, -2.0, 0.5 }, { BuiltInFunc::SqrtKind, 2.0, 0 },
		{ BuiltInFunc::SqrtKind, -1.0, 0 }, { BuiltInFunc::ExpKind, 1.3, 0 }, { BuiltInFunc::LogKind, 0.7, 0 },
		{ BuiltInFunc::SinKind, 0.9, 0 }, { BuiltInFunc::CosKind, 100.25, 0 }, { BuiltInFunc::AbsKind, -0.0, 0 },
		{ BuiltInFunc::AbsKind, -3.5, 0 }, { BuiltInFunc::FloorKind, -0.5, 0 }, { BuiltInFunc::FloorKind, 3.0e9, 0 },
		{ BuiltInFunc::CeilKind, 0.25, 0 }, { BuiltInFunc::CeilKind, -0.25, 0 }, { BuiltInFunc::SignKind, -0.0, 0 },
		{ BuiltInFunc::SignKind, 0.0, 0 }, { BuiltInFunc::SignKind, -3.5, 0 }, { BuiltInFunc::SignKind, 7.0, 0 },
		{ BuiltInFunc::SignKind, qnanf, 0 }, { BuiltInFunc::SignKind, -qnanf, 0 }, { BuiltInFunc::FRemKind, -7.0, 3.0 },
		{ BuiltInFunc::FRemKind, 7.5, -2.0 }, { BuiltInFunc::FRemKind, 1.0, 0.0 },
	};
	BuiltInJIT jit;
	// Holds two entries per case, float then double, so case i sits at 2 * i and 2 * i + 1. It
	// also keeps the built-ins alive for the emitting lambdas and the interpreter runs.
	std::vector<BuiltInFuncRef> funcs;
	for(size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
		for(int precision = 0; precision < 2; ++precision)
		{
			const TypeRef t = precision == 0 ? TypeRef(new Float()) : TypeRef(new Double());
			llvm::Type* lt = precision == 0 ? jit.floatTy() : jit.doubleTy();
			funcs.push_back(make(cases[i].kind, t));
			// The reference is to the built-in itself and not to the vector's slot, so it stays
			// valid when funcs grows.
			const MathBuiltInFunc& f = asMath(funcs.back());
			const bool two = cases[i].kind == BuiltInFunc::PowKind || cases[i].kind == BuiltInFunc::FRemKind;
			jit.define("f" + std::to_string(i) + "_" + std::to_string(precision), lt, two ? std::vector<llvm::Type*>{ lt, lt } : std::vector<llvm::Type*>{ lt },
				[&f](BuiltInEmitTarget& target) { return f.emitLLVMBody(target); });
		}
	jit.compile();

	for(size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
	{
		SCOPED_TRACE("case " + std::to_string(i));
		const bool two = cases[i].kind == BuiltInFunc::PowKind || cases[i].kind == BuiltInFunc::FRemKind;
		// The rounding to float happens once, before the two routes part, so a value such as 1.3
		// reaches both with the same bits.
		const float xf = (float)cases[i].x, yf = (float)cases[i].y;
		const double xd = cases[i].x, yd = cases[i].y;
		std::vector<ValueRef> fargs{ new FloatValue(xf) }, dargs{ new DoubleValue(xd) };
		if(two)
		{
			fargs.push_back(new FloatValue(yf));
			dargs.push_back(new DoubleValue(yd));
		}
		const float fi = floatOf(invokeBuiltIn(*funcs[2 * i], fargs));
		const double di = doubleOf(invokeBuiltIn(*funcs[2 * i + 1], dargs));
		const std::string fname = "f" + std::to_string(i) + "_0", dname = "f" + std::to_string(i) + "_1";
		const float fc = two ? jit.get<float(float, float)>(fname)(xf, yf) : jit.get<float(float)>(fname)(xf);
		const double dc = two ? jit.get<double(double, double)>(dname)(xd, yd) : jit.get<double(double)>(dname)(xd);
		// NaN results agree as NaNs; the sign and payload of a NaN made by the operation itself may differ.
		if(std::isnan(fi))
			EXPECT_TRUE(std::isnan(fc));
		else
			EXPECT_EQ(bits(fi), bits(fc)) << fi << " " << fc;
		if(std::isnan(di))
			EXPECT_TRUE(std::isnan(dc));
		else
			EXPECT_EQ(bits(di), bits(dc)) << di << " " << dc;
	}
}

TEST(MathBuiltInFuncsTest, NamedValuesOfSignFloorCeilAndFRem)
{
	const TypeRef f = new Float(), d = new Double();
	EXPECT_EQ(bits(doubleOf(invokeBuiltIn(*make(BuiltInFunc::SignKind, d), { new DoubleValue(-0.0) }))), bits(-0.0));
	EXPECT_EQ(bits(floatOf(invokeBuiltIn(*make(BuiltInFunc::SignKind, f), { new FloatValue(0.0f) }))), bits(0.0f));
	EXPECT_EQ(doubleOf(invokeBuiltIn(*make(BuiltInFunc::SignKind, d), { new DoubleValue(-3.5) })), -1.0);
	// A NaN input yields a zero that keeps the NaN's sign, hence -0.0 for the negated NaN.
	EXPECT_EQ(bits(floatOf(invokeBuiltIn(*make(BuiltInFunc::SignKind, f), { new FloatValue(-qnanf) }))), bits(-0.0f));
	EXPECT_EQ(doubleOf(invokeBuiltIn(*make(BuiltInFunc::FloorKind, d), { new DoubleValue(-0.5) })), -1.0);
	EXPECT_EQ(floatOf(invokeBuiltIn(*make(BuiltInFunc::CeilKind, f), { new FloatValue(0.25f) })), 1.0f);
	EXPECT_EQ(floatOf(invokeBuiltIn(*make(BuiltInFunc::FloorKind, f), { new FloatValue(3.0e9f) })), 3.0e9f);
	// The remainder takes the sign of the dividend: -7 is -2 * 3 - 1, giving -1 where a positive
	// modulus would give 2.
	EXPECT_EQ(doubleOf(invokeBuiltIn(*make(BuiltInFunc::FRemKind, d), { new DoubleValue(-7.0), new DoubleValue(3.0) })), -1.0);
	// The exact pattern is fixed: sign clear, exponent all ones and only the top fraction bit set.
	EXPECT_EQ(bits(floatOf(invokeBuiltIn(*make(BuiltInFunc::NaNKind, f), {}))), 0x7FC00000u);
	EXPECT_EQ(bits(doubleOf(invokeBuiltIn(*make(BuiltInFunc::NaNKind, d), {}))), 0x7FF8000000000000ull);
}

TEST(MathBuiltInFuncsTest, VectorFormsAgreeWithTheInterpreterElementByElement)
{
	const TypeRef v4f = new VectorType(new Float(), 4);
	const TypeRef v2d = new VectorType(new Double(), 2);
	const BuiltInFuncRef sign_f = new SignBuiltInFunc(v4f), sqrt_f = new SqrtBuiltInFunc(v4f), floor_f = new FloorBuiltInFunc(v4f);
	const BuiltInFuncRef frem_d = new FRemBuiltInFunc(v2d), sign_d = new SignBuiltInFunc(v2d);
	const BuiltInFuncRef nan_f = new NaNBuiltInFunc(new Float());
	BuiltInJIT jit;
	llvm::Type* lv4f = jit.vecTy(jit.floatTy(), 4);
	llvm::Type* lv2d = jit.vecTy(jit.doubleTy(), 2);
	// The reference is captured by value, so the built-in lives as long as the returned emitter.
	const auto body = [](const BuiltInFuncRef& f) {
		return [f](BuiltInEmitTarget& t) { return static_cast<const MathBuiltInFunc&>(*f).emitLLVMBody(t); };
	};
	// Wrapped functions pass vectors through memory: the caller gives a pointer for the result and
	// then one for each argument, as the casts to void(void*, const void*) below show.
	jit.defineWrapped("sign_f", lv4f, { lv4f }, body(sign_f));
	jit.defineWrapped("sqrt_f", lv4f, { lv4f }, body(sqrt_f));
	jit.defineWrapped("floor_f", lv4f, { lv4f }, body(floor_f));
	jit.defineWrapped("frem_d", lv2d, { lv2d, lv2d }, body(frem_d));
	jit.defineWrapped("sign_d", lv2d, { lv2d }, body(sign_d));
	jit.define("nan_f", jit.floatTy(), {}, body(nan_f));
	jit.compile();

	const float xs[4] = { -0.0f, 2.25f, -qnanf, -1.5f };
	float out[4];
	const auto vecOf = [](const float* x, int n) {
		std::vector<ValueRef> e;
		for(int i = 0; i < n; ++i)
			e.push_back(new FloatValue(x[i]));
		return ValueRef(new VectorValue(e));
	};
	// The expected lanes are -0.0, 1, -0.0 and -1.
	jit.get<void(void*, const void*)>("sign_f")(out, xs);
	ValueRef v = invokeBuiltIn(*sign_f, { vecOf(xs, 4) });
	for(int i = 0; i < 4; ++i)
		EXPECT_EQ(bits(floatOf(static_cast<VectorValue&>(*v).e[i])), bits(out[i])) << i;
	const float ys[4] = { 4.0f, 2.25f, 0.0f, 16.0f };
	jit.get<void(void*, const void*)>("sqrt_f")(out, ys);
	v = invokeBuiltIn(*sqrt_f, { vecOf(ys, 4) });
	for(int i = 0; i < 4; ++i)
		EXPECT_EQ(bits(floatOf(static_cast<VectorValue&>(*v).e[i])), bits(out[i])) << i;
	jit.get<void(void*, const void*)>("floor_f")(out, xs + 1);
	const double a[2] = { -7.0, 7.5 }, b[2] = { 3.0, -2.0 };
	double dout[2];
	jit.get<void(void*, const void*, const void*)>("frem_d")(dout, a, b);
	v = invokeBuiltIn(*frem_d, { new VectorValue({ new DoubleValue(a[0]), new DoubleValue(a[1]) }),
		new VectorValue({ new DoubleValue(b[0]), new DoubleValue(b[1]) }) });
	// Both lanes follow the dividend's sign: 7.5 less 3 * 2 leaves 1.5 although the divisor is
	// negative.
	EXPECT_EQ(dout[0], -1.0);
	EXPECT_EQ(dout[1], 1.5);
	EXPECT_EQ(doubleOf(static_cast<VectorValue&>(*v).e[0]), -1.0);
	EXPECT_EQ(doubleOf(static_cast<VectorValue&>(*v).e[1]), 1.5);
	const double ds[2] = { -0.0, std::numeric_limits<double>::quiet_NaN() };
	jit.get<void(void*, const void*)>("sign_d")(dout, ds);
	EXPECT_EQ(bits(dout[0]), bits(-0.0));
	EXPECT_EQ(bits(dout[1]), bits(0.0));
	EXPECT_EQ(bits(jit.get<float()>("nan_f")()), 0x7FC00000u);
}

TEST(MathBuiltInFuncsTest, InterpreterTypeErrors)
{
	const TypeRef v4f = new VectorType(new Float(), 4);
	const TypeRef v2d = new VectorType(new Double(), 2);
	const ValueRef vf = new VectorValue({ new FloatValue(1), new FloatValue(2), new FloatValue(3), new FloatValue(4) });
	const ValueRef vd = new VectorValue({ new DoubleValue(1), new DoubleValue(2) });
	// The temporary reference owns the built-in until the whole expression ends, which covers the
	// call. Sin and Pow can be built for a vector type, but the interpreter refuses to run them on
	// one.
	EXPECT_EQ(invokeError(*BuiltInFuncRef(new SinBuiltInFunc(v4f)), { vf }), "Type error.");
	EXPECT_EQ(invokeError(*BuiltInFuncRef(new PowBuiltInFunc(v4f)), { vf, vf }), "Type error.");
	EXPECT_EQ(invokeError(*BuiltInFuncRef(new AbsBuiltInFunc(v4f)), { vf }), "AbsBuiltInFunc vector type");
	// Vectors of four floats pass through Sqrt in the test above, but a vector of doubles does
	// not.
	EXPECT_EQ(invokeError(*BuiltInFuncRef(new SqrtBuiltInFunc(v2d)), { vd }), "Type error.");
	EXPECT_EQ(invokeError(*BuiltInFuncRef(new SqrtBuiltInFunc(new Float())), { new DoubleValue(1) }), "Type error.");
	// Building a NaN for an int type succeeds; the error only comes when it is invoked.
	EXPECT_EQ(invokeError(*BuiltInFuncRef(new NaNBuiltInFunc(new Int(32, true))), {}), "invalid type.");
	// The counterpart that must pass: invokeError gives "no error" when nothing is thrown.
	EXPECT_EQ(invokeError(*BuiltInFuncRef(new FloorBuiltInFunc(v4f)), { vf }), "no error");
}

TEST(MathBuiltInFuncsTest, TimeAndSpaceBounds)
{
	GetTimeBoundParams tp;
	GetSpaceBoundParams sp;
	// Widths enter the figures: 200 for eight floats is 25 per element, 60 for four is 15, and 90
	// for three doubles is 30.
	EXPECT_EQ(PowBuiltInFunc(new VectorType(new Float(), 8)).getTimeBound(tp), 200u);
	EXPECT_EQ(SqrtBuiltInFunc(new VectorType(new Float(), 4)).getTimeBound(tp), 60u);
	EXPECT_EQ(FRemBuiltInFunc(new VectorType(new Double(), 3)).getTimeBound(tp), 90u);
	EXPECT_EQ(FRemBuiltInFunc(new VectorType(new Double(), 3)).getSpaceBound(sp).stack_space, 512u);
	EXPECT_EQ(SinBuiltInFunc(new Float()).getSpaceBound(sp).stack_space, 256u);
	EXPECT_EQ(AbsBuiltInFunc(new Float()).getTimeBound(tp), 1u);
	EXPECT_EQ(SignBuiltInFunc(new VectorType(new Float(), 2)).getTimeBound(tp), 10u);
	EXPECT_EQ(ExpBuiltInFunc(new Double()).getTimeBound(tp), 40u);
	EXPECT_EQ(NaNBuiltInFunc(new Double()).getSpaceBound(sp).heap_space, 0u);
}
