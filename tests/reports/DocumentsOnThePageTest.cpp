// The demo order's documents read back from outside: every column of the
// tables on the page, no designed placeholder texts, landscape pages using
// their width and sizes printed as the order holds them.

#include "tests/reports/DemoDocuments.h"

#include "workspace/OrderModel.h"
#include "foundation/StringGrid.h"
#include "foundation/MasterTable.h"
#include "reports/CuttingPlanDocument.h"

#include <QDirIterator>
#include <QHash>
#include <QPushButton>
#include <QRegularExpression>

namespace {

struct Word {
    QString text;
    double xMin = 0, xMax = 0, yMin = 0;
    int page = 0;
};

struct Layout {
    QList<double> pageWidths;
    QList<Word> words;
    QString text() const
    {
        QStringList all;
        for (const Word& w : words)
            all << w.text;
        return all.join(QLatin1Char(' '));
    }
    QList<Word> named(const QString& text) const
    {
        QList<Word> found;
        for (const Word& w : words)
            if (w.text == text)
                found << w;
        return found;
    }
};

QString unescaped(QString s)
{
    return s.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
}

// The words of a PDF with their boxes (pdftotext -bbox), page by page.
Layout layoutOf(const QString& file)
{
    Layout layout;
    const QString out = testsupport::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file,
                                                                           QStringLiteral("-")})
                            .output;
    const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\""));
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (const auto m = page.match(line); m.hasMatch()) {
            layout.pageWidths << m.captured(1).toDouble();
            continue;
        }
        if (const auto m = word.match(line); m.hasMatch())
            layout.words << Word{unescaped(m.captured(4)), m.captured(1).toDouble(), m.captured(3).toDouble(),
                                 m.captured(2).toDouble(), int(layout.pageWidths.size()) - 1};
    }
    return layout;
}

// Checks a document from outside: readable by qpdf, every word inside its
// page, no "COLn" of a designed table column.
void expectOnThePage(const QString& file)
{
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(demodocs::qpdfClean(file)) << file.toStdString();
    const Layout layout = layoutOf(file);
    ASSERT_FALSE(layout.pageWidths.isEmpty()) << file.toStdString();
    for (const Word& w : layout.words) {
        EXPECT_LE(w.xMax, layout.pageWidths.at(w.page) + 0.5) << file.toStdString() << ": " << w.text.toStdString();
        EXPECT_GE(w.xMin, -0.5) << file.toStdString() << ": " << w.text.toStdString();
        EXPECT_FALSE(QRegularExpression(QStringLiteral("^COL\\d+$")).match(w.text).hasMatch())
            << file.toStdString();
    }
}

