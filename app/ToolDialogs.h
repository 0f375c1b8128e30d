#pragma once
// The small tool dialogs of the order workspace: the customer choice of a new
// order (kunden_form), the material swap over the whole order
// (FO_Mat_tauschen), the swap of one value in one column of the order grid
// (TauschenForm2) and the copy of recently changed orders into another folder
// (MitnehmenForm, "Dateien mitnehmen").
//
// The rules of every dialog are plain functions on grid models and folders,
// so they run without a window. The dialogs are created on first use and kept,
// so their controls keep the last entries; they are shown modally only when a
// person can be asked (or through the runner a test puts in).

#include "app/OrderCommands.h"
#include "workspace/ToolDialogRunner.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class GridModel;
class OrderGrid;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TDatenBank;
class TMyGrid;

// ---------------------------------------------------------------------------
// Customer choice

// "ddd dd.mm.yyyy" with the German two-letter day names ("Mo 07.12.2026").
QString DueDayText(const QDate& date);
// The 21 dates from today to today + 20.
QStringList DueDateItems(const QDate& today);
// "07:00" to "18:30", every 30 minutes.
QStringList DueTimeItems();
// The due date the customer choice sets from what its fields hold when it
// ends: a day ("23.12.26", "Mi 23.12.2026") with a time of the day or none
// gives "Mi 23.12.2026 12:00" or "Mi 23.12.2026"; an empty date field gives
// a new order (newOrder: OK, "Neuer Kunde") no due date (""); anything else
// sets nothing (nullopt), so the due date never takes what was typed.
std::optional<QString> CustomerDueDate(const QString& day, const QString& time, bool newOrder);
// Column 5 (Suchwort) of every customer in table order; empty without a table.
QStringList CustomerKeys(TDatenBank* customers);

class Tkunden_form : public QDialog {
    Q_OBJECT
public:
    explicit Tkunden_form(QWidget* parent = nullptr);

    // What every showing does first: the customer key emptied and focused, the
    // date list rebuilt from today (the date text stays).
    void PrepareShow(const QDate& today);
    // The drop-down of Kundenauswahl: its items become the customer keys.
    void FillCustomerList();
    // Leaving datum_auswahl: its date goes into Datum_fertig.
    void DateChosen();
    // OK (ToolResultOk) and "Neuer Kunde" (ToolResultYes): the dialog ends
    // with the result when Datum_fertig holds a day, written "ddd dd.mm.yyyy"
    // ("18.12.26" becomes "Fr 18.12.2026"), or nothing, and Uhrzeit_fertig a
    // time of the day, written "HH:MM" ("730" becomes "07:30"), or nothing.
    // A text that names no day ("23", "31.02.2026"), an hour past 23, a
    // minute past 59 or a text that is no time is named (TypedDayFault,
    // TypedTimeFault, through the question seam) and the dialog stays open
    // with what was typed, the field selected to be typed anew. True when
    // the dialog ended.
    bool EndWith(int result);
    // The choice as NewOrder reads it; a date or a time that names none
    // takes no due date (a dialog aborted with it sets nothing).
    CustomerDialogResult Result(int code) const;

    QComboBox* Kundenauswahl = nullptr;
    QComboBox* Datum_fertig = nullptr;
    QDateEdit* datum_auswahl = nullptr;
    QComboBox* Uhrzeit_fertig = nullptr;
    QPushButton* BitBtn1 = nullptr; // OK
    QPushButton* BitBtn2 = nullptr; // Abbrechen
    QPushButton* BitBtn3 = nullptr; // Neuer Kunde

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
Tkunden_form& kunden_form();
// Shows the customer choice modally (the hook NewOrder calls).
CustomerDialogResult ShowCustomerDialog();

// ---------------------------------------------------------------------------
// Material swap

// The order column each swap column 3..8 writes (front, back, left, right
// edge, top and bottom coating); 0 for other columns.
int SwapTargetColumn(int swapCol);
// A board row: its width read as a number is above 0.
bool IsBoardRow(const OrderGrid& order, int row);
// Appends a swap row holding the material in column 1, unless it is empty or a
// row holds it already (letters a to z compared without case).
void AddSwapRow(GridModel& swaps, const QString& material);
// Empties the swap grid and adds "(Alle Platten)" and the board materials of
// the order in row order.
void FillSwapRows(GridModel& swaps, const OrderGrid& order);
// Applies every swap row to every order row: edges and coatings first, then
// the material. Returns the number of order cells whose text changed.
int ApplyMaterialSwaps(const GridModel& swaps, OrderGrid& order);
// The drop-down entries of a swap cell: "----", then the sorted keys of the
// table (edge bandings for columns 3 to 6; for 2, 7 and 8 the table that knows
// the row's material, else the boards), of the group named after a leading
// ">" of the text.
QStringList SwapComboItems(int swapCol, const QString& rowMaterial, const QString& text);

class TFO_Mat_tauschen : public QDialog {
    Q_OBJECT
public:
    explicit TFO_Mat_tauschen(QWidget* parent = nullptr);
    // Fills the swap rows from the order and mirrors the heading, width and
    // visibility of the order's edge and coating columns.
    void Prepare(const OrderGrid& order);
    // "Übernehmen": applies the swaps to the current order (the dialog stays).
    void ApplyClick();

