// Batch renders of the program without a display: one image per IFS or per animation frame, then exit.

#include "AppProcess.h"
#include "AppWorlds.h"

#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>

namespace
{

// Small images, so that each one of a batch takes a moment.
AppWorlds::IFSOptions smallImage()
{
	// Tests compare saved images with this size, so a change here must be made in their QSize(96,
	// 72) too.
	AppWorlds::IFSOptions options;
	options.width = 96;
	options.height = 72;
	return options;
}

// A new empty folder in the temporary folder, for the batch's images.
std::string outputFolder(const ScopedTempDir& dir, const std::string& name = "out")
{
	std::filesystem::create_directory(dir.sub(name));
	return dir.sub(name);
}

// Each IFS gets the same triangle, options and animation elements, so within one world only the
// names differ.
std::string worldOfIFSNamed(const std::vector<std::string>& names, const std::string& animation = std::string())
{
	AppWorlds::IFSOptions options = smallImage();
	options.animation = animation;
	std::vector<std::string> ifs;
	for(const std::string& name : names)
		ifs.push_back(AppWorlds::ifsText(name, AppWorlds::triangleIterators(), options));
	return AppWorlds::worldText(ifs);
}

} // namespace

TEST(BatchRender, OneImagePerIFSNamedAfterIt)
{
	ScopedTempDir dir;
	const std::string out = dir.sub("out");
	// The folder is made here because the program does not create it, as MissingOutputFolderFails
	// checks.
	std::filesystem::create_directory(out);
	// Names that are no file names, an empty one, and a repeat that must not overwrite the first image.
	AppWorlds::writeFile(dir.sub("w.nebx"), worldOfIFSNamed({ "Spiral", "a/b", "", ".hidden", "Spiral" }));
	const AppProcess::Result r = AppProcess::run({ "-batch", "-haltsl", "3", "-o", out, dir.sub("w.nebx") }, 60);
	ASSERT_EQ(r.exit_code, 0) << AppProcess::describe(r);
	// A set makes the comparison independent of the order in which the directory is listed.
	std::set<std::string> files;
	for(const auto& e : std::filesystem::directory_iterator(out))
		files.insert(e.path().filename().string());
	// Traced by zero-based position: the slash in a/b and the leading dot of .hidden become
	// underscores, the empty name at position 2 becomes "IFS 2", and the second Spiral, at
	// position 4, gets its position appended.
	EXPECT_EQ(files, (std::set<std::string>{ "Spiral.png", "a_b.png", "IFS 2.png", "_hidden.png", "Spiral 4.png" }));
	// An image that fails to load has size 0 by 0, so this also shows that each file decodes.
	for(const std::string& f : files)
		EXPECT_EQ(QImage(QString::fromStdString(out + "/" + f)).size(), QSize(96, 72)) << f;
}

TEST(BatchRender, AnimatedIFSGivesNumberedFrames)
{
	ScopedTempDir dir;
	const std::string out = dir.sub("frames");
	std::filesystem::create_directory(out);
	AppWorlds::writeFile(dir.sub("a.nebx"),
		worldOfIFSNamed({ "Anim" }, "<real name=\"anim_length\">0.2</real><real name=\"anim_fps\">25</real>"));
	const AppProcess::Result r = AppProcess::run({ "-batch", "-haltsl", "2", "-o", out, dir.sub("a.nebx") }, 60);
	ASSERT_EQ(r.exit_code, 0) << AppProcess::describe(r);
	std::set<std::string> files;
	for(const auto& e : std::filesystem::directory_iterator(out))
		files.insert(e.path().filename().string());
	// 0.2 s at 25 frames per second is 5 frames, numbered from 0 to 4. The IFS's name plays no
	// part in these file names.
	EXPECT_EQ(files, (std::set<std::string>{ "frame000000.png", "frame000001.png", "frame000002.png", "frame000003.png",
		"frame000004.png" }));
}

