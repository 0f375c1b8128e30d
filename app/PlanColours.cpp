/*
 * Edits the colour rules of the cutting plans in a 16-row grid dialog. Column 1 shows a colour or
 * "(Keine)", and column 2 a search text. The rows are loaded from the rules in the main settings,
 * and presets or the colour dialog change column 1. After the dialog, the rows are turned back
 * into rules and written to the main settings file. FarbenForm() creates the dialog lazily and
 * builds a new one after the old one is destroyed.
 */
#include "app/PlanColours.h"

#include "foundation/PathLookup.h"
#include "app/ToolDialogs.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kNone = QStringLiteral("(Keine)");

// Colour values with red in the low byte.
constexpr quint32 rgb(int r, int g, int b)
{
    // For example, rgb(1, 2, 3) gives 0x030201.
    return quint32(r) | (quint32(g) << 8) | (quint32(b) << 16);
}

// The twelve values of preset 1; preset 2 is derived from them.
const quint32 kStrong[12] = {0xFFFF00, 0x008000, 0x008080, 0x800080, 0x808000, 0x0000FF,
                             0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0x4080FF, 0xC0C0C0};

} // namespace

QVector<quint32> PlanColourPreset(int preset)
{
    QVector<quint32> colours;
    switch (preset) {
    case 1:
        for (quint32 c : kStrong)
            colours << c;
        break;
    case 2:
        for (quint32 c : kStrong) {
            // Pastel colours raise each channel by 128, capped at 255. A channel of 0x80 becomes
            // 255, and 0x00 becomes 128.
            auto up = [](int v) { return std::min(255, v + 128); };
            colours << rgb(up(int(c & 0xFF)), up(int((c >> 8) & 0xFF)), up(int((c >> 16) & 0xFF)));
        }
        break;
    case 3: {
        // The grey step is 160 / 12 = 13.33, rounded to 13, so the greys run 224, 211 and so on
        // down to 224 - 11 * 13 = 81.
        const int step = int(RoundHalfAway(160.0 / 12));
        for (int k = 1; k <= 12; ++k) {
            const int grey = 224 - (k - 1) * step;
            colours << rgb(grey, grey, grey);
        }
        break;
    }
    default:
        break;
    }
    return colours;
}

quint32 ChosenPlanColour(const QColor& colour)
{
    const quint32 v = grid::fromQColor(colour);
    // A converted value of 0 becomes kNoPlanColour, so that colour cannot be stored as a rule
    // colour.
    return v == 0 ? kNoPlanColour : v;
}

void SetColourCell(GridModel& grid, int row, quint32 colour)
{
    // A row without colour shows the text "(Keine)" on the grid's empty colour. A real colour
    // clears that text and paints the cell.
    if (colour == kNoPlanColour) {
        grid.SetCellText(1, row, kNone);
        grid.SetCellColor(1, row, grid::kColorNone);
    } else {
        grid.SetCellText(1, row, QString());
        grid.SetCellColor(1, row, colour);
    }
}

quint32 ColourCell(const GridModel& grid, int row)
{
    return grid.CellColor(1, row);
}

void LoadColourRows(GridModel& grid, const QVector<ColourRule>& rules)
{
    for (int r = 1; r <= grid.Rows(); ++r) {
        SetColourCell(grid, r, kNoPlanColour);
        grid.SetCellText(2, r, QString());
    }
    // Rules beyond the grid's row count are ignored. Rows beyond the number of rules stay without
    // colour and text.
    for (int k = 0; k < rules.size() && k < grid.Rows(); ++k) {
        SetColourCell(grid, k + 1, quint32(rules.at(k).Colour));
        grid.SetCellText(2, k + 1, rules.at(k).SearchText);
    }
}

void ApplyColourPreset(GridModel& grid, int preset)
{
    // An unknown preset gives an empty list, so only rows from 13 on are cleared.
    const QVector<quint32> colours = PlanColourPreset(preset);
    for (int k = 0; k < colours.size() && k < grid.Rows(); ++k)
        SetColourCell(grid, k + 1, colours.at(k));
    // Rows from 13 on are cleared even when the preset filled fewer than twelve rows.
    for (int r = 13; r <= grid.Rows(); ++r)
        SetColourCell(grid, r, kNoPlanColour);
}

QVector<ColourRule> ColourRowsToRules(const GridModel& grid)
{
    QVector<ColourRule> rules;
    // Every row becomes a rule, empty rows included, so the result has grid.Rows() entries.
    for (int r = 1; r <= grid.Rows(); ++r) {
        ColourRule rule;
        rule.Colour = int(ColourCell(grid, r));
        rule.SearchText = grid.CellText(2, r);
        rules << rule;
    }
    return rules;
}

