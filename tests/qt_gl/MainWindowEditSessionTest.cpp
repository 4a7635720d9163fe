// A long seeded session in the main window over every example, by keys and real dialogs: typed values, world
// editor edits, saves under new and taken names, opens of examples and of saved files (the question about unsaved
// edits answered at random), undos and redos. Nothing is lost: each saved file reopens to the world that was on
// screen when it was saved, and the question comes exactly when the world differs from what was loaded or saved.

#include "WindowTestSupport.h"
#include "qt/Affine2NodeEditorWidget.h"
#include "qt/AnimationEditorWindow.h"
#include "qt/Flam3TransformNodeEditorWidget.h"
#include "qt/LumerinDoubleSpinBox.h"
#include "qt/NodeEditorWidget.h"
#include "qt/PaletteEditorWindow.h"
#include "qt/ParamBrowserButton.h"
#include "qt/ParamBrowserWindow.h"
#include "qt/RealNodeEditorWidget.h"
#include "qt/TransformTypeWidget.h"
#include "qt/Vec2NodeEditorWidget.h"
#include "qt/WeightsSelectorNodeEditorWidget.h"
#include "qt/WorldEditorWindow.h"
#include "qt/WorldGraphTreeWidget.h"
#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/PCG32.h"
#include "world/WorldDocument.h"

#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

using namespace WindowTest;

