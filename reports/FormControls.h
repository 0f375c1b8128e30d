#pragma once
// Small builders of the print forms' controls: each control gets its name as
// objectName, so the settings files and the code find it.

#include <QString>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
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
// Replaces the items of a check list, each ticked.
void setTickedItems(QListWidget* list, const QStringList& items);

} // namespace formcontrols
