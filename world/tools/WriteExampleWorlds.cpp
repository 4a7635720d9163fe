// Writes the program's example worlds with the world writer:
//     write_example_worlds <transform library> <output folder>
// Every variation comes from the transform library with all of its parameters (the definition's defaults where
// not set here). The files are committed under data/examples/ and embedded as the example resources; each IFS
// is named after its file (the browser shows the file name itself).

#include "utils/Exception.h"
#include "utils/PCG32.h"
#include "world/NewWorld.h"
#include "world/TransformRegistry.h"
#include "world/WorldDocument.h"
#include "world/WorldNodeIFS.h"
#include "world/WorldNodeRoot.h"
#include "world/WorldNodeTransformDef.h"

#include <clocale>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace Nebulith;

namespace
{

const TransformRegistry* library = nullptr;

typedef std::vector<std::pair<std::string, double>> ParamValues;

/// A use of the library definition `def_name`: every input parameter of the definition, in its order, with the
/// given values in place of the defaults.
WorldNodeFlam3VariationRef variation(const std::string& def_name, const ParamValues& values)
{
	const WorldNodeTransformDef* def = library->find(def_name);
	if(!def)
		throw Lumerin::Exception("The transform library has no '" + def_name + "'.");
	std::map<std::string, double> unused(values.begin(), values.end());
	WorldNodeFlam3VariationRef v = new WorldNodeFlam3Variation(def_name);
	v->variation_name = new WorldNodeString("variation_name", def_name);
	for(const WorldNodeRef& p : def->input_params->children)
	{
		if(p->getType() != WORLD_NODE_REAL_TYPE)
			throw Lumerin::Exception("'" + def_name + "' has a parameter that is not a real.");
		WorldNodeRealRef param = new WorldNodeReal(p->name, p.downcast<WorldNodeReal>()->value);
		const auto found = unused.find(p->name);
		if(found != unused.end())
		{
			param->value = found->second;
			unused.erase(found);
		}
		v->params.push_back(param);
	}
	if(!unused.empty())
		throw Lumerin::Exception("'" + def_name + "' has no parameter '" + unused.begin()->first + "'.");
	return v;
}

WorldNodeFlam3VariationRef variation(const std::string& def_name, double weight)
{
	return variation(def_name, { { def_name, weight } });
}

/// An affine map in the form the editors show: axis angles in degrees, axis lengths and an offset.
WorldNodeAffine2Ref affine(const std::string& name, double x_angle, double x_length, double y_angle, double y_length,
	double offset_x, double offset_y)
{
	WorldNodeAffine2Ref a = new WorldNodeAffine2(name);
	a->x_axis_angle->value = x_angle;
	a->x_axis_length->value = x_length;
	a->y_axis_angle->value = y_angle;
	a->y_axis_length->value = y_length;
	a->offset->x = offset_x;
	a->offset->y = offset_y;
	return a;
}

/// A rotation by `angle` degrees and a scale, then the offset.
WorldNodeAffine2Ref similarity(const std::string& name, double angle, double scale, double offset_x, double offset_y)
{
	return affine(name, angle, scale, angle + 90.0, scale, offset_x, offset_y);
}

struct IteratorPlan
{
	WorldNodeAffine2Ref pre_affine;
	std::vector<WorldNodeFlam3VariationRef> variations;
	double colour;
	double base_weight = 1.0;
	std::vector<WorldNodeFlam3VariationRef> pre_variations = {};
	WorldNodeAffine2Ref post_affine = WorldNodeAffine2Ref();
};

WorldNodeColouringRef tablePalette(const std::vector<float>& rgb)
{
	WorldNodeColouringRef c = new WorldNodeColouring("Colouring");
	c->table = new WorldNodeTable("palette", rgb);
	return c;
}

WorldNodeCurveRef curve(const std::string& name, const std::vector<std::pair<float, float>>& knots)
{
	WorldNodeCurveRef c = new WorldNodeCurve(name);
	for(const auto& k : knots)
	{
		CurveKnot knot;
		knot.time = k.first;
		knot.value = k.second;
		c->knots.push_back(knot);
	}
	return c;
}

/// Hue (in turns), saturation and value curves over the colour coordinate.
WorldNodeColouringRef hsvPalette(const std::vector<std::pair<float, float>>& hue,
	const std::vector<std::pair<float, float>>& saturation, const std::vector<std::pair<float, float>>& value)
{
	WorldNodeColouringRef c = new WorldNodeColouring("Colouring");
	c->hue = curve("hue", hue);
	c->saturation = curve("saturation", saturation);
	c->value = curve("value", value);
	return c;
}

WorldNodeIFSRef makeIFS(const std::vector<IteratorPlan>& plans, double sensor_width, WorldNodeColouringRef colouring,
	double camera_x = 0.0, double camera_y = 0.0)
{
	PCG32 rng; // the empty world's random palette is replaced
	WorldNodeIFSRef ifs = newEmptyWorld(WorldNodeIFSRef(), 2, 640, 480, rng);
	ifs->imaging->background_colour = new WorldNodeVec4("background_colour", 0, 0, 0, 1);
	ifs->imaging->antialiasing_mode->value = "fine";
	ifs->camera->pos->x = camera_x;
	ifs->camera->pos->y = camera_y;
	ifs->camera->sensor_width->value = sensor_width;
	for(size_t i = 0; i < plans.size(); ++i)
	{
		const IteratorPlan& plan = plans[i];
		const std::string n = std::to_string(i);
		WorldNodeIteratorRef it = new WorldNodeIterator("Iterator " + n);
		it->transform = new WorldNodeFlam3Transform("Iterator " + n + " transform");
		it->transform->pre_affine = plan.pre_affine;
		it->transform->post_affine = plan.post_affine;
		for(const WorldNodeFlam3VariationRef& v : plan.pre_variations)
			it->transform->pre_transforms->addChild(v);
		for(const WorldNodeFlam3VariationRef& v : plan.variations)
			it->transform->transforms->addChild(v);
		it->shader = new WorldNodeFlam3Shader("Shader");
		it->shader->palette_index->value = plan.colour;
		it->weights_selector = new WorldNodeWeightsSelector("Selector");
		it->weights_selector->base_weight->value = plan.base_weight;
		it->weights_selector->per_iterator_weights = new WorldNodeList("per_iterator_weights");
		for(size_t j = 0; j < plans.size(); ++j)
			it->weights_selector->per_iterator_weights->addChild(
				new WorldNodeReal("Iterator " + std::to_string(j) + " weight", 1.0));
		ifs->iterators->addChild(it);
	}
	ifs->colouring = colouring;
	return ifs;
}

// The examples.

/// Three maps halving the distance to a corner of a triangle.
WorldNodeIFSRef sierpinski()
{
	std::vector<IteratorPlan> its;
	const double corners[3][2] = { { -1.0, 0.8 }, { 1.0, 0.8 }, { 0.0, -0.932 } }; // image y grows downwards
	for(int i = 0; i < 3; ++i)
		its.push_back({ similarity("Pre affine", 0, 0.5, 0.5 * corners[i][0], 0.5 * corners[i][1]),
			{ variation("linear", 1) }, 0.5 * i });
	return makeIFS(its, 3.0, tablePalette({ 0.95f, 0.25f, 0.1f, 1.0f, 0.8f, 0.2f, 0.2f, 0.4f, 1.0f }));
}

/// A turning, shrinking map and a small off-centre copy: arms spiralling into the centre.
WorldNodeIFSRef goldenSpiral()
{
	std::vector<IteratorPlan> its;
	its.push_back({ similarity("Pre affine", 24, 0.93, 0, 0), { variation("linear", 1) }, 0.0, 6.0 });
	its.push_back({ similarity("Pre affine", 0, 0.22, 1.0, 0), { variation("linear", 0.8), variation("swirl", 0.2) }, 1.0 });
	return makeIFS(its, 3.2,
		hsvPalette({ { 0.0f, 0.55f }, { 0.5f, 0.62f }, { 1.0f, 0.1f } }, { { 0.0f, 0.8f }, { 1.0f, 0.6f } },
			{ { 0.0f, 0.7f }, { 0.5f, 1.0f }, { 1.0f, 0.9f } }),
		0.3, -0.2);
}

/// Chains of pre variations before the main sum, and post affines after it.
WorldNodeIFSRef chainedBloom()
{
	std::vector<IteratorPlan> its;
	IteratorPlan petals{ similarity("Pre affine", 15, 0.8, 0.1, 0), { variation("linear", 0.6), variation("sinusoidal", 0.5) },
		0.1 };
	petals.pre_variations = { variation("swirl", 0.4) };
	petals.post_affine = similarity("Post affine", 72, 1.0, 0, 0);
	its.push_back(petals);
	IteratorPlan core{ similarity("Pre affine", 0, 1.0, 0.4, 0.2), { variation("spherical", 0.7) }, 0.7, 0.5 };
	core.post_affine = similarity("Post affine", -30, 0.9, -0.2, 0.1);
	its.push_back(core);
	IteratorPlan ring{ similarity("Pre affine", 45, 0.6, -0.5, -0.3), { variation("polar", 0.3), variation("linear", 0.5) },
		0.95, 0.5 };
	ring.pre_variations = { variation("bubble", 0.8), variation("linear", 1.0) };
	its.push_back(ring);
	return makeIFS(its, 4.5, tablePalette({ 0.9f, 0.3f, 0.6f, 1.0f, 0.9f, 0.5f, 0.2f, 0.8f, 0.7f, 0.3f, 0.3f, 1.0f }));
}

/// A Sierpinski carpet seen through the camera's viewing transform, a bubble lens.
WorldNodeIFSRef carpetLens()
{
	std::vector<IteratorPlan> its;
	int k = 0;
	for(int y = -1; y <= 1; ++y)
		for(int x = -1; x <= 1; ++x)
		{
			if(x == 0 && y == 0)
				continue;
			its.push_back({ similarity("Pre affine", 0, 1.0 / 3.0, 2.0 * x / 3.0, 2.0 * y / 3.0), { variation("linear", 1) },
				k / 7.0 });
			++k;
		}
	WorldNodeIFSRef ifs = makeIFS(its, 4.0,
		hsvPalette({ { 0.0f, 0.45f }, { 1.0f, 0.75f } }, { { 0.0f, 0.7f }, { 1.0f, 0.7f } }, { { 0.0f, 1.0f }, { 1.0f, 0.8f } }));
	WorldNodeFlam3TransformRef lens = new WorldNodeFlam3Transform("Viewing transform");
	lens->transforms->addChild(variation("bubble", 1.5));
	ifs->camera->viewing_transform = lens;
	return ifs;
}

/// A four-second loop: the offset of one map follows a closed curve, so the spiral's arms sway.
WorldNodeIFSRef swayingArms()
{
	std::vector<IteratorPlan> its;
	its.push_back({ similarity("Pre affine", 30, 0.9, 0, 0), { variation("linear", 1) }, 0.2, 5.0 });
	its.push_back({ similarity("Pre affine", 0, 0.3, 1.0, 0.0), { variation("linear", 0.7), variation("horseshoe", 0.3) }, 0.9 });
	WorldNodeIFSRef ifs = makeIFS(its, 3.2, tablePalette({ 0.1f, 0.6f, 1.0f, 0.5f, 0.1f, 0.9f, 1.0f, 0.7f, 0.2f }), 0.3, -0.2);
	ifs->anim_length = new WorldNodeReal("anim_length", 4.0);
	ifs->anim_fps = new WorldNodeReal("anim_fps", 25.0);
	ifs->anim_exposure_time = new WorldNodeReal("anim_exposure_time", 0.0);
	ifs->anim_exposure_shape = new WorldNodeString("anim_exposure_shape", "uniform");
	ifs->wrap_anim = new WorldNodeBool("wrap_anim", true);

	WorldNodeVec2& offset = *static_cast<WorldNodeIterator&>(*ifs->iterators->children[1]).transform->pre_affine->offset;
	offset.val_curve = new WorldNodeVec2Curve("val_curve");
	// The loop closes from the last knot back to the first one, one animation length later.
	offset.val_curve->setKnots({ 0.0f, 1.0f, 2.0f, 3.0f },
		{ Vec2f{ 1.0f, 0.0f }, Vec2f{ 0.8f, 0.4f }, Vec2f{ 1.1f, 0.1f }, Vec2f{ 0.8f, -0.3f } });
	return ifs;
}

/// Julia-like loops from a square root map, dusted by a disc.
WorldNodeIFSRef juliaDisc()
{
	std::vector<IteratorPlan> its;
	its.push_back({ similarity("Pre affine", 10, 0.9, 0.3, 0.1), { variation("julia", 1.0) }, 0.0, 2.0 });
	its.push_back({ similarity("Pre affine", -40, 0.7, -0.2, 0.3), { variation("disc", 0.4), variation("linear", 0.3) }, 1.0 });
	return makeIFS(its, 3.5,
		hsvPalette({ { 0.0f, 0.9f }, { 0.6f, 1.1f }, { 1.0f, 1.2f } }, { { 0.0f, 0.5f }, { 1.0f, 0.9f } },
			{ { 0.0f, 0.9f }, { 1.0f, 1.0f } }));
}

/// Hearts and rings of a heart map under two similarities.
WorldNodeIFSRef heartChain()
{
	std::vector<IteratorPlan> its;
	its.push_back({ similarity("Pre affine", 0, 0.5, 0, 0.5), { variation("heart", 0.6), variation("linear", 0.2) }, 0.0 });
	its.push_back({ similarity("Pre affine", 60, 0.6, 0.6, -0.2), { variation("linear", 1) }, 0.5, 2.0 });
	its.push_back({ similarity("Pre affine", -60, 0.6, -0.6, -0.2), { variation("linear", 1) }, 1.0, 2.0 });
	return makeIFS(its, 4.0, tablePalette({ 1.0f, 0.2f, 0.3f, 1.0f, 0.6f, 0.7f, 0.6f, 0.1f, 0.3f }));
}

} // namespace

