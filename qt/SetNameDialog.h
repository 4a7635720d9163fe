#pragma once

#include "ui_SetNameDialog.h"

#include <QDialog>

/// Asks for a new name of a world in the world list.
class SetNameDialog : public QDialog, public Ui_SetNameDialog
{
	Q_OBJECT
public:
	SetNameDialog() : QDialog(nullptr) { setupUi(this); }
};
