// What a plan's drawing reads of the order, the master tables and the truck
// data: the storage places, the material's oversize and the truck's loads,
// read where they are on the main thread and from a snapshot of them on any
// other thread, with the same headers and pictures.

#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "optimiser/FlawData.h"
#include "optimiser/PlanDrawing.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "workspace/OrderModel.h"
#include "workspace/ResultLine.h"
#include "workspace/SettingsFiles.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace plans;
using resultline::PlanHeader;

namespace {

PlanHeader header(const QString& material, qint64 length, qint64 width)
{
    PlanHeader h;
    h.material = material;
    h.thickness = 19;
    h.length = length;
    h.width = width;
    h.kerf = 40;
    return h;
}

QString board(const QString& material, qint64 length, qint64 width, int count = 1)
{
    PlanHeader h = header(material, length, width);
    h.trims[0] = h.trims[1] = h.trims[2] = h.trims[3] = 100;
    h.count = count;
    return resultline::planLine(h);
}

QString remnant(const QString& material, const QString& id, qint64 length, qint64 width)
{
    PlanHeader h = header(material, length, width);
    h.remnant = true;
    h.remnantId = id;
    return resultline::planLine(h);
}

QString part(int row, qint64 x, qint64 y, int nx, qint64 length, qint64 width)
{
    return resultline::partLine(resultline::Engine::Classic, row, QStringLiteral("P"), QString(), x, y, nx, 1, length,
                                width, false, 0, false, QString(), QString());
}

// A program in a home folder with its board, remnant and bar tables and an
// order of four rows.
class PlanSourcesTest : public ::testing::Test {
protected:
    testsupport::ProgramHome home;

    void SetUp() override
    {
        Order().Reset();
        home.writeFile("Platten.DAT",
                       testsupport::MasterTableLine({{1, "SPAN 19"}, {2, "2800"}, {3, "2070"}, {72, "Regal 1"}})
                           + testsupport::MasterTableLine({{1, "MDF 19"}, {2, "2800"}, {3, "2070"}, {46, "2"}, {47, "3,5"}, {72, "Regal 2"}})
                           + testsupport::MasterTableLine({{1, "HDF 8"}, {2, "2800"}, {3, "2070"}, {8, "2440"}, {9, "1220"}, {72, "Halle 3"}})
                           + testsupport::MasterTableLine({{1, "ACRYL 3"}, {2, "3050"}, {3, "2050"}}));
        home.writeFile("Rest.DAT", testsupport::MasterTableLine({{1, "0007"}, {2, "SPAN 19"}, {3, "1000"}, {4, "500"}, {7, "Wagen 2"}})
                                       + testsupport::MasterTableLine({{1, "0012"}, {2, "MDF 19"}, {3, "900"}, {4, "600"}, {7, "Wagen 5"}}));
        home.writeFile("Stangen.DAT", testsupport::MasterTableLine({{1, "ALU 20"}, {55, "Lager Süd"}}));
        CreateTables();
        for (TDatenBank* t : {Platten, Stangen, Rest})
            t->Open();
        OrderGrid& g = Order().SG_Quorix;
        g.SetRowCount(5);
        const char* remarks[] = {"", "Front", "Seite", "Boden", "Front"};
        for (int r = 1; r <= 4; ++r) {
            g.SetCell(1, r, QStringLiteral("Teil %1").arg(r));
            g.SetCell(2, r, QStringLiteral("4"));
            g.SetCell(3, r, QString::fromLatin1(remarks[r]));
            g.SetCell(7, r, r % 2 ? QStringLiteral("1") : QString());
            g.SetCell(9, r, r > 2 ? QStringLiteral("2") : QString());
        }
        // Labels from the order's identifiers, edges and colours by remark.
        settings::set("KennungFeldID", "1");
        settings::set("KantenAnzeigen", true);
        settings::set("Druckfarbe", true);
        settings::set("CB_Restplatten_anzeigen", true);
        settings::set("Trennschnitt", settings::choiceValue(1, QStringLiteral("Trennschnitt incl. Anschnitt")));
        MainSettings().ColourRules = {{0x80C0FF, "Front"}, {0xC0FFC0, "Boden"}};
    }
    void TearDown() override
    {
        Order().OptimisationResult.clear();
        Order().Reset();
        MainSettings().ColourRules.clear();
        FreeTables();
        flaw::ProgramFlawData().reset();
    }

