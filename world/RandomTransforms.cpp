#include "world/RandomTransforms.h"

#include "utils/Exception.h"
#include "utils/PCG32.h"
#include "utils/StringUtils.h"

#include <cmath>
#include <limits>

namespace Nebulith
{

namespace
{

const double PI = 3.141592653589793;
const double DEGREES_PER_RADIAN = 57.29577951308232;

struct Complex
{
	double re;
	double im;
};

Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex operator*(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Complex operator*(double s, Complex a) { return {s * a.re, s * a.im}; }
// a times the conjugate of b, over |b|^2.
Complex operator/(Complex a, Complex b)
{
	const double norm2 = b.re * b.re + b.im * b.im;
	const Complex n = a * Complex{b.re, -b.im};
	return {n.re / norm2, n.im / norm2};
}
Complex half(Complex a) { return {a.re / 2, a.im / 2}; }

void setAxis(WorldNodeRealRef& angle, WorldNodeRealRef& length, double x, double y)
{
	angle->value = std::atan2(y, x) * DEGREES_PER_RADIAN;
	length->value = std::sqrt(x * x + y * y);
}

// Shared by both variants: the axes from angles a and c (the y axis given by its own components), then the
// offset from two more draws.
WorldNodeAffine2Ref makeAffine(double x_x, double x_y, double y_x, double y_y, PCG32& rng)
{
	WorldNodeAffine2Ref affine = new WorldNodeAffine2("Pre affine");
	setAxis(affine->x_axis_angle, affine->x_axis_length, x_x, x_y);
	setAxis(affine->y_axis_angle, affine->y_axis_length, y_x, y_y);
	const double u3 = rng.unitRandom();
	const double u4 = rng.unitRandom();
	affine->offset->x = (u3 - 0.5) * 1.6;
	affine->offset->y = (u4 - 0.5) * 1.6;
	return affine;
}

WorldNodeFlam3VariationRef makeVariation(const std::string& display_name, const std::string& def_name)
{
	WorldNodeFlam3VariationRef v = new WorldNodeFlam3Variation(display_name);
	v->variation_name = new WorldNodeString("variation_name", def_name);
	return v;
}

void addParam(WorldNodeFlam3Variation& v, const std::string& param_name, double value)
{
	v.params.push_back(new WorldNodeReal(param_name, value));
}

double sumOfDraws(PCG32& rng, int n)
{
	double sum = 0;
	for(int i = 0; i < n; ++i)
		sum += rng.unitRandom();
	return sum;
}

// u1 u2 + offset, as several presets give their weight.
double productPlus(PCG32& rng, double scale, int num_factors, double offset)
{
	double p = scale;
	for(int i = 0; i < num_factors; ++i)
		p *= rng.unitRandom();
	return p + offset;
}

} // namespace

WorldNodeTransformDefRef pickRandomTransformDef(PCG32& rng, TransformRegistryRef registry)
{
	const std::vector<WorldNodeTransformDefRef>& defs = registry->definitions_in_file_order;
	bool any_drawable = false;
	for(const WorldNodeTransformDefRef& d : defs)
		if(d->name != "crackle_old")
			any_drawable = true;
	if(!any_drawable)
		throw Lumerin::Exception("The transform library holds no transform definition to draw from.");
	while(true)
	{
		const WorldNodeTransformDefRef& d = defs[rng.nextBounded((uint32_t)defs.size())];
		if(d->name != "crackle_old")
			return d;
	}
}

WorldNodeRealRef makeRandomisedParam(const WorldNodeReal& def_param, double u)
{
	const double v = def_param.value;
	const double lo = def_param.minval;
	const double hi = def_param.maxval;
	const double s = std::fabs(v) > 1 ? std::fabs(v) : 1;
	double value;
	if(lo == -std::numeric_limits<double>::infinity())
		value = v + (2 * u - 1) * s;
	else if(hi == std::numeric_limits<double>::infinity())
		value = lo + u * s;
	else
		value = lo + u * (hi - lo);
	WorldNodeRealRef p = def_param.clone().downcast<WorldNodeReal>();
	p->value = value;
	return p;
}

WorldNodeAffine2Ref makeRandomPreAffine(PCG32& rng)
{
	const double a = 2 * PI * rng.unitRandom();
	const double b = std::pow(rng.unitRandom(), 4);
	const double c = a + PI / 2 + b;
	return makeAffine(std::cos(a), std::sin(a), std::cos(c), std::sin(c), rng);
}

WorldNodeAffine2Ref makeRandomPresetPreAffine(PCG32& rng)
{
	const double a = 2 * PI * rng.unitRandom();
	const double b = std::pow(rng.unitRandom(), 4);
	const double c = a + PI * b;
	return makeAffine(std::cos(a), std::sin(a), -std::sin(c), std::cos(c), rng);
}

WorldNodeRef makeRandomTransform(PCG32& rng, TransformRegistryRef registry)
{
	WorldNodeFlam3TransformRef transform = new WorldNodeFlam3Transform("Transform");
	transform->pre_affine = makeRandomPreAffine(rng);

	const WorldNodeTransformDefRef def = pickRandomTransformDef(rng, registry);
	WorldNodeFlam3VariationRef variation = makeVariation(def->name, def->name);
	for(const WorldNodeRef& p : def->input_params->children)
		if(p->getType() == WORLD_NODE_REAL_TYPE)
			variation->params.push_back(makeRandomisedParam(*p.downcast<WorldNodeReal>(), rng.unitRandom()));
	transform->transforms->addChild(variation);
	return transform;
}

MoebiusCoefs inverseMoebius(const MoebiusCoefs& m)
{
	MoebiusCoefs inv;
	inv.re[0] = m.re[3];
	inv.im[0] = m.im[3];
	inv.re[1] = -m.re[1];
	inv.im[1] = -m.im[1];
	inv.re[2] = -m.re[2];
	inv.im[2] = -m.im[2];
	inv.re[3] = m.re[0];
	inv.im[3] = m.im[0];
	return inv;
}

void makeMoebiusGeneratorPair(PCG32& rng, MoebiusCoefs& g0_out, MoebiusCoefs& g1_out)
{
	const double r1 = 2 * std::sqrt(rng.unitRandom()) + 0.25;
	const double t1 = 2 * PI * rng.unitRandom();
	const double r2 = 2 * std::sqrt(rng.unitRandom()) + 0.25;
	const double t2 = 2 * PI * rng.unitRandom();
	const double u5 = rng.unitRandom();

	const Complex i = {0, 1};
	const Complex P = {r1 * std::cos(t1), r1 * std::sin(t1)};
	const Complex Q = {r2 * std::cos(t2), r2 * std::sin(t2)};
	const Complex PQ = P * Q;
	const Complex D = PQ * PQ - 4 * (P * P + Q * Q);
	const double root_mag = std::pow(D.re * D.re + D.im * D.im, 0.25);
	double h = std::atan2(D.im, D.re) / 2;
	if(u5 >= 0.5)
		h += PI;
	const Complex S = {root_mag * std::cos(h), root_mag * std::sin(h)};
	const Complex Z = half(PQ + S);
	const Complex R = ((Z - Complex{2, 2}) * Q) / (Z * Q - 2 * P + 2 * (i * Z));

	const Complex g0[4] = {
		half(P),
		(Z * P - 2 * Q + Complex{0, 4}) / (R * (2 * Z + Complex{2, 2})),
		(R * (Z * P - 2 * Q - Complex{0, 4})) / (2 * Z - Complex{4, 4}),
		half(P),
	};
	const Complex g1[4] = {half(Q - 2 * i), half(Q), half(Q), half(Q + 2 * i)};
	for(int k = 0; k < 4; ++k)
	{
		g0_out.re[k] = g0[k].re;
		g0_out.im[k] = g0[k].im;
		g1_out.re[k] = g1[k].re;
		g1_out.im[k] = g1[k].im;
	}
}

WorldNodeFlam3VariationRef makeMoebiusVariation(const std::string& display_name, const MoebiusCoefs& m)
{
	static const char* const letters[4] = {"A", "B", "C", "D"};
	WorldNodeFlam3VariationRef v = makeVariation(display_name, "mobius");
	addParam(*v, "mobius", 1.0);
	for(int k = 0; k < 4; ++k)
	{
		addParam(*v, std::string("Re_") + letters[k], m.re[k]);
		addParam(*v, std::string("Im_") + letters[k], m.im[k]);
	}
	return v;
}

} // namespace Nebulith
