// Loads that fail in the main window, through each way a world comes in: open, drop, recent files, Add Worlds
// and paste.

#include "WindowTestSupport.h"

#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "utils/FileUtils.h"

using namespace WindowTest;

namespace
{

// Feeds the main window worlds it must refuse, then flame files it must accept, and compares the
// window before and after. WindowState copies what the window shows and remembers at construction,
// and expectSameAs() checks a later moment against that copy, so a world has to be opened before
// the copy is taken. A ModalAnswers object is filled before each action, because a modal dialog
// holds up the call that opens it, and its list of seen dialogs then tells which messages came.
// repeated() builds the deeply nested input.
std::string repeated(const std::string& s, int n)
{
	std::string out;
	for(int k = 0; k < n; ++k)
		out += s;
	return out;
}

// What a failed load must leave as it was.
struct WindowState
{
	// Compared by address, so loading an equal world again also counts as a change.
	const Nebulith::WorldNodeRoot* world;
	size_t num_ifs;
	QString title;
	std::string path;
	std::vector<std::string> undo_list;
	int undo_index;

	explicit WindowState(const MainWindow& w)
		: world(w.getWorld().getPointer()), num_ifs(w.getWorld()->ifs_list.size()), title(w.windowTitle()),
		  path(w.getCurrentFilePath()), undo_list(w.getUndoList()), undo_index(w.getUndoIndex())
	{
	}

	void expectSameAs(const MainWindow& w, const std::string& what) const
	{
		EXPECT_EQ(w.getWorld().getPointer(), world) << what;
		EXPECT_EQ(w.getWorld()->ifs_list.size(), num_ifs) << what;
		EXPECT_EQ(w.windowTitle(), title) << what;
		EXPECT_EQ(w.getCurrentFilePath(), path) << what;
		EXPECT_EQ(w.getUndoList(), undo_list) << what;
		EXPECT_EQ(w.getUndoIndex(), undo_index) << what;
	}
};

// Goes through the menu as a user would: the setting is replaced by this one path, the menu is
// rebuilt from it, and the first action is therefore the path's own.
void openRecentFile(MainWindow& w, const std::string& path)
{
	appSettings().setValue("MainWindow/recentFiles", QStringList({ QString::fromStdString(path) }));
	w.buildRecentFileMenuSlot();
	ASSERT_FALSE(w.menuRecentFile->actions().isEmpty());
	w.menuRecentFile->actions().front()->trigger();
}

} // namespace