QString ColourSettingText(quint32 colour)
{
    return QLatin1Char('$') + HexText(6, colour);
}

TFarbenForm::TFarbenForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FarbenForm"));
    setWindowTitle(QStringLiteral("Farben für Schnittplan festlegen"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Standard-Farbauswahl"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Farbenauswahl = new QComboBox(this);
    Farbenauswahl->setObjectName(QStringLiteral("Farbenauswahl"));
    // The first item is empty, so index 0 means no preset and items 1 to 3 match the numbers of
    // PlanColourPreset.
    Farbenauswahl->addItems({QString(), QStringLiteral("Kräftige Farben"), QStringLiteral("Pastell-Farben"),
                             QStringLiteral("Graustufen")});
    top->addWidget(Label1);
    top->addWidget(Farbenauswahl, 1);
    layout->addLayout(top);

    Rules = new GridModel(2, kPlanColourRows, this);
    Rules->SetHeading(1, QStringLiteral("Farbe"));
    Rules->SetHeading(2, QStringLiteral("Suchbegriff in Bemerkung"));
    Rules->SetColumnWidth(1, 80);
    Rules->SetColumnWidth(2, 240);
    // Column 1 cannot be typed into; colours change only through PickColour after a click.
    Rules->Column(1).readOnly = true;
    Rules->Column(1).alignment = Qt::AlignCenter;
    Rules->ColumnChanged(1);
    Grid = new TMyGrid(Rules, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    layout->addWidget(Grid, 1);
    resize(380, 460);

    // activated fires only on a user's choice, so loading rows never applies a preset again.
    connect(Farbenauswahl, &QComboBox::activated, this, [this](int index) { ApplyColourPreset(*Rules, index); });
    connect(Grid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // The model column is turned into the grid's data column before the check for column 1.
        if (Rules->dataColOfIndex(index.column()) == 1)
            PickColour(Rules->dataRowOfIndex(index.row()));
    });
    ChooseColour = [this](QColor& colour) {
        // An unattended run shows no dialog and keeps the colour. A cancelled dialog gives an
        // invalid colour and also keeps it.
        if (Unattended())
            return false;
        const QColor chosen = QColorDialog::getColor(colour, this, QString());
        if (!chosen.isValid())
            return false;
        colour = chosen;
        return true;
    };
}

void TFarbenForm::PickColour(int row)
{
    if (row < 1 || row > Rules->Rows())
        return;
    const quint32 current = ColourCell(*Rules, row);
    // A row without colour opens the dialog on white.
    QColor colour = current == kNoPlanColour ? QColor(Qt::white) : grid::toQColor(current);
    // With ChooseColour left empty, the click does nothing.
    if (ChooseColour && ChooseColour(colour))
        SetColourCell(*Rules, row, ChosenPlanColour(colour));
}

TFarbenForm& FarbenForm()
{
    // QPointer becomes null when the dialog is deleted, so the next call builds a new dialog and
    // never uses a dangling one.
    static QPointer<TFarbenForm> form;
    if (!form)
        form = new TFarbenForm(ToolWindowParent());
    return *form;
}

bool SaveCuttingPlanColours()
{
    const QVector<ColourRule> rules = ColourRowsToRules(*FarbenForm().Rules);
    // The rules in memory are replaced before the write, so they apply even when writing fails.
    MainSettings().ColourRules = rules;
    // Where the settings file is not the user's to write, the colours hold
    // till the program ends, and that is said.
    const SettingsSave saved = SaveSettingsFile(DiskPath(Program().MainIniPath), [&rules](platform::IniFile& ini) {
        const QString section = QStringLiteral("Farben");
        // Writes Farbe1..FarbeN and Suchbegriff1..N, where N is the number of rows in the grid.
        for (int n = 1; n <= rules.size(); ++n) {
            const ColourRule& r = rules.at(n - 1);
            ini.WriteString(section, QStringLiteral("Farbe%1").arg(n), ColourSettingText(quint32(r.Colour)));
            ini.WriteString(section, QStringLiteral("Suchbegriff%1").arg(n), r.SearchText);
        }
    });
    // Any outcome other than Failed counts as saved.
    if (saved.outcome != SettingsSave::Failed)
        return true;
    platform::showMessage(QStringLiteral("Die Farben für den Schnittplan konnten nicht gespeichert werden:\r\n") +
                          saved.error);
    return false;
}

void ShowCuttingPlanColours()
{
    TFarbenForm& f = FarbenForm();
    // The rows are loaded again from the rules in force each time the dialog is shown. The save
    // below reports its own failure.
    LoadColourRows(*f.Rules, MainSettings().ColourRules);
    RunToolDialog(f);
    SaveCuttingPlanColours();
}
