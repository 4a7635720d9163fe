// Silent renders of the program, run as child processes without a display.

#include "AppProcess.h"
#include "AppWorlds.h"
#include "tests/world/CostlyXMLShapes.h"
#include "tests/world/HiddenEndTagUnits.h"

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace
{

// Share of pixels that differ visibly from the black background.
double litFraction(const QImage& image)
{
	size_t lit = 0;
	for(int y = 0; y < image.height(); ++y)
		for(int x = 0; x < image.width(); ++x)
		{
			const QRgb c = image.pixel(x, y);
			if(qRed(c) > 24 || qGreen(c) > 24 || qBlue(c) > 24)
				++lit;
		}
	return double(lit) / (double(image.width()) * image.height());
}

// A picture: some of it lit, some of it not.
bool isNonTrivial(const QImage& image)
{
	const double f = litFraction(image);
	return f > 0.02 && f < 0.98;
}

double meanAbsDifference(const QImage& a, const QImage& b)
{
	double sum = 0;
	for(int y = 0; y < a.height(); ++y)
		for(int x = 0; x < a.width(); ++x)
		{
			const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
			sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
		}
	return sum / (3.0 * a.width() * a.height());
}

AppProcess::Result renderSilently(const std::string& world, const std::string& png, const std::string& level = "5")
{
	return AppProcess::run({ "-silent", "-haltsl", level, "-o", png, world }, 60);
}

} // namespace

