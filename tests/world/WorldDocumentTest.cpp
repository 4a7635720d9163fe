/*
 * Checks loading and saving of whole worlds, from files and from text, mostly by comparing exact
 * bytes or exact error messages. Fixtures are read from the test data folder, while files that a
 * test writes go to one temporary folder shared by the process. Flam3 input is covered with small
 * importer callbacks, which stand in for a real conversion and show what the loader passes on and
 * how it reacts to the result.
 */
#include "world/WorldDocument.h"

#include "WorldBuilders.h"
#include "WorldTestUtils.h"
#include "../utils/ScopedTempDir.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>
#include <sstream>

using namespace Nebulith;

namespace
{

// NEBULITH_TEST_DATA_DIR has to be defined by the build as a string literal.
std::string dataPath(const std::string& name) { return std::string(NEBULITH_TEST_DATA_DIR) + "/world/" + name; }

// Binary mode keeps CR LF pairs intact, which the byte comparisons depend on. A file that can't be
// opened gives an empty string, not an error.
std::string fileBytes(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	std::ostringstream s;
	s << file.rdbuf();
	return s.str();
}

// A private folder of this test process, removed with its files at exit.
std::string tempPath(const std::string& name)
{
	// Created on the first call and shared by the tests of this process, so two tests using the
	// same file name would overwrite each other's file.
	static const ScopedTempDir dir;
	return dir.sub(name);
}

// The temporary stream is closed at the end of the statement, so the bytes are on file before the
// caller reads them back. Existing content is truncated.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

} // namespace

TEST(WorldDocumentTest, NewWorldFile)
{
	WorldNodeRoot root;
	root.addIFS(WorldTest::makeIFS("", 1));
	const std::string bytes = worldFileText(root);
	const std::string expected_start =
		"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
		"<world name=\"World\">\r\n"
		"\t<int name=\"format_version\">2</int>\r\n"
		"\t<IFS>\r\n";
	EXPECT_EQ(bytes.substr(0, expected_start.size()), expected_start);
	// Ten characters: eight for the closing world tag and two for CR LF.
	EXPECT_EQ(bytes.substr(bytes.size() - 10), "</world>\r\n");
	// Every line ends in CR LF; the clipboard form is the same without the declaration, with bare LF.
	std::string lf = worldToText(root);
	EXPECT_EQ(lf.find('\r'), std::string::npos);
	// Expanding each LF of the clipboard form and comparing the whole text also catches a lone LF
	// anywhere in the file form.
	std::string crlf;
	for(const char c : lf)
		crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
	EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + crlf);
}

TEST(WorldDocumentTest, RoundTripsAreByteIdentical)
{
	// Two iterators, a post affine, animated parameters, imaging curves and a palette table; then two IFS.
	for(const char* name : { "two_iterators.nebx", "two_ifs.nebx" })
	{
		SCOPED_TRACE(name);
		const std::string original = fileBytes(dataPath(name));
		WorldNodeRootRef root = loadWorldFile(dataPath(name));
		// Checked in memory first, then again through saveWorldFile, so a failure shows whether
		// the text or the file writing is at fault.
		EXPECT_EQ(worldFileText(*root), original);

		const std::string path = tempPath(std::string("saved_") + name);
		saveWorldFile(*root, path);
		EXPECT_EQ(fileBytes(path), original);
	}

	WorldNodeRootRef two = loadWorldFile(dataPath("two_ifs.nebx"));
	ASSERT_EQ(two->ifs_list.size(), 2u);
	EXPECT_EQ(two->ifs_list[0]->name, "First");
	EXPECT_EQ(two->ifs_list[1]->name, "Second");

	// The undo and clipboard form reads back to the same world.
	WorldNodeRootRef from_text = loadWorldFromText(worldToText(*two));
	// The two worlds are separate node trees, so they are compared through their written text.
	EXPECT_EQ(worldToText(*from_text), worldToText(*two));
}

