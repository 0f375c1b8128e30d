// The demo order's documents read back from outside: every column of the
// tables on the page, no designed placeholder texts, landscape pages using
// their width and sizes printed as the order holds them.

#include "tests/reports/DemoDocuments.h"

#include "workspace/OrderModel.h"
#include "foundation/StringGrid.h"
#include "reports/CuttingPlanDocument.h"

#include <QDirIterator>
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
        // The page number sits at the right edge of the landscape page.
        const QList<Word> pageWords = layout.named(QStringLiteral("Seite"));
        ASSERT_FALSE(pageWords.isEmpty()) << page;
        EXPECT_GT(pageWords.first().xMax, 700) << page << "\n" << layout.text().toStdString();
    }
    // The order list keeps its rows: the identifiers of the demo's parts.
    const QString list = layoutOf(demo.pdf + QStringLiteral("/Kueche_Auftragsliste.PDF")).text();
    for (const char* identifier : {"Boden", "Traverse", "Griff", "Sockelleiste"})
        EXPECT_TRUE(list.contains(QString::fromUtf8(identifier))) << identifier << "\n" << list.toStdString();
    // The plan's parts table keeps its rows and the plan picture spans the
    // landscape page.
    const Layout plans = layoutOf(demo.pdf + QStringLiteral("/Kueche_Schnittplan.PDF"));
    EXPECT_FALSE(plans.named(QStringLiteral("176,5")).isEmpty()) << plans.text().toStdString();
    const TPRImage& picture = *SchnittplanItems().SchnittplanImage;
    EXPECT_GT(picture.Width(), 1500);
}

} // namespace
