#pragma once

// Answers the modal dialogs that a slot opens, as a user would: every 10 ms a timer looks for a newly shown modal
// widget, records what it says and gives it the next answer in line. A dialog with no answer left in line is
// rejected, so that a test fails instead of hanging.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

class ModalAnswers
{
public:
	typedef std::function<void(QWidget*)> Answer;

	ModalAnswers()
	{
		timer.setInterval(10);
		QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
		timer.start();
	}

	ModalAnswers& then(Answer answer)
	{
		answers.push_back(std::move(answer));
		return *this;
	}

	/// Presses the message box's button.
	ModalAnswers& press(QMessageBox::StandardButton button)
	{
		return then([button](QWidget* w) {
			QMessageBox* box = qobject_cast<QMessageBox*>(w);
			if(box && box->button(button))
				box->button(button)->click();
			else if(QDialog* dialog = qobject_cast<QDialog*>(w))
				dialog->reject();
		});
	}

	/// Types the path into Qt's own file dialog and accepts it; `proposed` receives what the dialog showed.
	ModalAnswers& chooseFile(const QString& path, QString* proposed = nullptr)
	{
		return then([path, proposed](QWidget* w) {
			QFileDialog* dialog = qobject_cast<QFileDialog*>(w);
			if(!dialog)
			{
				if(QDialog* other = qobject_cast<QDialog*>(w))
					other->reject();
				return;
			}
			if(proposed)
			{
				const QStringList selected = dialog->selectedFiles();
				*proposed = selected.isEmpty() ? QString() : selected.front();
			}
			// Typed as a user does (selectFile leaves a focused name box alone).
			dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
			static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own accept is protected
		});
	}

	/// Types several names of one folder into an open dialog, as "a" "b".
	ModalAnswers& chooseFiles(const QString& dir, const QStringList& names)
	{
		return then([dir, names](QWidget* w) {
			QFileDialog* dialog = qobject_cast<QFileDialog*>(w);
			if(!dialog)
				return qobject_cast<QDialog*>(w) ? qobject_cast<QDialog*>(w)->reject() : void();
			dialog->setDirectory(dir);
			QString typed;
			for(const QString& name : names)
				typed += "\"" + name + "\" ";
			dialog->findChild<QLineEdit*>("fileNameEdit")->setText(typed.trimmed());
			static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own accept is protected
		});
	}

	/// Cancels whatever dialog comes.
	ModalAnswers& cancel()
	{
		return then([](QWidget* w) {
			if(QDialog* dialog = qobject_cast<QDialog*>(w))
				dialog->reject();
		});
	}

	/// Texts of the dialogs answered so far: a message box's text and informative text, a dialog's title.
	QStringList seen;
	/// Answers still waiting for their dialog.
	size_t pending() const { return answers.size(); }

private:
	void poll()
	{
		QWidget* w = QApplication::activeModalWidget();
		if(w && !w->isVisible())
			w = nullptr;
		if(w != candidate)
		{
			candidate = w;
			candidate_since = std::chrono::steady_clock::now();
			return;
		}
		// A dialog is answered once it has been showing for a moment: some become the active modal widget only
		// after they are shown, and one answered before shows again briefly while a nested box of its own closes.
		if(!w || w == last || std::chrono::steady_clock::now() - candidate_since < std::chrono::milliseconds(50))
			return;
		last = w;
		if(QMessageBox* box = qobject_cast<QMessageBox*>(w))
			seen << box->text() + (box->informativeText().isEmpty() ? QString() : "\n" + box->informativeText());
		else
			seen << w->windowTitle();
		if(answers.empty())
		{
			QPointer<QDialog> dialog(qobject_cast<QDialog*>(w));
			QMetaObject::invokeMethod(&timer, [dialog] {
				if(dialog)
					dialog->reject();
			}, Qt::QueuedConnection);
			return;
		}
		Answer answer = std::move(answers.front());
		answers.pop_front();
		// Given after this poll returns: an answer may open a nested dialog, and a timer does not fire again
		// while its own handler runs.
		QPointer<QWidget> target(w);
		QMetaObject::invokeMethod(&timer, [answer, target] {
			if(target)
				answer(target);
		}, Qt::QueuedConnection);
	}

	QTimer timer;
	std::deque<Answer> answers;
	QPointer<QWidget> candidate, last;
	std::chrono::steady_clock::time_point candidate_since = std::chrono::steady_clock::now();
};
