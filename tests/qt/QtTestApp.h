#pragma once

#include <QApplication>

#include <clocale>

// One application object for the whole test process; tests run in-process on the offscreen platform.
inline void ensureQtApplication()
{
	if(QApplication::instance())
		return;
	static int argc = 1;
	static char arg0[] = "qt_tests";
	static char* argv[] = {arg0, nullptr};
	new QApplication(argc, argv);
	std::setlocale(LC_NUMERIC, "C"); // Qt adopts the user's locale; number text must not follow it.
}

// A base that makes the application object before the members of the class deriving from it.
struct QtApplicationFirst
{
	QtApplicationFirst() { ensureQtApplication(); }
};
