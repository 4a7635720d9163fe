#pragma once

#include "world/WorldNodeRoot.h"

#include <functional>
#include <string>

class TiXmlDocument;

namespace Nebulith
{

/// Turns a parsed flam3 document into a new world; returns false when the document is not one it can import.
/// The flam3 importer provides it; the loaders below take it as an argument so that the world document does
/// not depend on the importer.
typedef std::function<bool(const TiXmlDocument& doc, WorldNodeRootRef& root_out)> Flam3DocumentImporter;

/// The world's elements without the declaration, lines ended by line feeds: the clipboard and undo form.
std::string worldToText(const WorldNodeRoot& root);

/// The bytes of a world file: the declaration line and the root element, every line ended by CR LF.
std::string worldFileText(const WorldNodeRoot& root);

/// Replaces the file as a whole, so a failed save leaves the old file intact. Throws Lumerin::Exception
/// "Failed to save world to '<path>': <reason>".
void saveWorldFile(const WorldNodeRoot& root, const std::string& path);

/// Loads a world file ("nebx") or, through the importer, a flam3 file ("flame"); extensions compare without
/// regard to case. Throws Lumerin::Exception: "Failed to open file '<path>' for reading.",
/// "Error: unrecognised file format.", the XML parse error with line and column, "Error: Failed to find world
/// element.", "Error: Failed to load flam3 XML from \"<path>\"." (followed by the parse error with line and column
/// when the file is not well-formed XML, or the reason when it holds no element) and the node readers' messages.
WorldNodeRootRef loadWorldFile(const std::string& path, const Flam3DocumentImporter& import_flam3 = Flam3DocumentImporter());

/// Loads world text from the clipboard or an undo state: a top-level `world` element, else an `IFS` element
/// (into a new root), else, through the importer, a `flame` element at any depth (a bare flame, or flames under a
/// `flames`, `sequence` or `pick` root, as in flam3 files). Throws Lumerin::Exception "Failed to find
/// world, IFS, or flame element." when there is none of them (followed by the parse error with line and column when
/// the text is not well-formed XML), and the reader messages.
WorldNodeRootRef loadWorldFromText(const std::string& text, const Flam3DocumentImporter& import_flam3 = Flam3DocumentImporter());

} // namespace Nebulith
