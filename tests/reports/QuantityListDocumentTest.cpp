// The quantity-list documents on the demo order: by batch, by name and by
// code, with their sections, subtotals, totals, file names and language.

#include "platform/ProgramState.h"
#include "reports/PrintTextTranslation.h"
#include "reports/QuantityListDocument.h"
#include "tests/reports/DemoDocuments.h"

#include <QRegularExpression>

namespace {

using demodocs::pdfText;
using demodocs::qpdfClean;

// Settings text that turns on all eight sections; CBMengenliste9 is left out here and is set only
// around its own print below.
const QByteArray allSections = "CBMengenliste1=1\r\nCBMengenliste2=1\r\nCBMengenliste3=1\r\nCBMengenliste4=1\r\n"
                               "CBMengenliste5=1\r\nCBMengenliste6=1\r\nCBMengenliste7=1\r\nCBMengenliste8=1\r\n";

TEST(QuantityListDocument, DemoOrderListsByBatchNameAndCode)
{
    // The test reads the PDF text with pdftotext and checks the file with qpdf, so it is skipped
    // where either tool is missing.
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    // The second file, Kueche_Bedarf.PDF, carries the name given after "=".
    demo.run(allSections, "PDF MENGENLISTE\r\nPDF PLATTENBEDARF=Bedarf\r\n");
    const QString list = demo.pdf + QStringLiteral("/Kueche_Mengenliste.PDF");
    // The run's log is printed if the list was not written.
    ASSERT_TRUE(QFile::exists(list)) << demo.home.readFile("QUORIX.LOG").toStdString();
    EXPECT_TRUE(qpdfClean(list));
    const QString text = pdfText(list);
    for (const char* expected : {"Mengenliste", "Plattenwerkstoffe", "Stangenwerkstoffe", "Artikel", "Kanten",
                                 "Auftrag", "Lager", "Dispo", "Gewicht", "MELAMIN", "GESAMTSUMME"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    const QString summary = demo.pdf + QStringLiteral("/Kueche_Bedarf.PDF");
    ASSERT_TRUE(QFile::exists(summary));
    EXPECT_TRUE(pdfText(summary).contains(QStringLiteral("Originalplatten Bedarf")));

    // Once loaded, the sections are set again so the prints below take them from the settings
    // instead of the run's text.
    demo.load();
    for (int i = 1; i <= 8; ++i)
        settings::set(QStringLiteral("CBMengenliste%1").arg(i), true);
    QFile::remove(list);
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("Mengenliste"));
    ASSERT_TRUE(QFile::exists(list));
    // Keeps only the "SUMME" lines, with spacing evened out, so two prints compare by their totals
    // and not by layout.
    const auto totals = [](const QString& t) {
        QStringList lines;
        for (const QString& line : t.split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("SUMME")))
                lines << line.simplified();
        return lines;
    };
    EXPECT_EQ(totals(pdfText(list)), totals(text));
    EXPECT_EQ(totals(text).size(), 3) << "boards, bars, edges; articles have no measure";

    // The remnant list has its own file name and only the remnant section.
    PrintDocumentByCode(QStringLiteral("A"), 113);
    const QString remnants = demo.pdf + QStringLiteral("/Kueche_ResteListe.PDF");
    ASSERT_TRUE(QFile::exists(remnants));
    const QString remnantText = pdfText(remnants);
    EXPECT_TRUE(remnantText.contains(QStringLiteral("Resteliste")));
    EXPECT_FALSE(remnantText.contains(QStringLiteral("Plattenwerkstoffe")));

    // The requirement list, and after it the quantity list as designed.
    PrintDocumentByCode(QStringLiteral("A"), 120);
    ASSERT_TRUE(QFile::exists(list));
    EXPECT_TRUE(pdfText(list).contains(QStringLiteral("Bedarfsliste")));

    // Only material to order: hidden rows still count in the totals.
    QFile::remove(list);
    settings::set(QStringLiteral("CBMengenliste9"), 1);
    PrintDocumentByCode(QStringLiteral("A"), 4);
    const QString onlyToOrder = pdfText(list);
    // Reset straight after the print so later prints list every row again.
    settings::set(QStringLiteral("CBMengenliste9"), 0);
    EXPECT_EQ(totals(onlyToOrder), totals(text));
    // Hiding rows may only shorten the list, while the totals above must stay the same.
    EXPECT_LE(onlyToOrder.count(QLatin1Char('\n')), text.count(QLatin1Char('\n')));
}

TEST(QuantityListDocument, PalletModeTranslatesAndPrintsReserveRows)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    demodocs::DemoDocuments demo;
    demo.run(allSections, {});
    demo.load();
    for (int i = 1; i <= 8; ++i)
        settings::set(QStringLiteral("CBMengenliste%1").arg(i), true);
    ASSERT_TRUE(demo.home.writeFile(QStringLiteral("Languages.CSV"),
                                    "Text;DE;EN\r\nPlattenwerkstoffe;;Board materials\r\n"));
    Order().Notiz1.SetRowCount(2);
    // Row 1 of the order note selects the language for this order's documents.
    Order().Notiz1.SetCell(1, 1, QStringLiteral(".Language=EN"));
    const bool pallet = Program().PalletMode;
    Program().PalletMode = true;
    // Cleared so that the file just written is read, not tables cached by the run.
    ClearPrintLanguageTables();
    PrintDocumentByCode(QStringLiteral("A"), 4);
    Program().PalletMode = pallet;
    const QString text = pdfText(demo.pdf + QStringLiteral("/Kueche_Mengenliste.PDF"));
    EXPECT_TRUE(text.contains(QStringLiteral("Board materials"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("GESAMTSUMME"))) << "reserve rows replace the grand total";
    // Unknown headings went into the file for translating.
    EXPECT_TRUE(demo.home.readFile(QStringLiteral("Languages.CSV")).contains("Gewicht\r\n"));
    // The language and the tables are globals, so they are cleared for the tests that follow.
    PrintLanguage().clear();
    ClearPrintLanguageTables();
}

} // namespace
