#pragma once

#include <QApplication>

/// The process's application object: turns the system's file-open requests into a signal.
class NebulithApplication : public QApplication
{
	Q_OBJECT
public:
	NebulithApplication(int& argc, char** argv);

	bool event(QEvent* event) override;

signals:
	void openFileOSX(QString path);
};
