/*
 * Assembles world XML by joining strings from the inside out: variations go into iterators,
 * iterators into an IFS, and IFS texts into a world, which writeFile puts on disk. Plain structs
 * with defaults carry the settings, so a test sets only what it cares about. The triangle is a
 * ready-made attractor, and two variants of it plot nothing on the image. A separate helper writes
 * a settings file and returns the environment variables that lead a program run to it.
 */
#pragma once

// World files for the program's tests, written as text so that they do not depend on the world writer.

#include "../utils/ScopedTempDir.h"
#include "qt/CommandLine.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace AppWorlds
{

struct Variation
{
	// Written unescaped, both as the element's name and as its variation_name, so it must hold no
	// XML markup characters.
	std::string name;
	std::vector<std::pair<std::string, double>> params;
};

// The defaults form an identity map: axes of length 1 at 0 and 90 degrees, without an offset.
struct Iterator
{
	double x_angle = 0, x_length = 1, y_angle = 90, y_length = 1, offset_x = 0, offset_y = 0;
	std::vector<Variation> variations;
	double colour = 0;
	double base_weight = 1;
};

struct IFSOptions
{
	int width = 160, height = 120, aa_level = 2;
	std::string antialiasing_mode = "strong";
	double brightness = 4;
	double camera_x = 0, camera_y = 0, sensor_width = 5;
	// Inserted as it stands, so it must be well-formed XML.
	std::string animation; // extra elements after the imaging node (anim_length, anim_fps, ...)
};

// Writes six decimals: 0.5 becomes 0.500000, and anything that rounds below 0.000001, such as
// 1e-7, becomes zero.
inline std::string num(double x)
{
	std::string s = std::to_string(x); // the test process stays in the C locale
	return s;
}

inline std::string variationText(const Variation& v)
{
	std::string params;
	for(const auto& p : v.params)
		params += "<real name=\"" + p.first + "\">" + num(p.second) + "</real>";
	return "<flam3_variation name=\"" + v.name + "\"><string name=\"variation_name\">" + v.name +
		"</string><params>" + params + "</params></flam3_variation>";
}

// Here i is the iterator's own index and n the number of iterators in the IFS. The selector gets
// one weight per iterator, itself included, so n has to be the full count: with n = 3 the names
// run from "Iterator 0 weight" to "Iterator 2 weight". These are all 1, which leaves base_weight
// as the only weight a test can vary.
inline std::string iteratorText(int i, int n, const Iterator& it)
{
	const std::string index = std::to_string(i);
	std::string variations;
	for(const Variation& v : it.variations)
		variations += variationText(v);
	std::string weights;
	for(int j = 0; j < n; ++j)
		weights += "<real name=\"Iterator " + std::to_string(j) + " weight\">1</real>";
	return "<iterator name=\"Iterator " + index + "\"><flam3_transform name=\"Iterator " + index + " transform\">"
		"<affine2 name=\"Pre affine\"><real name=\"x_axis_angle\">" + num(it.x_angle) + "</real>"
		"<real name=\"x_axis_length\">" + num(it.x_length) + "</real><real name=\"y_axis_angle\">" + num(it.y_angle) +
		"</real><real name=\"y_axis_length\">" + num(it.y_length) + "</real><vec2 name=\"offset\">" + num(it.offset_x) +
		" " + num(it.offset_y) + "</vec2></affine2><node name=\"transforms\">" + variations + "</node></flam3_transform>"
		"<flam3_shader name=\"Shader\"><real name=\"palette_index\">" + num(it.colour) + "</real>"
		"<real name=\"blend_speed\">0.5</real><real name=\"opacity\">1</real></flam3_shader>"
		"<weights_selector name=\"Selector\"><real name=\"base_weight\">" + num(it.base_weight) + "</real>"
		"<node name=\"per_iterator_weights\">" + weights + "</node></weights_selector>"
		"<real name=\"time_scale\">1</real></iterator>";
}

// Works on one input character at a time, so the & of an entity it has just written is not escaped
// again: a&<b becomes a&amp;&lt;b.
inline std::string escape(const std::string& s)
{
	std::string out;
	for(char c : s)
		out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '"' ? "&quot;" : std::string(1, c);
	return out;
}

// Only the name is escaped. An empty iterator list gives an empty iterators node, which the batch
// tests use for an IFS that cannot be rendered.
inline std::string ifsText(const std::string& name, const std::vector<Iterator>& iterators, const IFSOptions& o = IFSOptions())
{
	std::string its;
	for(size_t i = 0; i < iterators.size(); ++i)
		its += iteratorText(int(i), int(iterators.size()), iterators[i]);
	return "<IFS name=\"" + escape(name) + "\"><imaging name=\"Imaging\">"
		"<int name=\"image_width\">" + std::to_string(o.width) + "</int><int name=\"image_height\">" +
		std::to_string(o.height) + "</int><int name=\"image_aa_level\">" + std::to_string(o.aa_level) + "</int>"
		"<int name=\"image_layers\">1</int><int name=\"image_quality\">0</int>"
		"<string name=\"antialiasing_mode\">" + o.antialiasing_mode + "</string>"
		"<real name=\"brightness\">" + num(o.brightness) + "</real><vec4 name=\"background_colour\">0 0 0 1</vec4>"
		"<bool name=\"apply_bg_before_curves\">false</bool><real name=\"flam3_gamma\">4</real>"
		"<real name=\"flam3_vibrancy\">1</real><bool name=\"flam3_use_highlight_power\">false</bool>"
		"<real name=\"flam3_highlight_power\">-1</real><real name=\"flam3_gamma_linear_threshold\">0</real>"
		"</imaging>" + o.animation + "<camera name=\"Camera\"><vec2 name=\"pos\">" + num(o.camera_x) + " " +
		num(o.camera_y) + "</vec2><real name=\"rotate\">0</real><real name=\"sensor_width\">" + num(o.sensor_width) +
		"</real></camera><node name=\"iterators\">" + its + "</node>"
		"<colouring><table name=\"palette\"><values>0.1 0.2 1 1 0.6 0.1 1 1 0.9</values></table></colouring></IFS>";
}

inline std::string worldText(const std::vector<std::string>& ifs_texts)
{
	std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<world name=\"World\"><int name=\"format_version\">2</int>";
	for(const std::string& ifs : ifs_texts)
		text += ifs;
	return text + "</world>\n";
}

/// A Sierpinski-like attractor of three contracting linear maps, centred on the camera's default position.
inline std::vector<Iterator> triangleIterators()
{
	std::vector<Iterator> its(3);
	const double offsets[3][2] = { { -1, -0.8 }, { 1, -0.8 }, { 0, 0.9 } };
	for(int i = 0; i < 3; ++i)
	{
		// Halving plus an offset leaves the point at twice the offset fixed, so the corners are
		// (-2, -1.6), (2, -1.6) and (0, 1.8). That is 4 wide, inside the default sensor width of
		// 5.
		its[size_t(i)].x_length = its[size_t(i)].y_length = 0.5;
		its[size_t(i)].offset_x = offsets[i][0];
		its[size_t(i)].offset_y = offsets[i][1];
		its[size_t(i)].variations = { { "linear", { { "linear", 1 } } } };
		its[size_t(i)].colour = 0.4 * i;
	}
	return its;
}

/// The triangle with every point NaN: the first map's offset is NaN, so no orbit survives its warm-up.
inline std::string nanTriangleIFSText(const std::string& name, const IFSOptions& o = IFSOptions())
{
	// The offset is first written as the marker 123456.000000 and then replaced in the finished
	// text, which fixes the spelling as NaN whatever std::to_string makes of a NaN. The loop ends
	// because the replacement does not contain the marker. The name and options must not contain
	// it either, as they would be changed too.
	std::vector<Iterator> its = triangleIterators();
	for(Iterator& it : its)
		it.offset_x = 123456;
	std::string text = ifsText(name, its, o);
	for(size_t at; (at = text.find(num(123456))) != std::string::npos;)
		text.replace(at, num(123456).size(), "NaN");
	return text;
}

/// The triangle with the camera far away from it: every point lands off the image.
inline std::string offImageTriangleIFSText(const std::string& name, IFSOptions o = IFSOptions())
{
	// With the default sensor width the view spans x from 97.5 to 102.5, while the triangle ends
	// at x = 2.
	o.camera_x = 100;
	return ifsText(name, triangleIterators(), o);
}

inline void writeFile(const std::string& path, const std::string& text)
{
	// The temporary stream is flushed and closed at the end of the statement, so a program started
	// next reads the whole text. The folder must exist; a failed write raises no exception.
	std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const std::string& path)
{
	// A file that cannot be opened reads as an empty string.
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Settings with OpenCL on and the first device ticked, and cache folders of their own, under the folder: the
// environment of a program run that renders on the devices.
inline std::map<std::string, std::string> openCLEnvironment(const ScopedTempDir& dir)
{
	const std::string conf_dir = dir.sub("config/") + SETTINGS_ORGANISATION;
	std::filesystem::create_directories(conf_dir);
	writeFile(conf_dir + "/" + SETTINGS_APPLICATION + ".conf", "[opencl]\nuse_opencl=true\nselected_devices=0\n");
	// AppProcess::run applies these after its own XDG folders, so they replace the fresh ones. The
	// folder has to outlive the run.
	return { { "XDG_CONFIG_HOME", dir.sub("config") }, { "XDG_CACHE_HOME", dir.sub("cache") } };
}

} // namespace AppWorlds
