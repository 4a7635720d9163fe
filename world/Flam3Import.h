#pragma once

#include "world/TransformRegistry.h"
#include "world/WorldNodeFlam3Transform.h"
#include "world/WorldNodeRoot.h"

#include <set>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

namespace Nebulith
{

/// What one flame of a flam3 file did not carry over.
struct Flam3FlameReport
{
	std::vector<std::string> warnings;               // In the order met.
	std::set<std::string> unrecognised_attributes;   // Xform attributes that name no known transform.
	size_t variations_left_out = 0;                   // Variations the library lacks, warned of or not.

	/// Each warning followed by "\n", then, when there are unrecognised attributes, the line naming them.
	std::string warningText() const;
};

struct Flam3ImportResult
{
	WorldNodeRootRef root;                  // The new world; empty until importFlam3 succeeds.
	std::vector<Flam3FlameReport> reports;  // One per flame element, in document order.
};

/// An xform without a `weight` attribute is chosen with this base weight.
const double FLAM3_DEFAULT_XFORM_WEIGHT = 1.0;
/// An xform without a `color` attribute takes the palette's first colour.
const double FLAM3_DEFAULT_XFORM_COLOR = 0.0;

/// Most flames one document may hold: each becomes an IFS of some ten kilobytes, whatever the few bytes of its
/// text (the largest real library measured holds 2,000).
const size_t FLAM3_MAX_FLAMES = 10000;
/// Most iterator selection weights the flames of one document may hold together: each flame holds the square of
/// its xform count, one world node each (a flame of 100 xforms holds 10,000).
const size_t FLAM3_MAX_SELECTION_WEIGHTS = 1 << 20;
/// Variations the library lacks are warned of one line each up to this many per flame; one line counts the rest.
const size_t FLAM3_MAX_VARIATION_WARNINGS = 16;

/// The xform attributes that are neither variations nor their parameters, as the main window passes them.
std::set<std::string> flam3KnownXformAttributes();

/// Turns a parsed flam3 document into a new world: one IFS per `flame` element, wherever it stands below elements
/// of other tags (a root `flames`, `pick` or `sequence`, or a bare `flame`), one iterator per xform, the finalxform as the camera's viewing transform and the palette as the
/// colouring. The result must be fresh. Returns false, after a line on standard output, when the document holds
/// no element. Throws Lumerin::Exception "Failed to fine palette element." when a flame yields no palette; the
/// flames before it are then in the result's root. A document over FLAM3_MAX_FLAMES or
/// FLAM3_MAX_SELECTION_WEIGHTS, or a flame over WorldNodeIFS::MAX_ITERATORS xforms, is refused with a
/// Lumerin::Exception before any flame is built. Numbers are read as C reads them, whatever the locale.
bool importFlam3(Flam3ImportResult& result, const TiXmlDocument& doc, const TransformRegistry& registry,
	const std::set<std::string>& known_attribute_names);

/// Fills the transform from one xform or finalxform element: pre affine from `coefs`, variations from the
/// attributes that name registered transforms (with "pre_" and "post_" forms), post affine from `post`, and the
/// per-iterator weights from `chaos`. Always true.
bool importFlam3Xform(const TiXmlElement& xform, const TransformRegistry& registry,
	const std::set<std::string>& known_attribute_names, Flam3FlameReport& report,
	std::vector<double>& per_iterator_weights, WorldNodeFlam3Transform& transform);

} // namespace Nebulith
