/*
 * Checks the example worlds in three ways: every file loads, stays the same under checkWorld and
 * renders to a thumbnail with enough lit pixels; together the worlds cover a fixed set of editor
 * features; and a folder with broken files yields just the good one. The tests go through
 * loadExampleWorlds, whose result holds one IFS per file that loaded, named after that file. Since
 * the loader skips failures, comparing its count with the folder listing is what shows that
 * nothing was dropped.
 */
#include "qt/ExampleWorlds.h"

#include "qt/WorldCheck.h"
#include "tests/qt/ThumbnailTestSupport.h"
#include "tests/utils/ScopedTempDir.h"
#include "world/WorldDocument.h"
#include "world/WorldNodeRoot.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace ThumbnailTest;
using namespace Nebulith;

namespace
{

// QFile opens Qt resource paths as well as files on disk, which std::ifstream cannot. A failed
// open marks the test as failed but still returns, with an empty string.
std::string resourceText(const QString& path)
{
	QFile file(path);
	EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
	const QByteArray bytes = file.readAll();
	return std::string(bytes.constData(), size_t(bytes.size()));
}

bool hasVariations(const WorldNodeList& list) { return !list.children.empty(); }

} // namespace

TEST(ExampleWorlds, EveryExampleLoadsPassesCheckingUnchangedAndRendersANonBlankThumbnail)
{
	std::unique_ptr<BrowserRenderQueue> queue = makeQueue();
	const std::vector<WorldNodeIFSRef> worlds = loadExampleWorlds(*RenderTest::shippedLibrary());
	const QStringList entries = QDir(exampleWorldsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
	// Guards the equality below, which an empty folder would meet with 0 == 0.
	ASSERT_GE(entries.size(), 6);
	ASSERT_EQ(worlds.size(), size_t(entries.size())); // one IFS per example

	std::set<std::string> names;
	for(const WorldNodeIFSRef& ifs : worlds)
	{
		names.insert(ifs->name);
		EXPECT_EQ(ifs->parent, nullptr);
	}
	for(const QString& entry : entries)
	{
		EXPECT_EQ(names.count(entry.toStdString()), 1u) << entry.toStdString();
		// Checking finds nothing to complete or rename: every parameter of every variation is in the file.
		WorldNodeRootRef root = loadWorldFromText(resourceText(exampleWorldsFolder() + entry));
		const std::string before = worldToText(*root);
		// checkWorld works on the root in place, so a completed parameter or a changed name would
		// show up in the second text.
		checkWorld(*root, *RenderTest::shippedLibrary());
		EXPECT_EQ(worldToText(*root), before) << entry.toStdString();
	}
	for(const char* name : { "sierpinski.nebx", "golden_spiral.nebx", "chained_bloom.nebx", "carpet_lens.nebx",
			 "swaying_arms.nebx", "julia_disc.nebx", "heart_chain.nebx" })
		EXPECT_EQ(names.count(name), 1u) << name;

	std::vector<ThumbJobRef> jobs;
	for(const WorldNodeIFSRef& ifs : worlds)
		jobs.push_back(queue->addJob(ifs, QSize(64, 64), QString::fromStdString(ifs->name)));
	ASSERT_TRUE(tickUntil(*queue, [&] { return queue->numPendingJobs() == 0; }));
	for(const ThumbJobRef& job : jobs)
	{
		ASSERT_EQ(job->pixmap.size(), QSize(64, 64)) << job->name.toStdString();
		// 4096 / 20 is 204 in integers, so at least 205 pixels must be lit, about 5 percent.
		EXPECT_GT(litPixels(job->pixmap), 64 * 64 / 20) << job->name.toStdString();
	}
}

TEST(ExampleWorlds, TogetherTheyShowWhatTheEditorsEdit)
{
	ensureQtApplication();
	const std::vector<WorldNodeIFSRef> worlds = loadExampleWorlds(*RenderTest::shippedLibrary());
	std::set<std::string> seen;
	for(const WorldNodeIFSRef& ifs : worlds)
	{
		if(ifs->iterators->children.size() == 3)
			seen.insert("three iterators");
		if(ifs->camera->viewing_transform.nonNull())
			seen.insert("viewing transform");
		if(ifs->colouring->table.nonNull())
			seen.insert("palette table");
		// Hue curves count only where no table is set, so one world cannot supply both colouring
		// entries.
		if(ifs->colouring->table.isNull() && ifs->colouring->hue.nonNull())
			seen.insert("HSV curves");
		for(const WorldNodeRef& child : ifs->iterators->children)
		{
			const WorldNodeFlam3Transform& t = *static_cast<const WorldNodeIterator&>(*child).transform;
			if(t.post_affine.nonNull())
				seen.insert("post affine");
			if(hasVariations(*t.pre_transforms))
				seen.insert("pre transforms");
			if(t.pre_affine->offset->val_curve.nonNull() && ifs->anim_length.nonNull() && ifs->anim_length->value > 0)
				seen.insert("animated offset");
		}
	}
	EXPECT_EQ(seen, std::set<std::string>({ "three iterators", "viewing transform", "palette table", "HSV curves",
						"post affine", "pre transforms", "animated offset" }));
}

TEST(ExampleWorlds, AFailingFileIsReportedAndSkipped)
{
	ensureQtApplication();
	ScopedTempDir dir;
	std::ofstream(dir.sub("a_broken.nebx")) << "<world><IFS";
	const std::string good = resourceText(exampleWorldsFolder() + "sierpinski.nebx");
	// Only the first linear variation is renamed. The sample has to contain one: otherwise find
	// gives npos and replace throws std::out_of_range.
	std::string unknown = good;
	const std::string linear = "\"variation_name\">linear<";
	unknown.replace(unknown.find(linear), linear.size(), "\"variation_name\">no_such_variation<");
	std::ofstream(dir.sub("b_unknown.nebx")) << unknown;
	std::ofstream(dir.sub("c_good.nebx")) << good;
	std::ofstream(dir.sub("d_notes.txt")) << "not a world";

	testing::internal::CaptureStdout();
	const std::vector<WorldNodeIFSRef> worlds =
		loadExampleWorlds(*RenderTest::shippedLibrary(), QString::fromStdString(dir.path));
	const std::string out = testing::internal::GetCapturedStdout();
	// Stops here on a wrong count, as worlds[0] is read next.
	ASSERT_EQ(worlds.size(), 1u);
	EXPECT_EQ(worlds[0]->name, "c_good.nebx");
	EXPECT_NE(out.find("Failed to load example world 'a_broken.nebx': "), std::string::npos) << out;
	EXPECT_NE(out.find("Failed to load example world 'b_unknown.nebx': World file used unknown transform 'no_such_variation'"),
		std::string::npos) << out;
	EXPECT_NE(out.find("Failed to load example world 'd_notes.txt': Error: unrecognised file format."), std::string::npos) << out;
}