// A file with no flame or IFS, or nested too deeply for the parser, is an error naming the file; the window keeps
// its world, title, path and undo history, whichever way the file came in.
TEST(MainWindowLoading, FilesThatGiveNoIFSChangeNothing)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("good.nebx"), world(2));
	AppWorlds::writeFile(dir.sub("empty.nebx"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<world>\n</world>\n");
	AppWorlds::writeFile(dir.sub("nothing.flame"), "<sequence version=\"FLAM3-LNX-3.1.1\"><edit/></sequence>\n");
	const std::string flame_start = "<flame name=\"deep\" size=\"64 48\"><xform weight=\"1\" linear=\"1\" coefs=\"1 0 0 1 0 0\"/>";
	AppWorlds::writeFile(dir.sub("deep.flame"), flame_start + repeated("<a>", 50000) + repeated("</a>", 50000) +
		"<color index=\"0\" rgb=\"255 255 255\"/></flame>\n");
	const std::string good = world(1);
	// The nested elements go in just before the closing root tag, so a complete IFS stands ahead
	// of them. The load must still fail as a whole and not keep that IFS.
	const size_t world_end = good.rfind("</world>");
	AppWorlds::writeFile(dir.sub("deep.nebx"), good.substr(0, world_end) + repeated("<a>", 50000) + repeated("</a>", 50000) +
		good.substr(world_end));

	ASSERT_TRUE(w.on_openFractal(dir.sub("good.nebx")));
	const WindowState before(w);
	// The root flame is level 1, so 255 further "<a>" of three characters reach level 256 and the
	// next one is too deep. It starts after flame_start and 765 characters, and columns count from
	// 1, hence the final + 1.
	const std::string deep_column = std::to_string(flame_start.size() + 255 * 3 + 1);
	const std::vector<std::pair<std::string, std::string>> cases = {
		{ "empty.nebx", "Error: \"" + dir.sub("empty.nebx") + "\" holds no IFS." },
		{ "nothing.flame", "Error: \"" + dir.sub("nothing.flame") + "\" holds no flame element." },
		{ "deep.flame", "Error: Failed to load flam3 XML from \"" + dir.sub("deep.flame") +
			"\". XML parse error: Elements nested more than 256 deep, line 1, col " + deep_column },
		{ "deep.nebx", "XML parse error while parsing '" + dir.sub("deep.nebx") + "': Elements nested more than 256 deep" },
	};
	for(const auto& c : cases)
	{
		const std::string path = dir.sub(c.first);
		const std::string message = "Error while loading world: " + c.second;
		// Open, drop and recent file bring one error box each, answered by the three Ok. Adding
		// worlds brings a file dialog and then its error box, which are queued later, just before
		// that action.
		ModalAnswers answers;
		for(int k = 0; k < 3; ++k)
			answers.press(QMessageBox::Ok);

		EXPECT_FALSE(w.on_openFractal(path)) << c.first;
		before.expectSameAs(w, "open " + c.first);
		dropWorldFile(w, path);
		before.expectSameAs(w, "drop " + c.first);
		openRecentFile(w, path);
		before.expectSameAs(w, "recent " + c.first);
		answers.chooseFiles(QString::fromStdString(dir.path), { QString::fromStdString(c.first) }).press(QMessageBox::Ok);
		w.addWorldsActionTriggered();
		before.expectSameAs(w, "add " + c.first);

		ASSERT_EQ(answers.seen.size(), 5) << c.first << "\n" << answers.seen.join("\n").toStdString();
		// Entry 3 is the file dialog of Add Worlds and carries no error. The others are compared
		// by their start only, since the message for deep.nebx goes on after the expected text.
		for(int k : { 0, 1, 2, 4 })
			EXPECT_TRUE(answers.seen[k].startsWith(QString::fromStdString(message))) << c.first << ": " << answers.seen[k].toStdString();
	}

	// The same through the clipboard, which has no file to name.
	const std::vector<std::pair<std::string, std::string>> pasted = {
		{ "<world></world>", "Error: The clipboard text holds no IFS." },
		{ "<world>" + repeated("<a>", 50000) + repeated("</a>", 50000) + "</world>",
			"Failed to find world, IFS, or flame element. XML parse error: Elements nested more than 256 deep, line 1, col 773" },
	};
	// Here the whole message is compared. Its column follows the same count as above: 7 characters
	// of "<world>", 765 of nested tags, plus 1 gives 773.
	for(const auto& p : pasted)
	{
		ModalAnswers answers;
		answers.press(QMessageBox::Ok);
		QApplication::clipboard()->setText(QString::fromStdString(p.first));
		w.on_actionPaste_triggered();
		before.expectSameAs(w, "paste " + p.second);
		ASSERT_EQ(answers.seen.size(), 1) << p.second;
		EXPECT_EQ(answers.seen[0].toStdString(), "Error while loading world: " + p.second);
	}
	appSettings().setValue("ask_before_close", false);
}

// Pasted text whose markup hides end tags from TinyXML, a hundred thousand times inside a flame and inside an IFS:
// the error names the position, the window keeps everything as it was.
TEST(MainWindowLoading, PastedTextNestedBeyondTheLimitChangesNothing)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("good.nebx"), world(2));
	ASSERT_TRUE(w.on_openFractal(dir.sub("good.nebx")));
	const WindowState before(w);
	// In each unit the closing part stands inside something that can be read as one piece: a
	// character reference from "&#" to ";", a comment, or a quoted value. If it is swallowed
	// there, every repetition leaves one more element open, and the limit of 256 is passed early
	// in the 100000.
	const char* units[] = { "<a>&#x</a>x;", "<a b=\"&#\"/>#;\">", "<a><?xml version=\"&#\"?></a>#;\"?>", "<a><!---></a>-->",
		"<?xml x\xEF\xBB\xBFversion=\"?><a>\"?>" };
	const std::string flame_start = "<flame name=\"f\"><xform weight=\"1\" linear=\"1\" coefs=\"1 0 0 1 0 0\"/>";
	const std::string one = world(1);
	const size_t ifs_end = one.rfind("</IFS>");
	for(const char* unit : units)
		for(const std::string& text : { flame_start + repeated(unit, 100000) + "</flame>",
				 one.substr(0, ifs_end) + repeated(unit, 100000) + one.substr(ifs_end) })
		{
			ModalAnswers answers;
			answers.press(QMessageBox::Ok);
			QApplication::clipboard()->setText(QString::fromStdString(text));
			w.on_actionPaste_triggered();
			before.expectSameAs(w, std::string("paste ") + unit);
			ASSERT_EQ(answers.seen.size(), 1) << unit;
			// Where the limit is hit depends on the unit and on the text before it, so the check
			// ends before the line number.
			EXPECT_TRUE(answers.seen[0].startsWith("Error while loading world: Failed to find world, IFS, or flame element. "
												  "XML parse error: Elements nested more than 256 deep, line "))
				<< unit << ": " << answers.seen[0].toStdString();
		}
	appSettings().setValue("ask_before_close", false);
}

// flam3 text pastes as the file opens: every flame, under a "flames" or "sequence" root as well as bare.
TEST(MainWindowLoading, PastedFlamesUnderAnyRootAreImported)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	for(const char* name : { "two_flames.flame", "sequence_two_flames.flame", "one_xform.flame" })
	{
		const std::string path = std::string(NEBULITH_TEST_DATA_DIR) + "/flam3/" + name;
		ASSERT_TRUE(w.on_openFractal(path)) << name;
		std::vector<std::string> opened;
		for(const auto& ifs : w.getWorld()->ifs_list)
			opened.push_back(ifs->name);
		// Equal names alone would also be found if the paste had done nothing, so the address is
		// kept to prove that a new world took the place of the opened one.
		const Nebulith::WorldNodeRoot* opened_world = w.getWorld().getPointer();

		// No answer is queued because no dialog is expected; one that came would be listed in
		// seen.
		ModalAnswers answers;
		QApplication::clipboard()->setText(QString::fromStdString(FileUtils::readEntireFileTextMode(path)));
		w.on_actionPaste_triggered();
		EXPECT_TRUE(answers.seen.isEmpty()) << name << ": " << answers.seen.join("\n").toStdString();
		std::vector<std::string> pasted;
		for(const auto& ifs : w.getWorld()->ifs_list)
			pasted.push_back(ifs->name);
		EXPECT_EQ(pasted, opened) << name;
		EXPECT_NE(w.getWorld().getPointer(), opened_world) << name;
	}
	appSettings().setValue("ask_before_close", false);
}