TEST(BatchRender, MissingOutputFolderFails)
{
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("w.nebx"), worldOfIFSNamed({ "One", "Two" }));
	// Only the path is formed; the folder is deliberately left out.
	const std::string out = dir.sub("missing");
	const AppProcess::Result r = AppProcess::run({ "-batch", "-haltsl", "2", "-o", out, dir.sub("w.nebx") }, 60);
	EXPECT_EQ(r.exit_code, 1) << AppProcess::describe(r);
	// Both names are looked for, since a failed save must not keep the next IFS from being tried.
	EXPECT_NE(r.err.find("Failed to save image \"" + out + "/One.png\""), std::string::npos) << AppProcess::describe(r);
	EXPECT_NE(r.err.find("Failed to save image \"" + out + "/Two.png\""), std::string::npos) << AppProcess::describe(r);
	EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(BatchRender, IFSThatPlotsNothingDoesNotStallTheBatch)
{
	ScopedTempDir dir;
	const std::string out = outputFolder(dir);
	const AppWorlds::IFSOptions options = smallImage();
	// The two that plot nothing stand first and last, so the batch has to get past one to reach
	// the triangle and past the other to exit.
	AppWorlds::writeFile(dir.sub("w.nebx"), AppWorlds::worldText({ AppWorlds::offImageTriangleIFSText("Off", options),
		AppWorlds::ifsText("Triangle", AppWorlds::triangleIterators(), options), AppWorlds::nanTriangleIFSText("NaN", options) }));
	const AppProcess::Result r = AppProcess::run({ "-batch", "-haltsl", "4", "-o", out, dir.sub("w.nebx") }, 30);
	// A stalled run is killed after 30 seconds and has exit code -1, so it fails here.
	ASSERT_EQ(r.exit_code, 0) << AppProcess::describe(r);
	for(const char* name : { "Off", "NaN" })
		EXPECT_NE(r.err.find("\"" + std::string(name) + "\": Warning: no sample landed on the image"), std::string::npos)
			<< name << ": " << AppProcess::describe(r);
	EXPECT_EQ(r.err.find("\"Triangle\": Warning"), std::string::npos) << AppProcess::describe(r);
	// A warning does not cancel the image: the two empty ones are saved at full size as well.
	for(const char* f : { "Off.png", "Triangle.png", "NaN.png" })
		EXPECT_EQ(QImage(QString::fromStdString(out + "/" + f)).size(), QSize(96, 72)) << f;
}

TEST(BatchRender, IFSWithoutIteratorsIsReportedAndSkipped)
{
	ScopedTempDir dir;
	const std::string out = outputFolder(dir);
	const AppWorlds::IFSOptions options = smallImage();
	// An empty iterator list at either end checks that skipping works before and after an IFS that
	// renders.
	AppWorlds::writeFile(dir.sub("w.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("First", {}, options),
		AppWorlds::ifsText("Triangle", AppWorlds::triangleIterators(), options), AppWorlds::ifsText("Last", {}, options) }));
	const AppProcess::Result r = AppProcess::run({ "-batch", "-haltsl", "2", "-o", out, dir.sub("w.nebx") }, 30);
	// One skipped IFS is enough for exit code 1, even though the triangle's image is still
	// written.
	EXPECT_EQ(r.exit_code, 1) << AppProcess::describe(r);
	for(const char* name : { "First", "Last" })
		EXPECT_NE(r.err.find("Error: the IFS \"" + std::string(name) + "\" has no iterators."), std::string::npos)
			<< name << ": " << AppProcess::describe(r);
	std::set<std::string> files;
	for(const auto& e : std::filesystem::directory_iterator(out))
		files.insert(e.path().filename().string());
	EXPECT_EQ(files, (std::set<std::string>{ "Triangle.png" }));
}

TEST(BatchRender, FrameCountsNoEditorCanShowAreRefused)
{
	// The animation editor shows at most 999999 s at 120 frames per second.
	const struct
	{
		// Kept as text so that 1e999, which no double can hold, reaches the world file as written.
		const char* length;
		const char* fps;
		const char* frames; // as the message gives them
	} cases[] = {
		{ "1e9", "30", "30000000000" },
		{ "999999", "121", "120999879" },
		{ "1e308", "30", "Inf" },
		{ "1e999", "30", "Inf" },
		{ "2", "-25", "-50" },
	};
	// The count is length times rate. 999999 s at 121 gives 120999879, just one frame per second
	// above the limit of 999999 * 120 = 119999880. 1e9 s at 30 gives 30000000000, more than 32
	// bits hold. 1e308 is finite but overflows to infinity when multiplied by 30, and 2 s at -25
	// gives -50, below the lower bound of 0.
	for(const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.length) + " s at " + c.fps);
		// A new folder for each case, so that the emptiness check at the end concerns this run
		// alone.
		ScopedTempDir dir;
		const std::string out = outputFolder(dir);
		AppWorlds::writeFile(dir.sub("a.nebx"), worldOfIFSNamed({ "Anim" }, "<real name=\"anim_length\">" +
			std::string(c.length) + "</real><real name=\"anim_fps\">" + c.fps + "</real>"));
		const AppProcess::Result r = AppProcess::run({ "-batch", "-haltsl", "1", "-o", out, dir.sub("a.nebx") }, 30);
		EXPECT_EQ(r.exit_code, 1) << AppProcess::describe(r);
		EXPECT_NE(r.err.find("Error: the animation of the IFS \"Anim\" has " + std::string(c.frames) + " frames (anim_length "),
			std::string::npos) << AppProcess::describe(r);
		EXPECT_NE(r.err.find("); a batch renders from 0 to 119999880 frames.\n"), std::string::npos) << AppProcess::describe(r);
		// The refusal has to come before the first frame is saved.
		EXPECT_TRUE(std::filesystem::is_empty(out));
	}
}