TEST(WorldDocumentTest, OlderForms)
{
	WorldNodeRootRef root = loadWorldFile(dataPath("legacy.nebx"));
	ASSERT_EQ(root->ifs_list.size(), 1u);
	const WorldNodeIFS& ifs = *root->ifs_list[0];
	EXPECT_EQ(ifs.name, "Legacy");
	EXPECT_EQ(root->format_version->value, 1); // Written back unchanged.
	EXPECT_EQ(ifs.camera->pos->x, 1.0);
	EXPECT_EQ(ifs.camera->pos->y, 2.0);
	EXPECT_EQ(ifs.camera->rotate->value, 30.0);
	ASSERT_TRUE(ifs.camera->sensor_width.nonNull());
	EXPECT_EQ(ifs.camera->sensor_width->value, 512.0); // Image width 1024 over the scale 2.
	ASSERT_TRUE(ifs.anim_length.nonNull());
	EXPECT_EQ(ifs.anim_length->value, 10.0);

	const std::string text = worldToText(*root);
	// The version stays 1 even though the derived sensor_width is written as an ordinary camera
	// parameter.
	EXPECT_NE(text.find("\t<int name=\"format_version\">1</int>\n\t<IFS name=\"Legacy\">\n"), std::string::npos);
	EXPECT_NE(text.find("\t\t\t<vec2 name=\"pos\">1 2</vec2>\n\t\t\t<real name=\"rotate\">30</real>\n"
						"\t\t\t<real name=\"sensor_width\">512</real>\n"),
		std::string::npos);
	EXPECT_NE(text.find("\t\t<real name=\"anim_length\">10</real>\n"), std::string::npos);

	// An extension in capitals is accepted.
	const std::string upper = tempPath("LEGACY.NEBX");
	// Same bytes under a name in capitals, so the extension is the only thing that differs from
	// the first load.
	writeFile(upper, fileBytes(dataPath("legacy.nebx")));
	EXPECT_EQ(worldToText(*loadWorldFile(upper)), text);
}

TEST(WorldDocumentTest, LoadErrors)
{
	const std::string missing = dataPath("no_such_world.nebx");
	const std::string unknown = tempPath("world.txt");
	// The content is a valid world, so the error can only come from the extension.
	writeFile(unknown, fileBytes(dataPath("two_ifs.nebx")));
	const std::string malformed = dataPath("malformed.nebx");
	// Pairs of path and complete expected message. The last path has a flam3 extension but still
	// expects the plain open failure, not the importer's message.
	const std::pair<std::string, std::string> cases[] = {
		{ missing, "Failed to open file '" + missing + "' for reading." },
		{ unknown, "Error: unrecognised file format." },
		{ malformed, "XML parse error while parsing '" + malformed + "': Error reading end tag., line 5, col 1" },
		{ dataPath("no_world.nebx"), "Error: Failed to find world element." },
		{ dataPath("two_ifs.flame"), "Failed to open file '" + dataPath("two_ifs.flame") + "' for reading." },
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(c.first);
		EXPECT_EQ(WorldTest::thrownMessage([&]() { loadWorldFile(c.first); }), c.second);
	}
}

