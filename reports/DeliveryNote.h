#pragma once
// The delivery note: the parts and extra items of the order for the
// customer, with address, date and signature line and lengths in mm, cm or
// m, on the report page "Lieferschein". The dialog TLieferscheinDruckenForm
// ("Lieferschein drucken") chooses printer, unit and whether the order's
// stock is booked with the print; the workshop copy ("W") is made at once
// with the stored unit and never books. The dialog is the builder of
// document code 14 (the names "Lieferschein" and "102:" lead there).
//
// The dialog's choices are kept in [Lieferschein] of the user settings file
// (Drucker, Lagerbuchung, Einheit).

#include "reports/ReportEngine.h"

#include <QDialog>
#include <QList>
#include <QString>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class TMyStringGrid;

class TLieferscheinDruckenForm : public QDialog {
public:
    explicit TLieferscheinDruckenForm(QWidget* parent = nullptr);

    QLineEdit* ED_Drucker;
    QPushButton* Drucker_einstellungen;
    QButtonGroup* Lagerbuchung; // 0 "Mit Lagerbuchung", 1 "Ohne Lagerbuchung"
    QButtonGroup* Einheit;      // 0 "mm", 1 "cm", 2 "m"
    QPushButton *BitBtn5, *BitBtn4, *BitBtn1; // Drucken, Anzeigen, Ende

    // The current printer's name (the first installed one when none is current).
    void ShowCurrentPrinter();
    // Enables or forces the booking choice by the order's booked state.
    void SetBookingChoice(bool booked);
};

// The dialog, created on first use and kept.
TLieferscheinDruckenForm& LieferscheinDruckenForm();

// The dialog for an output letter ("W": the document at once).
void ShowDeliveryNoteDialog(const QString& letter);
// The work of "Drucken" (print) and "Anzeigen"; true when a document was
// written or, without PDF documents, the unit was kept.
bool OutputDeliveryNote(bool print);
// The document; true when its PDF was written.
bool PrintDeliveryNote(int printerIndex, const QString& letter, const QString& unit);
void LoadDeliveryNoteSettings();
void SaveDeliveryNoteSettings();
// "mm", "cm" or "m" of an Einheit index.
QString DeliveryUnitText(int index);
// The table columns that hold the order grid's length and width (data columns
// 5 and 6) after SetupTableFromGrid with the section read now.
QList<int> DeliveryNoteSizeColumns(const TPRGrid& table, const TMyStringGrid& grid);
// Lengths of those columns in cm (2 decimals) or m (3 decimals), blank for 0.
void ConvertDeliveryNoteUnits(TPRGrid& table, const QList<int>& columns, const QString& unit);
// Only the first four columns of the extra-items table are printed.
void LimitExtraItemColumns(TPRGrid& table);
// Without PDF documents: keeps the unit and books when asked.
bool StoreDeliveryUnit(int printerIndex, bool book, const QString& unit);
// The unit kept by the last delivery note.
QString& DeliveryUnit();

// Registers the dialog as the builder of code 14.
void RegisterDeliveryNote();
