#pragma once

// Files whose reading cost is driven by their shape rather than their size: many attributes, deep siblings, many
// nodes, many flames or IFS, one huge node. Shared by the loading tests and the load cost benchmark, which build
// them at different sizes.

#include <cstdint>
#include <string>

namespace CostlyXMLShapes
{

/// A small flame's opening: one plain transform and two palette entries, left open for more content.
inline std::string flameOpening(const std::string& name = "t")
{
	return "<flame name=\"" + name + "\" size=\"64 48\" scale=\"20\">"
		   "<xform weight=\"1\" color=\"0\" linear=\"1\" coefs=\"0.5 0 0 0.5 0 0\"/>"
		   "<color index=\"0\" rgb=\"255 255 255\"/><color index=\"255\" rgb=\"255 0 0\"/>";
}

inline std::string smallFlame(const std::string& name = "t") { return flameOpening(name) + "</flame>\n"; }

inline std::string repeated(const std::string& unit, uint64_t n)
{
	std::string out;
	out.reserve(unit.size() * n);
	for(uint64_t k = 0; k < n; ++k)
		out += unit;
	return out;
}

/// A start tag <x a0="1" ... a(n-1)="1"/>.
inline std::string tagWithAttributes(uint32_t n)
{
	std::string out = "<x";
	for(uint32_t k = 0; k < n; ++k)
		out += " a" + std::to_string(k) + "=\"1\"";
	return out + "/>";
}

/// A small flame holding `tags` start tags of `per_tag` attributes each.
inline std::string flameWithAttributeTags(uint64_t tags, uint32_t per_tag)
{
	return flameOpening() + repeated(tagWithAttributes(per_tag), tags) + "</flame>\n";
}

/// A small flame holding one start tag of `count` attributes whose names are `name_length` n's and five digits.
inline std::string flameWithLongAttributeNames(uint32_t count, uint32_t name_length)
{
	std::string out = flameOpening() + "<x";
	const std::string stem(name_length, 'n');
	for(uint32_t k = 0; k < count; ++k)
	{
		std::string digits = std::to_string(k);
		digits.insert(0, 5 - digits.size(), '0');
		out += " " + stem + digits + "=\"1\"";
	}
	return out + "/></flame>\n";
}

/// A flame of `xforms` transforms, each with `unknown` attributes no flam3 reader knows ('u' and 16 or 40 digits).
inline std::string flameWithUnknownXformAttributes(uint32_t xforms, uint32_t unknown)
{
	std::string out = "<flame name=\"t\" size=\"64 48\" scale=\"20\">";
	for(uint32_t x = 0; x < xforms; ++x)
	{
		out += "<xform weight=\"1\" color=\"0\" linear=\"1\" coefs=\"0.5 0 0 0.5 0 0\"";
		for(uint32_t k = 0; k < unknown; ++k)
		{
			std::string digits = std::to_string(x * unknown + k);
			digits.insert(0, (k % 2 ? 40 : 16) - digits.size(), '0');
			out += " u" + digits + "=\"1\"";
		}
		out += "/>";
	}
	return out + "<color index=\"0\" rgb=\"255 255 255\"/><color index=\"255\" rgb=\"255 0 0\"/></flame>\n";
}

/// One flame of `xforms` plain transforms.
inline std::string flameWithXforms(uint32_t xforms, const std::string& name = "t")
{
	std::string out = "<flame name=\"" + name + "\" size=\"64 48\" scale=\"20\">";
	for(uint32_t x = 0; x < xforms; ++x)
		out += "<xform weight=\"1\" color=\"" + std::to_string(double(x) / xforms) +
			   "\" linear=\"1\" coefs=\"0.5 0 0 0.5 " + std::to_string(x % 7) + " 0\"/>";
	return out + "<color index=\"0\" rgb=\"255 255 255\"/><color index=\"255\" rgb=\"255 0 0\"/></flame>\n";
}

/// `flames` flames of `xforms` plain transforms each under a flames root.
inline std::string flamesWithXforms(uint32_t flames, uint32_t xforms)
{
	std::string out = "<flames>\n";
	for(uint32_t f = 0; f < flames; ++f)
		out += flameWithXforms(xforms, "f" + std::to_string(f));
	return out + "</flames>\n";
}

/// A small flame holding `siblings` empty elements inside `depth` nested elements.
inline std::string flameWithNestedSiblings(uint32_t depth, uint64_t siblings)
{
	return flameOpening() + repeated("<d>", depth) + repeated("<a/>", siblings) + repeated("</d>", depth) + "</flame>\n";
}

/// `count` small flames under a flames root.
inline std::string manySmallFlames(uint64_t count)
{
	std::string out = "<flames>\n";
	for(uint64_t f = 0; f < count; ++f)
		out += smallFlame();
	return out + "</flames>\n";
}

/// The world text with `lines` lines "<a/>" before its end tag.
inline std::string worldWithEmptyElementLines(const std::string& world, uint64_t lines)
{
	const size_t end = world.rfind("</world>");
	return world.substr(0, end) + repeated("<a/>\n", lines) + world.substr(end);
}

/// The world text with its first IFS repeated `count` times (named apart).
inline std::string worldWithManyIFS(const std::string& world, uint64_t count)
{
	const size_t start = world.find("<IFS");
	const size_t end = world.find("</IFS>", start) + 6;
	const std::string ifs = world.substr(start, end - start);
	const size_t name_end = ifs.find('"', ifs.find("name=\"") + 6);
	std::string out = world.substr(0, start);
	for(uint64_t k = 0; k < count; ++k)
		out += ifs.substr(0, name_end) + " " + std::to_string(k) + ifs.substr(name_end) + "\n";
	return out + world.substr(end);
}

/// A small flame after a comment of `bytes` bytes of `fill`.
inline std::string flameAfterComment(uint64_t bytes, char fill)
{
	return "<!--" + std::string(bytes, fill) + "-->\n" + smallFlame();
}

/// Deterministic numbers in [0, 1) for the genome texts below.
struct GenomeNumbers
{
	uint64_t state = 88172645463325252ull;
	double next()
	{
		state ^= state << 13;
		state ^= state >> 7;
		state ^= state << 17;
		return double(state >> 11) / double(uint64_t(1) << 53);
	}
	std::string text(double low, double high) { return std::to_string(low + (high - low) * next()); }
};

/// A genome as flam3-genome writes it: its flame attributes, `xforms` transforms of four variations (with xaos
/// rows of `xforms` weights when `xaos` is set) and a 256-colour palette.
inline std::string flam3Genome(GenomeNumbers& n, uint32_t xforms, bool xaos)
{
	std::string out = "<flame version=\"FLAM3-LNX-3.1.1\" time=\"0\" size=\"100 100\" center=\"" + n.text(-1, 1) + " " +
		n.text(-1, 1) + "\" scale=\"" + n.text(10, 40) +
		"\" rotate=\"0\" supersample=\"1\" filter=\"0.5\" filter_shape=\"gaussian\" temporal_filter_type=\"box\" "
		"temporal_filter_width=\"1\" quality=\"1\" passes=\"1\" temporal_samples=\"1000\" background=\"0 0 0\" "
		"brightness=\"4\" gamma=\"4\" highlight_power=\"-1\" vibrancy=\"1\" estimator_radius=\"9\" "
		"estimator_minimum=\"0\" estimator_curve=\"0.4\" gamma_threshold=\"0.01\" palette_mode=\"step\" "
		"interpolation_type=\"log\" palette_interpolation=\"hsv_circular\">\n";
	for(uint32_t x = 0; x < xforms; ++x)
	{
		out += "   <xform weight=\"" + n.text(0.1, 1) + "\" color=\"" + n.text(0, 1) +
			"\" color_speed=\"0.5\" animate=\"1\" linear=\"" + n.text(0, 1) + "\" spherical=\"" + n.text(0, 1) +
			"\" julian=\"" + n.text(0, 1) + "\" julian_power=\"" + n.text(1, 4) + "\" julian_dist=\"" + n.text(-1, 1) +
			"\" ngon=\"" + n.text(0, 1) + "\" ngon_sides=\"5\" ngon_power=\"" + n.text(1, 4) + "\" ngon_corners=\"" +
			n.text(0, 2) + "\" ngon_circle=\"" + n.text(0, 2) + "\" coefs=\"";
		for(int c = 0; c < 6; ++c)
			out += (c ? " " : "") + n.text(-1, 1);
		out += "\"";
		if(xaos)
		{
			out += " chaos=\"";
			for(uint32_t k = 0; k < xforms; ++k)
				out += (k ? " " : "") + n.text(0, 2);
			out += "\"";
		}
		out += " opacity=\"1\"/>\n";
	}
	for(int i = 0; i < 256; ++i)
		out += "   <color index=\"" + std::to_string(i) + "\" rgb=\"" + std::to_string(int(n.next() * 256)) + " " +
			std::to_string(int(n.next() * 256)) + " " + std::to_string(int(n.next() * 256)) + "\"/>\n";
	return out + "</flame>\n";
}

/// A library of `count` genomes of five transforms under a pick root, as `env repeat=<count> flam3-genome` writes
/// it (about 14.5 KB a genome).
inline std::string flam3GenomeLibrary(uint32_t count)
{
	GenomeNumbers n;
	std::string out = "<pick version=\"FLAM3-LNX-3.1.1\">\n";
	for(uint32_t g = 0; g < count; ++g)
		out += flam3Genome(n, 5, false);
	return out + "</pick>\n";
}

/// One genome of `xforms` transforms with full xaos.
inline std::string flam3GenomeWithXaos(uint32_t xforms)
{
	GenomeNumbers n;
	return flam3Genome(n, xforms, true);
}

} // namespace CostlyXMLShapes