// The headings of the order grid's visible columns, word by word.
QStringList orderGridHeadingWords()
{
    const OrderGrid& grid = Order().SG_Quorix;
    QStringList words;
    for (const auto& [display, width] : GridColumnsForTable(grid, 14, 2.0))
        if (width > 0)
            words << grid.GetDisplayCell(display, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

QStringList wordsOf(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Every word of the texts stands whole among the words of the document, as
// often as the texts hold it (a word broken over two lines or cut short is
// two other words or none; counting keeps a "0" or "US" printed elsewhere
// from standing in for the cell that lost it).
void expectWordsWhole(const QString& file, const QStringList& texts)
{
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(demodocs::qpdfClean(file)) << file.toStdString();
    const QString text = demodocs::pdfText(file);
    QHash<QString, int> found;
    for (const QString& w : wordsOf(text))
        ++found[w];
    QHash<QString, int> needed;
    for (const QString& t : texts)
        for (const QString& w : wordsOf(t))
            ++needed[w];
    QStringList missing;
    for (auto it = needed.cbegin(); it != needed.cend(); ++it)
        if (found.value(it.key()) < it.value())
            missing << QStringLiteral("%1 (%2 of %3)").arg(it.key()).arg(found.value(it.key())).arg(it.value());
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << file.toStdString() << ": missing " << missing.join(QStringLiteral(" | ")).toStdString()
                                   << "\n" << text.toStdString();
}

// The texts of the order's rows that a list prints: identifier, quantity,
// remark, material, length, width, edges and coatings.
QStringList orderRowTexts(bool onlyRowsWithEdges)
{
    const OrderGrid& g = Order().SG_Quorix;
    QStringList texts;
    for (int r = 1; r < g.RowCount(); ++r) {
        bool edges = false;
        for (int c = 7; c <= 12; ++c)
            edges = edges || !g.Cell(c, r).trimmed().isEmpty();
        if (onlyRowsWithEdges && !edges)
            continue;
        for (int c : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
            texts << g.Cell(c, r);
    }
    return texts;
}

// The first fields of every record of a master table, as its list prints them.
QStringList masterTableTexts(TDatenBank& table)
{
    QStringList texts;
    const int fields = std::min(table.FieldCount(), 30);
    if (table.First()) {
        do {
            for (int n = 1; n <= fields; ++n)
                texts << table.GetFieldByIndex(n);
        } while (table.Next());
    }
    return texts;
}

TEST(DocumentsOnThePage, EveryWordAndNumberOfTheDemoOrderIsOnItsDocumentsWhole)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    demo.run("Listendruck=1\r\n", {});
    demo.load(true);
    const QString pdf = demo.pdf + QStringLiteral("/Kueche_");

    // The order list's header names the order's edge bandings ("KA 1=...").
    QStringList header;
    for (int n = 1; n <= 10; ++n)
        if (const QString edge = Order().Header.text(QStringLiteral("Kante%1").arg(n)); !edge.isEmpty())
            header << QStringLiteral("KA%1=").arg(n, 2) + edge;
    ASSERT_FALSE(header.isEmpty());
    PrintDocumentByCode(QStringLiteral("A"), 0);
    expectWordsWhole(pdf + QStringLiteral("Auftragsliste.PDF"), orderRowTexts(false) + header);
    PrintDocumentByCode(QStringLiteral("A"), 100);
    expectWordsWhole(pdf + QStringLiteral("Kanten_BelagListe.PDF"), orderRowTexts(true));
    // The delivery note as the print dialog's tick gives it: its own dialog,
    // "Anzeigen" pressed.
    const auto previousExec = PrintDialogExec();
    const QString previousUserIni = Program().UserIniPath;
    Program().UserIniPath = demo.home.file(QStringLiteral("USER.INI"));
    PrintDialogExec() = [](QDialog& d) {
        if (auto* show = d.findChild<QPushButton*>(QStringLiteral("BitBtn4")))
            show->click();
        return 0;
    };
    PrintDocumentByCode(QStringLiteral("A"), 14);
    PrintDialogExec() = previousExec;
    Program().UserIniPath = previousUserIni;
    expectWordsWhole(pdf + QStringLiteral("Lieferschein.PDF"), orderRowTexts(false));

    // The plan's parts table: the texts of the parts on board plans, and the
    // drawer front's width as the order holds it.
    PrintDocumentByCode(QStringLiteral("A"), 1);
    const OrderGrid& g = Order().SG_Quorix;
    QStringList parts{QStringLiteral("176,5")};
    for (int r = 1; r < g.RowCount(); ++r)
        if (LocateKey(g.Cell(4, r), Platten))
            for (int c : {1, 3, 7, 8, 9, 10})
                parts << g.Cell(c, r);
    expectWordsWhole(pdf + QStringLiteral("Schnittplan.PDF"), parts);

    // Every master-data list: every word and number of the fields it prints.
    const QList<std::pair<const char*, TDatenBank*>> masters = {
        {"Kunden", Kunden}, {"Artikel", Artikel}, {"Platten", Platten}, {"Stangen", Stangen},
        {"Kanten", Kanten}, {"Service", Service}, {"Reste", Rest}};
    for (const auto& [name, table] : masters) {
        SCOPED_TRACE(name);
        PrintDocumentsByName(QStringLiteral("A"), QString::fromLatin1(name));
        expectWordsWhole(pdf + QStringLiteral("Stammdaten.PDF"), masterTableTexts(*table));
    }
}

TEST(DocumentsOnThePage, TheDemoOrdersTablesShowEveryColumnOnThePage)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    demo.run("Listendruck=1\r\nCBMengenliste5=1\r\n", "");
    demo.load();
    settings::set(QStringLiteral("Listendruck"), true);
    for (int code : {0, 100, 1, 10, 110, 202, 204})
        PrintDocumentByCode(QStringLiteral("A"), code);
    int files = 0;
    for (QDirIterator it(demo.pdf, {QStringLiteral("*.PDF")}, QDir::Files); it.hasNext();) {
        expectOnThePage(it.next());
        ++files;
    }
    EXPECT_GE(files, 6) << QDir(demo.pdf).entryList().join(' ').toStdString();

    // Every default column of the order list and of the edge and coating
    // list prints its heading; "Vorrang" is the last one.
    const QStringList headings = orderGridHeadingWords();
    ASSERT_GE(headings.size(), 14);
    for (const char* page : {"Auftragsliste", "Kanten_BelagListe"}) {
        const Layout layout = layoutOf(demo.pdf + QStringLiteral("/Kueche_") + page + QStringLiteral(".PDF"));
        for (const QString& word : headings)
            EXPECT_FALSE(layout.named(word).isEmpty()) << page << ": " << word.toStdString() << "\n"
                                                       << layout.text().toStdString();
    }

    // The plan parts table prints the drawer front's 176,5 as the order holds
    // it, on the page.
    const Layout plans = layoutOf(demo.pdf + QStringLiteral("/Kueche_Schnittplan.PDF"));
    EXPECT_FALSE(plans.named(QStringLiteral("176,5")).isEmpty()) << plans.text().toStdString();
    EXPECT_TRUE(plans.named(QStringLiteral("177")).isEmpty());

    // The statistics print their headings and material names whole.
    const QString statistics = layoutOf(demo.pdf + QStringLiteral("/Kueche_Statistik.PDF")).text();
    for (const char* whole : {"Anzahl", "Schnitt", "MELAMIN", "ANTHRAZIT", "Platten"})
        EXPECT_TRUE(statistics.split(QLatin1Char(' ')).contains(QString::fromUtf8(whole)))
            << whole << "\n" << statistics.toStdString();
}

TEST(DocumentsOnThePage, PageKeysAloneKeepTheRowsAndLandscapePagesUseTheirWidth)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    demo.run("Listendruck=1\r\n", "");
    demo.load();
    settings::set(QStringLiteral("Listendruck"), true);
    ASSERT_TRUE(demo.home.writeFile(QStringLiteral("PDF.INI"),
                                    "[AuftragsListe1]\r\nFormat=QUER\r\n"
                                    "[Schnittplan]\r\nFormat=QUER\r\nZeilenumbruch=J\r\n"
                                    "[Statistik-P]\r\nFormat=QUER\r\n"));
    for (int code : {0, 1, 10})
        PrintDocumentByCode(QStringLiteral("A"), code);
    for (const char* page : {"Auftragsliste", "Schnittplan", "Statistik"}) {
        const QString file = demo.pdf + QStringLiteral("/Kueche_") + page + QStringLiteral(".PDF");
        expectOnThePage(file);
        const Layout layout = layoutOf(file);
        ASSERT_FALSE(layout.pageWidths.isEmpty());
        EXPECT_GT(layout.pageWidths.first(), 800) << page << " is landscape";
        // The page number sits at the right edge of the landscape page (the
        // topmost "Seite": an identifier of the demo reads "US Seite").
        QList<Word> pageWords = layout.named(QStringLiteral("Seite"));
        ASSERT_FALSE(pageWords.isEmpty()) << page;
        std::sort(pageWords.begin(), pageWords.end(), [](const Word& a, const Word& b) { return a.yMin < b.yMin; });
        EXPECT_GT(pageWords.first().xMax, 700) << page << "\n" << layout.text().toStdString();
    }
    // The order list keeps its rows, every word whole.
    expectWordsWhole(demo.pdf + QStringLiteral("/Kueche_Auftragsliste.PDF"), orderRowTexts(false));
    // The plan's parts table keeps its rows and the plan picture spans the
    // landscape page.
    const Layout plans = layoutOf(demo.pdf + QStringLiteral("/Kueche_Schnittplan.PDF"));
    EXPECT_FALSE(plans.named(QStringLiteral("176,5")).isEmpty()) << plans.text().toStdString();
    const TPRImage& picture = *SchnittplanItems().SchnittplanImage;
    EXPECT_GT(picture.Width(), 1500);
}

} // namespace
