#pragma once
// The control-state store: a whole settings form in one section of a
// settings file. Every control of a handled class is one key named after the
// control (its objectName); a grid stores one key per row, "Name r" =
// "cell|cell|...|". Renaming a control renames its key; a new control of a
// handled class is stored without further code.
//
// The class decides, compared exactly by the class name (a subclass with a
// class name of its own is not handled):
//   QLineEdit, TButtonEdit          the text                  (missing: "")
//   QSpinBox                        the value                 (missing: 8)
//   QCheckBox, TImageCheckBox,
//   QRadioButton                    "1" / "0"                 (missing: unticked)
//   QButtonGroup (a radio group)    the index of the ticked button (missing: 0)
//   QComboBox                       the text; a combo that cannot be edited
//                                   selects the equal item, none when absent
//                                   (the item kChoiceWhenNone names, when the
//                                   combo has that property)
//   QListWidget                     every item followed by "|"
//   QListWidget with the property "checkList" = true (a check list):
//                                   one letter per item, "J" ticked, "N" not
//   TMyGrid                         "Name d" for display rows d = 1.. (on-screen
//                                   order), cells of columns 1..Cols each
//                                   followed by "|"; the key after the last
//                                   row is deleted
//   TMyGrid with the property "gridKind" = "TStringAlignGrid":
//                                   the same in data-row order; reading starts
//                                   from one row instead of none
// The grid "PfadeGrid" is never stored; "KalkulationsGrid" keeps its rows
// when read and is overwritten row by row.

#include <QString>

class QObject;
namespace platform {
class IniFile;
}

// The property of a drop-down list whose readers take "nothing chosen" as
// one of its items: the index of that item, shown when the stored text names
// none of them.
inline constexpr char kChoiceWhenNone[] = "choiceWhenNone";

void SaveControlState(const QObject* form, platform::IniFile& ini, const QString& section);
void LoadControlState(QObject* form, platform::IniFile& ini, const QString& section);

// When a settings form does not exist yet: every key of the section goes
// into the settings seam (platform/Settings.h) as its text.
void LoadSectionIntoSettings(platform::IniFile& ini, const QString& section);
