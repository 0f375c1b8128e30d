// The statistics document on the demo order: written by a batch run of the
// program and printed through the print dispatch by name and by code.

#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SystemInfo.h"
#include "reports/DocumentFrame.h"
#include "reports/PrintDispatch.h"
#include "reports/Services.h"
#include "reports/StatisticsDocument.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/TestSupport.h"
#include "tests/reports/DemoDocuments.h"

#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

using demodocs::pdfText;
using demodocs::qpdfClean;

TEST(StatisticsDocument, PercentOfIsEmptyForBaseZero)
{
    EXPECT_EQ(PercentOf(QStringLiteral("0"), QStringLiteral("5")), QString());
    EXPECT_EQ(PercentOf(QString(), QStringLiteral("5")), QString());
    EXPECT_EQ(PercentOf(QStringLiteral("8"), QStringLiteral("1")), FormatNumber(12.5, 1, true, QStringLiteral("%")));
    EXPECT_EQ(PercentOf(QStringLiteral("8"), QStringLiteral("0")), QString());
}

TEST(StatisticsDocument, DemoOrderByBatchNameAndCode)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    demodocs::DemoDocuments demo;
    demo.run({}, "PDF STATISTIK\r\n");
    const QString& pdf = demo.pdf;
    const QString batchFile = pdf + QStringLiteral("/Kueche_Statistik.PDF");
    ASSERT_TRUE(QFile::exists(batchFile)) << demo.home.readFile("QUORIX.LOG").toStdString();
    EXPECT_TRUE(qpdfClean(batchFile));
    const QString batchText = pdfText(batchFile);
    for (const char* expected : {"Statistik", "Platten", "Material m²", "Stangen", "Teil A/E", "Kanten",
                                 "Ø Länge", "Arbeitszeiten", "Kanten: 0,23 Std", "GRIFF 128", "Zeit: "})
        EXPECT_TRUE(batchText.contains(QString::fromUtf8(expected))) << expected << "\n" << batchText.toStdString();

    EXPECT_FALSE(batchText.contains(QStringLiteral("DATEINAME"))) << "the header's placeholders are answered";
    // The utilisation prints whole (two digits before the comma on the demo's boards).
    const QString melamin = batchText.section(QStringLiteral("MELAMIN 19"), 1).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(melamin.contains(QRegularExpression(QStringLiteral("\\b\\d{2},\\d ?%")))) << melamin.toStdString();

    // In this process: the optimised and saved order, printed by the dispatch.
    demo.load();
    FO_Drucken().StatistikMitArtikel->setChecked(false);
    QFile::remove(batchFile);
    PDF_Form().PDFReport.RecordLayout = true;
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("A-Statistik"));
    PDF_Form().PDFReport.RecordLayout = false;
    ASSERT_TRUE(QFile::exists(batchFile));
    const QString byName = pdfText(batchFile);
    EXPECT_TRUE(byName.contains(QStringLiteral("Platten"))) << byName.toStdString();
    EXPECT_FALSE(byName.contains(QStringLiteral("GRIFF 128"))) << "articles only when asked for";
    EXPECT_FALSE(byName.contains(QStringLiteral("Versiegeln")));
    // The order number column is laid out at width 0 after the boards section.
    EXPECT_EQ(StatisticsGrid().Column(12)->Width(), 0);
    ASSERT_FALSE(PDF_Form().PDFReport.RecordedPages.isEmpty());

    // The sealing variant has its own file; the statistics stay.
    PrintDocumentByCode(QStringLiteral("A"), 115);
    const QString sealingFile = pdf + QStringLiteral("/Kueche_GFK-Statistik.PDF");
    ASSERT_TRUE(QFile::exists(sealingFile));
    EXPECT_TRUE(qpdfClean(sealingFile));
    EXPECT_EQ(pdfText(batchFile), byName);
    const QString sealing = pdfText(sealingFile);
    for (const char* expected : {"Versiegeln", "Vorhand.", "Gesamt"})
        EXPECT_TRUE(sealing.contains(QString::fromUtf8(expected))) << expected << "\n" << sealing.toStdString();
}

} // namespace
