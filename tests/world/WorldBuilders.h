/*
 * Builds node trees by direct member assignment, with no XML involved. makeIFS is the entry point:
 * it calls makeImaging once and makeIterator once per iterator, then returns a ref that a test can
 * add to a root or write out. Each call allocates new nodes, so a test may alter its tree without
 * touching another's.
 */
#pragma once

// Small complete worlds built in code for the IFS, root and document tests.

#include "world/WorldNodeIFS.h"
#include "world/WorldNodeRoot.h"

#include <string>

namespace WorldTest
{

// Only the size varies; the other settings are fixed. Each child's name string repeats its member
// name, because the name is what gets written as the XML attribute.
inline Nebulith::WorldNodeImagingRef makeImaging(int32_t width, int32_t height)
{
	using namespace Nebulith;
	WorldNodeImagingRef imaging = new WorldNodeImaging("Imaging");
	imaging->image_width = new WorldNodeInt("image_width", width);
	imaging->image_height = new WorldNodeInt("image_height", height);
	imaging->image_aa_level = new WorldNodeInt("image_aa_level", 2);
	imaging->image_layers = new WorldNodeInt("image_layers", 1);
	imaging->image_quality = new WorldNodeInt("image_quality", 0);
	imaging->antialiasing_mode = new WorldNodeString("antialiasing_mode", "strong");
	imaging->brightness = new WorldNodeReal("brightness", 3);
	imaging->background_colour = new WorldNodeVec4("background_colour", 0, 0, 0, 1);
	imaging->apply_bg_before_curves = new WorldNodeBool("apply_bg_before_curves", false);
	imaging->flam3_gamma = new WorldNodeReal("flam3_gamma", 4);
	imaging->flam3_vibrancy = new WorldNodeReal("flam3_vibrancy", 1);
	imaging->flam3_use_highlight_power = new WorldNodeBool("flam3_use_highlight_power", false);
	imaging->flam3_highlight_power = new WorldNodeReal("flam3_highlight_power", -1);
	imaging->flam3_gamma_linear_threshold = new WorldNodeReal("flam3_gamma_linear_threshold", 0);
	return imaging;
}

// The index makes iterators distinguishable: index 2 gets a linear parameter of 2.5 and a palette
// index of 0.5.
inline Nebulith::WorldNodeIteratorRef makeIterator(int index, int num_iterators)
{
	using namespace Nebulith;
	const std::string n = std::to_string(index);
	WorldNodeIteratorRef iterator = new WorldNodeIterator("Iterator " + n);
	iterator->transform = new WorldNodeFlam3Transform("Iterator " + n + " transform");
	Reference<WorldNodeFlam3Variation> v = new WorldNodeFlam3Variation("linear");
	v->variation_name = new WorldNodeString("variation_name", "linear");
	v->params.push_back(new WorldNodeReal("linear", 0.5 + index));
	iterator->transform->transforms->addChild(v);
	iterator->shader = new WorldNodeFlam3Shader("Shader");
	// The shader already owns a palette_index node, so only its value is set.
	iterator->shader->palette_index->value = 0.25 * index;
	iterator->weights_selector = new WorldNodeWeightsSelector("Selector");
	iterator->weights_selector->per_iterator_weights = new WorldNodeList("per_iterator_weights");
	// One weight per iterator of the whole IFS, this one included, so num_iterators must be the
	// IFS total. With two iterators, both lists hold "Iterator 0 weight" and "Iterator 1 weight".
	for(int j = 0; j < num_iterators; ++j)
		iterator->weights_selector->per_iterator_weights->addChild(new WorldNodeReal("Iterator " + std::to_string(j) + " weight", 1.0));
	return iterator;
}

/// An IFS with every required part, the given number of iterators and a palette table.
inline Nebulith::WorldNodeIFSRef makeIFS(const std::string& name, int num_iterators, int32_t width = 640)
{
	using namespace Nebulith;
	WorldNodeIFSRef ifs = new WorldNodeIFS();
	// An empty name is written as an IFS tag without a name attribute.
	ifs->name = name;
	ifs->imaging = makeImaging(width, 480);
	ifs->camera = new WorldNodeCamera("Camera");
	ifs->camera->pos = new WorldNodeVec2("pos", 0, 0);
	ifs->camera->rotate = new WorldNodeReal("rotate", 0);
	ifs->camera->sensor_width = new WorldNodeReal("sensor_width", 4);
	// A count of 0 leaves the iterators list empty.
	for(int i = 0; i < num_iterators; ++i)
		ifs->iterators->addChild(makeIterator(i, num_iterators));
	ifs->colouring = new WorldNodeColouring("Colouring");
	ifs->colouring->table = new WorldNodeTable("palette", { 1, 0, 0, 0, 0, 1 });
	return ifs;
}

} // namespace WorldTest
