#include "reports/ReportEngine.h"

#include "platform/Clock.h"

#include "../support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

class Items : public ::testing::Test {
protected:
    testsupport::ProgramHome home;
    wallclock::ScopedFixedClock clock{QDateTime(QDate(2026, 5, 7), QTime(8, 9, 10))};
    TPReport report;
    TPRPage page;
    TPRLayoutPanel* band = new TPRLayoutPanel(&page);

    Items()
    {
        report.FileName = home.file("items.pdf");
        report.RecordLayout = true;
    }

    QList<platform::PdfCanvasRecord> records(int pageIndex, const QString& op) const
    {
        QList<platform::PdfCanvasRecord> out;
        for (const auto& r : report.RecordedPages.value(pageIndex))
            if (r.Op == op)
                out << r;
        return out;
    }
};

} // namespace

TEST_F(Items, PlaceholdersAreReplaced)
{
    auto* text = new TPRText(band);
    page.OnReplaceVars = [](TPRItem*, QString& name) {
        if (name == "KUNDE")
            name = "Schreinerei Holz";
        else if (name == "LEER")
            name.clear();
    };
    struct Case {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"«Datum»    Seite «Seite»", "07.05.2026    Seite 1"},   // not printed yet: page 1
        {"um «UHRZEIT» Uhr", "um 08:09 Uhr"},
        {"«Kunde»", "Schreinerei Holz"},
        {"«Sonst»", "SONST"},
        {"eins\r\n«?Leer»\r\ndrei", "eins\r\ndrei"},
        {"eins\r\nvor «?Leer» nach\r\ndrei", "eins\r\ndrei"},
        {"«?Leer»\r\nzwei", "zwei"},
        {"bis «DATUM", "bis 07.05.2026"},
        {"ohne Platzhalter", "ohne Platzhalter"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(text->ReplacePlaceholders(k.text), k.expected) << qPrintable(k.text);
    page.OnReplaceVars = nullptr;
    EXPECT_EQ(text->ReplacePlaceholders("«Kunde»"), "KUNDE");
}

TEST_F(Items, PageNumberOnTheThirdPage)
{
    auto* text = new TPRText(band);
    text->SetBounds(0, 0, 400, 40);
    text->SetText("Seite «Seite»");
    band->BandType = btPageHeader;
    band->SetAlign(alTop);
    band->SetHeight(40);
    auto* detail = new TPRLayoutPanel(&page);
    detail->BandType = btDetail;
    detail->SetAlign(alTop);
    detail->SetHeight(800);
    auto* filler = new TPRLabel(detail);
    filler->SetBounds(0, 0, 10, 800);
    int calls = 0;
    page.OnNeedData = [&](TPRPage*, bool& more, int) { more = ++calls <= 3; };
    ASSERT_TRUE(PrintPages(report, {&page}));
    ASSERT_EQ(report.RecordedPages.size(), 3);
    EXPECT_EQ(records(2, "text").first().Text, "Seite 3");
}

TEST_F(Items, TextsMeasureWrapAndRefuseBadColours)
{
    report.BeginDoc();
    BeginReportPage(page, report);
    platform::PdfCanvas& pdf = *report.Canvas().PdfCanvas;
    auto* text = new TPRText(band);
    text->SetAutoStretch(true);
    text->SetLeading(24);
    EXPECT_EQ(text->GetStretchHeight("a\r\nb"), 55);
    EXPECT_EQ(text->GetStretchHeight(""), 0);
    text->Frame.FrameDrawTop = true;
    text->Frame.FrameWidth = 2;
    EXPECT_EQ(text->GetStretchHeight("a"), 24 + 5 + 2 + 2);
    text->Frame.FrameDrawTop = false;
    text->SetLeading(text->FontSizeUnits());
    EXPECT_EQ(text->Leading(), text->FontSizeUnits());

    // Courier at 10 points: 12 units per character; the inner box is
    // 2 + 2 units narrower than the text.
    text->FontName = fnFixedWidth;
    text->SetFontSize(10);
    text->SetWidth(4 + 12 * 8);
    text->WordWrap = true;
    text->PrepareText(pdf, "aaa bbb ccc");
    EXPECT_EQ(text->PreparedText, "aaa bbb\r\nccc");
    // A word wider than the box is split, never cut; the height counts
    // every line, also without word wrap.
    text->PrepareText(pdf, "aaaaaaaaaaaa x");
    EXPECT_EQ(text->PreparedText, "aaaaaaaa\r\naaaa x");
    EXPECT_EQ(text->StretchHeight, text->GetStretchHeight("1\r\n2"));
    text->WordWrap = false;
    text->PrepareText(pdf, "aaa bbb ccc ddd");
    EXPECT_EQ(text->PreparedText, "aaa bbb ccc ddd");
    EXPECT_EQ(text->StretchHeight, text->GetStretchHeight("1\r\n2"));
    EXPECT_EQ(text->NeededHeight(pdf, "aaa bbb ccc ddd eee fff"), text->GetStretchHeight("1\r\n2\r\n3"));
    // A text that does not stretch keeps its height while its lines fit,
    // and takes the height of its lines rather than lose one.
    text->SetAutoStretch(false);
    text->SetHeight(30);
    text->PrepareText(pdf, "aaa bbb");
    EXPECT_EQ(text->StretchHeight, 30);
    text->PrepareText(pdf, "aaa bbb ccc ddd eee fff");
    text->SetAutoStretch(true);
    EXPECT_EQ(text->StretchHeight, text->GetStretchHeight("1\r\n2\r\n3"));
    text->WordWrap = true;

    text->SetText("  zwei\r\nZeilen \r\n");
    EXPECT_EQ(text->Lines.size(), 2);
    EXPECT_EQ(text->Text(), "zwei\r\nZeilen");

    EXPECT_THROW(text->SetFontColor(clNone), EPdfInvalidValue);
    try {
        text->SetFontColor(0x10000000);
    } catch (const EPdfInvalidValue& e) {
        EXPECT_EQ(e.Message, "the color you selected is not allowed.");
    }
    text->SetFontColor(clWindowText);
    EXPECT_EQ(text->FontColor(), clWindowText);
    text->SetFontSize(-3);
    EXPECT_EQ(text->FontSize(), 10);

    // Fonts by name, bold and italic.
    text->FontName = fnArial;
    text->FontBold = text->FontItalic = true;
    EXPECT_EQ(text->PdfFontName(), "Arial-BoldItalic");
    text->FontName = fnScript;
    EXPECT_EQ(text->PdfFontName(), "Script");
    report.AbortDoc();
}

TEST_F(Items, PicturesFitTheirBox)
{
    int x = 0, y = 0, w = 100, h = 100;
    TPRImage::FitPicture(smStretchProportional, 200, 100, x, y, w, h);
    EXPECT_EQ(QList<int>({x, y, w, h}), QList<int>({0, 25, 100, 50}));
    x = 0, y = 0, w = 100, h = 100;
    TPRImage::FitPicture(smStretch, 200, 100, x, y, w, h);
    EXPECT_EQ(QList<int>({x, y, w, h}), QList<int>({0, 0, 100, 100}));

    auto* image = new TPRImage(band);
    image->Name = "Plan";
    image->SetBounds(10, 10, 100, 100);
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    image->SetPicture(picture);
    ASSERT_TRUE(PrintPages(report, {&page}));
    const auto drawn = records(0, "image");
    ASSERT_EQ(drawn.size(), 1);
    // The band stands where it was designed: the box spans y 10..110
    // downwards, 1574..1674 upwards; the picture sits 25 above its bottom.
    EXPECT_EQ(drawn[0].Args, QVector<double>({10, 1574 + 25, 100, 50}));

    // Only bitmap files load.
    ASSERT_TRUE(picture.save(home.file("plan.png")));
    ASSERT_TRUE(picture.save(home.file("plan.bmp")));
    try {
        image->LoadPicture(home.file("plan.png"));
        FAIL();
    } catch (const EReportError& e) {
        EXPECT_EQ(e.Message, "only bitmap image is allowed.");
    }
    image->LoadPicture(home.file("plan.bmp"));
    EXPECT_EQ(image->Picture().width(), 200);
    image->LoadPicture("");
    EXPECT_TRUE(image->Picture().isNull());
}

// A picture for a document planted in a shared folder by another user, as
// a link to the running user's own picture, is not read into the document:
// the load fails naming the link and its user. The running user's own link
// to the same picture loads.
TEST_F(Items, APictureIsNotReadThroughALinkOfAnotherUser)
{
    const testsupport::OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    testsupport::TempHome own;
    ::chmod(QFile::encodeName(own.path()).constData(), 0700);
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(own.file("geheim.bmp")));
    ::chmod(QFile::encodeName(own.file("geheim.bmp")).constData(), 0600);
    testsupport::TempHome shared;
    ASSERT_TRUE(testsupport::OtherUser::share(shared.path()));
    ASSERT_EQ(other.plant(shared.path(), {{QStringLiteral("Logo.bmp"), "->" + own.file("geheim.bmp").toUtf8()}}),
              QStringLiteral("ok"));
    ASSERT_EQ(::symlink(QFile::encodeName(own.file("geheim.bmp")).constData(),
                        QFile::encodeName(shared.file("Eigenes.bmp")).constData()),
              0);
    auto* image = new TPRImage(band);
    try {
        image->LoadPicture(shared.file("Logo.bmp"));
        FAIL() << "the picture was read through the link";
    } catch (const EReportError& e) {
        EXPECT_TRUE(e.Message.contains(QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2)")
                                           .arg(shared.file("Logo.bmp"), other.name())))
            << e.Message.toStdString();
    }
    EXPECT_TRUE(image->Picture().isNull());
    image->LoadPicture(shared.file("Eigenes.bmp"));
    EXPECT_EQ(image->Picture().width(), 20);
}

