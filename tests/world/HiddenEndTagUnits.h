#pragma once

#include <cstddef>

/// Markup units each of which opens one element level for TinyXML while hiding its end tag from a reading of the
/// tags alone: character references that run to a ';' far ahead (in text, attribute values and declaration values),
/// comments whose end mark overlaps their opening, and marks that TinyXML skips as white space but not inside a
/// declaration. Repeated, they nest as deep as the repeat count.
inline const char* const hidden_end_tag_units[] = {
	"<a>&#</a>#;",
	"<a>&#x</a>x;",
	"<a>&#</a>#12;",
	"<a b=\"&#\"/>#;\">",
	"<a><?xml version=\"&#\"?></a>#;\"?>",
	"<a><!--></a>-->",
	"<a><!---></a>-->",
	"<a><!--><![CDATA[</a>-->",
	"<?xml x\xEF\xBB\xBFversion=\"?><a>\"?>",
	"<?xml x\xEF\xBF\xBE" "encoding='?><a>'?>",
	"<?xml x\xEF\xBF\xBFSTANDALONE=\"?><a>\"?>",
};
inline constexpr size_t hidden_end_tag_unit_count = sizeof(hidden_end_tag_units) / sizeof(hidden_end_tag_units[0]);
