#pragma once

#include "world/WorldNodeIFS.h"
#include "world/WorldNodeString.h"

#include <string>

// A small fractal for the editor tests: a camera with pos, rotate and sensor_width (and, when asked, a viewing
// transform), and num_iterators iterators "Iterator k", each with a flam3 transform holding one "linear"
// variation in its transforms list, a shader and a weights selector with one weight per iterator.
inline Nebulith::WorldNodeRef newVariation(const std::string& name, const std::string& type)
{
	using namespace Nebulith;
	auto* v = new WorldNodeFlam3Variation(name);
	v->variation_name = new WorldNodeString("variation_name", type);
	v->params.push_back(new WorldNodeReal(type, 1.0));
	return v;
}

inline Nebulith::WorldNodeIFSRef newEditorTestWorld(int num_iterators, bool camera_transform = false)
{
	using namespace Nebulith;
	WorldNodeIFSRef ifs = new WorldNodeIFS();
	ifs->name = "test fractal";
	ifs->camera = new WorldNodeCamera("camera");
	ifs->camera->pos = new WorldNodeVec2("pos", 0, 0);
	ifs->camera->rotate = new WorldNodeReal("rotate", 0);
	ifs->camera->sensor_width = new WorldNodeReal("sensor_width", 4);
	if(camera_transform)
		ifs->camera->viewing_transform = new WorldNodeFlam3Transform("camera transform");
	for(int k = 1; k <= num_iterators; ++k)
	{
		const std::string n = std::to_string(k);
		WorldNodeIteratorRef it = new WorldNodeIterator("Iterator " + n);
		it->transform = new WorldNodeFlam3Transform("flam3 transform " + n);
		it->transform->transforms->addChild(newVariation("linear", "linear"));
		it->shader = new WorldNodeFlam3Shader("Shader");
		it->weights_selector = new WorldNodeWeightsSelector("weights");
		it->weights_selector->per_iterator_weights = new WorldNodeList("per_iterator_weights");
		for(int j = 1; j <= num_iterators; ++j)
			it->weights_selector->per_iterator_weights->addChild(
				new WorldNodeReal("Iterator " + std::to_string(j) + " weight", 1.0));
		ifs->iterators->addChild(it);
	}
	return ifs;
}