TEST_F(Items, GridCellsColoursAndHeights)
{
    auto* grid = new TPRGrid(&page);
    grid->Name = "Liste";
    grid->SetCols(3);
    ASSERT_EQ(grid->Cols(), 3);
    EXPECT_EQ(grid->TextColumn(1)->Text(), "COL1");
    EXPECT_EQ(grid->TextColumn(3)->Name, "ListeCOL3");
    EXPECT_EQ(grid->Column(0), nullptr);
    EXPECT_EQ(grid->Column(4), nullptr);
    grid->SetColWidth(grid->Column(1), 300);
    EXPECT_EQ(grid->Column(2)->Left(), 300);

    grid->SetCells(1, 1, "a");
    EXPECT_EQ(grid->Cells(3, 2), "");
    grid->SetCells(3, 2, "c");
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->Cells(3, 2), "c");
    grid->SetCells(0, 1, "x");
    EXPECT_EQ(grid->Cells(0, 1), "");

    EXPECT_EQ(grid->CellColors(1, 1), clNone);
    grid->SetCellColors(2, 0, clRed);
    EXPECT_EQ(grid->CellColors(2, 5), clRed);   // the row-0 list serves every row past the end
    grid->SetCellColors(1, 1, clSilver);
    EXPECT_EQ(grid->CellColors(1, 1), clSilver);
    EXPECT_EQ(grid->CellColors(2, 1), clNone);
    EXPECT_EQ(grid->CellColors(0, 0), clNone);
    grid->SetRowColors(2, 0);
    EXPECT_EQ(grid->RowColors(2), clNone);
    grid->SetRowColors(1, clGray);
    EXPECT_EQ(grid->RowColors(1), clGray);

    grid->SetRowHeights(0, 44);
    EXPECT_EQ(grid->RowHeights(0), 44);
    EXPECT_EQ(grid->RowHeights(9), 0);
    grid->Clear();
    EXPECT_EQ(grid->RowCount(), 0);
    EXPECT_EQ(grid->RowColors(1), clNone);
    EXPECT_EQ(grid->CellColors(2, 5), clNone);
    EXPECT_EQ(grid->RowHeights(0), 44);

    grid->SetCols(1);
    EXPECT_EQ(grid->Cols(), 1);
    EXPECT_EQ(grid->TextColumn(1)->Text(), "COL1");
}