TEST(WorldDocumentTest, Flam3FilesGoToTheImporter)
{
	// The capitals also check that the flame extension is matched without regard to case. With no
	// importer passed, loading fails with the same message as a refusing importer.
	const std::string path = tempPath("flames.FLAME");
	writeFile(path, "<flames><flame name=\"a\"/></flames>");
	EXPECT_EQ(WorldTest::thrownMessage([&]() { loadWorldFile(path); }), "Error: Failed to load flam3 XML from \"" + path + "\".");

	// Returning false is how an importer declines a document; the loader turns that into an
	// exception.
	const Flam3DocumentImporter refusing = [](const TiXmlDocument&, WorldNodeRootRef&) { return false; };
	EXPECT_EQ(WorldTest::thrownMessage([&]() { loadWorldFile(path, refusing); }), "Error: Failed to load flam3 XML from \"" + path + "\".");

	// A file that is not well-formed XML reports the same, with the parser's line and column.
	const std::string malformed = tempPath("malformed.flame");
	writeFile(malformed, "<flames>\n<flame name=\"a\">\n</flames>");
	EXPECT_EQ(WorldTest::thrownMessage([&]() { loadWorldFile(malformed, refusing); }),
		"Error: Failed to load flam3 XML from \"" + malformed + "\". XML parse error: Error reading end tag., line 3, col 8");

	std::string seen_root;
	// A successful importer fills root_out and returns true. It also records the root element's
	// name, which shows that the document arrives with its own root, be it "flames" or a single
	// "flame".
	const Flam3DocumentImporter importing = [&seen_root](const TiXmlDocument& doc, WorldNodeRootRef& root_out) {
		seen_root = doc.RootElement()->Value();
		root_out = new WorldNodeRoot();
		root_out->addIFS(WorldTest::makeIFS("imported", 1));
		return true;
	};
	WorldNodeRootRef root = loadWorldFile(path, importing);
	EXPECT_EQ(seen_root, "flames");
	ASSERT_EQ(root->ifs_list.size(), 1u);
	EXPECT_EQ(root->ifs_list[0]->name, "imported");

	// Cleared so that the next check sees only what the second call stored.
	seen_root.clear();
	EXPECT_EQ(loadWorldFromText("<flame name=\"x\"/>", importing)->ifs_list[0]->name, "imported");
	EXPECT_EQ(seen_root, "flame");
}

TEST(WorldDocumentTest, TextLoader)
{
	// An IFS element alone becomes a new world with its defaults.
	const std::string ifs_text = WorldTest::writeNode(*WorldTest::makeIFS("Pasted", 2));
	WorldNodeRootRef root = loadWorldFromText(ifs_text);
	EXPECT_EQ(root->name, "World");
	EXPECT_EQ(root->format_version->value, 2);
	ASSERT_EQ(root->ifs_list.size(), 1u);
	EXPECT_EQ(root->ifs_list[0]->iterators->numChildren(), 2u);
	// The loaded IFS must point back to the very root that holds it.
	EXPECT_EQ(root->ifs_list[0]->parent, root.getPointer());

	// Well-formed XML with another root element gets the bare message. A parse failure appends the
	// parser's text: the world and IFS tags take 7 and 5 characters, so the mismatched closing tag
	// starts at column 13.
	EXPECT_EQ(WorldTest::thrownMessage([]() { loadWorldFromText("<imaging/>"); }), "Failed to find world, IFS, or flame element.");
	EXPECT_EQ(WorldTest::thrownMessage([]() { loadWorldFromText("<world><IFS></world>"); }),
		"Failed to find world, IFS, or flame element. XML parse error: Error reading end tag., line 1, col 13");
}

TEST(WorldDocumentTest, SavesReplaceTheWholeFileOrReportTheFailure)
{
	// A shorter world over a longer file leaves nothing of the old one behind.
	const std::string path = tempPath("replaced.nebx");
	// Much longer than the world saved over it, so a save that failed to truncate would leave a
	// tail of "x" characters.
	writeFile(path, std::string(100000, 'x'));
	WorldNodeRoot root;
	root.addIFS(WorldTest::makeIFS("", 1));
	saveWorldFile(root, path);
	EXPECT_EQ(fileBytes(path), worldFileText(root));

	// The parent folder doesn't exist, so the file can't be created there.
	const std::string unwritable = tempPath("no_such_folder/world.nebx");
	const std::string message = WorldTest::thrownMessage([&]() { saveWorldFile(root, unwritable); });
	// The reason after the prefix is not pinned to a wording; the test only requires that there is
	// one.
	const std::string prefix = "Failed to save world to '" + unwritable + "': ";
	EXPECT_EQ(message.substr(0, prefix.size()), prefix);
	EXPECT_GT(message.size(), prefix.size());
}
