/*
 * Builds random affine maps, variations and Moebius maps, installs them as the transforms of a
 * world's iterators and renames the world from the variation names. Three entry points share these
 * builders: one replaces every transform, one gives presets placed between a Moebius map and its
 * inverse, and one makes a random structural change. Selector weights run parallel to the iterator
 * list, so deleting or adding an iterator edits both. Moving, adding or skipping a draw changes
 * what is generated after it.
 */
#include "world/RandomTransforms.h"

#include "utils/Exception.h"
#include "utils/PCG32.h"
#include "utils/StringUtils.h"
#include "world/RandomShaders.h"
#include "world/WorldNodeFlam3Shader.h"
#include "world/WorldNodeIFS.h"
#include "world/WorldNodeIterator.h"
#include "world/WorldNodeWeightsSelector.h"

#include <cmath>
#include <limits>

namespace Nebulith
{

namespace
{

const double PI = 3.141592653589793;
const double DEGREES_PER_RADIAN = 57.29577951308232;

// Double-precision complex number passed by value, with just the operators that the Moebius
// formulas need.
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
	// The divisor must not be zero, since both parts are divided by its squared magnitude.
	const double norm2 = b.re * b.re + b.im * b.im;
	const Complex n = a * Complex{b.re, -b.im};
	return {n.re / norm2, n.im / norm2};
}
Complex half(Complex a) { return {a.re / 2, a.im / 2}; }

void setAxis(WorldNodeRealRef& angle, WorldNodeRealRef& length, double x, double y)
{
	// Stores the axis in polar form with the angle in degrees: (0, 2) becomes angle 90 and length
	// 2.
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
	// The callers have already used two draws for the axes. A draw of 0.75 gives an offset
	// component of 0.25 x 1.6 = 0.4.
	const double u3 = rng.unitRandom();
	const double u4 = rng.unitRandom();
	affine->offset->x = (u3 - 0.5) * 1.6;
	affine->offset->y = (u4 - 0.5) * 1.6;
	return affine;
}

// The display name labels the node and ends up in the world name, while variation_name holds the
// definition's name. The two may differ, as with "Sinesquare" and "sinusoidal".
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

// The sum lies in [0, n) and clusters around n / 2, which the callers subtract to get values
// centred on 0.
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
	// The result runs from offset towards offset + scale. Scale 2, three factors and offset 0.5
	// give [0.5, 2.5), and draws of 0.5 give 0.75.
	double p = scale;
	for(int i = 0; i < num_factors; ++i)
		p *= rng.unitRandom();
	return p + offset;
}

} // namespace