TEST_F(Items, AGridRowThatDoesNotFitGoesToTheNextPageBelowTheRepeatedHeading)
{
    delete band;
    auto* footer = new TPRLayoutPanel(&page);
    footer->BandType = btPageFooter;
    footer->SetAlign(alBottom);
    footer->SetHeight(47);
    auto* footerText = new TPRLabel(footer);
    footerText->Caption = "Fuss";
    auto* grid = new TPRGrid(&page);
    grid->SetAlign(alTop);
    grid->SetCols(2);
    grid->PrintHeading = true;
    grid->SetHeight(100);
    grid->TextColumn(1)->SetText("Teil");
    grid->TextColumn(2)->SetText("Menge");
    for (int row = 1; row <= 20; ++row) {
        grid->SetCells(1, row, QString("Teil %1").arg(row));
        grid->SetCells(2, row, QString::number(row));
    }
    QList<int> printed;
    grid->BeforePrint = [&](TPRLayoutPanel*, TPRCanvas&, TRect) { printed << grid->PrintingRow; };
    ASSERT_TRUE(PrintPages(report, {&page}));
    ASSERT_EQ(report.RecordedPages.size(), 2);
    // Rows of 100 overlap by one unit: from 33, heading and 14 rows reach 1518;
    // the fifteenth would pass the footer's top at 1605 and starts page 2.
    QStringList first, second;
    for (const auto& r : records(0, "text"))
        first << r.Text;
    for (const auto& r : records(1, "text"))
        second << r.Text;
    EXPECT_EQ(first.mid(0, 4), QStringList({"Teil", "Menge", "Teil 1", "1"}));
    EXPECT_TRUE(first.contains("Teil 14"));
    EXPECT_FALSE(first.contains("Teil 15"));
    EXPECT_TRUE(first.contains("Fuss"));
    EXPECT_EQ(second.mid(0, 3), QStringList({"Teil", "Menge", "Teil 15"}));
    EXPECT_TRUE(second.contains("Fuss"));
    // Before-print around every row, once around the whole band.
    EXPECT_EQ(printed.count(0), 3);
}

