/*
 * Builds the workshop pages of the report form (the check list, the packing list with its back
 * page, and the work-in-progress sign) out of bands, texts, images and detail grids. Each page is
 * laid out by a builder in the anonymous namespace. The builder lays out the header band, names
 * the items the report fills later, and stores their pointers in the page's items struct. The
 * public accessors hand those builders to PageItems together with the form's page, and the layout
 * code fills the items through the returned struct. All three pages share the margins from
 * SetWorkshopMargins and the PageWidth derived from them.
 */
#include "reports/WorkshopPages.h"

#include "foundation/LibFiles.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "platform/PictureFile.h"

#include <QImage>

namespace {

// Printable width: the 1192-wide page less the left margin 48 and the right margin 40 that
// SetWorkshopMargins sets, so 1104. Every right-aligned or full-width item below is placed against
// this value.
constexpr int PageWidth = 1192 - 48 - 40;

// Turns on all four frame edges with one chained assignment; the label keeps whatever frame style
// it already had.
void frame(TPRCustomLabel* item)
{
    item->Frame.FrameDrawTop = item->Frame.FrameDrawLeft = item->Frame.FrameDrawRight = item->Frame.FrameDrawBottom =
        true;
}

// A detail table whose heading row repeats on every page: headings in 9 pt
// on silver, a "/" in a heading starting its next line.
TPRGrid* detailTable(TPRPage& page, const QString& name, const QList<int>& widths, const QStringList& headings,
                     double fontSize)
{
    auto* grid = new TPRGrid(&page);
    grid->Name = name;
    grid->BandType = btDetail;
    grid->SetAlign(alTop);
    grid->SetHeight(30);
    grid->PrintHeading = true;
    grid->HeadingColor = clSilver;
    // The scale is relative to the column font, so headings print at 9 pt whatever the body size
    // is: 9/12 = 0.75 for the check list and 9/10 = 0.9 for the packing list.
    grid->HeadingFontScale = 9 / fontSize;
    grid->SetCols(int(widths.size()));
    // Grid columns are 1-based, while widths and headings are read at c - 1. Both lists must have
    // the same length, because headings.at() is indexed by the widths' count.
    for (int c = 1; c <= widths.size(); ++c) {
        TPRText* column = grid->TextColumn(c);
        column->SetFontSize(fontSize);
        // The heading is copied before replace() because the list is const. Every "/" becomes a
        // line break, so "Prod./Nr." prints on two lines.
        column->SetText(QString(headings.at(c - 1)).replace(QLatin1Char('/'), QStringLiteral("\r\n")));
        frame(column);
        grid->SetColWidth(column, widths.at(c - 1));
    }
    return grid;
}

// The designed widths; the tables take what their words need.
const QList<int> checkListWidths = {90, 70, 110, 150, 80, 60, 80, 80, 120, 120, 100};
// Ten columns, matching the ten headings built in buildPackingList, just as the check list's
// eleven widths match its eleven headings.
const QList<int> packingListWidths = {90, 70, 100, 130, 160, 80, 110, 110, 110, 120};

void buildCheckList(TCheckListItems& items, TPRPage& page)
{
    SetWorkshopMargins(page);
    auto* header = AddBand(page, QStringLiteral("ChecklisteKopf"), btPageHeader, alTop, 240);
    items.Header = header;
    items.Logo = new TPRImage(header);
    items.Logo->Name = QStringLiteral("ChecklisteLogo");
    items.Logo->SetBounds(0, 0, 250, 80);
    TPRText* title = AddBandText(header, 280, 0, 500, 40, QStringLiteral("Checkliste Bearbeitung"), 16);
    title->FontBold = true;
    // The CPOUT and drilling fields share the right-hand column from x 780 to the printable edge
    // (1104 - 780 = 324 wide), stacked at y 0 and 34.
    items.Cpout = AddBandText(header, 780, 0, PageWidth - 780, 30, QString(), 10, taRightJustify);
    items.Cpout->Name = QStringLiteral("Checkliste_CPOUT");
    items.Bohrung = AddBandText(header, 780, 34, PageWidth - 780, 30, QString(), 10, taRightJustify);
    items.Bohrung->Name = QStringLiteral("ChecklisteBohrung");
    items.Auftrag = AddBandText(header, 0, 90, PageWidth, 40, QString(), 14);
    items.Auftrag->Name = QStringLiteral("ChecklisteAuftrag");
    items.Auftrag->FontBold = true;
    frame(items.Auftrag);
    items.Optionen = AddBandText(header, 0, 136, PageWidth, 20, QString(), 8);
    items.Optionen->Name = QStringLiteral("ChecklisteOptionen");
    items.Schnittfolge = AddBandText(header, 0, 160, PageWidth, 40, QString(), 8);
    items.Schnittfolge->Name = QStringLiteral("ChecklisteSchnittfolge");
    items.Schnittfolge->WordWrap = true;
    items.Aufsteigend = AddBandText(header, 0, 204, PageWidth, 32, QString(), 12, taCenter);
    items.Aufsteigend->Name = QStringLiteral("ChecklisteAufsteigend");
    frame(items.Aufsteigend);
    const QStringList headings = {"Prod./Nr.", "SB/Nr.", "Platten Nr.", "Palette", "CPOUT", "CAD",
                                  "Bohrung", "Anzahl", "Width W", "Height H", "Check"};
    items.Grid = detailTable(page, QStringLiteral("ChecklisteGrid"), checkListWidths, headings, 12);
    // Bound only after the grid exists. The work sheet, which has no grid, does not call this.
    BindPlanPageEvents(page);
}

void buildPackingList(TPackingListItems& items, TPRPage& page, TPRPage& back)
{
    SetWorkshopMargins(page);
    auto* header = AddBand(page, QStringLiteral("PacklisteKopf"), btPageHeader, alTop, 218);
    items.Header = header;
    TPRText* title = AddBandText(header, 0, 0, 600, 44, QStringLiteral("Paletten Packliste"), 18);
    title->FontBold = true;
    items.Logo = new TPRImage(header);
    items.Logo->Name = QStringLiteral("PacklisteLogo");
    // The logo is right-aligned here (x = 1104 - 300 = 804), whereas the check list puts it at the
    // left and the title beside it.
    items.Logo->SetBounds(PageWidth - 300, 0, 300, 80);
    AddBandText(header, 0, 90, 190, 44, QStringLiteral("Kundenauftrag:\r\nOrder No.:"), 10);
    items.Kundenauftrag = AddBandText(header, 200, 90, 600, 44, QString(), 14);
    items.Kundenauftrag->Name = QStringLiteral("PacklisteKundenauftrag");
    items.Kundenauftrag->FontBold = true;
    frame(items.Kundenauftrag);
    AddBandText(header, 0, 142, 190, 44, QStringLiteral("Paletten-Nummer\r\nNumber of paletts"), 10);
    // The pallet number and count fields are framed but left unnamed and not stored, so the report
    // cannot reach them through TPackingListItems.
    TPRText* number = AddBandText(header, 200, 142, 90, 44, QString(), 14);
    frame(number);
    AddBandText(header, 300, 142, 50, 44, QStringLiteral("von\r\nof"), 10);
    TPRText* count = AddBandText(header, 350, 142, 90, 44, QString(), 14);
    frame(count);
    AddBandText(header, 480, 142, 140, 44, QStringLiteral("Gewicht (kg)\r\nWeight (kg)"), 10);
    items.Gewicht = AddBandText(header, 630, 142, 170, 44, QString(), 14, taRightJustify);
    items.Gewicht->Name = QStringLiteral("PacklisteGewicht");
    frame(items.Gewicht);
    items.Optionen = AddBandText(header, 0, 194, PageWidth, 20, QString(), 8);
    items.Optionen->Name = QStringLiteral("PacklisteOptionen");
    const QStringList german = {"Prod./Nr.", "SB/Nr.", "Platten Nr.", "Palette", "Pos. Bemerkung",
                                "Anzahl", "Menge/pro Palette", "Breite W", QString::fromUtf8("Höhe H"),
                                "Gewicht pro/Position kum"};
    const QStringList english = {"Prod./Nr.", "SB/Nr.", "Platten Nr.", "Palette", "Bemerkung",
                                 "Quantity", "Quantity /on pallet", "Width W", "Height H", "Weight (kg)"};
    // German above English in each heading.
    QStringList headings;
    // Pairs the two lists by index, so both must have at least german.size() entries. The joining
    // "/" also becomes a line break in detailTable, so "Prod./Nr." + "/" + "Prod./Nr." prints as
    // four lines: Prod., Nr., Prod., Nr.
    for (int c = 0; c < german.size(); ++c)
        headings << german.at(c) + QLatin1Char('/') + english.at(c);
    items.Grid = detailTable(page, QStringLiteral("PacklisteGrid"), packingListWidths, headings, 10);
    // A page footer anchored at the bottom, 150 high, holding the confirmation text and the framed
    // date and signature boxes.
    auto* footer = AddBand(page, QStringLiteral("PalettenSummary"), btPageFooter, alBottom, 150);
    items.Summary = footer;
    AddBandText(footer, 0, 4, PageWidth, 24,
                QString::fromUtf8("Der Unterzeichner bestätigt die Richtigkeit der Postionen, Mengen und Abmessungen."), 9);
    AddBandText(footer, 0, 30, PageWidth, 24,
                QString::fromUtf8("Das zugeschnittene Produkt wurde visuell auf Fehler geprüft und für gut befunden."), 9);
    TPRText* date = AddBandText(footer, 0, 70, 400, 70, QStringLiteral("Datum:"), 10);
    frame(date);
    TPRText* signature = AddBandText(footer, 440, 70, PageWidth - 440, 70, QStringLiteral("Unterschrift:"), 10);
    frame(signature);
    BindPlanPageEvents(page);

    // The back page: the pallet's code large, its letters as pictures below.
    // A detail band: the engine prints a back page at its designed places.
    auto* band = new TPRLayoutPanel(&back);
    band->Name = QStringLiteral("RueckseiteBand");
    band->BandType = btDetail;
    // The band starts at the left and top margins and spans the printable width. Its height is
    // 1684 less the top 32 and bottom 80 margins, which is 1572.
    band->SetBounds(48, 32, PageWidth, 1684 - 32 - 80);
    // A 300 pt bold centred text, 700 high, is used to show the pallet code large.
    items.BackText = AddBandText(band, 0, 100, PageWidth, 700, QString(), 300, taCenter);
    items.BackText->Name = QStringLiteral("RueckseiteText");
    items.BackText->FontBold = true;
    items.BackImage1 = new TPRImage(band);
    items.BackImage1->Name = QStringLiteral("RueckseiteImage1");
    items.BackImage1->SharedImage = false;
    items.BackImage1->SetBounds(40, 1000, 500, 500);
    items.BackImage2 = new TPRImage(band);
    items.BackImage2->Name = QStringLiteral("RueckseiteImage2");
    items.BackImage2->SharedImage = false;
    // Mirrors the first image: image 1 sits 40 in from the left, and image 2 ends 40 short of the
    // right edge (1104 - 540 + 500 = 1064).
    items.BackImage2->SetBounds(PageWidth - 540, 1000, 500, 500);
}

void buildWorkSheet(TWorkSheetItems& items, TPRPage& page)
{
    SetWorkshopMargins(page);
    // One header band 1520 high carries the whole sign, so the page needs no detail band or grid.
    auto* header = AddBand(page, QStringLiteral("WareInArbeitKopf"), btPageHeader, alTop, 1520);
    items.Text = AddBandText(header, 0, 800, PageWidth, 640, QString(), 80, taCenter);
    items.Text->Name = QStringLiteral("WareInArbeitText");
    // Leading is set only on the large 80 pt text, which is 640 high and may wrap over several
    // lines.
    items.Text->SetLeading(200);
    items.Text2 = AddBandText(header, 0, 1450, PageWidth, 60, QString(), 24, taCenter);
    items.Text2->Name = QStringLiteral("WareInArbeitText2");
}

} // namespace

