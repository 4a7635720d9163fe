/*
 * Walks from the world's IFSs through their iterators to the pre, main and post variation lists,
 * and brings each variation's parameters in line with its definition. Nodes are changed in place,
 * so when an unknown transform throws, the corrections made before it remain.
 */
#include "qt/WorldCheck.h"

#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "world/WorldNodeIterator.h"
#include "world/WorldNodeReal.h"
#include "world/WorldNodeTransformDef.h"

using namespace Nebulith;

void checkWorld(WorldNodeRoot& world, const TransformRegistry& registry)
{
	for(const WorldNodeIFSRef& ifs : world.ifs_list)
	{
		if(ifs.isNull() || ifs->iterators.isNull())
			continue;
		for(const WorldNodeRef& child : ifs->iterators->children)
		{
			if(child.isNull() || child->getType() != WORLD_NODE_ITERATOR_TYPE)
				continue;
			// The type test above is what makes this unchecked cast valid.
			WorldNodeIterator& iterator = static_cast<WorldNodeIterator&>(*child);
			if(iterator.transform.isNull())
				continue;
			for(WorldNodeList* list : { iterator.transform->pre_transforms.getPointer(),
					iterator.transform->transforms.getPointer(), iterator.transform->post_transforms.getPointer() })
				if(list)
					checkVariationList(*list, registry);
		}
	}
}

void checkVariationList(WorldNodeList& list, const TransformRegistry& registry)
{
	for(const WorldNodeRef& child : list.children)
	{
		if(child.isNull() || child->getType() != WORLD_NODE_FLAM3_VARIATION_TYPE)
			continue;
		WorldNodeFlam3Variation& variation = static_cast<WorldNodeFlam3Variation&>(*child);
		// The rename must come before checkVariation, which looks the definition up by name. The
		// parameter is renamed too, so a stored "pre_gaussian" of 0.5 stays in use as "gaussian"
		// instead of being counted as missing.
		if(variation.variation_name.nonNull() && variation.variation_name->value == "pre_gaussian")
		{
			variation.variation_name->value = "gaussian";
			for(const WorldNodeRef& param : variation.params)
				if(param.nonNull() && param->name == "pre_gaussian")
					param->name = "gaussian";
		}
		checkVariation(variation, registry);
	}
}

void checkVariation(WorldNodeFlam3Variation& variation, const TransformRegistry& registry)
{
	const std::string name = variation.variationName();
	const WorldNodeTransformDef* def = registry.find(name);
	if(!def)
		throw Lumerin::Exception("World file used unknown transform '" + name + "'");

	// Position in the variation's list where the next definition parameter belongs.
	size_t position = 0;
	// For a definition a, b, c and a file with a, c: a moves position to 1, b is inserted at index
	// 1 and moves it to 2, and c is found and moves it to 3. The result is a, b, c, provided the
	// file keeps the definition's order.
	for(const WorldNodeRef& def_param : def->input_params->children)
	{
		if(def_param.isNull())
			continue;
		bool present = false;
		for(const WorldNodeRef& param : variation.params)
			if(param.nonNull() && param->name == def_param->name)
				present = true;
		if(present)
		{
			++position;
			continue;
		}
		// This parameter may be absent: it gets no warning and no default, and position stays
		// where it is.
		if(def_param->name == "log_")
			continue;
		consolePrint("Warning: param '" + def_param->name + "' not found in world file, using default value.");
		// A clone, so that editing this variation does not alter the definition shared by others.
		WorldNodeRef clone = def_param->clone();
		if(clone.nonNull() && clone->getType() == WORLD_NODE_REAL_TYPE)
		{
			// Clamped so that the insertion point never lies past the end of the vector.
			const size_t at = position < variation.params.size() ? position : variation.params.size();
			variation.params.insert(variation.params.begin() + at, clone);
			++position;
		}
	}
}