namespace {

// A table band of the page fitted to it, each column designed at the width
// given, in Arial 10 as the documents' tables.
TPRGrid* fittedTable(TPRPage& page, const QList<int>& widths)
{
    auto* grid = new TPRGrid(&page);
    grid->SetAlign(alTop);
    grid->SetHeight(30);
    grid->PrintHeading = true;
    grid->SetCols(int(widths.size()));
    for (int c = 1; c <= widths.size(); ++c) {
        grid->TextColumn(c)->SetFontSize(10);
        grid->TextColumn(c)->SetText(QStringLiteral("Spalte %1").arg(c));
        grid->SetColWidth(grid->Column(c), widths[c - 1]);
    }
    grid->FittedToPage = true;
    return grid;
}

int rightEdge(const TPRGrid& grid)
{
    int right = 0;
    for (int c = 1; c <= grid.Cols(); ++c)
        right = std::max(right, grid.Column(c)->Left() + grid.Column(c)->Width());
    return right;
}

} // namespace

// Every line of a cell is one text of the page: a word found among the words
// of those texts is on the page whole.
TEST_F(Items, AFittedTableGivesEveryWordItsRoomAndBreaksNoNumber)
{
    const auto wordsOnPage = [&] {
        QSet<QString> words;
        for (const auto& pageRecords : report.RecordedPages)
            for (const auto& r : pageRecords)
                if (r.Op == "text")
                    for (const QString& w : r.Text.split(' ', Qt::SkipEmptyParts))
                        words << w;
        return words;
    };
    delete band;
    const int available = page.ClientRect().Width();

    // Narrow columns on a page with room: each as wide as its widest word.
    TPRGrid* grid = fittedTable(page, {60, 60, 60});
    grid->SetCells(1, 1, "Schubkastenauszug links");
    grid->SetCells(2, 1, "Unterkonstruktion");
    grid->SetCells(3, 1, "1234567,89");
    ASSERT_TRUE(PrintPages(report, {&page}));
    for (const char* word : {"Schubkastenauszug", "links", "Unterkonstruktion", "1234567,89", "Spalte"})
        EXPECT_TRUE(wordsOnPage().contains(word)) << word;
    EXPECT_LE(rightEdge(*grid), available);
    EXPECT_EQ(grid->TextColumn(1)->FontSize(), 10) << "room enough: the designed type";
    delete grid;

    // Fourteen wide columns: those holding nothing give their room first,
    // then a smaller type keeps every word whole (on one line of columns).
    QList<int> wide(14, 150);
    grid = fittedTable(page, wide);
    grid->MayFoldRows = false;
    for (int c = 1; c <= 14; ++c)
        if (c != 7)
            grid->SetCells(c, 1, QStringLiteral("MELAMIN 19 ANTHRAZIT %1").arg(c * 1000));
    report.RecordedPages.clear();
    ASSERT_TRUE(PrintPages(report, {&page}));
    EXPECT_LE(rightEdge(*grid), available);
    EXPECT_LT(grid->TextColumn(1)->FontSize(), 10);
    EXPECT_GE(grid->TextColumn(1)->FontSize(), 7);
    EXPECT_LT(grid->Column(7)->Width(), grid->Column(6)->Width()) << "the empty column";
    for (const char* word : {"MELAMIN", "ANTHRAZIT", "14000", "Spalte"})
        EXPECT_TRUE(wordsOnPage().contains(word)) << word;

    // A document begun anew starts from the table as designed.
    grid->UndoFit();
    for (int c = 1; c <= 14; ++c) {
        EXPECT_EQ(grid->Column(c)->Width(), 150) << c;
        EXPECT_EQ(grid->TextColumn(c)->FontSize(), 10) << c;
    }
    delete grid;

    // Thirty columns of long words: even the smallest type cannot hold them
    // on one line. Numbers stay whole, a long word breaks without losing a
    // letter; with rows of several lines every word is whole.
    for (bool fold : {false, true}) {
        grid = fittedTable(page, QList<int>(30, 150));
        grid->MayFoldRows = fold;
        for (int c = 1; c <= 30; ++c)
            grid->SetCells(c, 1, c % 6 ? QStringLiteral("SPANPLATTENSCHRAUBE") : QStringLiteral("%1,90").arg(c * 1000));
        report.RecordedPages.clear();
        ASSERT_TRUE(PrintPages(report, {&page}));
        const QSet<QString> words = wordsOnPage();
        for (int c = 6; c <= 30; c += 6)
            EXPECT_TRUE(words.contains(QStringLiteral("%1,90").arg(c * 1000))) << c << (fold ? " folded" : "");
        EXPECT_EQ(words.contains("SPANPLATTENSCHRAUBE"), fold);
        EXPECT_EQ(grid->RowLines() > 1, fold);
        if (!fold) {
            EXPECT_LE(rightEdge(*grid), available);
            // The broken words: every letter on the page.
            int letters = 0;
            for (const auto& r : report.RecordedPages.first())
                if (r.Op == "text" && QStringLiteral("SPANPLATTENSCHRAUBE").contains(r.Text))
                    letters += int(r.Text.size());
            EXPECT_EQ(letters, 25 * 19);
        }
        delete grid;
    }
}

