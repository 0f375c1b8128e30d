#pragma once
// Items of the documents' header bands: texts and labels placed in one call,
// and the header line every order document starts with.

#include "reports/ReportEngine.h"

#include <QList>
#include <QString>

TPRText* AddBandText(TPRComponent* band, int left, int top, int width, int height, const QString& text,
                     double size, TAlignment alignment = taLeftJustify);
TPRLabel* AddBandLabel(TPRComponent* band, int left, int top, int width, const QString& caption, double size);
// The framed user line (8 pt) with the right-aligned date and page (12 pt)
// at top; returns the user label.
TPRLabel* AddUserDateLine(TPRComponent* band, int top, int width, const QString& userCaption);

// One column of a table: heading, width (layout units), alignment.
struct TTableColumn {
    const char* Heading;   // UTF-8
    int Width;
    TAlignment Alignment;
};
// A table of 10 pt text columns on a page (a band of the type given) or
// inside a band (type btUndefined); headings printed when heading is set.
TPRGrid* AddTableBand(TPRComponent* parent, const QString& name, TPRBandType type,
                      const QList<TTableColumn>& columns, bool heading = true);
// Texts side by side in a band (a header's title, file name and customer;
// an address and what stands beside it): the columns of a table of one row
// placed at left, top, width wide and height high, each column with its
// designed text (placeholders answered whenever the table is measured),
// width and alignment, in the type size given. The row is fitted to the
// page like every table: a word wider than its column takes the room the
// texts beside it leave, or a smaller type, and breaks only where it is
// wider than the page; a right-aligned last text ends at the table's right
// edge. The columns are the table's TextColumn(1)...
TPRGrid* AddBandTexts(TPRComponent* band, const QString& name, int left, int top, int width, int height,
                      const QList<TTableColumn>& columns, double size);
// The title line of a document's header (12 pt), texts side by side
// (AddBandTexts) from the band's left edge: the title (bold italic)
// titleWidth wide, the order's file name fileWidth wide (none where 0), and
// the customer right-aligned in the rest of width. The table's columns are
// title, file name and customer in this order.
TPRGrid* AddTitleTexts(TPRComponent* band, const QString& name, int top, int width, const QString& title,
                       int titleWidth, int fileWidth);
// Sets a table's columns (10 pt, headings, widths, alignments).
void SetTableColumns(TPRGrid& grid, const QList<TTableColumn>& columns);
// Fills a table from rows of cells (row 1 = the first list entry).
void FillTable(TPRGrid& grid, const QList<QStringList>& rows);
// A table band of a page that prints after the details (btSummary, top
// aligned, with its heading row): 14 columns of 10 pt, filled from a grid.
TPRGrid* AddSummaryTable(TPRPage& page, const QString& name);
// A band of a page: its name, kind, alignment and designed height.
TPRLayoutPanel* AddBand(TPRPage& page, const QString& name, TPRBandType type, TAlign align, int height);

// The items a document builder keeps of a page of the report form, built on
// first use for that page (build(items, page)) and kept with it.
template <class Items, class Build>
Items& PageItems(TPRPage& page, Build build)
{
    static Items items;
    static TPRPage* built = nullptr;
    if (built != &page) {
        items = Items();
        build(items, page);
        built = &page;
    }
    return items;
}
// The page header band of the plan lists (bar plans, cut list, edge parts):
// the framed line "Morvi «Nutzer»" with date and page, then the title line
// (AddTitleTexts) at top 34. The band stretches with what a
// document adds below (from top 68). width gets the page's client width.
TPRLayoutPanel* AddPlanListHeader(TPRPage& page, const QString& name, const QString& title, int height, int& width);