namespace
{

std::string onScreen(const MainWindow& w)
{
	return Nebulith::worldToText(*w.getWorld());
}

void typeInto(QAbstractSpinBox* box, const QString& text)
{
	box->setLocale(QLocale(QLocale::English, QLocale::UnitedStates)); // the typed decimal point
	box->setFocus();
	box->selectAll();
	QTest::keyClicks(box, text);
	QTest::keyClick(box, Qt::Key_Return);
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
	showActive(w);
	WorldEditorWindow* editor = topLevel<WorldEditorWindow>();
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
		showActive(w);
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

// A long seeded session of every kind of edit the window offers, over every example: typed values, check boxes
// and the filter choice; the world list's selection and its Edit Name, Remove and Add Worlds; the world editor's
// tree, panel and actions; knot drags in the palette editor and the tone curve; camera drags on the picture;
// the animation editor's boxes; copy and paste; new empty worlds and picks from the parameter browser; undo,
// redo, saves and opens by the dialog, a drop and the recent files, the question about unsaved edits answered at
// random. At every step the world on screen is the undo entry in use, an undo followed by a redo returns to the
// same world text, every editor holds the world on screen, the window knows whether it has unsaved edits, and
// each saved file reopens to the world that was on screen. NEBULITH_EDIT_SESSION_STEPS and
// NEBULITH_EDIT_SESSION_SEED run it longer or otherwise.

namespace
{

uint64_t environmentNumber(const char* name, uint64_t default_value)
{
	const char* text = std::getenv(name);
	return text && *text ? std::strtoull(text, nullptr, 10) : default_value;
}

// Equal world texts, or where they first differ (a few lines of each), so that a failure stays readable.
testing::AssertionResult sameWorld(const std::string& a, const std::string& b)
{
	if(a == b)
		return testing::AssertionSuccess();
	const auto lines = [](const std::string& text) {
		std::vector<std::string> out;
		std::istringstream in(text);
		for(std::string line; std::getline(in, line);)
			out.push_back(line);
		return out;
	};
	const std::vector<std::string> la = lines(a), lb = lines(b);
	size_t i = 0;
	while(i < la.size() && i < lb.size() && la[i] == lb[i])
		++i;
	testing::AssertionResult r = testing::AssertionFailure();
	r << "the world texts differ from line " << i + 1 << " on:";
	for(const std::vector<std::string>* text : { &la, &lb })
	{
		r << "\n  ---";
		for(size_t k = i >= 2 ? i - 2 : 0; k < std::min(text->size(), i + 4); ++k)
			r << "\n  " << (*text)[k];
	}
	return r;
}

// Right-clicks the world list at the point (the context menu event a right click gives) and picks the entry.
bool worldListMenu(MainWindow& w, QPoint pos, const QString& entry)
{
	bool picked = false;
	QTimer::singleShot(30, [&] {
		QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
		if(!menu)
			return;
		QAction* chosen = nullptr;
		for(QAction* a : menu->actions())
			if(a->text() == entry && a->isEnabled())
				chosen = a;
		menu->close();
		if(chosen)
		{
			picked = true;
			chosen->trigger();
		}
	});
	QWidget* viewport = w.funcSysTreeWidget->viewport();
	QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
	QApplication::sendEvent(viewport, &event);
	return picked;
}

// Drags the knot of the curve editor by (dx, dy) pixels in four moves; false when the knot is not on screen.
bool dragKnot(CurveEditorWidget* editor, size_t knot, QPoint delta)
{
	const Nebulith::WorldNodeCurveRef curve = editor->getCurve();
	if(!editor->isVisible() || curve.isNull() || knot >= curve->knots.size())
		return false;
	editor->updateGL();
	const Nebulith::CurveKnot& k = curve->knots[knot];
	const QPoint from = editor->displayToWidget(k.time / editor->curve_scale_x, k.value / editor->curve_scale_y).toPoint();
	if(!editor->rect().adjusted(4, 4, -4, -4).contains(from))
		return false;
	press(editor, from);
	for(int i = 1; i <= 4; ++i)
		dragTo(editor, from + delta * i / 4);
	release(editor, from + delta);
	return true;
}

struct LongSession
{
	MainWindow& w;
	PCG32 rng;
	ScopedTempDir dir;
	std::vector<std::string> examples;
	std::vector<std::string> flames; // flam3 genomes, opened and pasted now and then
	WorldEditorWindow* world_editor = nullptr;
	PaletteEditorWindow* palette = nullptr;
	AnimationEditorWindow* anim = nullptr;
	std::map<std::string, std::string> saved; // file -> the world on screen when it was saved
	std::string loaded_or_saved;              // the world as last loaded or saved
	std::map<std::string, int> counts;        // of the actions done
	std::string what;

	LongSession(MainWindow& w_, uint64_t seed) : w(w_), rng(seed, 7) {}

	uint32_t below(uint32_t n) { return rng.next() % n; }
	bool chance(uint32_t percent) { return below(100) < percent; }
	std::string onScreen() const { return Nebulith::worldToText(*w.getWorld()); }
	const Nebulith::WorldNodeIFSRef& ifs() const { return w.getWorld()->ifs_list[size_t(w.getCurrentIFSIndex())]; }

	void typeInto(QAbstractSpinBox* box, const QString& text)
	{
		box->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
		box->setFocus();
		box->selectAll();
		QTest::keyClicks(box, text);
		QTest::keyClick(box, Qt::Key_Return);
	}

	void key(int k, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
	{
		showActive(w);
		w.graphicsView->setFocus(); // not a text box, whose own undo would take Ctrl+Z
		QTest::keyClick(&w, Qt::Key(k), modifiers);
	}

	// The save dialog answered with a random name (Yes to replacing a file); returns the file written.
	std::string answerSave(ModalAnswers& answers)
	{
		static const std::vector<std::pair<std::string, std::string>> names = {
			{ "a", "a.nebx" }, { "b.nebx", "b.nebx" }, { "c.flame", "c.flame.nebx" }, { "sub/D.NEBX", "sub/D.NEBX" } };
		const auto& name = names[below(uint32_t(names.size()))];
		answers.chooseFile(QString::fromStdString(dir.sub(name.first)));
		if(std::filesystem::exists(dir.sub(name.second)))
			answers.press(QMessageBox::Yes);
		return dir.sub(name.second);
	}

	void fileSaved(const std::string& path, const std::string& world_text)
	{
		ASSERT_TRUE(std::filesystem::exists(path)) << what;
		saved[path] = world_text;
		// The file reopens to the world that was on screen.
		Nebulith::WorldNodeRootRef reopened;
		try
		{
			reopened = w.loadWorldFile(path);
		}
		catch(Lumerin::Exception& e)
		{
			FAIL() << what << ": " << path << " does not reopen: " << e.what();
		}
		EXPECT_TRUE(sameWorld(Nebulith::worldToText(*reopened), world_text)) << what << ": " << path;
	}

	// Answers the question about unsaved edits when the world has them; Save goes through the save dialog.
	// Returns false when the answer was Cancel.
	struct Question
	{
		bool asked = false;
		uint32_t answer = 1; // Save, Discard, Cancel
		std::string saved_path;
		std::string before;
	};
	Question prepareQuestion(ModalAnswers& answers)
	{
		Question q;
		q.before = onScreen();
		q.asked = q.before != loaded_or_saved;
		if(!q.asked)
			return q;
		q.answer = below(3);
		answers.press(q.answer == 0 ? QMessageBox::Save : q.answer == 1 ? QMessageBox::Discard : QMessageBox::Cancel);
		if(q.answer == 0)
			q.saved_path = answerSave(answers);
		return q;
	}
	// After the action: the question came exactly when expected; true when the action went ahead.
	bool questionAnswered(const ModalAnswers& answers, const Question& q, int index_of_question)
	{
		if(q.asked)
		{
			EXPECT_GT(answers.seen.size(), index_of_question) << what;
			if(answers.seen.size() > index_of_question)
				EXPECT_TRUE(answers.seen[index_of_question].startsWith("Do you want to save the edits to ")) << what << ": "
					<< answers.seen[index_of_question].toStdString();
		}
		else
			for(const QString& text : answers.seen)
				EXPECT_FALSE(text.startsWith("Do you want to save the edits to ")) << what << ": asked without edits";
		if(!q.saved_path.empty())
			fileSaved(q.saved_path, q.before);
		if(q.asked && q.answer == 2)
		{
			EXPECT_TRUE(sameWorld(onScreen(), q.before)) << what << ": cancelled";
			return false;
		}
		return true;
	}

	void open()
	{
		std::string path;
		const uint32_t source = below(3);
		if(source == 0 && !saved.empty())
			path = std::next(saved.begin(), long(below(uint32_t(saved.size()))))->first;
		else if(source == 1 && chance(30))
			path = flames[below(uint32_t(flames.size()))];
		else
			path = examples[below(uint32_t(examples.size()))];
		const uint32_t way = below(3);
		what += " open " + path.substr(path.find_last_of('/') + 1) + (way == 0 ? " by the dialog" : way == 1 ? " by a drop" : " from the recent files");
		ModalAnswers answers;
		if(way == 0)
			answers.chooseFile(QString::fromStdString(path));
		const Question q = prepareQuestion(answers);
		showActive(w);
		if(way == 0)
			key(Qt::Key_O);
		else if(way == 1)
			EXPECT_TRUE(dragAndDropFileOnto(w, w.graphicsView->viewport(), path)) << what;
		else
			openFromRecentFiles(w, path);
		EXPECT_EQ(answers.pending(), 0u) << what << ": " << answers.seen.join(" | ").toStdString();
		if(!questionAnswered(answers, q, way == 0 ? 1 : 0))
			return;
		ASSERT_EQ(w.getCurrentFilePath(), path) << what;
		if(saved.count(path))
			EXPECT_TRUE(sameWorld(onScreen(), saved[path])) << what << ": reopened";
		loaded_or_saved = onScreen();
	}

	void save()
	{
		ModalAnswers answers;
		const std::string path = answerSave(answers);
		what += " save " + path.substr(dir.path.size());
		key(Qt::Key_S);
		ASSERT_EQ(answers.pending(), 0u) << what << ": " << answers.seen.join(" | ").toStdString();
		EXPECT_EQ(w.getCurrentFilePath(), path) << what;
		fileSaved(path, onScreen());
		loaded_or_saved = onScreen();
	}

	// Copy (the current IFS) or an example's text, then paste.
	void paste()
	{
		if(chance(50))
		{
			what += " copy and paste";
			key(Qt::Key_C);
		}
		else
		{
			const std::string& path = chance(20) ? flames[below(uint32_t(flames.size()))] : examples[below(uint32_t(examples.size()))];
			what += " paste " + path.substr(path.find_last_of('/') + 1);
			QApplication::clipboard()->setText(QString::fromStdString(readFile(path)));
		}
		ModalAnswers answers;
		const Question q = prepareQuestion(answers);
		key(Qt::Key_V);
		EXPECT_EQ(answers.pending(), 0u) << what << ": " << answers.seen.join(" | ").toStdString();
		if(questionAnswered(answers, q, 0))
			loaded_or_saved = onScreen(); // a pasted world is new and untitled
	}

	// Ctrl+N, or a thumbnail of Randomise palette or of the examples in the parameter browser.
	void newWorld()
	{
		const uint32_t way = below(3);
		ParamBrowserWindow* browser = topLevel<ParamBrowserWindow>();
		if(way > 0)
		{
			what += way == 1 ? " randomise palette and pick" : " browse examples and pick";
			if(way == 1)
				key(Qt::Key_L);
			else
				w.actionBrowse_examples->trigger();
			if(!browser || !QTest::qWaitForWindowExposed(browser))
			{
				ADD_FAILURE() << what << ": no parameter browser";
				return;
			}
		}
		else
			what += " new empty world";
		ModalAnswers answers;
		const Question q = prepareQuestion(answers);
		if(way == 0)
			key(Qt::Key_N);
		else
		{
			const QList<ParamBrowserButton*> buttons = browser->findChildren<ParamBrowserButton*>();
			if(buttons.isEmpty())
			{
				ADD_FAILURE() << what << ": no thumbnails";
				return;
			}
			QTest::mouseClick(buttons[int(below(uint32_t(buttons.size())))], Qt::LeftButton);
			browser->close();
		}
		EXPECT_EQ(answers.pending(), 0u) << what << ": " << answers.seen.join(" | ").toStdString();
		if(questionAnswered(answers, q, 0))
		{
			EXPECT_EQ(w.getCurrentFilePath(), "Untitled.nebx") << what;
			loaded_or_saved = onScreen();
		}
	}

	void typedValue()
	{
		QAbstractSpinBox* reals[] = { w.flam3BrightnessSpinBox, w.flam3InvGammaSpinBox, w.flam3VibrancySpinBox,
			w.flam3HighlightPowerSpinBox, w.flam3GammaThreshSpinBox, w.flam3BackgroundRedSpinBox,
			w.flam3BackgroundGreenSpinBox, w.flam3BackgroundBlueSpinBox, w.mitchellBlurSpinBox, w.mitchellRingSpinBox,
			w.mitchellWidthSpinBox };
		const uint32_t k = below(14);
		showActive(w);
		if(k < 11)
		{
			if(!reals[k]->isVisible())
				return;
			what += " type into " + reals[k]->objectName().toStdString();
			typeInto(reals[k], QString::number(double(below(400)) / 100.0, 'f', 2));
		}
		else
		{
			QSpinBox* ints[] = { w.imageWidthSpinBox, w.imageHeightSpinBox, w.imageSupersampleSpinBox };
			QSpinBox* box = ints[k - 11];
			what += " type into " + box->objectName().toStdString();
			typeInto(box, QString::number(box == w.imageSupersampleSpinBox ? 1 + below(3) : 48 + below(200)));
		}
	}

	void checkBoxOrFilter()
	{
		showActive(w);
		if(chance(25))
		{
			// The tone curve of another channel, or a reset of the one shown.
			if(chance(50))
			{
				what += " output channel";
				w.outputChannelComboBox->setFocus();
				QTest::keyClick(w.outputChannelComboBox, chance(50) ? Qt::Key_Down : Qt::Key_Up);
			}
			else
			{
				what += " reset tone curve";
				QTest::mouseClick(w.channelResetButton, Qt::LeftButton);
			}
			return;
		}
		if(chance(30))
		{
			what += " filter choice";
			w.antiAliasingComboBox->setFocus();
			QTest::keyClick(w.antiAliasingComboBox, chance(50) ? Qt::Key_Down : Qt::Key_Up);
			return;
		}
		QCheckBox* boxes[] = { w.flam3HighlightPowerCheckBox, w.applyBackgroundCurvesCheckBox, w.imageUltraHQCheckBox,
			w.imageLockAspectCheckBox };
		QCheckBox* box = boxes[below(4)];
		what += " click " + box->objectName().toStdString();
		QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
	}

	void worldList()
	{
		showActive(w);
		QTreeWidget* list = w.funcSysTreeWidget;
		const int rows = list->topLevelItemCount();
		const int row = int(below(uint32_t(std::max(rows, 1))));
		const QPoint at = rows ? list->visualItemRect(list->topLevelItem(row)).center() : QPoint(5, 5);
		const uint32_t k = below(4);
		if(k == 0 && rows > 1)
		{
			what += " select world list row " + std::to_string(row);
			QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
		}
		else if(k == 1 && rows > 0)
		{
			what += " edit name of row " + std::to_string(row);
			ModalAnswers answers;
			const QString name = QString("IFS %1").arg(below(1000));
			answers.then([name](QWidget* d) {
				QLineEdit* edit = d->findChild<QLineEdit*>("worldNameLineEdit");
				if(!edit)
					return qobject_cast<QDialog*>(d) ? qobject_cast<QDialog*>(d)->reject() : void();
				edit->selectAll();
				QTest::keyClicks(edit, name);
				QTest::keyClick(edit, Qt::Key_Return);
			});
			EXPECT_TRUE(worldListMenu(w, at, "&Edit Name")) << what;
			EXPECT_EQ(answers.pending(), 0u) << what;
			EXPECT_EQ(w.getWorld()->ifs_list[size_t(row)]->name, name.toStdString()) << what;
		}
		else if(k == 2 && rows > 1)
		{
			what += " remove row " + std::to_string(row);
			EXPECT_TRUE(worldListMenu(w, at, "&Remove")) << what;
			EXPECT_EQ(w.getWorld()->ifs_list.size(), size_t(rows) - 1) << what;
		}
		else if(w.getWorld()->ifs_list.size() < 6)
		{
			const std::string& path = examples[below(uint32_t(examples.size()))];
			what += " add worlds " + path.substr(path.find_last_of('/') + 1);
			ModalAnswers answers;
			answers.chooseFiles(QString::fromStdString(path.substr(0, path.find_last_of('/'))),
				{ QString::fromStdString(path.substr(path.find_last_of('/') + 1)) });
			const size_t before = w.getWorld()->ifs_list.size();
			EXPECT_TRUE(worldListMenu(w, QPoint(5, list->viewport()->height() - 5), "&Add Worlds")) << what;
			EXPECT_EQ(answers.pending(), 0u) << what;
			EXPECT_GT(w.getWorld()->ifs_list.size(), before) << what;
		}
	}

	void worldEditorEdit()
	{
		world_editor->show();
		world_editor->raise();
		world_editor->activateWindow();
		QTest::qWaitForWindowActive(world_editor);
		WorldGraphTreeWidget* tree = world_editor->nodeTreeWidget;
		std::vector<QTreeWidgetItem*> items;
		for(QTreeWidgetItemIterator it(tree); *it; ++it)
			items.push_back(*it);
		const uint32_t k = below(8);
		if(k == 0)
		{
			what += " new iterator";
			world_editor->actionNew_iterator->trigger();
			return;
		}
		if(k == 1)
		{
			what += " toggle camera transform";
			world_editor->actionToggleCamXform->trigger();
			return;
		}
		if(items.empty())
			return;
		QTreeWidgetItem* item = items[below(uint32_t(items.size()))];
		tree->setCurrentItem(item);
		const Nebulith::WorldNode* node = WorldGraphTreeWidget::itemNode(item);
		if(!node)
			return;
		NodeEditorWidget* panel = world_editor->nodeEditorWidget;
		what += " world editor on '" + node->name + "':";
		if(k == 2)
		{
			what += " delete";
			tree->setFocus();
			QTest::keyClick(tree, Qt::Key_Delete);
		}
		else if(k == 3)
		{
			if(node->getType() == Nebulith::WORLD_NODE_ITERATOR_TYPE)
			{
				what += " duplicate iterator";
				world_editor->actionDuplicate_iterator->trigger();
			}
			else
			{
				what += " new transform";
				world_editor->actionNew_transform->trigger();
			}
		}
		else if(k == 4)
		{
			what += " rename";
			QLineEdit* field = panel->getNameField();
			if(!field || !field->isVisible())
				return;
			field->setFocus();
			field->selectAll();
			QTest::keyClicks(field, QString("node %1").arg(below(100)));
			QTest::keyClick(field, Qt::Key_Return);
		}
		else if(k == 5 && node->getType() == Nebulith::WORLD_NODE_AFFINE2_TYPE)
		{
			what += " arrow key in the view";
			world_editor->paramEditorWidget->setFocus();
			pressKey(world_editor->paramEditorWidget, chance(50) ? Qt::Key_Right : Qt::Key_Up);
		}
		else if(k == 5 && panel->getTypeWidget() && panel->getTypeWidget()->isVisible())
		{
			QComboBox* types = panel->getTypeWidget()->typeComboBox;
			const int index = int(below(uint32_t(std::min(types->count(), 40))));
			what += " type " + types->itemText(index).toStdString();
			types->setCurrentIndex(index);
		}
		else
		{
			for(BaseNodeEditorWidget* editor : panel->getEditors())
			{
				if(Flam3TransformNodeEditorWidget* transform = qobject_cast<Flam3TransformNodeEditorWidget*>(editor))
				{
					QPushButton* button = transform->addPostAffineButton->isEnabled() && transform->addPostAffineButton->isVisible()
						? transform->addPostAffineButton : transform->removePostAffineButton;
					what += " " + button->objectName().toStdString();
					QTest::mouseClick(button, Qt::LeftButton);
					return;
				}
				if(WeightsSelectorNodeEditorWidget* weights = qobject_cast<WeightsSelectorNodeEditorWidget*>(editor))
				{
					if(weights->weight_editors.empty())
						continue;
					what += " selector weight";
					typeInto(weights->weight_editors[below(uint32_t(weights->weight_editors.size()))]->spin_box,
						QString::number(double(below(300)) / 100.0, 'f', 2));
					return;
				}
				if(Vec2NodeEditorWidget* vec2 = qobject_cast<Vec2NodeEditorWidget*>(editor))
				{
					what += " vec2";
					typeInto(chance(50) ? vec2->x_spin_box : vec2->y_spin_box, QString::number(double(below(200)) / 100.0 - 1.0, 'f', 2));
					return;
				}
				if(RealNodeEditorWidget* real = qobject_cast<RealNodeEditorWidget*>(editor))
				{
					what += " value";
					typeInto(real->spin_box, QString::number(double(below(200)) / 100.0, 'f', 2));
					return;
				}
				if(Affine2NodeEditorWidget* affine = qobject_cast<Affine2NodeEditorWidget*>(editor))
				{
					what += " angle";
					typeInto(affine->XAngleDoubleSpinBox, QString::number(below(90)));
					return;
				}
			}
			what += " nothing to type into";
		}
	}

	void curveDrag()
	{
		CurveEditorWidget* editor = nullptr;
		if(chance(60))
		{
			palette->show();
			palette->raise();
			palette->activateWindow();
			QTest::qWaitForWindowExposed(palette);
			palette->updateViews();
			CurveEditorWidget* editors[] = { palette->hueCurveEditor, palette->satCurveEditor, palette->valCurveEditor };
			editor = editors[below(3)];
			what += " palette curve " + editor->objectName().toStdString();
		}
		else
		{
			showActive(w);
			editor = w.curveEditorWidget;
			what += " tone curve";
		}
		const Nebulith::WorldNodeCurveRef curve = editor->getCurve();
		if(curve.isNull() || curve->knots.empty())
		{
			what += " (none)";
			return;
		}
		const size_t knot = below(uint32_t(curve->knots.size()));
		const QPoint delta(int(below(9)) - 4, int(below(61)) - 30);
		what += " knot " + std::to_string(knot);
		if(!dragKnot(editor, knot, delta))
			what += " (off screen)";
	}

	void cameraDrag()
	{
		showActive(w);
		what += " camera drag";
		QWidget* view = w.graphicsView->viewport();
		const QPoint from = view->rect().center();
		const Qt::MouseButton button = chance(70) ? Qt::LeftButton : Qt::RightButton;
		press(view, from, button, Qt::AltModifier);
		for(int i = 1; i <= 4; ++i)
			dragTo(view, from + QPoint(5 * i, 3 * i), button, Qt::AltModifier);
		sendMouse(view, QEvent::MouseButtonRelease, from + QPoint(20, 12), button, Qt::NoButton, Qt::AltModifier);
	}

	void animationBox()
	{
		anim->show();
		anim->raise();
		anim->activateWindow();
		QTest::qWaitForWindowActive(anim);
		if(chance(50))
		{
			what += " animation fps";
			typeInto(anim->FPSSpinBox, QString::number(10 + below(40)));
		}
		else
		{
			what += " animation length";
			typeInto(anim->lengthSpinBox, QString::number(below(6)));
		}
	}

	void undoOrRedo()
	{
		const bool undo = chance(60);
		what += undo ? " undo" : " redo";
		key(undo ? Qt::Key_Z : Qt::Key_Y);
	}

	// The checks that hold after every step.
	void check()
	{
		const std::string now = onScreen();
		const int index = w.getUndoIndex();
		const std::vector<std::string>& list = w.getUndoList();
		ASSERT_TRUE(index >= 0 && index < int(list.size())) << what;
		EXPECT_TRUE(sameWorld(list[size_t(index)], now)) << what << ": the world on screen is not the undo entry in use";
		EXPECT_EQ(w.hasUnsavedEdits(), now != loaded_or_saved) << what;
		EXPECT_EQ(world_editor->getWorld().getPointer(), ifs().getPointer()) << what << ": world editor";
		EXPECT_EQ(anim->getWorld().getPointer(), ifs().getPointer()) << what << ": animation editor";
		const Nebulith::WorldNodeColouringRef& colouring = ifs()->colouring;
		EXPECT_EQ(palette->valueCurve().getPointer(), colouring.nonNull() ? colouring->value.getPointer() : nullptr)
			<< what << ": palette editor";
		const Nebulith::WorldNodeImaging& imaging = *ifs()->imaging;
		const Nebulith::WorldNodeCurve* tone = w.curveEditorWidget->getCurve().getPointer();
		EXPECT_TRUE(tone == imaging.overall_curve.getPointer() ||
			std::any_of(std::begin(imaging.matrix_curves), std::end(imaging.matrix_curves),
				[&](const Nebulith::WorldNodeCurveRef& c) { return c.getPointer() == tone; })) << what << ": tone curve";
		if(index > 0)
		{
			key(Qt::Key_Z);
			EXPECT_EQ(w.getUndoIndex(), index - 1) << what;
			EXPECT_TRUE(sameWorld(onScreen(), list[size_t(index) - 1])) << what << ": undo";
			key(Qt::Key_Y);
			EXPECT_EQ(w.getUndoIndex(), index) << what;
			EXPECT_TRUE(sameWorld(onScreen(), now)) << what << ": undo then redo";
		}
	}
};

} // namespace

TEST(MainWindowEditSession, EveryKindOfEditOverEveryExampleLosesNothing)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	appSettings().setValue("ask_before_close", false);
	const uint64_t steps = environmentNumber("NEBULITH_EDIT_SESSION_STEPS", 200);
	const uint64_t seed = environmentNumber("NEBULITH_EDIT_SESSION_SEED", 46);
	LongSession s(w, seed);
	for(const QString& name : QDir(NEBULITH_SOURCE_DIR "/data/examples").entryList({ "*.nebx" }, QDir::Files, QDir::Name))
		s.examples.push_back(std::string(NEBULITH_SOURCE_DIR "/data/examples/") + name.toStdString());
	ASSERT_GE(s.examples.size(), 8u);
	for(const char* name : { "genome_random_seed42.flame", "genome_mobius.flame", "red_to_blue.flame" })
		s.flames.push_back(std::string(NEBULITH_TEST_DATA_DIR "/flam3/") + name);
	std::filesystem::create_directory(s.dir.sub("sub"));
	showActive(w);
	s.world_editor = topLevel<WorldEditorWindow>();
	s.palette = topLevel<PaletteEditorWindow>();
	s.anim = w.getAnimationEditor();
	ASSERT_TRUE(s.world_editor && s.palette && s.anim);
	s.world_editor->show();
	s.palette->show();
	s.anim->show();

	// Each example first, then any action.
	const std::vector<std::pair<int, std::function<void()>>> actions = {
		{ 10, [&] { s.typedValue(); } }, { 3, [&] { s.checkBoxOrFilter(); } }, { 5, [&] { s.worldList(); } },
		{ 8, [&] { s.worldEditorEdit(); } }, { 5, [&] { s.curveDrag(); } }, { 2, [&] { s.cameraDrag(); } },
		{ 2, [&] { s.animationBox(); } }, { 3, [&] { s.paste(); } }, { 2, [&] { s.newWorld(); } },
		{ 8, [&] { s.undoOrRedo(); } }, { 4, [&] { s.save(); } }, { 4, [&] { s.open(); } } };
	int total_weight = 0;
	for(const auto& a : actions)
		total_weight += a.first;
	size_t changed = 0; // steps that changed the world on screen
	for(uint64_t step = 0; step < steps && !HasFatalFailure(); ++step)
	{
		const std::string before = w.getWorld().nonNull() ? s.onScreen() : std::string();
		s.what = "seed " + std::to_string(seed) + " step " + std::to_string(step) + ":";
		if(step < s.examples.size() || w.getWorld().isNull())
		{
			ModalAnswers answers;
			const std::string& path = s.examples[step % s.examples.size()];
			s.what += " open " + path;
			answers.chooseFile(QString::fromStdString(path)).press(QMessageBox::Discard);
			s.key(Qt::Key_O);
			ASSERT_EQ(w.getCurrentFilePath(), path) << s.what;
			s.loaded_or_saved = s.onScreen();
		}
		else
		{
			int pick = int(s.below(uint32_t(total_weight)));
			size_t a = 0;
			while(pick >= actions[a].first)
				pick -= actions[a++].first;
			actions[a].second();
		}
		const size_t colon = s.what.find(':');
		const std::string action = s.what.size() > colon + 2 ? s.what.substr(colon + 2) : "nothing";
		++s.counts[action.substr(0, action.find_first_of(" '"))];
		changed += s.onScreen() != before ? 1 : 0;
		s.check();
	}
	// Most actions change the world: a session that edits nothing proves nothing.
	EXPECT_GE(changed, steps / 3);
	for(const auto& c : s.counts)
		std::cout << c.first << ": " << c.second << "\n";
	std::cout << changed << " of " << steps << " steps changed the world, " << s.saved.size() << " files saved" << std::endl;
	// Every saved file reopens to its world at the end too.
	for(const auto& file : s.saved)
	{
		ModalAnswers answers;
		answers.press(QMessageBox::Discard);
		ASSERT_TRUE(openWorldFile(w, file.first)) << file.first;
		EXPECT_TRUE(sameWorld(s.onScreen(), file.second)) << file.first;
	}
}
