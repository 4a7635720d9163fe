#include "utils/QtUtils.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QErrorMessage>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <clocale>

namespace
{

// One application object for the whole test process.
void ensureApplication()
{
	static int argc = 1;
	static char arg0[] = "utils_tests";
	static char* argv[] = {arg0, nullptr};
	static QApplication* app = nullptr;
	if(!app)
	{
		app = new QApplication(argc, argv);
		std::setlocale(LC_NUMERIC, "C"); // Qt adopts the user's locale; keep number text of other tests unaffected.
	}
}

} // namespace

TEST(QtUtilsTest, StringConversions)
{
	struct Case { std::string bytes; int qt_length; };
	const Case cases[] = {
		{"", 0},
		{"plain", 5},
		{"\xC3\xA9", 1}, // U+00E9 is one character.
		{"\xE2\x82\xAC x", 3},
		{"\xF0\x9F\x98\x80", 2}, // Outside the basic plane: a surrogate pair.
		{std::string("a\0b", 3), 3}, // Embedded zero bytes are kept.
	};
	for(const Case& c : cases)
	{
		const QString q = toQString(c.bytes);
		EXPECT_EQ(c.qt_length, q.size());
		EXPECT_EQ(c.bytes, fromQString(q));
	}
	EXPECT_EQ(QChar(0xE9), toQString("\xC3\xA9")[0]);
	EXPECT_EQ("\xC3\xA9", fromQString(QString(QChar(0xE9))));
}

TEST(QtUtilsTest, SetValueWithoutSignals)
{
	ensureApplication();
	QDoubleSpinBox box;
	box.setRange(-100, 100);
	int changes = 0;
	QObject::connect(&box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), [&](double) { ++changes; });

	setValueWithoutSignals(&box, 12.5);
	EXPECT_EQ(12.5, box.value());
	EXPECT_EQ(0, changes);
	EXPECT_FALSE(box.signalsBlocked());
	box.setValue(3);
	EXPECT_EQ(1, changes); // Signals work again afterwards.

	box.blockSignals(true);
	setValueWithoutSignals(&box, 4);
	EXPECT_TRUE(box.signalsBlocked()); // A blocked box stays blocked.
	EXPECT_EQ(1, changes);
	box.blockSignals(false);

	{
		SignalBlocker outer(&box);
		{
			SignalBlocker inner(&box);
		}
		EXPECT_TRUE(box.signalsBlocked()); // The inner blocker restores the blocked state it found.
		box.setValue(5);
	}
	EXPECT_FALSE(box.signalsBlocked());
	EXPECT_EQ(1, changes);
	SignalBlocker null_blocker(nullptr);
}

TEST(QtUtilsTest, ShowErrorMessageIsModal)
{
	ensureApplication();
	QWidget parent;
	QString title, text;
	QWidget* box_parent = nullptr;
	bool closed = false;

	// Close the box from the event loop that the modal box itself runs.
	QTimer timer;
	timer.setInterval(10);
	QObject::connect(&timer, &QTimer::timeout, [&] {
		for(QWidget* w : QApplication::topLevelWidgets())
		{
			QErrorMessage* box = qobject_cast<QErrorMessage*>(w);
			if(box && box->isVisible())
			{
				title = box->windowTitle();
				QTextEdit* edit = box->findChild<QTextEdit*>();
				text = edit ? edit->toPlainText() : QString();
				box_parent = box->parentWidget();
				closed = true;
				box->reject();
			}
		}
	});
	timer.start();
	showErrorMessage(toQString("disk \xC3\xA9 full"), &parent);
	timer.stop();

	EXPECT_TRUE(closed); // Returned only after the box was closed.
	EXPECT_EQ("Error", title.toStdString());
	EXPECT_EQ("Error: disk \xC3\xA9 full", fromQString(text));
	EXPECT_EQ(&parent, box_parent);
}
