// The calculation list and the price list on the demo order, by name and code.

#include "reports/CalculationDocument.h"
#include "reports/CostCalculation.h"
#include "tests/reports/DemoDocuments.h"

#include <QRegularExpression>
#include <cmath>

namespace {

using demodocs::pdfText;
using demodocs::qpdfClean;

TEST(CalculationDocument, MeasureColumnsByLetter)
{
    // V, P, G and O select the volume, percent, weight and surface texts; any other letter comes
    // back as itself followed by " Undefiniert ".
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
    // Spalte1=X is a column letter with no measure, so "Undefiniert" appears. Spalte2=Gewicht adds
    // the weight column with "kg", and the list is titled "Kostenaufstellung".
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
    // Code 103 writes the price list. The check that follows shows the calculation file from code
    // 3 still holds its own title afterwards.
    PrintDocumentByCode(QStringLiteral("A"), 103);
    EXPECT_TRUE(pdfText(calculation).contains(QStringLiteral("Kalkulationsliste")));
    const QString prices = demo.pdf + QStringLiteral("/Kueche_Preisliste.PDF");
    ASSERT_TRUE(QFile::exists(prices));
    EXPECT_TRUE(qpdfClean(prices));
    const QString priceText = pdfText(prices);
    EXPECT_TRUE(priceText.contains(QStringLiteral("Preisliste"))) << priceText.toStdString();
    // The price list has no waste lines, unlike the calculation list.
    EXPECT_FALSE(priceText.contains(QStringLiteral("Verschnitt"))) << priceText.toStdString();
    EXPECT_FALSE(priceText.contains(QStringLiteral("Morvi")));
}

// Read back from the calculation list of the demo order, with every kind of
// line switched on: on each line that shows a quantity, a unit price and an
// amount, the quantity as printed times the price as printed is the amount
// to the cent.
TEST(CalculationDocument, EveryPricedLineMultipliesOutAsPrinted)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    demodocs::DemoDocuments demo;
    demo.run({}, {});
    demo.load();
    // Every listed line kind is switched on so that as many priced lines as possible are printed
    // and checked.
    for (const char* box : {"Kalk_dm", "Kalk2", "Kalk3", "kalk10", "Kalk11", "Kalk12", "KalkZeitenPlattenzuschnitte",
                            "KalkZeitenProfilezuschnitte", "KalkZeitenBekanten", "KalkZeitenFertigung",
                            "CB_Furnier_berechnen"})
        settings::set(QString::fromLatin1(box), true);
    Order().Header.set(QStringLiteral("Kalkulation_R"), QStringLiteral("50 %"));
    Order().Header.set(QStringLiteral("Kalkulation_V"), QStringLiteral("100 %"));
    MainSettings().Gitterrostraster = true;
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("KALK"));
    const QString kalk = demo.pdf + QStringLiteral("/Kueche_KALK.PDF");
    ASSERT_TRUE(QFile::exists(kalk));
    const QString text = pdfText(kalk);
    // "2,160 m²   41,60 €   89,86 €" or a detail's "[89,86 €]".
    static const QRegularExpression priced(QStringLiteral(
        R"re((\d{1,3}(?:\.\d{3})*,\d+) (\S+(?: \S+)?)\s+(\d{1,3}(?:\.\d{3})*,\d{2,}) €\s+\[?(-?\d{1,3}(?:\.\d{3})*,\d\d) €)re"));
    // Removes the thousands dots and turns the comma into a point: "1.234,56" becomes 1234.56.
    const auto number = [](QString t) { return t.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); };
    int lines = 0;
    QStringList wrong;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = priced.match(line);
        if (!m.hasMatch())
            continue;
        ++lines;
        const double quantity = number(m.captured(1)), price = number(m.captured(3)), amount = number(m.captured(4));
        // Half a cent of rounding is allowed: 2,160 * 41,60 = 89,856, which prints as 89,86 and
        // passes. The 1e-9 keeps a difference of exactly half a cent from failing through floating
        // point.
        if (std::abs(quantity * price - amount) > 0.005 + 1e-9)
            wrong << line.simplified();
    }
    // At least 16 lines have to match, so a change in the print layout that stops the pattern from
    // matching cannot pass with nothing checked.
    EXPECT_GT(lines, 15) << text.toStdString();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
    for (const char* material : {"ARBEITSPLATTE 38 BUCHE", "MELAMIN 19 ANTHRAZIT", "Kante ", "Arbeitszeit Bekanten",
                                 "TOPFBAND 110", "Versiegeln "})
        EXPECT_TRUE(text.contains(QString::fromUtf8(material))) << material;
    MainSettings().Gitterrostraster = false;
}

} // namespace
