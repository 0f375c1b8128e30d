// The workshop lists of the demo order, each through the print dispatch.

#include "platform/Process.h"
#include "tests/reports/DemoDocuments.h"

#include <QRegularExpression>

namespace {

using demodocs::pdfText;
using demodocs::qpdfClean;

TEST(ListDocumentsDemo, EveryListOfTheDemoOrder)
{
    // The checks below rely on both tools being present; without either one, the test is skipped
    // instead of failing.
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    demo.run({}, {});
    demo.load();
    MainSettings().RollenBerechnungAufschlag = 5;
    // The grid checks further down expect this code as the prefix of a numbered column entry, as
    // in AO-12.
    MainSettings().EditionCode = QStringLiteral("AO");
    // The opener is set to the command true, which does nothing, so printing opens no viewer;
    // xdg-open is set back at the end.
    platform::setDocumentOpener(QStringLiteral("true"));
    // Builds the path from the page name, for example Festpreisliste gives
    // <demo.pdf>/Kueche_Festpreisliste.PDF, then extracts its text. Deleting the file afterwards
    // means the next print of the same page is read fresh, not from an old file.
    const auto text = [&](const QString& page) {
        const QString file = demo.pdf + QStringLiteral("/Kueche_") + page + QStringLiteral(".PDF");
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
        EXPECT_TRUE(qpdfClean(file)) << file.toStdString();
        const QString t = pdfText(file);
        QFile::remove(file);
        return t;
    };
    // The multiline option makes ^ and $ match at each line of the extracted text, not only at its
    // ends.
    const auto has = [](const QString& t, const QString& pattern) {
        return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(t).hasMatch();
    };

    // The master-data lists: DocumentsOnThePage reads every word of them.

    PrintDocumentByCode(QStringLiteral("A"), 15);
    EXPECT_TRUE(text(QStringLiteral("Belagplanung")).contains(QStringLiteral("Belagplanung")))
        << "no coated rows: the header only";

    PrintDocumentByCode(QStringLiteral("A"), 114);
    const QString prices = text(QStringLiteral("Festpreisliste"));
    EXPECT_TRUE(has(prices, "MONTAGE\\s+S\\s+58,00 €\\s+348,00 €")) << prices.toStdString();
    EXPECT_TRUE(has(prices, "Summe:\\s+[0-9.]+,\\d\\d €")) << prices.toStdString();

    PrintDocumentByCode(QStringLiteral("A"), 116);
    const QString times = text(QStringLiteral("Zuschnittszeiten"));
    EXPECT_TRUE(has(times, "^\\s*MELAMIN 19 ANTHRAZIT\\s+\\d+,\\d\\d Std\\s*$")) << times.toStdString();

    PrintDocumentByCode(QStringLiteral("A"), 117);
    const QString rolls = text(QStringLiteral("Rollenberechnung"));
    // 2 bars of 2500 mm, kerf 3 mm; the last part line names the two plinths.
    EXPECT_TRUE(has(rolls, "^\\s*SOCKELLEISTE 60 BUCHE\\s+4,99\\s+5,00\\s+5\\s+5,25\\s+2\\s+2,63\\s*$"))
        << rolls.toStdString();

    // Both codes write the same RasterlisteReport page, and each run is read and removed before
    // the next.
    for (int code : {11, 12}) {
        PrintDocumentByCode(QStringLiteral("A"), code);
        const QString grid = text(QStringLiteral("RasterlisteReport"));
        // The material wraps in its column, every word whole.
        EXPECT_TRUE(has(grid, "^\\s*MELAMIN 19\\s+2800\\s+AO-\\d+\\s+.*\\n\\s*ANTHRAZIT\\s")) << code << "\n"
                                                                                    << grid.toStdString();
        EXPECT_TRUE(has(grid, "Gesamt: [0-9,]+m")) << grid.toStdString();
    }
    // These settings are global and shared with later tests, so they are set back here.
    platform::setDocumentOpener(QStringLiteral("xdg-open"));
    MainSettings().EditionCode.clear();
    MainSettings().RollenBerechnungAufschlag = -2;
}

} // namespace
