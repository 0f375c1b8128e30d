#pragma once
// What the settings dialog does beyond holding values: the path grid over
// its hidden edits, colour panels, linked controls, lists filled from the
// order and the master data, the field lists of the list exports and the
// definitions of the spreadsheet import (general and per customer).
// Each handler is a plain function; the dialog's signals call them.

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string_view>

class GridModel;
class QComboBox;
class QLineEdit;
class TFO_Grundwerte;
class QWidget;

// Choices that need a person, and calls into other parts of the program.
struct GrundwertHooks {
    // The colour dialog; empty: the platform's, when a person can be asked.
    std::function<std::optional<QColor>(const QColor& current)> ChooseColour;
    std::function<void()> ShowCuttingPlanColours; // the colour table of the plans
    std::function<void(const QString& rate1, const QString& rate2)> ShowCurrentCalculation; // Kalkulation_R/_V
    // KalkAuswahl item, -1 for none; empty: the order header's.
    std::function<int()> ChosenCalculation;
    // The per-customer import definition in the customer table (column 13 of
    // the customer's record); empty: the record itself is read and posted.
    std::function<std::optional<QString>(const QString& customer)> ReadCustomerDefinition; // nullopt: no record
    std::function<void(const QString& customer, const QString& text)> WriteCustomerDefinition;
    // Seams with a fallback of their own (left empty, the program takes the
    // way named above); start-up fills every other member.
    static constexpr std::string_view Optional[] = {"ChooseColour", "ChosenCalculation", "ReadCustomerDefinition",
                                                    "WriteCustomerDefinition"};
};
GrundwertHooks& GrundwertHook();

void InstallGrundwertBehaviour(TFO_Grundwerte& f);

// ---- path grid (rows 1..17, column 2 the value, column 3 the button)
void LoadPathGrid(TFO_Grundwerte& f);
void PathGridEndEdit(TFO_Grundwerte& f, int row);
void PathGridButtonClick(TFO_Grundwerte& f, int row);

// The colour dialog starting at a colour: the hook's, else the platform's
// when a person can be asked; nullopt when none was chosen.
std::optional<QColor> ChooseColour(const QColor& current, QWidget* parent);

// ---- colour fields (FieldColour: foundation/Grid.h)
void UpdateColourPanel(TFO_Grundwerte& f, const QString& editName);
void ChooseFieldColour(TFO_Grundwerte& f, const QString& editName);

// ---- linked controls
void UpdateTrimPictures(TFO_Grundwerte& f);
void UpdateCalculationMarks(TFO_Grundwerte& f);
void UpdateSecondProduction(TFO_Grundwerte& f);
// Typing into Restflaeche: the first thousands separator becomes the decimal separator.
void RestflaecheChanged(QLineEdit* edit);
void CalculationGridEndEdit(TFO_Grundwerte& f, int col, int row);

// ---- lists filled from the order and the master data
QStringList IdentifierFieldChoices();   // KennungFeldID and its sisters
QStringList CombineColumnChoices();     // ZusammenfassenSpalteBeruecksichtigen
void FillOptionsGrid(TFO_Grundwerte& f); // SG_Optionen from the order's materials
// The keys of a grouped table: with a text beginning with ">" that group's
// keys, else the groups (and ungrouped keys); sorted.
QStringList GroupedLookupList(const QString& table, const QString& text);
// A key chosen from a grouped table: groups first, then the keys of the
// group chosen; nullopt when nothing was chosen.
std::optional<QString> PickGroupedKey(const QString& table, const QString& start);

// ---- spreadsheet import
void PrepareExcelGrid(TFO_Grundwerte& f);
// The import definition text of the tab "Excel Import" (of the settings dialog).
QString ExcelImportSettingsText();
QString ExcelImportSettingsText(const TFO_Grundwerte& f);
QString CustomerImportText(const TFO_Grundwerte& f);
void ApplyCustomerImportText(TFO_Grundwerte& f, const QString& text);
// The page "für diese Adresse" is offered (a customer and the field "Excel Import").
bool CustomerImportPageAvailable();
void ShowCustomerImportPage(TFO_Grundwerte& f);
// Writes the page's definition into column 13 of the customer's record.
void StoreCustomerImportDefinition(TFO_Grundwerte& f);
void FillMasterDataImportGrid(TFO_Grundwerte& f, const QString& kind); // "Platten" / "Stangen"
void UpperCaseSheetColumn(GridModel& grid, int col, int row);

// ---- export field lists; page = "Auftragsliste", "Refa", "Zuschnittliste", "Platten", "Stangen", "Kanten"
void ExportAddFields(TFO_Grundwerte& f, const QString& page);
void ExportRemoveFields(TFO_Grundwerte& f, const QString& page);
void ExportReset(TFO_Grundwerte& f, const QString& page);
// Showing the tab "Export": a page whose available and chosen lists are both
// empty (a new home) offers its fields as "Rücksetzen" does.
void FillEmptyExportLists(TFO_Grundwerte& f);
void ExportAllFields(TFO_Grundwerte& f);
QStringList CutListFieldChoices();
QStringList TableGroups(const QString& table);

// ---- buttons
// Opens a file of the home folder in its program (created empty when missing).
void OpenHomeFile(const QString& fileName);
void DeleteUserIni();

// Showing and closing the dialog.
void SettingsDialogShown(TFO_Grundwerte& f);
void SettingsDialogClosed(TFO_Grundwerte& f);