    GridModel* Swaps = nullptr;
    TMyGrid* Grid = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* AbortButton = nullptr;
    QPushButton* ApplyButton = nullptr;
};
TFO_Mat_tauschen& FO_Mat_tauschen();
// The order's swaps applied and, when a cell changed, the order marked
// modified (the result is discarded). Returns the number of cells changed.
int ApplyMaterialSwapsToOrder(const GridModel& swaps);
// Menu "Material tauschen": true when the dialog ended with OK.
bool ShowMaterialSwapDialog();

// ---------------------------------------------------------------------------
// Column swap

// The kind of the value in a column: column 4 "P" (boards), "S" when the
// row's width is empty, "A" when its length is empty; 11 and 12 "P"; every
// other column "K" (edge bandings).
QChar SwapKindFor(const OrderGrid& order, int col, int row);
// The kind the pick list of the column swap lists.
QChar& SwapKind();
// Gives every cell that equals oldValue (ignoring case) the new value: with
// kind "K" in the four edge columns 7 to 10, otherwise in column col only.
// Returns the number of cells whose text changed.
int SwapValueInColumn(OrderGrid& order, int col, const QString& oldValue, const QString& newValue, QChar kind);
// "Material "<value>" tauschen gegen:"
QString ColumnSwapCaption(const QString& value);

class TTauschenForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TTauschenForm2(QWidget* parent = nullptr);
    QLabel* MaterialLabel = nullptr;
    QLineEdit* Material = nullptr;
    QPushButton* OkButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
TTauschenForm2& TauschenForm2();
// Context menu "Tausche Material...": swaps the value of the current column
// in the data row. True when the dialog ended with OK.
bool SwapMaterialInColumn(int row);

// ---------------------------------------------------------------------------
// Take-along copy

struct TakeAlongResult {
    int Counter = 0;      // orders copied (failed copies included)
    QString ErrorText;    // lines ending in CR LF
    QString Message;      // what the user is told at the end
    bool Failed() const { return !ErrorText.isEmpty(); }
};
// Copies the database file named by the connection text ("Source=") and every
// order file "*.WOP" under the home folder changed at or after now - days into
// the folder. Files inside the target folder are not searched. Two orders of
// one name from different folders are a clash: the first is copied, the later
// is reported and not copied.
TakeAlongResult CopyRecentOrdersRun(int days, const QString& folder, const QDateTime& now);

class TMitnehmenForm : public QDialog {
    Q_OBJECT
public:
    explicit TMitnehmenForm(QWidget* parent = nullptr);
    // The button of Verzeichnis: the folder picker at the shown folder.
    void ChooseFolder();

    QLabel* Label1 = nullptr;
    QSpinBox* Tage = nullptr;
    QLineEdit* Verzeichnis = nullptr;
    QPushButton* OkButton = nullptr;
};
TMitnehmenForm& MitnehmenForm();
// Tool button "Mitnehmen": the dialog with the days and folder; on OK both
// take the dialog's values and the copy runs. True when the copy ran.
bool CopyRecentOrders(int& days, QString& folder);
// The same with [Grundwerte] MitnehmenTage and MitnehmenVerzeichnis.
bool CopyRecentOrdersCommand();

// Installs the dialogs of the workspace tools into the program: the customer
// choice of NewOrder, the selection window and the formula collection of
// start-up and close, and the plan colours of the settings dialog.
void InstallToolHooks();