TEST(SilentRender, WorldFileGivesAPictureOfItsSize)
{
	ScopedTempDir dir;
	AppWorlds::IFSOptions options;
	options.width = 200;
	options.height = 150;
	AppWorlds::writeFile(dir.sub("w.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("Triangle", AppWorlds::triangleIterators(), options) }));
	options.brightness = 0; // the same attractor drawn with no light at all: the check must fail on it
	AppWorlds::writeFile(dir.sub("dark.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("Dark", AppWorlds::triangleIterators(), options) }));

	const AppProcess::Result r1 = renderSilently(dir.sub("w.nebx"), dir.sub("a.png"));
	ASSERT_EQ(r1.exit_code, 0) << AppProcess::describe(r1);
	EXPECT_NE(r1.out.find("Running in silent mode to SL 5.00."), std::string::npos);
	EXPECT_NE(r1.out.find("Successfully saved image \"" + dir.sub("a.png") + "\"."), std::string::npos);
	const AppProcess::Result r2 = renderSilently(dir.sub("w.nebx"), dir.sub("b.png"));
	ASSERT_EQ(r2.exit_code, 0) << AppProcess::describe(r2);
	const AppProcess::Result r3 = renderSilently(dir.sub("dark.nebx"), dir.sub("dark.png"));
	ASSERT_EQ(r3.exit_code, 0) << AppProcess::describe(r3);

	const QImage a(QString::fromStdString(dir.sub("a.png")));
	const QImage b(QString::fromStdString(dir.sub("b.png")));
	const QImage dark(QString::fromStdString(dir.sub("dark.png")));
	ASSERT_EQ(a.size(), QSize(200, 150));
	EXPECT_FALSE(a.hasAlphaChannel()); // image_save_alpha is false by default
	EXPECT_TRUE(isNonTrivial(a)) << litFraction(a);
	EXPECT_FALSE(isNonTrivial(dark)) << litFraction(dark);
	// Two renders of one world differ only by the samples each took before it halted.
	EXPECT_LT(meanAbsDifference(a, b), 4.0);
	EXPECT_GT(meanAbsDifference(a, dark), 10.0);
}

TEST(SilentRender, Flam3FileIsImported)
{
	ScopedTempDir dir;
	std::string palette;
	for(int i = 0; i < 256; ++i)
		palette += "<color index=\"" + std::to_string(i) + "\" rgb=\"" + std::to_string(255 - i) + " 120 " + std::to_string(i) + "\"/>";
	AppWorlds::writeFile(dir.sub("sierpinski.flame"),
		"<flames><flame name=\"sierpinski\" size=\"240 180\" center=\"0.5 0.45\" scale=\"150\" brightness=\"4\" gamma=\"4\">"
		"<xform weight=\"1\" color=\"0\" linear=\"1\" coefs=\"0.5 0 0 0.5 0 0\"/>"
		"<xform weight=\"1\" color=\"0.5\" linear=\"1\" coefs=\"0.5 0 0 0.5 0.5 0\"/>"
		"<xform weight=\"1\" color=\"1\" linear=\"1\" coefs=\"0.5 0 0 0.5 0.25 0.5\"/>" + palette +
		"</flame></flames>\n");
	const AppProcess::Result r = renderSilently(dir.sub("sierpinski.flame"), dir.sub("f.png"));
	ASSERT_EQ(r.exit_code, 0) << AppProcess::describe(r);
	const QImage image(QString::fromStdString(dir.sub("f.png")));
	ASSERT_EQ(image.size(), QSize(240, 180));
	EXPECT_TRUE(isNonTrivial(image)) << litFraction(image);
}

// A flam3 palette of two colour elements, red at entry 0 and blue at 255, is filled in between as flam3 fills it:
// the Sierpinski triangle of red_to_blue.flame renders red to blue. red_to_blue_by_flam3_render.png was rendered by
// flam3-render (Debian's flam3-utils 3.1.1: env out=red_to_blue_by_flam3_render.png flam3-render <
// red_to_blue.flame); its density estimation blurs, so the lit pixels and their colour are compared by region.
TEST(SilentRender, SparseFlam3PaletteRendersAsFlam3RenderDoes)
{
	ScopedTempDir dir;
	const std::string data = std::string(NEBULITH_TEST_DATA_DIR) + "/flam3/";
	const AppProcess::Result r = renderSilently(data + "red_to_blue.flame", dir.sub("f.png"));
	ASSERT_EQ(r.exit_code, 0) << AppProcess::describe(r);
	const QImage ours(QString::fromStdString(dir.sub("f.png")));
	const QImage theirs(QString::fromStdString(data + "red_to_blue_by_flam3_render.png"));
	ASSERT_EQ(ours.size(), QSize(240, 180));
	ASSERT_EQ(theirs.size(), ours.size());

	// Per cell of a 4 x 4 grid: the lit pixels, their summed colour.
	struct Cell
	{
		int lit = 0;
		double rgb[3] = {0, 0, 0};
		double redShare() const { return rgb[0] / std::max(1.0, rgb[0] + rgb[2]); }
	};
	const auto cells = [](const QImage& image) {
		std::vector<Cell> grid(16);
		for(int y = 0; y < image.height(); ++y)
			for(int x = 0; x < image.width(); ++x)
			{
				const QRgb c = image.pixel(x, y);
				if(qRed(c) <= 24 && qGreen(c) <= 24 && qBlue(c) <= 24)
					continue;
				Cell& cell = grid[size_t(y * 4 / image.height() * 4 + x * 4 / image.width())];
				++cell.lit;
				cell.rgb[0] += qRed(c);
				cell.rgb[1] += qGreen(c);
				cell.rgb[2] += qBlue(c);
			}
		return grid;
	};
	const std::vector<Cell> a = cells(ours), b = cells(theirs);
	Cell all_a, all_b;
	for(size_t i = 0; i < 16; ++i)
	{
		// The same cells are lit, red at the top left, blue at the bottom.
		EXPECT_EQ(a[i].lit > 0, b[i].lit > 0) << "cell " << i;
		if(a[i].lit > 0 && b[i].lit > 0)
			EXPECT_NEAR(a[i].redShare(), b[i].redShare(), 0.05) << "cell " << i;
		for(int c = 0; c < 3; ++c)
		{
			all_a.rgb[c] += a[i].rgb[c];
			all_b.rgb[c] += b[i].rgb[c];
		}
		all_a.lit += a[i].lit;
		all_b.lit += b[i].lit;
	}
	// The mean colour of the lit pixels: about (125, 0, 127) in flam3-render's picture.
	ASSERT_GT(all_a.lit, ours.width() * ours.height() / 20);
	for(int c = 0; c < 3; ++c)
		EXPECT_NEAR(all_a.rgb[c] / all_a.lit, all_b.rgb[c] / all_b.lit, 15.0) << "channel " << c;
}

// Flam3 files whose few bytes per flame or xform would build gigabytes of nodes: a flame of 512 plain xforms (the
// most an IFS may have) renders, more flames of it, or more flames than any library holds, are refused with one
// line; thousands of attributes that name no variation print a few lines, not one each.
TEST(SilentRender, Flam3FilesOfManyFlamesXformsOrUnknownAttributes)
{
	ScopedTempDir dir;
	const std::string head = "<flame name=\"t\" size=\"64 48\" scale=\"20\">";
	const std::string xform = "<xform weight=\"1\" color=\"0\" linear=\"1\" coefs=\"0.5 0 0 0.5 0 0\"/>";
	const std::string colours = "<color index=\"0\" rgb=\"255 0 0\"/><color index=\"1\" rgb=\"0 255 0\"/></flame>\n";
	std::string flame512 = head;
	for(int i = 0; i < 512; ++i)
		flame512 += xform + "\n";
	flame512 += colours;
	const auto flames = [](const std::string& flame, int count) {
		std::string text = "<flames>\n";
		for(int k = 0; k < count; ++k)
			text += flame;
		return text + "</flames>\n";
	};

	AppWorlds::writeFile(dir.sub("xforms512.flame"), flame512);
	const AppProcess::Result one = renderSilently(dir.sub("xforms512.flame"), dir.sub("x.png"), "1");
	EXPECT_EQ(one.exit_code, 0) << AppProcess::describe(one);
	EXPECT_TRUE(std::filesystem::exists(dir.sub("x.png")));

	const struct
	{
		std::string file, text, reason;
	} refused[] = {
		{ "flames512.flame", flames(flame512, 5),
			"Error: The flames hold more than 1048576 iterator selection weights (each flame the square of its xform "
			"count), the most that can be imported (in element 'flame', around line 2054, column 1)." },
		{ "many.flame", flames(head + xform + colours, 10001),
			"Error: The file holds more than 10000 flames, the most that can be imported (in element 'flame', around "
			"line 10002, column 1)." },
	};
	for(const auto& c : refused)
	{
		AppWorlds::writeFile(dir.sub(c.file), c.text);
		const AppProcess::Result r = renderSilently(dir.sub(c.file), dir.sub("y.png"), "1");
		EXPECT_EQ(r.exit_code, 1) << c.file << ": " << AppProcess::describe(r);
		EXPECT_EQ(r.err, "Error while loading world: " + c.reason + "\n") << c.file;
	}
	EXPECT_FALSE(std::filesystem::exists(dir.sub("y.png")));

	// Ten xforms of 4,092 unknown attributes each is over the text's attribute budget; a thousand each is within
	// it, and printed one warning line per attribute.
	const auto unknownAttributes = [&](int per_xform) {
		std::string text = head;
		for(int x = 0; x < 10; ++x)
		{
			text += "<xform weight=\"1\" color=\"0\" linear=\"1\" coefs=\"0.5 0 0 0.5 0 0\"";
			for(int i = 0; i < per_xform; ++i)
			{
				const std::string digits = std::to_string(1000000 * x + i);
				text += " u" + std::string(16 - digits.size(), '0') + digits + "=\"1\"";
			}
			text += "/>\n";
		}
		return text + colours;
	};
	AppWorlds::writeFile(dir.sub("unknown4092.flame"), unknownAttributes(4092));
	const AppProcess::Result over = renderSilently(dir.sub("unknown4092.flame"), dir.sub("o.png"), "1");
	EXPECT_EQ(over.exit_code, 1) << AppProcess::describe(over);
	EXPECT_EQ(std::count(over.err.begin(), over.err.end(), '\n'), 1) << over.err;
	EXPECT_NE(over.err.find("Attribute counts times attribute name bytes add up to more than"), std::string::npos)
		<< over.err;

	AppWorlds::writeFile(dir.sub("unknown.flame"), unknownAttributes(1000));
	const AppProcess::Result u = renderSilently(dir.sub("unknown.flame"), dir.sub("u.png"), "1");
	EXPECT_EQ(u.exit_code, 0) << AppProcess::describe(u);
	EXPECT_LT(std::count(u.out.begin(), u.out.end(), '\n'), 40) << u.out.substr(0, 4000);
	EXPECT_NE(u.out.find("Warning: Variation 'u0000000000000015' of xform 'flam3_xform 1' is not in the transform "
						 "library and was left out.\n"
						 "Warning: 9984 more variations of the flame's xforms are not in the transform library and "
						 "were left out.\n"), std::string::npos)
		<< u.out.substr(0, 4000);
	EXPECT_NE(u.out.find("\"u0000000009000999\""), std::string::npos); // Every one is still named.
}

TEST(SilentRender, FailuresExitWithOne)
{
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("w.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("Triangle", AppWorlds::triangleIterators()) }));
	AppWorlds::writeFile(dir.sub("bad.nebx"), "<world><IFS name=\"broken\"></world>");

	// A folder nobody may write into; root ignores permissions, so it gets one that no one can create files in.
	std::string out_dir = dir.sub("readonly");
	std::filesystem::create_directory(out_dir);
	chmod(out_dir.c_str(), 0555);
	if(geteuid() == 0)
		out_dir = "/proc";
	const std::string png = out_dir + "/out.png";
	const AppProcess::Result write_failure = renderSilently(dir.sub("w.nebx"), png, "2");
	EXPECT_EQ(write_failure.exit_code, 1) << AppProcess::describe(write_failure);
	EXPECT_NE(write_failure.out.find("Failed to save image \"" + png + "\"."), std::string::npos) << AppProcess::describe(write_failure);
	EXPECT_FALSE(std::filesystem::exists(png));

	const AppProcess::Result load_failure = renderSilently(dir.sub("bad.nebx"), dir.sub("x.png"), "2");
	EXPECT_EQ(load_failure.exit_code, 1) << AppProcess::describe(load_failure);
	EXPECT_NE(load_failure.err.find("Error while loading world: "), std::string::npos) << AppProcess::describe(load_failure);

	// A world that loads but cannot be rendered: one line on standard error, no dialog, exit code 1.
	AppWorlds::IFSOptions no_size;
	no_size.width = 0;
	AppWorlds::writeFile(dir.sub("empty.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("Empty", AppWorlds::triangleIterators(), no_size) }));
	const AppProcess::Result restart_failure = renderSilently(dir.sub("empty.nebx"), dir.sub("x.png"), "2");
	EXPECT_EQ(restart_failure.exit_code, 1) << AppProcess::describe(restart_failure);
	EXPECT_NE(restart_failure.err.find("Error: the image size 0 x 120 with 1 layers cannot be rendered."), std::string::npos)
		<< AppProcess::describe(restart_failure);

	const AppProcess::Result missing = renderSilently(dir.sub("none.nebx"), dir.sub("x.png"), "2");
	EXPECT_EQ(missing.exit_code, 1) << AppProcess::describe(missing);
	EXPECT_NE(missing.err.find("Error while loading world: Failed to open file '" + dir.sub("none.nebx") + "' for reading."),
		std::string::npos) << AppProcess::describe(missing);
	EXPECT_FALSE(std::filesystem::exists(dir.sub("x.png")));
}

TEST(SilentRender, Flam3SequenceRenders)
{
	// Written by flam3-genome sequence=: two flames under a "sequence" root.
	ScopedTempDir dir;
	const AppProcess::Result r = renderSilently(std::string(NEBULITH_TEST_DATA_DIR) + "/flam3/sequence_two_flames.flame",
		dir.sub("s.png"), "3");
	ASSERT_EQ(r.exit_code, 0) << AppProcess::describe(r);
	EXPECT_EQ(r.out.find("unrecognised attributes"), std::string::npos) << AppProcess::describe(r);
	const QImage image(QString::fromStdString(dir.sub("s.png")));
	ASSERT_EQ(image.size(), QSize(100, 100));
	EXPECT_TRUE(isNonTrivial(image)) << litFraction(image);
}

// A file that holds no IFS, or one nested so deeply that the XML parser would run out of stack, is refused with
// one line naming the file; nothing is written.
TEST(SilentRender, FilesWithoutIFSOrNestedTooDeeplyAreRefused)
{
	ScopedTempDir dir;
	std::string open, close;
	for(int i = 0; i < 50000; ++i)
	{
		open += "<a>";
		close += "</a>";
	}
	const std::string triangle = AppWorlds::worldText({ AppWorlds::ifsText("Triangle", AppWorlds::triangleIterators()) });
	const size_t world_end = triangle.rfind("</world>");
	const std::string flame_start = "<flame name=\"deep\" size=\"64 48\"><xform weight=\"1\" linear=\"1\" coefs=\"1 0 0 1 0 0\"/>";
	const struct
	{
		const char* file;
		std::string text;
		std::string message;
	} cases[] = {
		{ "nothing.flame", "<sequence version=\"FLAM3-LNX-3.1.1\"><edit/></sequence>\n", "\" holds no flame element." },
		{ "empty.nebx", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<world>\n</world>\n", "\" holds no IFS." },
		{ "deep.flame", flame_start + open + close + "<color index=\"0\" rgb=\"255 255 255\"/></flame>\n",
			"\". XML parse error: Elements nested more than 256 deep, line 1, col " + std::to_string(flame_start.size() + 255 * 3 + 1) },
		{ "deep.nebx", triangle.substr(0, world_end) + open + close + triangle.substr(world_end),
			"': Elements nested more than 256 deep, line " },
	};
	for(const auto& c : cases)
	{
		AppWorlds::writeFile(dir.sub(c.file), c.text);
		const AppProcess::Result r = renderSilently(dir.sub(c.file), dir.sub("x.png"), "2");
		EXPECT_EQ(r.exit_code, 1) << c.file << ": " << AppProcess::describe(r);
		const size_t at = r.err.find("Error while loading world: ");
		ASSERT_NE(at, std::string::npos) << c.file << ": " << AppProcess::describe(r);
		const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
		EXPECT_NE(line.find(dir.sub(c.file) + c.message), std::string::npos) << line;
		EXPECT_FALSE(std::filesystem::exists(dir.sub("x.png"))) << c.file;
	}
}

// Markup in which TinyXML finds no end tag where a reading of the tags alone would, a hundred thousand times
// inside an IFS, a flame and a flame under a "flames" root; a start tag followed by 2^29 tabs (whose column count
// overflowed TinyXML's int); a start tag with a hundred thousand attributes; UTF-16 and UTF-32 files; a flam3 file
// without an element. Each ends at once with exit code 1 and one line on standard error that names the file and the
// reason (with line and column where it has one).
TEST(SilentRender, FilesTheParserCannotTakeAreRefusedWithOneLine)
{
	ScopedTempDir dir;
	const std::string triangle = AppWorlds::worldText({ AppWorlds::ifsText("Triangle", AppWorlds::triangleIterators()) });
	const size_t ifs_end = triangle.rfind("</IFS>");
	const std::string flame_start = "<flame name=\"f\" size=\"64 48\"><xform weight=\"1\" linear=\"1\" coefs=\"1 0 0 1 0 0\"/>"
									"<color index=\"0\" rgb=\"255 255 255\"/>";
	const std::string nested = "Elements nested more than 256 deep, line ";
	struct Case
	{
		std::string file;
		std::string text;
		std::string reason;
	};
	std::vector<Case> cases;
	for(size_t k = 0; k < hidden_end_tag_unit_count; ++k)
	{
		std::string body;
		for(int i = 0; i < 100000; ++i)
			body += hidden_end_tag_units[k];
		const std::string n = std::to_string(k);
		cases.push_back({ "ifs" + n + ".nebx", triangle.substr(0, ifs_end) + body + triangle.substr(ifs_end), nested });
		cases.push_back({ "flame" + n + ".flame", flame_start + body + "</flame>\n", nested });
		if(k % 4 == 0)
			cases.push_back({ "flames" + n + ".flame", "<flames>" + flame_start + body + "</flame></flames>\n", nested });
	}
	// A hundred thousand attributes on one start tag: TinyXML's check for repeated names took minutes.
	{
		std::string attributes;
		for(int i = 0; i < 100000; ++i)
			attributes += " a" + std::to_string(i) + "=\"1\"";
		const std::string many = "An element with more than 4096 attributes, line ";
		cases.push_back({ "attributes.nebx", triangle.substr(0, ifs_end) + "<flame name=\"f\"" + attributes + "/>" +
			triangle.substr(ifs_end), many });
		cases.push_back({ "attributes.flame", "<flames><flame name=\"f\"" + attributes + "/></flames>\n", many });
	}
	const std::string utf16le("\xFF\xFE<\0f\0l\0a\0m\0e\0/\0>\0", 16), utf32be("\0\0\0<\0\0\0a\0\0\0/\0\0\0>", 16);
	const std::string not_utf8 = "The text is UTF-16 or UTF-32, not UTF-8, line 1, col 1";
	cases.push_back({ "utf16.flame", utf16le, not_utf8 });
	cases.push_back({ "utf32.nebx", utf32be, not_utf8 });
	cases.push_back({ "no_element.flame", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n",
		"Invalid XML file (document doesn't contain a single element)." });
	// Where TinyXML gives no position, the end of the text (its end, or a NUL byte); markup TinyXML stops at.
	cases.push_back({ "truncated.flame", "<flame name=\"t\">x", "Error reading Element value., line 1, col 18" });
	cases.push_back({ "nul.flame", flame_start + std::string(1, '\0') + "</flame>\n",
		"Error reading Element value., line 1, col " + std::to_string(flame_start.size() + 1) });
	cases.push_back({ "pi.flame", "<?flam3 note=\"a > b\"?>\n" + flame_start + "</flame>\n",
		"A processing instruction holding '>' before the first element cannot be read, line 1, col 1" });
	for(const Case& c : cases)
	{
		AppWorlds::writeFile(dir.sub(c.file), c.text);
		const AppProcess::Result r = renderSilently(dir.sub(c.file), dir.sub("x.png"), "2");
		EXPECT_EQ(r.exit_code, 1) << c.file << ": " << AppProcess::describe(r);
		EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.file << ": " << AppProcess::describe(r);
		EXPECT_EQ(r.err.find("Error while loading world: "), 0u) << c.file << ": " << AppProcess::describe(r);
		EXPECT_NE(r.err.find(dir.sub(c.file)), std::string::npos) << c.file << ": " << r.err;
		EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.file << ": " << r.err;
		EXPECT_EQ(r.out.find("Invalid XML"), std::string::npos) << c.file << ": " << r.out;
		std::filesystem::remove(dir.sub(c.file));
	}

	// 2^29 tabs and an attribute: TinyXML's column count passed INT_MAX and its assertion aborted the program.
	{
		const std::string path = dir.sub("tabs.flame");
		FILE* f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		const std::string tabs(size_t(1) << 24, '\t');
		fputs("<flame", f);
		for(int k = 0; k < 32; ++k)
			fwrite(tabs.data(), 1, tabs.size(), f);
		fputs(" name=\"x\"/>", f);
		fclose(f);
		const AppProcess::Result r = renderSilently(path, dir.sub("x.png"), "2");
		std::filesystem::remove(path);
		EXPECT_EQ(r.exit_code, 1) << AppProcess::describe(r);
		EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << AppProcess::describe(r);
		EXPECT_NE(r.err.find("Error while loading world: Error: Failed to load flam3 XML from \"" + path +
			"\". XML parse error: Text longer than 67108864 bytes, line 1, col 268435437"), std::string::npos) << r.err;
	}
	EXPECT_FALSE(std::filesystem::exists(dir.sub("x.png")));
}

// Files well inside the depth and attribute limits whose reading took tens of seconds or gigabytes: tags of 4,096
// attributes, one tag of long attribute names, siblings 256 deep, millions of nodes in a flame and in a world, a
// world of thousands of IFS, a comment past the text limit (of plain bytes and of bytes read as Latin-1). Each is
// refused at once with exit code 1 and one line naming the file, the budget it passes and where. A genome library
// of 2,000 genomes with 256-colour palettes and a genome of 100 transforms with full xaos load and render.
TEST(SilentRender, FilesOfCostlyShapesAreRefusedWithOneLineAndRealLibrariesLoad)
{
	using namespace CostlyXMLShapes;
	ScopedTempDir dir;
	const std::string world = AppWorlds::readFile(std::string(NEBULITH_SOURCE_DIR) + "/data/examples/spiral.nebx");
	const std::string work = "Attribute counts times attribute name bytes add up to more than 1073741824, line 1, col ";
	const std::string nodes = "More than 2097152 nodes, line ";
	const std::string longer = "Text longer than 67108864 bytes, line ";
	const uint64_t text_limit = uint64_t(64) << 20;
	struct Case
	{
		std::string file;
		std::function<std::string()> text;
		std::string reason;
	};
	const Case cases[] = {
		{ "attributes.flame", [] { return flameWithAttributeTags(20, 4096); }, work },
		{ "names.flame", [] { return flameWithLongAttributeNames(4096, 100); }, work },
		{ "deep_siblings.flame", [] { return flameWithNestedSiblings(254, 300000); },
			"Node depths add up to more than 67108864, line 1, col " },
		{ "nodes.flame", [] { return flameWithNestedSiblings(0, uint64_t(1) << 21); }, nodes },
		{ "nodes.nebx", [&] { return worldWithEmptyElementLines(world, uint64_t(1) << 21); }, nodes },
		{ "ifs.nebx", [&] { return worldWithManyIFS(world, (uint64_t(1) << 21) / 150 + 1); }, nodes },
		{ "comment.flame", [&] { return flameAfterComment(text_limit, 'x'); }, longer },
		{ "latin1.flame", [&] { return flameAfterComment(text_limit, '\xE9'); }, longer },
	};
	for(const Case& c : cases)
	{
		AppWorlds::writeFile(dir.sub(c.file), c.text());
		const AppProcess::Result r = renderSilently(dir.sub(c.file), dir.sub("x.png"), "1");
		std::filesystem::remove(dir.sub(c.file));
		EXPECT_EQ(r.exit_code, 1) << c.file << ": " << AppProcess::describe(r);
		EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.file << ": " << AppProcess::describe(r);
		EXPECT_EQ(r.err.find("Error while loading world: "), 0u) << c.file << ": " << AppProcess::describe(r);
		EXPECT_NE(r.err.find(dir.sub(c.file)), std::string::npos) << c.file << ": " << r.err;
		EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.file << ": " << r.err;
		EXPECT_FALSE(std::filesystem::exists(dir.sub("x.png"))) << c.file;
	}
	const std::pair<const char*, std::string> real[] = {
		{ "library.flame", flam3GenomeLibrary(2000) },
		{ "xaos.flame", flam3GenomeWithXaos(100) },
	};
	for(const auto& [file, text] : real)
	{
		AppWorlds::writeFile(dir.sub(file), text);
		const AppProcess::Result r = renderSilently(dir.sub(file), dir.sub("x.png"), "1");
		EXPECT_EQ(r.exit_code, 0) << file << ": " << AppProcess::describe(r);
		EXPECT_TRUE(std::filesystem::exists(dir.sub("x.png"))) << file;
		std::filesystem::remove(dir.sub("x.png"));
	}
}

TEST(SilentRender, ShippedExampleOfScriptsRunRenders)
{
	ScopedTempDir dir;
	const AppProcess::Result r = renderSilently(AppProcess::testExecutableDir() + "/data/examples/spiral.nebx", dir.sub("s.png"), "3");
	ASSERT_EQ(r.exit_code, 0) << AppProcess::describe(r);
	const QImage image(QString::fromStdString(dir.sub("s.png")));
	EXPECT_EQ(image.size(), QSize(800, 600));
	EXPECT_TRUE(isNonTrivial(image)) << litFraction(image);
}

TEST(SilentRender, WorldsAntiAliasingFilterIsUsedWithoutAWindow)
{
	// The same attractor with the "strong" and the "smooth" filter: without the world's filter the two silent
	// renders would differ only by sampling noise, as two "strong" renders do.
	ScopedTempDir dir;
	std::vector<std::string> pngs;
	for(const char* mode : { "strong", "strong", "smooth" })
	{
		AppWorlds::IFSOptions options;
		options.antialiasing_mode = mode;
		const std::string world = dir.sub(std::to_string(pngs.size()) + ".nebx");
		AppWorlds::writeFile(world, AppWorlds::worldText({ AppWorlds::ifsText("Filtered", AppWorlds::triangleIterators(), options) }));
		pngs.push_back(dir.sub(std::to_string(pngs.size()) + ".png"));
		const AppProcess::Result r = renderSilently(world, pngs.back(), "6");
		ASSERT_EQ(r.exit_code, 0) << AppProcess::describe(r);
	}
	const QImage strong_a(QString::fromStdString(pngs[0])), strong_b(QString::fromStdString(pngs[1]));
	const QImage smooth(QString::fromStdString(pngs[2]));
	const double noise = meanAbsDifference(strong_a, strong_b);
	const double filter = meanAbsDifference(strong_a, smooth);
	EXPECT_GT(filter, 3 * noise + 0.5) << "noise " << noise << ", filter " << filter;
}

TEST(SilentRender, WorldThatPlotsNothingFinishesWithAWarning)
{
	// Neither world ever reaches its halt level; each render ends after 16 times the work with the picture as it
	// is. The triangle itself must reach its level without the warning, small as its image is, and so must a view
	// zoomed into it that plots only about one sample in seventy.
	ScopedTempDir dir;
	AppWorlds::IFSOptions zoom;
	zoom.sensor_width = 0.25;
	zoom.camera_x = 0.3;
	zoom.camera_y = -0.2;
	const std::string zoomed = AppWorlds::ifsText("Zoomed", AppWorlds::triangleIterators(), zoom);
	const struct
	{
		const char* name;
		std::string ifs;
		bool warns;
	} cases[] = {
		{ "off", AppWorlds::offImageTriangleIFSText("Off"), true },
		{ "nan", AppWorlds::nanTriangleIFSText("NaN"), true },
		{ "triangle", AppWorlds::ifsText("Triangle", AppWorlds::triangleIterators()), false },
		{ "zoomed", zoomed, false },
	};
	for(const auto& c : cases)
	{
		const std::string world = dir.sub(std::string(c.name) + ".nebx");
		const std::string png = dir.sub(std::string(c.name) + ".png");
		AppWorlds::writeFile(world, AppWorlds::worldText({ c.ifs }));
		const AppProcess::Result r = AppProcess::run({ "-silent", "-haltsl", "5", "-o", png, world }, 30);
		ASSERT_EQ(r.exit_code, 0) << c.name << ": " << AppProcess::describe(r);
		EXPECT_NE(r.out.find("Successfully saved image \"" + png + "\"."), std::string::npos) << AppProcess::describe(r);
		const std::string warning = "Warning: no sample landed on the image; finished without reaching sampling level 5.00.";
		EXPECT_EQ(r.err.find(c.warns ? warning : "Warning") != std::string::npos, c.warns) << c.name << ": " <<
			AppProcess::describe(r);
		const QImage image(QString::fromStdString(png));
		ASSERT_EQ(image.size(), QSize(160, 120)) << c.name;
		if(c.warns)
			EXPECT_EQ(litFraction(image), 0.0) << c.name;
		else
			EXPECT_TRUE(isNonTrivial(image)) << c.name << ": " << litFraction(image);
	}
}

TEST(SilentRender, IFSWithoutIteratorsIsAnError)
{
	// Nothing can be rendered: the run must end at once with the reason instead of spinning for ever.
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("empty.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("Empty", {}) }));
	AppWorlds::writeFile(dir.sub("empty.flame"), "<flames><flame name=\"bare\" size=\"64 48\" center=\"0 0\" scale=\"20\">"
		"<color index=\"0\" rgb=\"255 0 0\"/><color index=\"255\" rgb=\"0 0 255\"/></flame></flames>\n");
	for(const char* world : { "empty.nebx", "empty.flame" })
	{
		const AppProcess::Result r = AppProcess::run({ "-silent", "-haltsl", "2", "-o", dir.sub("x.png"), dir.sub(world) }, 30);
		EXPECT_EQ(r.exit_code, 1) << world << ": " << AppProcess::describe(r);
		const std::string name = std::string(world) == "empty.nebx" ? "Empty" : "bare";
		EXPECT_NE(r.err.find("Error: the IFS \"" + name + "\" has no iterators."), std::string::npos) << world << ": " <<
			AppProcess::describe(r);
		EXPECT_FALSE(std::filesystem::exists(dir.sub("x.png")));
	}
}

TEST(SilentRender, HeapExhaustedInCompiledCodeEndsWithOne)
{
#if defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves, and aborts on a failed allocation";
#endif
	// A copy of the program whose library has two more transforms: their eval or init text asks for a varray of
	// 10^9 reals (8 GB) on every call. The address-space limit makes that request fail on any machine without a heap
	// of that size being touched; the program itself needs less than half of the limit.
	ScopedTempDir install;
	std::filesystem::create_directory(install.sub("data"));
	const std::string shipped = AppProcess::testExecutableDir() + "/data/";
	std::filesystem::copy_file(shipped + "virel_stdlib.txt", install.sub("data/virel_stdlib.txt"));
	std::string library = AppWorlds::readFile(shipped + "standard_transforms.xml");
	const auto definition = [](const std::string& name, const std::string& init, const std::string& eval) {
		return "<transform_def name=\"" + name + "\"><node name=\"input_params\"><real name=\"" + name + "\">1</real></node>"
			"<node name=\"internal_params\"><real name=\"w\">0</real></node><string name=\"virel_init_function\">" + init +
			"</string><string name=\"virel_eval_function\">" + eval + "</string></transform_def>\n";
	};
	library.insert(library.rfind("</transform_library>"),
		definition("hog", "hog_init_result(hog)", "let v = makeVArray(w, 1000000000i64) in p_in * (w + toReal(length(v)) * 0.0)") +
		definition("hoginit", "hoginit_init_result(hoginit + toReal(length(makeVArray(hoginit, 1000000000i64))) * 0.0)", "p_in * w"));
	AppWorlds::writeFile(install.sub("data/standard_transforms.xml"), library);
	std::filesystem::copy_file(AppProcess::programPath(), install.sub("nebulith"));

	ScopedTempDir dir;
	for(const char* name : { "hog", "hoginit" })
	{
		std::vector<AppWorlds::Iterator> its = AppWorlds::triangleIterators();
		its[1].variations = { { name, { { name, 1 } } } };
		AppWorlds::writeFile(dir.sub(std::string(name) + ".nebx"), AppWorlds::worldText({ AppWorlds::ifsText(name, its) }));
	}
	std::filesystem::create_directory(dir.sub("batch"));
	// In the eval text the render threads meet the failure; in the init text the start of the render does.
	const struct
	{
		const char* mode;
		const char* world;
		std::string output;
	} cases[] = {
		{ "-silent", "hog.nebx", dir.sub("hog.png") },
		{ "-batch", "hog.nebx", dir.sub("batch") },
		{ "-silent", "hoginit.nebx", dir.sub("hog.png") },
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.mode) + " " + c.world);
		const AppProcess::Result r = AppProcess::run({ "-c", "ulimit -v 6000000 && exec \"$0\" \"$@\"", install.sub("nebulith"),
			c.mode, "-haltsl", "3", "-o", c.output, dir.sub(c.world) }, 60, {}, "/bin/sh");
		EXPECT_EQ(r.exit_code, 1) << AppProcess::describe(r);
		EXPECT_NE(r.err.find("Fatal error in the Virel run-time library: out of memory.\n"), std::string::npos)
			<< AppProcess::describe(r);
	}
	EXPECT_FALSE(std::filesystem::exists(dir.sub("hog.png")));
	EXPECT_TRUE(std::filesystem::is_empty(dir.sub("batch")));
}
