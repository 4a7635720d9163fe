/*
 * Joins the collected warnings into one text, a line each, then lists unrecognised attributes
 * together on a final line; empty when neither exists.
 */
#include "world/Flam3Import.h"

namespace Nebulith
{

std::string Flam3FlameReport::warningText() const
{
	std::string text;
	for(const std::string& message : warnings)
		text += message + "\n";
	if(!unrecognised_attributes.empty())
	{
		text += "Warning: Parameters contain unrecognised attributes, possibly missing transforms:";
		for(const std::string& name : unrecognised_attributes)
			text += " \"" + name + "\"";
		text += "\n";
	}
	return text;
}

} // namespace Nebulith