// One material of fifty letters among the order list's columns: every other
// column keeps its widest word and every number stays whole; the long word
// alone breaks (losing no letter) or, with rows of several lines, stays
// whole too.
TEST_F(Items, OneLongWordLeavesTheOtherColumnsTheirWords)
{
    delete band;
    const QString material = QStringLiteral("MELAMINHARZBESCHICHTETESPANPLATTEANTHRAZITÜBERLANG");
    const QStringList headings = {"Nr", "Kennung", "Stück", "Bemerkung", "Plattenart", "Länge", "Breite",
                                  "Kante vorne", "Kante links", "Kante hinten", "Kante rechts", "Furnier Oben",
                                  "Furnier unten", "Vorrang"};
    const QStringList cells = {"1", "Schubkastenauszug", "654321", "Unterkonstruktion", material, "654321,5",
                               "1234,5", "<RAL9016>", "<RAL9016>", "<RAL9016>", "<RAL9016>", "", "", "N"};
    for (bool fold : {false, true}) {
        SCOPED_TRACE(fold ? "rows of several lines" : "one line of columns");
        TPRGrid* grid = fittedTable(page, {30, 90, 45, 120, 130, 60, 60, 70, 70, 70, 70, 80, 80, 50});
        grid->MayFoldRows = fold;
        for (int c = 1; c <= 14; ++c) {
            grid->TextColumn(c)->SetText(headings[c - 1]);
            grid->SetCells(c, 1, cells[c - 1]);
        }
        report.RecordedPages.clear();
        ASSERT_TRUE(PrintPages(report, {&page}));
        QStringList texts;
        for (const auto& r : report.RecordedPages.first())
            if (r.Op == "text")
                texts << r.Text;
        QSet<QString> words;
        for (const QString& t : texts)
            for (const QString& w : t.split(' ', Qt::SkipEmptyParts))
                words << w;
        for (const QStringList& list : {headings, cells}) {
            for (const QString& text : list) {
                for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
                    if (word != material) {
                        EXPECT_TRUE(words.contains(word)) << word.toStdString() << "\n"
                                                          << texts.join(" | ").toStdString();
                    }
                }
            }
        }
        EXPECT_EQ(words.contains(material), fold);
        if (!fold) {
            EXPECT_LE(rightEdge(*grid), page.ClientRect().Width());
            // Its lines one after the other hold every letter.
            QString pieces;
            for (const QString& t : texts)
                if (pieces.isEmpty() ? t.size() > 2 && material.startsWith(t) : material.mid(pieces.size()).startsWith(t))
                    pieces += t;
            EXPECT_EQ(pieces, material);
        }
        delete grid;
    }
}

