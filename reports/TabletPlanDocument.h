#pragma once
// The tablet cutting plans (page MobileSchnittplan, 1200 x 640): for every
// board plan of the result a data page - the plan's figures as a label and
// value list and the list of its parts, at most 18 rows a page - followed by
// a page with the drawn plan. The file "<order>_MobileSchnittplan.PDF" goes
// to the tablet folder ([Grundwerte] SPMobil_Pfad, else the PDF folder), is
// never a merge part and is shown even while documents are merged. From the
// print selection ("$") the pages keep their size; other letters print A4
// portrait. PDF.INI section "MobileSchnittplan": page settings and optional
// column definitions of the parts list (filled by position).

#include "reports/ReportEngine.h"

#include <QString>
#include <QStringList>

// The document (the builder of code 101).
void PrintTabletCuttingPlans(const QString& letter);
void RegisterTabletPlanDocument();

struct TTabletItems {
    TPRLayoutPanel* Detail = nullptr;
    TPRImage* IPhoneImage = nullptr;
    TPRGrid* IPhoneGrid = nullptr;
    TPRGrid* IPhoneListe = nullptr;
};
TTabletItems& TabletItems();

void PrintTabletPlanPages();
// Finds the next board plan, breaks the page and draws it; false when none is left.
bool NextTabletPlan();
// The figures of the plan found (order, count, material, sizes, trims ...)
// into the data page's table, a row each.
void FillTabletPlanFigures();
void PrepareTabletPartsList();
// Adds n pieces to the "rrrrr=count|material" line of a row.
void AddTabletPartLine(QStringList& lines, const QString& key, int count, const QString& material);
void FillTabletPartsList(const QStringList& lines);
