// A long seeded session in the main window over every example, by keys and real dialogs: typed values, world
// editor edits, saves under new and taken names, opens of examples and of saved files (the question about unsaved
// edits answered at random), undos and redos. Nothing is lost: each saved file reopens to the world that was on
// screen when it was saved, and the question comes exactly when the world differs from what was loaded or saved.

#include "WindowTestSupport.h"
#include "qt/WorldEditorWindow.h"
#include "utils/FileUtils.h"
#include "utils/PCG32.h"
#include "world/WorldDocument.h"

#include <QDir>
#include <map>

using namespace WindowTest;

namespace
{

std::string onScreen(const MainWindow& w)
{
	return Nebulith::worldToText(*w.getWorld());
}

void activate(QWidget& w)
{
	w.show();
	w.raise();
	w.activateWindow();
	ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

void typeInto(QAbstractSpinBox* box, const QString& text)
{
	box->setLocale(QLocale(QLocale::English, QLocale::UnitedStates)); // the typed decimal point
	box->setFocus();
	box->selectAll();
	QTest::keyClicks(box, text);
	QTest::keyClick(box, Qt::Key_Return);
}

WorldEditorWindow* worldEditor()
{
	for(QWidget* widget : QApplication::topLevelWidgets())
		if(WorldEditorWindow* e = qobject_cast<WorldEditorWindow*>(widget))
			return e;
	return nullptr;
}

} // namespace

TEST(MainWindowEditSession, RandomEditsSavesOpensAndUndosLoseNothing)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	appSettings().setValue("ask_before_close", false);
	ScopedTempDir dir;
	std::vector<std::string> examples;
	for(const QString& name : QDir(NEBULITH_SOURCE_DIR "/data/examples").entryList({ "*.nebx" }, QDir::Files, QDir::Name))
		examples.push_back(std::string(NEBULITH_SOURCE_DIR "/data/examples/") + name.toStdString());
	ASSERT_GE(examples.size(), 8u);
	// Names typed into the save dialog, and the files they give.
	const std::vector<std::pair<QString, std::string>> save_names = {
		{ "a", "a.nebx" }, { "b.nebx", "b.nebx" }, { "c.flame", "c.flame.nebx" }, { "D.NEBX", "D.NEBX" } };

	PCG32 rng(41, 3);
	const auto below = [&](uint32_t n) { return rng.next() % n; };
	std::map<std::string, std::string> saved; // file -> the world on screen when it was saved
	std::string loaded_or_saved;              // the world as last loaded or saved
	size_t next_example = 0, questions = 0, reopened = 0;
	activate(w);
	WorldEditorWindow* editor = worldEditor();
	ASSERT_NE(editor, nullptr);

	// Answers the save dialog with a random name; Yes when it asks about replacing. Returns the file written.
	const auto answerSave = [&](ModalAnswers& answers) {
		const auto& name = save_names[below(uint32_t(save_names.size()))];
		answers.chooseFile(QString::fromStdString(dir.sub(name.first.toStdString())));
		if(std::filesystem::exists(dir.sub(name.second)))
			answers.press(QMessageBox::Yes);
		return dir.sub(name.second);
	};
	const auto checkSaved = [&](const std::string& path, const std::string& what) {
		EXPECT_EQ(w.getCurrentFilePath(), path) << what;
		EXPECT_EQ(w.windowTitle().toStdString(), FileUtils::getFilename(path) + " - Nebulith") << what;
		saved[path] = onScreen(w);
		loaded_or_saved = saved[path];
	};

	for(int step = 0; step < 40; ++step)
	{
		// Every example is opened early on; afterwards a step is any action.
		const uint32_t action = step % 5 == 0 ? 0 : below(7);
		const std::string what = "step " + std::to_string(step) + ", action " + std::to_string(action);
		activate(w);
		if(action == 0 || w.getWorld().isNull())
		{
			// An example or a saved file, through File > Open world, a drop or File > Recent files.
			std::string path;
			if(next_example < examples.size())
				path = examples[next_example++];
			else if(!saved.empty() && below(2) == 0)
				path = std::next(saved.begin(), long(below(uint32_t(saved.size()))))->first;
			else
				path = examples[below(uint32_t(examples.size()))];
			const uint32_t way = below(3);
			const bool edited = w.getWorld().nonNull() && onScreen(w) != loaded_or_saved;
			const std::string before = w.getWorld().nonNull() ? onScreen(w) : std::string();
			const uint32_t answer = edited ? below(3) : 1; // Save, Discard, Cancel
			ModalAnswers answers;
			if(way == 0)
				answers.chooseFile(QString::fromStdString(path));
			std::string saved_path;
			if(edited)
			{
				answers.press(answer == 0 ? QMessageBox::Save : answer == 1 ? QMessageBox::Discard : QMessageBox::Cancel);
				if(answer == 0)
					saved_path = answerSave(answers);
			}
			if(way == 0)
				QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
			else if(way == 1)
				dropWorldFile(w, path);
			else
				openFromRecentFiles(w, path);
			ASSERT_EQ(answers.pending(), 0u) << what << ": " << answers.seen.join(" | ").toStdString();
			if(edited)
			{
				++questions;
				const int question = way == 0 ? 1 : 0; // after the open dialog
				ASSERT_GT(answers.seen.size(), question) << what;
				EXPECT_TRUE(answers.seen[question].startsWith("Do you want to save the edits to ")) << what << ": "
					<< answers.seen[question].toStdString();
			}
			if(answer == 2)
			{
				EXPECT_EQ(onScreen(w), before) << what;
				continue;
			}
			if(!saved_path.empty())
			{
				EXPECT_TRUE(std::filesystem::exists(saved_path)) << what;
				saved[saved_path] = before;
			}
			ASSERT_EQ(w.getCurrentFilePath(), path) << what;
			if(saved.count(path))
			{
				EXPECT_EQ(onScreen(w), saved[path]) << what << " reopened " << path;
				++reopened;
			}
			loaded_or_saved = onScreen(w);
			continue;
		}
		switch(action)
		{
		case 1: case 2: {
			// A typed tone-mapping value.
			QAbstractSpinBox* boxes[] = { w.flam3BrightnessSpinBox, w.flam3InvGammaSpinBox, w.flam3VibrancySpinBox,
				w.flam3HighlightPowerSpinBox, w.flam3BackgroundRedSpinBox };
			const double value = double(below(400)) / 100.0;
			typeInto(boxes[below(5)], QString::number(value, 'f', 2));
			break;
		}
		case 3:
			typeInto(w.imageWidthSpinBox, QString::number(64 + below(200)));
			break;
		case 4:
			editor->actionNew_iterator->trigger();
			break;
		case 5:
			QTest::keyClick(&w, below(3) == 0 ? Qt::Key_Y : Qt::Key_Z, Qt::ControlModifier);
			break;
		case 6: {
			ModalAnswers answers;
			const std::string path = answerSave(answers);
			QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
			ASSERT_EQ(answers.pending(), 0u) << what << ": " << answers.seen.join(" | ").toStdString();
			checkSaved(path, what);
			break;
		}
		}
	}
	EXPECT_EQ(next_example, examples.size());
	EXPECT_GE(questions, 5u);
	EXPECT_GE(reopened, 3u);
	EXPECT_GE(saved.size(), 3u);
	// Every saved file reopens to its world at the end too.
	for(const auto& file : saved)
	{
		ASSERT_TRUE(openWorldFile(w, file.first)) << file.first;
		EXPECT_EQ(onScreen(w), file.second) << file.first;
	}
}