// A header text that needs more lines than designed moves what the design
// placed under it down by as much (and what stands under that in turn);
// what stands beside it keeps its place, and nothing prints over another.
// A number wider than its box takes a smaller type rather than break.
TEST_F(Items, AHeaderTextThatGrowsMovesWhatStandsBelowIt)
{
    band->SetAlign(alTop);
    band->BandType = btPageHeader;
    band->SetHeight(120);
    auto* subject = new TPRText(band);
    subject->SetBounds(0, 0, 300, 30);
    subject->SetFontSize(12);
    subject->SetText("Einbauküche mit Hochschrankwand, Kochinsel und Theke nach Aufmaß");
    auto* below = new TPRLabel(band);
    below->SetBounds(0, 40, 300, 30);
    below->SetFontSize(12);
    below->Caption = "Darunter";
    auto* under = new TPRText(band);
    under->SetBounds(0, 80, 300, 30);
    under->SetFontSize(12);
    under->SetText("Ganz unten");
    auto* beside = new TPRLabel(band);
    beside->SetBounds(400, 40, 300, 30);
    beside->SetFontSize(12);
    beside->Caption = "Daneben";
    auto* weight = new TPRText(band);
    weight->SetBounds(800, 0, 100, 30);
    weight->SetFontSize(14);
    weight->SetText("1.195.484.640");
    ASSERT_TRUE(PrintPages(report, {&page}));
    // Baselines (PDF y grows upwards); the subject's lines are the texts
    // that are pieces of it.
    QHash<QString, double> baseline;
    int subjectLines = 0;
    double lowestSubjectLine = page.Height();
    for (const auto& r : records(0, "text")) {
        baseline[r.Text] = r.Args[1];
        if (subject->Text().contains(r.Text.trimmed())) {
            ++subjectLines;
            lowestSubjectLine = std::min(lowestSubjectLine, r.Args[1]);
        }
    }
    ASSERT_GE(subjectLines, 3);
    EXPECT_LT(baseline.value("Darunter"), lowestSubjectLine - 24) << "a full line below the subject's last";
    EXPECT_LT(baseline.value("Ganz unten"), baseline.value("Darunter") - 24);
    EXPECT_NEAR(baseline.value("Daneben"), page.Height() - 32 - 1 - 40 - 2 - 0.85 * 24, 1) << "beside: in place";
    EXPECT_TRUE(baseline.contains("1.195.484.640")) << "the number whole on one line";
}


