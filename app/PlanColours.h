#pragma once
// The colour table of the cutting plans (FarbenForm): up to 16 rules "parts
// whose remark contains a search text are drawn in a colour". The rules are
// ColourRules of the main settings (MainSettings()); the plan drawing uses
// them. They are stored in [Farben] of the main settings file: "Farbe" + N =
// "$" + the colour in at least six hexadecimal digits (red in the low byte;
// no colour is $1FFFFFFF) and "Suchbegriff" + N = the search text.

#include "workspace/SettingsFiles.h"
#include "foundation/Grid.h"

#include <QDialog>
#include <QVector>
#include <functional>

class QComboBox;
class QLabel;

constexpr int kPlanColourRows = 16;
constexpr quint32 kNoPlanColour = 0x1FFFFFFF;

// The twelve colours of a preset of Farbenauswahl (1 "Kräftige Farben",
// 2 "Pastell-Farben", 3 "Graustufen"); empty for any other index.
QVector<quint32> PlanColourPreset(int preset);
// A colour chosen in the colour dialog: black counts as no colour.
quint32 ChosenPlanColour(const QColor& colour);

// The grid of the table: column 1 the colour ("(Keine)" without one),
// column 2 the search text.
void SetColourCell(GridModel& grid, int row, quint32 colour);
quint32 ColourCell(const GridModel& grid, int row);
// Every row without colour and text, then row K takes rule K.
void LoadColourRows(GridModel& grid, const QVector<ColourRule>& rules);
// Rows 1 to 12 take the preset's colours, rows after 12 lose theirs; the
// search texts stay. The empty item (0) leaves rows 1 to 12 alone.
void ApplyColourPreset(GridModel& grid, int preset);
// One rule per row, all 16.
QVector<ColourRule> ColourRowsToRules(const GridModel& grid);
// "$" + HexText(6, colour).
QString ColourSettingText(quint32 colour);

class TFarbenForm : public QDialog {
    Q_OBJECT
public:
    explicit TFarbenForm(QWidget* parent = nullptr);
    // A click released in column 1 of a row: the colour dialog with the row's
    // colour; the chosen colour is set (black as no colour), cancel keeps it.
    void PickColour(int row);
    // Picks a colour starting with the given one; true when one was chosen.
    // The default asks the platform colour dialog; tests put their own in.
    std::function<bool(QColor& colour)> ChooseColour;

    QLabel* Label1 = nullptr;
    QComboBox* Farbenauswahl = nullptr;
    GridModel* Rules = nullptr;
    TMyGrid* Grid = nullptr;
};
TFarbenForm& FarbenForm();

// ColourRules := the table's rows; [Farben] written. False (with a message)
// when the settings file cannot be written; ColourRules are taken anyway.
bool SaveCuttingPlanColours();
// The button "Farben festlegen" of the settings dialog: the table with the
// rules in force, shown modally; however it is closed, the rules are saved.
void ShowCuttingPlanColours();
