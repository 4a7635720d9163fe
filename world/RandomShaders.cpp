/*
 * Writes random shading values and selection weights into the iterators of an existing world. Both
 * passes walk the iterator list by position, skip nodes of other types and create missing nodes
 * before setting values. The shader pass uses the same position to find an opacity in the
 * template, while the selector pass treats the list as both rows and columns of a weight table.
 */
#include "world/RandomShaders.h"

#include "utils/PCG32.h"
#include "world/WorldNodeFlam3Shader.h"
#include "world/WorldNodeIFS.h"
#include "world/WorldNodeIterator.h"
#include "world/WorldNodeWeightsSelector.h"

namespace Nebulith
{

namespace
{

// Gives null for a missing list, an index past the end or a node of another type, so callers must
// test the result.
WorldNodeIterator* iteratorAt(const WorldNodeIFS& ifs, size_t i)
{
	if(ifs.iterators.isNull() || i >= ifs.iterators->children.size())
		return nullptr;
	WorldNode* node = ifs.iterators->children[i].getPointer();
	return node->getType() == WORLD_NODE_ITERATOR_TYPE ? static_cast<WorldNodeIterator*>(node) : nullptr;
}

// The stored opacity of the template's flam3 shader at position i, or 1.
double templateOpacity(const WorldNodeIFSRef& template_ifs, size_t i)
{
	if(template_ifs.isNull())
		return 1.0;
	const WorldNodeIterator* it = iteratorAt(*template_ifs, i);
	if(!it || it->shader.isNull() || it->shader->getType() != WORLD_NODE_FLAM3_SHADER_TYPE ||
		it->shader->opacity.isNull())
		return 1.0;
	return it->shader->opacity->value;
}

size_t numIterators(const WorldNodeIFS& ifs)
{
	return ifs.iterators.isNull() ? 0 : ifs.iterators->children.size();
}

} // namespace

double randomWeight(PCG32& rng)
{
	const double u1 = rng.unitRandom();
	const double u2 = rng.unitRandom();
	const double u3 = rng.unitRandom();
	// Three draws of 0.5 give 0.125 x 8 + 1 = 2, which is also the average weight.
	return ((u1 * u2) * u3) * 8 + 1;
}

void randomiseShaders(WorldNodeIFSRef template_ifs, WorldNodeIFSRef dest, PCG32& rng, double t)
{
	if(dest.isNull())
		return;
	for(size_t i = 0; i < numIterators(*dest); ++i)
	{
		WorldNodeIterator* it = iteratorAt(*dest, i);
		if(!it)
			continue;
		if(it->shader.isNull())
			it->shader = new WorldNodeFlam3Shader("Shader");
		const double u1 = rng.unitRandom();
		const double u2 = rng.unitRandom();
		const double u3 = rng.unitRandom();
		const double opacity = templateOpacity(template_ifs, i);
		it->shader->palette_index->setValueAtTime(u1, t);
		// The product of two draws averages 0.25, so low blend speeds are favoured.
		it->shader->blend_speed->setValueAtTime(u2 * u3, t);
		it->shader->opacity->setValueAtTime(opacity, t);
	}
}

void randomiseSelectors(WorldNodeIFSRef template_ifs, WorldNodeIFSRef dest, PCG32& rng, double t)
{
	if(dest.isNull())
		return;
	// Counts list positions, other node types included, so that weight j belongs to list entry j.
	const size_t n = numIterators(*dest);
	for(size_t i = 0; i < n; ++i)
	{
		WorldNodeIterator* it = iteratorAt(*dest, i);
		if(!it)
			continue;
		if(it->weights_selector.isNull())
			it->weights_selector = new WorldNodeWeightsSelector("Weights");
		WorldNodeWeightsSelector& selector = *it->weights_selector;
		if(selector.per_iterator_weights.isNull())
			selector.per_iterator_weights = new WorldNodeList("per_iterator_weights");
		WorldNodeList& list = *selector.per_iterator_weights;
		for(size_t j = 0; j < n; ++j)
		{
			// Drawn before the entry is examined, so skipped entries also use three draws and
			// later weights do not depend on which edges are missing.
			const double w = randomWeight(rng);
			if(j < list.children.size())
			{
				WorldNode* entry = list.children[j].getPointer();
				if(entry->getType() != WORLD_NODE_REAL_TYPE)
					continue;
				WorldNodeReal* weight = static_cast<WorldNodeReal*>(entry);
				// A zero weight is a missing edge of the selection graph; keep the graph's shape.
				if(weight->val_curve.isNull() && weight->value == 0.0)
					continue;
				weight->setValueAtTime(w, t);
			}
			else
				list.addChild(new WorldNodeReal(dest->iterators->children[j]->name + " weight", w));
		}
	}
}

} // namespace Nebulith
