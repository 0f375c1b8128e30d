// The demo order, optimised and booked by the program's own batch run, gives
// calculation lines, statistics and quantity-list rows without error.

#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "foundation/MemoryTable.h"
#include "platform/ProgramState.h"
#include "reports/CostCalculation.h"
#include "reports/OrderStatistics.h"
#include "workspace/QuantityLists.h"
#include "reports/WorkTimes.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Flags formatted numbers that came out as NaN or infinity. The text is lower-cased first, so
// "NaN", "nan", "INF" and "Inf" are all caught.
bool badNumberText(const QString& text)
{
    const QString t = text.toLower();
    return t.contains(QStringLiteral("nan")) || t.contains(QStringLiteral("inf"));
}

TEST(DemoOrderCalc, OptimisedDemoOrderGivesLinesStatisticsAndLists)
{
    testsupport::ProgramHome home;
    // The batch run works on a copy of the demo, so the order file it saves lands in the temporary
    // home and the demo folder stays as it is.
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    {
        QProcess p;
        // The program itself runs Demo.BAT with the home as its folder. It must end within 180 s
        // with exit code 0 before anything is loaded from the file it saved.
        testsupport::startBatchProgram(p, home.path(), QStringLiteral("Demo.BAT"), home.path());
        ASSERT_TRUE(p.waitForFinished(180000));
        ASSERT_EQ(p.exitCode(), 0);
    }
    // Order state and tables are rebuilt from nothing, so state left by an earlier test in this
    // process cannot change the result. The tables must be created before they can be opened.
    Order().Reset();
    FreeTables();
    CreateTables();
    for (TDatenBank* t : {Artikel, Service, Platten, Stangen, Kanten, Rest})
        ASSERT_TRUE(t->Open());
    const QStringList lines = codepage::splitLines(codepage::fromAnsi(home.readFile("Kueche.WOP")));
    ApplyOrderFileLines(lines, home.file("Kueche.WOP"), false);
    // An empty optimisation result would mean the batch run never optimised or saved the order,
    // and every check below would then be meaningless.
    ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    // Preisauswahl is fixed at 0, so the prices do not depend on what the saved order header
    // carries.
    Order().Header.set(QStringLiteral("Preisauswahl"), 0);

    CalculationSettings cs;
    // These switches and time parts turn on the sections whose headings are looked for below; a
    // heading whose switch is off would fail the texts check.
    cs.Kalk_dm = cs.Kalk2 = cs.Kalk3 = cs.kalk10 = cs.Kalk11 = cs.Kalk12 = true;
    cs.KalkZeitenPlattenzuschnitte = cs.KalkZeitenProfilezuschnitte = true;
    cs.KalkZeitenBekanten = cs.KalkZeitenFertigung = true;
    cs.CB_Furnier_berechnen = true;
    cs.GratingMode = true;
    cs.MWST_Satz = QStringLiteral("19");
    cs.Surcharges = {{QStringLiteral("Verpackung"), QStringLiteral("25"), QStringLiteral("3")}};
    // All the rates are non-zero, so ComputeWorkTimes later gets positive hours for board cutting
    // and edging from the same values.
    cs.WorkTimes.TE_Stundenlohn = 48;
    cs.WorkTimes.TE_Schnittgeschw = 20;
    cs.WorkTimes.TE_Stunde_Stange = 40;
    cs.WorkTimes.TE_Schnittzeit_stange = 10;
    cs.WorkTimes.KanteStundenlohn = 50;
    cs.WorkTimes.KanteGeschwindigkeit = 12;
    ComputeOrderCalculation(true, cs);
    const QVector<TDruckDaten>& calc = CalculationLines();
    // Every numeric column of each line is scanned, and each failure names the line's text and the
    // bad value.
    ASSERT_GT(calc.size(), 10);
    QStringList texts;
    for (const TDruckDaten& d : calc) {
        texts << d.Text;
        for (const QString& t : {d.QuantityText, d.UnitPriceText, d.TotalText, d.SubtotalText, d.PercentText,
                                 d.VolumeText, d.WeightText, d.SurfaceText})
            EXPECT_FALSE(badNumberText(t)) << d.Text.toStdString() << ": " << t.toStdString();
    }
    for (const char* t : {"Platten- /Belagwerkstoffe", "MELAMIN 19 ANTHRAZIT", "MELAMIN 19 ANTHRAZIT Zuschnitte",
                          "Stangenwerkstoffe", "Kanten", "Artikel", "TOPFBAND 110", "Arbeitszeit",
                          "Arbeitszeit Plattenzuschnitte", "Zuschläge", "SUMME"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    EXPECT_GT(CalculationTotal(), 0);

    // Each statistics kind is built in turn, and its first 12 columns are scanned from row 1. Only
    // P, S, A and the edge statistics must also report success; B and R need only give clean
    // cells.
    for (const char* kind : {"P", "S", "A", "B", "R"}) {
        BuildStatisticsTable(QString::fromLatin1(kind));
        for (int r = 1; r <= StatisticsTable().Rows(); ++r)
            for (int c = 1; c <= 12; ++c)
                EXPECT_FALSE(badNumberText(StatisticsTable().GetText(c, r))) << kind << r << c;
    }
    EXPECT_TRUE(BuildStatisticsTable(QStringLiteral("P")));
    EXPECT_TRUE(BuildStatisticsTable(QStringLiteral("S")));
    EXPECT_TRUE(BuildStatisticsTable(QStringLiteral("A")));
    EXPECT_TRUE(BuildEdgeStatistics());

    QuantityListSettings qs;
    // Six quantity-list kinds are each checked for finite quantity and weight in every row.
    for (const char* kind : {"P", "S", "O", "A", "K", "R"}) {
        BuildMengenliste(QString::fromLatin1(kind), qs);
        for (const TabellenRec& r : QuantityListRows())
            EXPECT_TRUE(std::isfinite(r.Quantity) && std::isfinite(r.Weight)) << kind;
    }
    // P and A are built again because QuantityListRows holds only the list built last. Both must
    // have rows.
    BuildMengenliste(QStringLiteral("P"), qs);
    EXPECT_FALSE(QuantityListRows().isEmpty());
    BuildMengenliste(QStringLiteral("A"), qs);
    EXPECT_FALSE(QuantityListRows().isEmpty());

    TArbeitszeiten_Rec rec;
    // The same work-time rates as the calculation give positive hours for board cutting and
    // edging.
    ComputeWorkTimes(rec, cs.WorkTimes);
    EXPECT_GT(rec.BoardCutting.Hours, 0);
    EXPECT_GT(rec.Edging.Hours, 0);
    // Tables and order are released, so later tests in the process start empty.
    FreeTables();
    Order().Reset();
}

} // namespace
