// The calculation list and the price list on the demo order, by name and code.

#include "reports/CalculationDocument.h"
#include "reports/CostCalculation.h"
#include "tests/reports/DemoDocuments.h"

namespace {

using demodocs::pdfText;
using demodocs::qpdfClean;

TEST(CalculationDocument, MeasureColumnsByLetter)
{
    TDruckDaten line;
    line.VolumeText = "1,2";
    line.PercentText = "50";
    line.WeightText = "30";
    line.SurfaceText = "4,5";
    const QList<std::pair<const char*, const char*>> cases = {
        {"V", "1,2"}, {"P", "50"}, {"G", "30"}, {"O", "4,5"}, {"X", "X Undefiniert "}};
    for (const auto& [letter, expected] : cases)
        EXPECT_EQ(CalculationMeasureText(line, QString::fromLatin1(letter)), QString::fromLatin1(expected)) << letter;
}

TEST(CalculationDocument, DemoOrderByNameAndCode)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    demo.run({}, {});
    ASSERT_TRUE(demo.home.writeFile(QStringLiteral("PDF.INI"),
                                    "[KALK]\r\nSpalte1=X\r\nSpalte2=Gewicht\r\nKalkulationsliste=Kostenaufstellung\r\n"));
    demo.load();
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("KALK"));
    const QString kalk = demo.pdf + QStringLiteral("/Kueche_KALK.PDF");
    ASSERT_TRUE(QFile::exists(kalk));
    EXPECT_TRUE(qpdfClean(kalk));
    const QString text = pdfText(kalk);
    for (const char* expected : {"Kostenaufstellung", "Kueche", "10002 Meier", "Undefiniert", "Verschnitt", "Kalkulation", "kg", "[89,86"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("m³"))) << "the volume column is not chosen";

    // By code, without a name, the price list is written under its own name
    // and leaves the calculation list of the order alone.
    PrintDocumentByCode(QStringLiteral("A"), 3);
    const QString calculation = demo.pdf + QStringLiteral("/Kueche_Kalkulation.PDF");
    ASSERT_TRUE(QFile::exists(calculation));
    PrintDocumentByCode(QStringLiteral("A"), 103);
    EXPECT_TRUE(pdfText(calculation).contains(QStringLiteral("Kalkulationsliste")));
    const QString prices = demo.pdf + QStringLiteral("/Kueche_Preisliste.PDF");
    ASSERT_TRUE(QFile::exists(prices));
    EXPECT_TRUE(qpdfClean(prices));
    const QString priceText = pdfText(prices);
    EXPECT_TRUE(priceText.contains(QStringLiteral("Preisliste"))) << priceText.toStdString();
    EXPECT_FALSE(priceText.contains(QStringLiteral("Verschnitt"))) << priceText.toStdString();
    EXPECT_FALSE(priceText.contains(QStringLiteral("Morvi")));
}

} // namespace