void SetWorkshopMargins(TPRPage& page)
{
    page.SetMarginTop(32);
    page.SetMarginLeft(48);
    page.SetMarginRight(40);
    page.SetMarginBottom(80);
}

bool LoadPictureFile(TPRImage& image, const QString& path)
{
    // Looks the path up without regard to case. An empty result skips the read, so the picture
    // stays null.
    const QString disk = FindFileNoCase(path);
    QImage picture;
    if (!disk.isEmpty())
        picturefile::read(disk, picture);
    // Always assigned, even when null, so a missing or unreadable file clears any earlier picture
    // in the item instead of leaving it in place.
    image.SetPicture(picture);
    return !picture.isNull();
}


// PageItems receives the form's page and the builder; buildCheckList runs only when that page's
// items are not yet made.
TCheckListItems& CheckListItems() { return PageItems<TCheckListItems>(PDF_Form().Checkliste, buildCheckList); }

TPackingListItems& PackingListItems()
{
    // The packing list also lays out the back page, so the lambda adapts the three-argument
    // builder to the two-argument signature by passing the form's Rueckseite page.
    return PageItems<TPackingListItems>(PDF_Form().Packliste, [](TPackingListItems& items, TPRPage& page) {
        buildPackingList(items, page, PDF_Form().Rueckseite);
    });
}

TWorkSheetItems& WorkSheetItems() { return PageItems<TWorkSheetItems>(PDF_Form().WareInArbeit, buildWorkSheet); }
