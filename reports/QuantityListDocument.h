#pragma once
// The quantity-list documents on the page "Mengenliste": the quantity list
// (code 4), the requirement list, the remnant list (code 113) and the
// planning summary of the full boards (code 110). Each prints the lists
// of boards, coatings, bars, articles and edge bandings section by section
// with subtotals per material and a grand total (or, in pallet mode, the
// reserve rows), optionally with a page per supplier. Fixed texts print in
// the customer's language taken from the order's notes (".Language=EN").

#include <QString>
#include <QVector>

class TPRGrid;

// The reserve rows of the last printed section (pallet mode).
struct TReserveRow {
    QString Text;
    int Count = 0;
    double Area = 0; // m²
};
QVector<TReserveRow>& ReserveRows();
// The name part of the planning summary's file; kept once set.
QString& PlanningSummaryName();
// The file name (without folder) of the planning summary of the current
// order with the name part `name`: "<order>_<name>.PDF", the name part
// "OriginalplattenBedarf_PV" (translated) when `name` is empty.
QString PlanningSummaryFileName(const QString& name);

// Code 4 quantity list, 110 planning summary, 113 remnant list; with
// requirementList the requirement list ("Bedarfsliste").
void PrintQuantityListDocument(const QString& letter, int code, bool requirementList);
void PrintRequirementList(const QString& letter);
// The language of the order's notes: the text after the "=" of the first
// note beginning with ".Language="; empty when none.
QString ReportLanguageFromNotes();
// The table band of the page.
TPRGrid& QuantityGrid();
// Registers codes 4, 110, 113 and 120 with the print dispatch.
void RegisterQuantityListDocuments();