    QImage drawn(int plan)
    {
        QImage image(700, 500, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        TPlanCanvasRec rec;
        PreparePlanBitmap(image, painter, rec);
        EXPECT_TRUE(DrawPlan(plan, rec));
        painter.end();
        return image;
    }
};

} // namespace

// Plans of boards in different storage places, remnants and a bar, drawn on
// four threads at once in different orders: every header and every picture
// is the one drawn alone on the main thread, where the places come from the
// tables themselves.
TEST_F(PlanSourcesTest, PlansDrawnOnSeveralThreadsHaveTheHeadersAndPicturesDrawnAlone)
{
    const QStringList lines = {
        board("SPAN 19", 28000, 20700, 2), part(1, 0, 0, 2, 6000, 4000), part(2, 0, 4040, 1, 12000, 3000),
        board("MDF 19", 28000, 20700), part(3, 0, 0, 3, 5000, 5000),
        board("HDF 8", 24400, 12200), part(4, 0, 0, 1, 20000, 10000),
        board("HDF 8", 25000, 12500), part(4, 0, 0, 2, 10000, 8000),
        board("ACRYL 3", 30500, 20500), part(1, 0, 0, 1, 6000, 4000),
        remnant("SPAN 19", "7", 10000, 5000), part(2, 0, 0, 1, 9000, 3000),
        resultline::remnantLine(resultline::Engine::Classic, QString(), 9040, 0, 900, 5000),
        remnant("MDF 19", "12", 9000, 6000), part(3, 0, 0, 1, 8000, 5000),
        board("ALU 20", 60000, 1), part(1, 0, 0, 3, 15000, 1),
    };
    Order().OptimisationResult = lines;
    const auto view = resultline::parseResult(lines);
    const int plans = int(view.plans.size());
    ASSERT_EQ(plans, 8);

    // Alone, on the main thread.
    QStringList headers;
    QList<QImage> pictures;
    for (int n = 1; n <= plans; ++n) {
        headers << PlanHeaderTextOfLines(lines, view.plans[n - 1].lineIndex, false);
        pictures << drawn(n);
    }
    const char* places[] = {"Regal 1", "Regal 2", "Halle 3", nullptr, nullptr, "Wagen 2", "Wagen 5", "Lager Süd"};
    for (int i = 0; i < plans; ++i) {
        SCOPED_TRACE(headers[i].toStdString());
        if (places[i])
            EXPECT_TRUE(headers[i].contains(QStringLiteral("  Lager=") + QString::fromUtf8(places[i])));
        else
            EXPECT_FALSE(headers[i].contains(QStringLiteral("Lager=")));
    }

    // Side by side, each thread with the print's snapshots.
    SettleDrawingSettings();
    const auto settingsNow = settings::TakeSnapshot();
    const auto sources = TakePlanSources();
    ASSERT_TRUE(settingsNow && sources);
    std::mutex guard;
    QStringList wrong;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const settings::ReadOnThisThreadFrom reads(settingsNow.get());
            const DrawFromOnThisThread draws(sources);
            for (int round = 0; round < 3; ++round)
                for (int k = 0; k < plans; ++k) {
                    const int n = 1 + (k + 3 * t) % plans;
                    const QString header = PlanHeaderTextOfLines(lines, view.plans[n - 1].lineIndex, false);
                    const bool same = drawn(n) == pictures[n - 1];
                    const std::lock_guard<std::mutex> lock(guard);
                    if (header != headers[n - 1])
                        wrong << QStringLiteral("plan %1: %2").arg(n).arg(header);
                    if (!same)
                        wrong << QStringLiteral("plan %1: picture").arg(n);
                }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();

    // A thread without the snapshot finds no place: it never reaches a table.
    QString bare;
    std::thread([&] {
        const settings::ReadOnThisThreadFrom reads(settingsNow.get());
        bare = PlanHeaderTextOfLines(lines, view.plans[0].lineIndex, false);
    }).join();
    EXPECT_FALSE(bare.isEmpty());
    EXPECT_FALSE(bare.contains(QStringLiteral("Lager="))) << bare.toStdString();
}

// The description of a plan (the print's page header) gives the material's
// own oversize with "Übermass berücksichtigen": from the set-up dialog's grid
// where it names the material, else from the board table; per edge or not,
// the material's figure. Without the box, or without an oversize, nothing.
TEST_F(PlanSourcesTest, DescriptionGivesTheMaterialsOversize)
{
    Order().OptimisationResult = {board("MDF 19", 28000, 20700), board("SPAN 19", 28000, 20700),
                                  board("ACRYL 3", 30500, 20500)};
    settings::set("Mit_Uebermass", true);
    settings::set("Kantenuebermass", true);
    settings::set("UebermassGrid", QVariantList{QStringList{"", "span 19", "1", "1,5"}});
    auto oversize = [](int line) {
        const QStringList d = GetPlanDescription(line).split(QStringLiteral("\r\n"));
        return d.filter(QRegularExpression("^Übermaß[LB]=")).join(QLatin1Char(' '));
    };
    EXPECT_EQ(oversize(0), QStringLiteral("ÜbermaßL=2 mm ÜbermaßB=3,5 mm"));
    EXPECT_EQ(oversize(1), QStringLiteral("ÜbermaßL=1 mm ÜbermaßB=1,5 mm"));
    EXPECT_EQ(oversize(2), QStringLiteral("ÜbermaßL= ÜbermaßB="));

    // The same from the print's snapshot on another thread.
    const auto settingsNow = settings::TakeSnapshot();
    const auto sources = TakePlanSources();
    QStringList onThread;
    std::thread([&] {
        const settings::ReadOnThisThreadFrom reads(settingsNow.get());
        const DrawFromOnThisThread draws(sources);
        for (int line = 0; line < 3; ++line)
            onThread << oversize(line);
    }).join();
    EXPECT_EQ(onThread, QStringList({oversize(0), oversize(1), oversize(2)}));

    settings::set("Mit_Uebermass", false);
    EXPECT_EQ(oversize(0), QStringLiteral("ÜbermaßL= ÜbermaßB="));
}

// Truck mode: a plan is a truck's load area and its header ends with the
// total weight and the loads of the front and rear axle, the weights of the
// rows (column 8) taken at the middle of each piece along the load length.
TEST_F(PlanSourcesTest, TruckPlanHeaderEndsWithTheAxleLoads)
{
    Program().FlawMode = true;
    Program().TruckMode = true;
    // Truck 1 (line 1): front axle at 1000 mm, rear axle at 5000 mm.
    flaw::ProgramFlawData().setLines({QStringLiteral("1|LKW 1|6000|2400|0|0|0|500|4500|0||3000"),
                                      QStringLiteral("2|LKW 2|7000|2400|0|0|0|1000|5000|0||3000")},
                                     true);
    OrderGrid& g = Order().SG_Quorix;
    g.SetCell(8, 1, QStringLiteral("100"));
    g.SetCell(8, 2, QStringLiteral("50"));
    g.SetCell(8, 3, QString());
    PlanHeader h;
    h.material = QStringLiteral("LKW");
    h.length = 70000;
    h.width = 24000;
    h.remnant = true;
    h.remnantId = QStringLiteral("1");
    h.hasStockText = true;
    h.stockText = QStringLiteral("LKW 2");
    PlanHeader other = h;
    other.remnantId = QStringLiteral("S1");
    // Row 1 centred at 1000 mm; row 2 twice, at 3000 and 5000 mm; row 3 weighs nothing.
    const QStringList lines = {resultline::planLine(h), part(1, 0, 0, 1, 20000, 10000),
                               part(2, 20000, 0, 2, 20000, 10000), part(3, 0, 12000, 1, 10000, 10000),
                               resultline::planLine(other), part(1, 0, 0, 1, 20000, 10000)};
    Order().OptimisationResult = lines;
    const QString header = PlanHeaderTextOfLines(lines, 0, false);
    EXPECT_TRUE(header.endsWith(QStringLiteral("  GesGew=200  AchsLV=125  AchsLH=75"))) << header.toStdString();
    // An identification with "S" is no truck of the list.
    const QString notTruck = PlanHeaderTextOfLines(lines, 4, false);
    EXPECT_FALSE(notTruck.contains(QStringLiteral("GesGew"))) << notTruck.toStdString();

    // The print's snapshot holds the loads: another thread draws the same header.
    const auto settingsNow = settings::TakeSnapshot();
    const auto sources = TakePlanSources();
    QString onThread;
    std::thread([&] {
        const settings::ReadOnThisThreadFrom reads(settingsNow.get());
        const DrawFromOnThisThread draws(sources);
        onThread = PlanHeaderTextOfLines(lines, 0, false);
    }).join();
    EXPECT_EQ(onThread, header);
}