WorldNodeTransformDefRef pickRandomTransformDef(PCG32& rng, TransformRegistryRef registry)
{
	const std::vector<WorldNodeTransformDefRef>& defs = registry->definitions_in_file_order;
	// Without this check, an empty library or one holding only the excluded name would leave the
	// loop below nothing to return.
	bool any_drawable = false;
	for(const WorldNodeTransformDefRef& d : defs)
		if(d->name != "crackle_old")
			any_drawable = true;
	if(!any_drawable)
		throw Lumerin::Exception("The transform library holds no transform definition to draw from.");
	while(true)
	{
		// Drawing again keeps the remaining definitions equally likely, but makes the number of
		// draws vary.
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
	// The spread is at least 1, so a default of 0 still varies; a default of -3 gives a spread of
	// 3.
	const double s = std::fabs(v) > 1 ? std::fabs(v) : 1;
	double value;
	// The lower bound is tested first, so a range without one is centred on the default whatever
	// its upper bound. Default 2 with u = 0.75 gives 2 + 0.5 x 2 = 3.
	if(lo == -std::numeric_limits<double>::infinity())
		value = v + (2 * u - 1) * s;
	else if(hi == std::numeric_limits<double>::infinity())
		value = lo + u * s;
	else
		value = lo + u * (hi - lo);
	// The value goes into a clone, so the library's definition keeps its default for later
	// transforms.
	WorldNodeRealRef p = def_param.clone().downcast<WorldNodeReal>();
	p->value = value;
	return p;
}

WorldNodeAffine2Ref makeRandomPreAffine(PCG32& rng)
{
	const double a = 2 * PI * rng.unitRandom();
	// The fourth power favours small leans: a draw of 0.5 gives only 0.0625 radian.
	const double b = std::pow(rng.unitRandom(), 4);
	const double c = a + PI / 2 + b;
	return makeAffine(std::cos(a), std::sin(a), std::cos(c), std::sin(c), rng);
}

WorldNodeAffine2Ref makeRandomPresetPreAffine(PCG32& rng)
{
	const double a = 2 * PI * rng.unitRandom();
	const double b = std::pow(rng.unitRandom(), 4);
	// The y axis is passed as (-sin c, cos c), which is the direction c + pi/2, so b = 0 makes the
	// axes perpendicular. A draw of 0.5 leans it by pi/16.
	const double c = a + PI * b;
	return makeAffine(std::cos(a), std::sin(a), -std::sin(c), std::cos(c), rng);
}

WorldNodeRef makeRandomTransform(PCG32& rng, TransformRegistryRef registry)
{
	WorldNodeFlam3TransformRef transform = new WorldNodeFlam3Transform("Transform");
	transform->pre_affine = makeRandomPreAffine(rng);

	const WorldNodeTransformDefRef def = pickRandomTransformDef(rng, registry);
	WorldNodeFlam3VariationRef variation = makeVariation(def->name, def->name);
	// Inputs of other types add no parameter and use no draw, so the number of draws depends on
	// the chosen definition.
	for(const WorldNodeRef& p : def->input_params->children)
		if(p->getType() == WORLD_NODE_REAL_TYPE)
			variation->params.push_back(makeRandomisedParam(*p.downcast<WorldNodeReal>(), rng.unitRandom()));
	transform->transforms->addChild(variation);
	return transform;
}

MoebiusCoefs inverseMoebius(const MoebiusCoefs& m)
{
	// No division by AD - BC is needed, because a common factor cancels in the map's fraction.
	// Coefficients 1, 2, 3, 4 become 4, -2, -3, 1.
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
	// The square root spreads points evenly over the area of a disc, and the added 0.25 keeps P
	// and Q away from zero. Radii lie in [0.25, 2.25).
	const double r1 = 2 * std::sqrt(rng.unitRandom()) + 0.25;
	const double t1 = 2 * PI * rng.unitRandom();
	const double r2 = 2 * std::sqrt(rng.unitRandom()) + 0.25;
	const double t2 = 2 * PI * rng.unitRandom();
	const double u5 = rng.unitRandom();

	const Complex i = {0, 1};
	const Complex P = {r1 * std::cos(t1), r1 * std::sin(t1)};
	const Complex Q = {r2 * std::cos(t2), r2 * std::sin(t2)};
	const Complex PQ = P * Q;
	// D is the discriminant of Z^2 - PQ Z + P^2 + Q^2 = 0, whose root Z is computed below.
	const Complex D = PQ * PQ - 4 * (P * P + Q * Q);
	// The sum of squares is |D|^2, so the power 0.25 gives the square root of |D|.
	const double root_mag = std::pow(D.re * D.re + D.im * D.im, 0.25);
	double h = std::atan2(D.im, D.re) / 2;
	// Half the angle of D gives one square root and adding pi gives its negative, so the fifth
	// draw picks between them evenly. D = -4 gives S = 2i or -2i.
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
	// These coefficients have trace Q and determinant ((Q^2 + 4) - Q^2) / 4 = 1.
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
	// The letters follow the order of the coefficient arrays, so index 2 gives "Re_C" and "Im_C".
	for(int k = 0; k < 4; ++k)
	{
		addParam(*v, std::string("Re_") + letters[k], m.re[k]);
		addParam(*v, std::string("Im_") + letters[k], m.im[k]);
	}
	return v;
}

namespace
{

std::vector<WorldNodeIterator*> iteratorsOf(const WorldNodeIFS& ifs)
{
	// The pointers are borrowed, so the list has to keep the nodes alive while the result is in
	// use.
	std::vector<WorldNodeIterator*> result;
	if(ifs.iterators.isNull())
		return result;
	for(const WorldNodeRef& node : ifs.iterators->children)
		if(node->getType() == WORLD_NODE_ITERATOR_TYPE)
			result.push_back(static_cast<WorldNodeIterator*>(node.getPointer()));
	return result;
}

// A null list is skipped. Each name is followed by a separator, so callers strip the last one with
// removeSuffix.
void appendVariationNames(const WorldNodeFlam3Transform& t, std::string& text)
{
	for(const WorldNodeList* list : {t.pre_transforms.getPointer(), t.transforms.getPointer(), t.post_transforms.getPointer()})
		if(list)
			for(const WorldNodeRef& v : list->children)
				text += v->name + ", ";
}

MoebiusCoefs makeRandomMoebiusCoefs(PCG32& rng)
{
	MoebiusCoefs m;
	for(int k = 0; k < 4; ++k)
	{
		const double angle = 2 * PI * rng.unitRandom();
		const double u2 = rng.unitRandom();
		const double u3 = rng.unitRandom();
		const double u4 = rng.unitRandom();
		const double u5 = rng.unitRandom();
		// Half the sum of four draws lies in [0, 2) and clusters around 1, so coefficients close
		// to zero are uncommon.
		const double magnitude = (u2 + u3 + u4 + u5) / 2;
		m.re[k] = magnitude * std::cos(angle);
		m.im[k] = magnitude * std::sin(angle);
	}
	return m;
}

// The preset transform of an iterator from index 2 on: a random Moebius map, a random choice of the presets in
// table order, the inverse map.
void addPresetVariations(WorldNodeFlam3Transform& t, PCG32& rng)
{
	// The coefficients are kept until the end, where the inverse map is built from the same
	// values.
	const MoebiusCoefs m = makeRandomMoebiusCoefs(rng);
	t.pre_transforms->addChild(makeMoebiusVariation("Moebius", m));

	WorldNodeList& main = *t.transforms;
	// A test uses one draw whether it passes or fails, and a chosen preset then uses more for its
	// parameters.
	auto tried = [&rng](double probability) { return rng.unitRandom() < probability; };
	// The variation joins the main list at once; the returned handle lets the caller add
	// parameters afterwards.
	auto add = [&main](const char* display_name, const char* def_name) {
		WorldNodeFlam3VariationRef v = makeVariation(display_name, def_name);
		main.addChild(v);
		return v;
	};
	// Adding the variation makes no draw, so the order in which the arguments are evaluated cannot
	// change the random sequence.
	if(tried(0.25))
		addParam(*add("Bubble", "bubble"), "bubble", productPlus(rng, 1, 2, 1));
	if(tried(0.15))
		addParam(*add("Spherical", "spherical"), "spherical", productPlus(rng, 2, 3, 0.5));
	if(tried(0.25))
	{
		WorldNodeFlam3VariationRef v = add("Radial blur", "radial_gaussian");
		// Four factors scaled by 4 give a weight in [0, 4) that averages 0.25, so strong blurs are
		// rare.
		addParam(*v, "radial_gaussian", productPlus(rng, 4, 4, 0));
		addParam(*v, "radial_gaussian_angle", 2 * PI * rng.unitRandom());
	}
	if(tried(0.75))
	{
		WorldNodeFlam3VariationRef v = add("Curl", "curl");
		addParam(*v, "curl", productPlus(rng, 1, 2, 0) + rng.unitRandom());
		// Eight draws minus 4 lie in [-4, 4), mostly near 0.
		addParam(*v, "curl_c1", sumOfDraws(rng, 8) - 4);
		addParam(*v, "curl_c2", sumOfDraws(rng, 8) - 4);
	}
	if(tried(0.45))
		addParam(*add("Horseshoe", "horseshoe"), "horseshoe", productPlus(rng, 1, 2, 1));
	if(tried(0.35))
		addParam(*add("Eyefish", "eyefish"), "eyefish", productPlus(rng, 1, 2, 1));
	// "Sinesquare" and "waves2" exclude each other. The second test is drawn only when the first
	// fails, so "waves2" has a chance of 0.8 x 0.15 = 0.12.
	if(tried(0.2))
		addParam(*add("Sinesquare", "sinusoidal"), "sinusoidal", productPlus(rng, 1, 2, 1));
	else if(tried(0.15))
	{
		WorldNodeFlam3VariationRef v = add("waves2", "waves2");
		addParam(*v, "waves2", productPlus(rng, 2, 2, 1));
		// The scales lie in [-0.25, 0.25).
		addParam(*v, "waves2_scalex", (sumOfDraws(rng, 4) - 2) / 8);
		addParam(*v, "waves2_scaley", (sumOfDraws(rng, 4) - 2) / 8);
		// The top two bits of a 32-bit draw give 0 to 3, so the frequency is a whole number from 4
		// to 7.
		addParam(*v, "waves2_freqx", (double)((rng.next() >> 30) + 4));
		addParam(*v, "waves2_freqy", (double)((rng.next() >> 30) + 4));
	}
	if(tried(0.1))
	{
		WorldNodeFlam3VariationRef v = add("Coth spiral", "coth_spiral");
		addParam(*v, "coth_spiral", productPlus(rng, 1, 2, 1));
		// The top four bits give 0 to 15, so the parameter is a whole number from 1 to 16.
		addParam(*v, "coth_spiral_a", (double)((rng.next() >> 28) + 1));
	}
	t.post_transforms->addChild(makeMoebiusVariation("Moebius inverse", inverseMoebius(m)));
	// All the tests fail in about 2.6% of cases; the identity variation then keeps the main list
	// from being empty.
	if(main.children.empty())
		addParam(*add("identity", "linear"), "linear", 1.0);
}

WorldNodeRealRef makeWeight(const std::string& iterator_name, PCG32& rng)
{
	return new WorldNodeReal(iterator_name + " weight", randomWeight(rng));
}

void deleteIterator(WorldNodeIFS& ifs, PCG32& rng, size_t n)
{
	// The caller passes the full list size and requires at least two entries, so one is left after
	// the deletion.
	const size_t j = rng.nextBounded((uint32_t)n);
	std::vector<WorldNodeRef>& its = ifs.iterators->children;
	// The link is cleared before the erase, which may release the node. A parent other than this
	// list is left in place.
	if(its[j]->parent == ifs.iterators.getPointer())
		its[j]->parent = nullptr;
	its.erase(its.begin() + (ptrdiff_t)j);
	// Keep every selector's weights matched to the iterators by position.
	for(WorldNodeIterator* it : iteratorsOf(ifs))
	{
		if(it->weights_selector.isNull() || it->weights_selector->per_iterator_weights.isNull())
			continue;
		std::vector<WorldNodeRef>& weights = it->weights_selector->per_iterator_weights->children;
		// A shorter list has no entry for the deleted position and stays as it is. Deleting
		// position 1 turns weights 5, 6, 7 into 5, 7.
		if(j >= weights.size())
			continue;
		if(weights[j]->parent == it->weights_selector->per_iterator_weights.getPointer())
			weights[j]->parent = nullptr;
		weights.erase(weights.begin() + (ptrdiff_t)j);
	}
}

void addIterators(WorldNodeIFS& ifs, PCG32& rng, TransformRegistryRef registry)
{
	// Runs at least once and repeats with probability 0.3, which adds about 1.43 iterators on
	// average.
	do
	{
		// Taken before the new iterator joins, so a list of three gives "Iterator 4" with four
		// weights, the last one for itself.
		const size_t m = ifs.iterators->children.size();
		WorldNodeIteratorRef it = new WorldNodeIterator("Iterator " + uint64ToString(m + 1));
		it->transform = makeRandomTransform(rng, registry).downcast<WorldNodeFlam3Transform>();

		it->shader = new WorldNodeFlam3Shader();
		const double u1 = rng.unitRandom();
		const double u2 = rng.unitRandom();
		const double u3 = rng.unitRandom();
		it->shader->palette_index->setValueAtTime(u1, 0.0);
		it->shader->blend_speed->setValueAtTime(u2 * u3, 0.0);
		it->shader->opacity->setValueAtTime(1.0, 0.0);

		it->weights_selector = new WorldNodeWeightsSelector("Weights");
		WorldNodeListRef weights = new WorldNodeList("per_iterator_weights");
		for(size_t j = 0; j <= m; ++j)
			weights->addChild(makeWeight(it->name, rng));
		it->weights_selector->per_iterator_weights = weights;

		// The existing selectors gain the entry of the new iterator, labelled after their own iterator.
		for(size_t j = 0; j < m; ++j)
		{
			WorldNode* node = ifs.iterators->children[j].getPointer();
			if(node->getType() != WORLD_NODE_ITERATOR_TYPE)
				continue;
			WorldNodeIterator* other = static_cast<WorldNodeIterator*>(node);
			// Iterators without a weight list are skipped and use no draws here.
			if(other->weights_selector.isNull() || other->weights_selector->per_iterator_weights.isNull())
				continue;
			// The new entry lands at index m, the new iterator's position, provided the list had m
			// entries before.
			other->weights_selector->per_iterator_weights->addChild(makeWeight(other->name, rng));
		}
		ifs.iterators->addChild(it);
	} while(rng.unitRandom() < 0.3);
}

} // namespace

std::string makeWorldNameFromVariations(WorldNodeIFSRef ifs)
{
	std::string text;
	if(ifs.isNull())
		return text;
	// Transforms of other types add nothing, and repeated variation names are kept.
	for(const WorldNodeIterator* it : iteratorsOf(*ifs))
		if(it->transform.nonNull() && it->transform->getType() == WORLD_NODE_FLAM3_TRANSFORM_TYPE)
			appendVariationNames(*it->transform, text);
	return removeSuffix(text, ", ");
}

void randomiseAllTransforms(WorldNodeIFSRef template_ifs, WorldNodeIFSRef dest, PCG32& rng, TransformRegistryRef registry)
{
	if(dest.isNull())
		return;
	for(WorldNodeIterator* it : iteratorsOf(*dest))
		it->transform = makeRandomTransform(rng, registry).downcast<WorldNodeFlam3Transform>();
	// The name is read from the transforms, so this has to follow their replacement.
	dest->setName(makeWorldNameFromVariations(dest));
}

void randomisePresetTransforms(WorldNodeIFSRef template_ifs, WorldNodeIFSRef dest, PCG32& rng)
{
	if(dest.isNull())
		return;
	MoebiusCoefs g[2];
	// Drawn before the loop, so these five draws are used even when the world has fewer than two
	// iterators.
	makeMoebiusGeneratorPair(rng, g[0], g[1]);

	std::string name_text;
	// Counts iterators, not list positions, so nodes of other types do not use up one of the two
	// generator maps.
	size_t k = 0;
	for(WorldNodeIterator* it : iteratorsOf(*dest))
	{
		WorldNodeFlam3TransformRef t = new WorldNodeFlam3Transform("Transform " + uint64ToString(k));
		if(k < 2)
		{
			WorldNodeAffine2Ref affine = new WorldNodeAffine2("Pre affine");
			// Points the y axis along negative y, at about -90 degrees; the other affine values
			// stay as constructed.
			affine->y_axis_angle->value = std::atan2(-1.0, -1.2246467991473532e-16) * DEGREES_PER_RADIAN;
			t->pre_affine = affine;
			t->transforms->addChild(makeMoebiusVariation("Moebius", g[k]));
		}
		else
		{
			t->pre_affine = makeRandomPresetPreAffine(rng);
			addPresetVariations(*t, rng);
		}
		it->transform = t;
		appendVariationNames(*t, name_text);
		++k;
	}
	dest->setName(removeSuffix(name_text, ", "));
}

void randomiseTransforms(WorldNodeIFSRef template_ifs, WorldNodeIFSRef dest, PCG32& rng, TransformRegistryRef registry)
{
	if(dest.isNull())
		return;
	// The destination must have an iterator list here, whereas the two functions above accept a
	// world without one.
	const size_t n = dest->iterators->children.size();
	// One draw gives each change a third of the range. With fewer than two entries, a draw below
	// 1/3 falls through to adding, which then has a chance of 2/3.
	const double u = rng.unitRandom();
	if(u < 0.3333333333333333 && n >= 2)
		deleteIterator(*dest, rng, n);
	else if(u >= 0.6666666666666666)
	{
		// An empty list offers nothing to replace and takes no further draw.
		if(n > 0)
		{
			const size_t j = rng.nextBounded((uint32_t)n);
			WorldNode* node = dest->iterators->children[j].getPointer();
			// When the chosen node is not an iterator, no transform is made and the world is only
			// renamed.
			if(node->getType() == WORLD_NODE_ITERATOR_TYPE)
				static_cast<WorldNodeIterator*>(node)->transform =
					makeRandomTransform(rng, registry).downcast<WorldNodeFlam3Transform>();
		}
	}
	else
		addIterators(*dest, rng, registry);
	dest->setName(makeWorldNameFromVariations(dest));
}

} // namespace Nebulith