int main(int argc, char** argv)
{
	std::setlocale(LC_NUMERIC, "C");
	if(argc != 3)
	{
		std::cerr << "Usage: write_example_worlds <transform library> <output folder>" << std::endl;
		return 1;
	}
	try
	{
		const TransformRegistryRef registry = new TransformRegistry(argv[1]);
		library = registry.getPointer();
		const std::vector<std::pair<std::string, std::function<WorldNodeIFSRef()>>> examples = {
			{ "sierpinski.nebx", sierpinski },
			{ "golden_spiral.nebx", goldenSpiral },
			{ "chained_bloom.nebx", chainedBloom },
			{ "carpet_lens.nebx", carpetLens },
			{ "swaying_arms.nebx", swayingArms },
			{ "julia_disc.nebx", juliaDisc },
			{ "heart_chain.nebx", heartChain },
		};
		for(const auto& example : examples)
		{
			WorldNodeRoot root;
			root.addIFS(example.second());
			root.ifs_list[0]->setName(example.first.substr(0, example.first.rfind('.')));
			saveWorldFile(root, std::string(argv[2]) + "/" + example.first);
		}
	}
	catch(const Lumerin::Exception& e)
	{
		std::cerr << e.what() << std::endl;
		return 1;
	}
	return 0;
}