// Texts side by side in a band are the columns of a table of one row: their
// placeholders are answered as the band prints, a long word of one takes the
// room the others leave, and a right-aligned last text ends at the table's
// right edge; the row stands where the design put it (not right under the
// text above it) and, grown to more lines, moves what stands below it down.
TEST_F(Items, TextsSideBySideShareTheirRowAndMoveWhatStandsBelow)
{
    const QString customer = QStringLiteral("Müller-Lüdenscheidt-Großküchenmöbelmanufaktur");
    page.OnReplaceVars = [&](TPRItem*, QString& name) {
        if (name == "KUNDE")
            name = "10002 " + customer + " & Söhne GmbH";
        if (name == "DATEI")
            name = "Kueche";
    };
    band->SetAlign(alTop);
    band->BandType = btPageHeader;
    band->AutoStretch = true;
    band->SetHeight(130);
    auto* above = new TPRText(band);
    above->SetBounds(0, 0, 300, 24);
    above->SetFontSize(12);
    above->SetText("Oben");
    auto* row = new TPRGrid(band);
    row->SetBounds(0, 60, 1000, 30);
    row->SideBySideTexts = true;
    row->SetCols(3);
    const QList<std::tuple<QString, int, TAlignment>> design = {
        {"Titel", 200, taLeftJustify}, {"«Datei»", 300, taLeftJustify}, {"«Kunde»", 200, taRightJustify}};
    for (int c = 1; c <= 3; ++c) {
        TPRText* column = row->TextColumn(c);
        column->SetFontSize(12);
        column->Alignment = std::get<2>(design[c - 1]);
        column->SetText(std::get<0>(design[c - 1]));
        row->SetColWidth(column, std::get<1>(design[c - 1]));
    }
    auto* below = new TPRText(band);
    below->SetBounds(0, 100, 300, 24);
    below->SetFontSize(12);
    below->SetText("Darunter");
    ASSERT_TRUE(PrintPages(report, {&page}));

    QHash<QString, double> baseline;
    QStringList words;
    double lowestCustomerLine = page.Height();
    for (const auto& r : records(0, "text")) {
        baseline[r.Text.trimmed()] = r.Args[1];
        words << r.Text.split(' ', Qt::SkipEmptyParts);
        if (r.Text.contains("10002") || r.Text.contains("Söhne") || r.Text.contains(customer))
            lowestCustomerLine = std::min(lowestCustomerLine, r.Args[1]);
    }
    EXPECT_TRUE(words.contains(customer)) << words.join(" | ").toStdString();
    EXPECT_TRUE(words.contains("Kueche"));
    EXPECT_FALSE(words.join(' ').contains(QChar(0x00AB))) << "no placeholder prints as designed";
    EXPECT_NEAR(baseline.value("Titel"), baseline.value("Oben") - 60, 2) << "the row at its own place";
    EXPECT_LT(lowestCustomerLine, baseline.value("Titel") - 20) << "the customer's row has more than one line";
    EXPECT_LT(baseline.value("Darunter"), lowestCustomerLine - 20) << "what stands below moved under the row";
    TPRItem* last = row->Column(3);
    EXPECT_NEAR(last->Left() + last->Width(), 1000, 3) << "the customer at the table's right edge";
    EXPECT_LT(row->Column(2)->Width(), 300) << "the file name gave room";
}

// The picture of a header or footer as a workshop saves it: a PNG logo is
// read as its pixels and printed; a JPEG cut short or damaged, and data
// that is no picture, are refused with a reason and the item holds none.
TEST_F(Items, AHeaderPictureIsAWholeJpegOrAPictureQtReads)
{
    QImage logo(120, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    ASSERT_TRUE(logo.save(home.file("logo.png"), "PNG"));
    ASSERT_TRUE(logo.save(home.file("logo.jpg"), "JPG"));
    const QByteArray jpeg = home.readFile("logo.jpg");

    auto* image = new TPRJpegImage(band);
    image->Name = "Kopf";
    image->SetBounds(0, 0, 300, 100);
    QString error;
    ASSERT_TRUE(image->SetJpeg(home.readFile("logo.png"), &error)) << error.toStdString();
    EXPECT_EQ(image->PictureWidth(), 120);
    EXPECT_EQ(image->PictureHeight(), 40);
    EXPECT_TRUE(image->Jpeg().isEmpty());
    ASSERT_TRUE(PrintPages(report, {&page}));
    EXPECT_EQ(records(0, "image").size(), 1);

    struct Case {
        const char* name;
        QByteArray bytes;
        QString reason;
    } refused[] = {
        {"a JPEG cut short", jpeg.left(jpeg.size() * 2 / 3),
         QStringLiteral("Kein lesbares JPEG-Bild: die Datei endet vor dem Ende des Bildes, sie ist unvollständig")},
        {"a PNG cut short", home.readFile("logo.png").left(60),
         QStringLiteral("Die Datei ist kein JPEG-Bild und auch kein anderes Bild, das gelesen werden kann")},
        {"no picture", QByteArray("RV QUORIX"),
         QStringLiteral("Die Datei ist kein JPEG-Bild und auch kein anderes Bild, das gelesen werden kann")},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(image->SetJpeg(jpeg));
        EXPECT_EQ(image->PictureWidth(), 120);
        error.clear();
        EXPECT_FALSE(image->SetJpeg(c.bytes, &error));
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(image->PictureWidth(), 0);
        EXPECT_TRUE(image->Jpeg().isEmpty());
    }
}
