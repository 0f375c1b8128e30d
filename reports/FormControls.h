#pragma once
// Small builders of the print forms' controls: each control gets its name as
// objectName, so the settings files and the code find it.

#include <QString>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLayout;
class QListWidget;
class QPushButton;
class QWidget;

namespace formcontrols {

QCheckBox* checkBox(QWidget* parent, QLayout* layout, const char* name, const QString& caption);
QPushButton* pushButton(QWidget* parent, QLayout* layout, const char* name, const QString& caption);
// A radio group in a group box; the first item is chosen.
QButtonGroup* radioGroup(QWidget* parent, QLayout* layout, const char* name, const QString& title,
                         const QStringList& items);
// A drop-down list with its caption beside it, on a row of the layout. The
// first item is chosen, and stays the choice shown when the settings file
// names none of the items (the readers take "nothing chosen" as the first).
QComboBox* choiceList(QWidget* parent, QLayout* layout, const char* name, const QString& caption,
                      const QStringList& items);
// A check list (rows tall enough for umlauts and accents), on the layout.
QListWidget* checkList(QWidget* parent, QLayout* layout, const char* name);
// Replaces the items of a check list, each ticked.
void setTickedItems(QListWidget* list, const QStringList& items);

} // namespace formcontrols
