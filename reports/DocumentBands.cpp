/*
 * Builds report band items in single calls: free texts, labels, tables of text columns, and bands
 * of a page. Each item is constructed with the band or page passed in as its parent. The item is
 * returned so the caller can style it further. AddTableBand and AddBandTexts both shape their
 * columns through SetTableColumns. AddTitleTexts, AddUserDateLine and AddPlanListHeader combine
 * these pieces into a document's header band.
 */
#include "reports/DocumentBands.h"

TPRText* AddBandText(TPRComponent* band, int left, int top, int width, int height, const QString& text,
                     double size, TAlignment alignment)
{
    auto* item = new TPRText(band);
    item->SetBounds(left, top, width, height);
    item->SetFontSize(size);
    item->Alignment = alignment;
    item->SetText(text);
    return item;
}

TPRLabel* AddBandLabel(TPRComponent* band, int left, int top, int width, const QString& caption, double size)
{
    auto* item = new TPRLabel(band);
    // The label's height follows its type size: 8 pt gives 24 units and 12 pt gives 32.
    item->SetBounds(left, top, width, int(size * 2 + 8));
    item->SetFontSize(size);
    item->Caption = caption;
    return item;
}

TPRLabel* AddUserDateLine(TPRComponent* band, int top, int width, const QString& userCaption)
{
    // The user label fills the left half of the line and the date and page text fills the right
    // half. With a width of 1128, each half is 564.
    TPRLabel* user = AddBandLabel(band, 0, top, width / 2, userCaption, 8);
    user->Frame.FrameDrawBottom = true;
    AddBandText(band, width / 2, top, width / 2, 28, QStringLiteral("«Datum»    Seite «Seite»"), 12, taRightJustify);
    return user;
}

void SetTableColumns(TPRGrid& grid, const QList<TTableColumn>& columns)
{
    grid.SetCols(columns.size());
    // Table columns are counted from 1 while the list is counted from 0, hence columns[c - 1].
    for (int c = 1; c <= columns.size(); ++c) {
        TPRText* column = grid.TextColumn(c);
        column->SetFontSize(10);
        column->Alignment = columns[c - 1].Alignment;
        column->SetText(QString::fromUtf8(columns[c - 1].Heading));
        grid.SetColWidth(column, columns[c - 1].Width);
    }
}

TPRGrid* AddTableBand(TPRComponent* parent, const QString& name, TPRBandType type,
                      const QList<TTableColumn>& columns, bool heading)
{
    auto* grid = new TPRGrid(parent);
    grid->Name = name;
    // btUndefined marks a table that sits inside a band. It keeps the bounds the caller sets
    // instead of being aligned to the top of the page.
    if (type != btUndefined) {
        grid->BandType = type;
        grid->SetAlign(alTop);
    }
    grid->SetHeight(30);
    grid->PrintHeading = heading;
    SetTableColumns(*grid, columns);
    return grid;
}

TPRGrid* AddBandTexts(TPRComponent* band, const QString& name, int left, int top, int width, int height,
                      const QList<TTableColumn>& columns, double size)
{
    TPRGrid* table = AddTableBand(band, name, btUndefined, columns, false);
    table->SetBounds(left, top, width, height);
    table->SideBySideTexts = true;
    for (int c = 1; c <= table->Cols(); ++c)
        table->TextColumn(c)->SetFontSize(size);
    return table;
}

TPRGrid* AddTitleTexts(TPRComponent* band, const QString& name, int top, int width, const QString& title,
                       int titleWidth, int fileWidth)
{
    // The title column starts with a blank heading because AddTitleTexts sets the title text on it
    // afterwards.
    QList<TTableColumn> columns{{"", titleWidth, taLeftJustify}};
    if (fileWidth > 0)
        columns.append({"«Dateiname»", fileWidth, taLeftJustify});
    // The customer takes what the other columns leave. For example, width 1128, title 310 and file
    // 398 leave 420 for the customer.
    columns.append({"«Kunde»", width - titleWidth - fileWidth, taRightJustify});
    TPRGrid* texts = AddBandTexts(band, name, 0, top, width, 32, columns, 12);
    TPRText* caption = texts->TextColumn(1);
    caption->SetText(title);
    caption->FontBold = caption->FontItalic = true;
    return texts;
}

void FillTable(TPRGrid& grid, const QList<QStringList>& rows)
{
    // Clearing first keeps no cells from an earlier fill. A short row fills only its own cells and
    // leaves the rest blank.
    grid.Clear();
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid.SetCells(c + 1, r + 1, rows[r][c]);
}

TPRGrid* AddSummaryTable(TPRPage& page, const QString& name)
{
    auto* grid = new TPRGrid(&page);
    grid->Name = name;
    grid->BandType = btSummary;
    grid->SetAlign(alTop);
    grid->SetHeight(30);
    grid->PrintHeading = true;
    grid->SetCols(14);
    // Only the type size is set here. Headings and widths stay as they are until the table is
    // filled or set up from a grid.
    for (int c = 1; c <= 14; ++c)
        grid->TextColumn(c)->SetFontSize(10);
    return grid;
}

TPRLayoutPanel* AddBand(TPRPage& page, const QString& name, TPRBandType type, TAlign align, int height)
{
    auto* band = new TPRLayoutPanel(&page);
    band->Name = name;
    band->BandType = type;
    band->SetAlign(align);
    band->SetHeight(height);
    return band;
}

TPRLayoutPanel* AddPlanListHeader(TPRPage& page, const QString& name, const QString& title, int height, int& width)
{
    // The page is realigned first so its client width reflects the current margins. 1128 stands in
    // while the page reports no width.
    page.Realign();
    width = page.ClientRect().Width() > 0 ? page.ClientRect().Width() : 1128;
    TPRLayoutPanel* header = AddBand(page, name, btPageHeader, alTop, height);
    header->AutoStretch = true;
    TPRLabel* user = AddUserDateLine(header, 0, width, QStringLiteral("Morvi «Nutzer»"));
    user->Frame.FrameDrawTop = user->Frame.FrameDrawLeft = user->Frame.FrameDrawRight = true;
    // The file name gets what is left after 310 for the title and 420 for the customer. On a width
    // of 1128 that is 398.
    AddTitleTexts(header, name + QStringLiteral("_Titelzeile"), 34, width, title, 310, width - 420 - 310);
    return header;
}
