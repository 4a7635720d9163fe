#pragma once

#include "world/WorldNodeTransformDef.h"

#include <map>
#include <string>
#include <vector>

namespace Nebulith
{

/// The transform library: every transform definition of one library file, by name and in file order. Built
/// once at start-up and read-only afterwards, so threads share it without locks.
class TransformRegistry : public RefCounted
{
public:
	/// Loads the library file. Throws Lumerin::Exception "XML parse error while parsing '<path>': <description>,
	/// line <row>, col <column>" when the file cannot be opened or parsed (a missing file: "Failed to open
	/// file", line 0, col 0), and the definition readers' messages. A file without definitions gives an empty
	/// registry; what that means is the caller's decision.
	explicit TransformRegistry(const std::string& path);
	~TransformRegistry();

	/// The definition of that exact name, or null.
	const WorldNodeTransformDef* find(const std::string& def_name) const;
	size_t numDefinitions() const { return definitions_in_file_order.size(); }

	/// Byte-wise name order; of two definitions with one name, the later one.
	std::map<std::string, WorldNodeTransformDefRef> definitions_by_name;
	/// One entry per definition element, in document order.
	std::vector<WorldNodeTransformDefRef> definitions_in_file_order;
};

typedef Reference<TransformRegistry> TransformRegistryRef;

} // namespace Nebulith
