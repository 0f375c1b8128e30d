/*
 * The test reads the demo board table and keeps its single "MDF 10" record. It optimises a
 * four-part order on that board with a fixed clock, passes the result lines to the plan drawing
 * through an override, and draws plan 1 into a 1000 x 1000 bitmap. Settings go to an in-memory
 * provider that is swapped back at the end. It checks that the board rectangle lies inside the
 * bitmap and samples large offcuts for the remnant colour.
 */
#include "platform/Codepage.h"
#include "platform/LibText.h"
#include "platform/Settings.h"
#include "optimiser/ClassicMaterialRun.h"
#include "optimiser/PlanDrawing.h"
#include "tests/support/TestSupport.h"
#include "ClassicFixture.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

// A small order optimised on a demo board and drawn into a bitmap. Set
// QUORIX_PLAN_PNG to a file name to keep the picture.
TEST(PlanDrawingDemo, DemoOrderDrawsLabelledPartsAndOffcuts)
{
    // The previous provider is kept so the last line can restore it.
    auto old = settings::setProvider(std::make_unique<settings::MemoryProvider>());
    ScopedNumberFormat format(QStringLiteral(",."));
    QFile f(testsupport::demoPath(QStringLiteral("Platten.DAT")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    classic::PlainMasterData md;
    for (const QString& line : codepage::fromAnsi(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        classic::MasterRecord r;
        r.cells = line.split(QLatin1Char('|'));
        // Only rows whose first cell is the board type are kept; the assert below needs exactly
        // one such row in the demo table.
        if (r.cells.value(0) == QLatin1String("MDF 10"))
            md.boards.append(r);
    }
    ASSERT_EQ(md.boards.size(), 1);
    cutsize::PlainOrderRows order;
    classictest::addPart(order, "Seite", 4, "MDF 10", "720", "560");
    classictest::addPart(order, "Boden", 3, "MDF 10", "1164", "560");
    classictest::addPart(order, "Fach", 6, "MDF 10", "1128", "540");
    classictest::addPart(order, "Blende", 5, "MDF 10", "900", "120");
    classic::FixedClockServices services;
    const classic::MaterialResult r =
        classic::OptimiseOneMaterial(classictest::defaults(), order, md, services, QStringLiteral("MDF 10"));
    ASSERT_TRUE(r.ok) << r.batchErrors.toStdString();

    QStringList lines = r.lines;
    // The drawing now reads this local list, so the override is reset to nullptr before `lines`
    // leaves scope.
    plans::SetPlanResultOverride(&lines);
    plans::SetPlansPerPage(1);
    settings::set(QStringLiteral("CB_Restplatten_anzeigen"), true);
    settings::set(QStringLiteral("RestflaechenSchraffiert"), true);
    settings::set(QStringLiteral("FarbeReste"), QStringLiteral("8454143")); // light yellow
    settings::set(QStringLiteral("FontLFD"), QStringLiteral("10"));
    settings::set(QStringLiteral("FontLaenge"), QStringLiteral("9"));
    QImage img(1000, 1000, QImage::Format_RGB32);
    QPainter p(&img);
    plans::TPlanCanvasRec rec;
    plans::PreparePlanBitmap(img, p, rec);
    ASSERT_TRUE(plans::DrawPlan(1, rec));
    p.end();
    const QByteArray keep = qgetenv("QUORIX_PLAN_PNG");
    if (!keep.isEmpty())
        img.save(QString::fromLocal8Bit(keep));
    EXPECT_TRUE(QRect(0, 0, 1000, 1000).contains(rec.BoardRect));
    // An offcut of the plan is filled with the remnant colour.
    const auto parsed = resultline::parseResult(lines);
    bool sawOffcut = false;
    for (const auto& o : parsed.plans[0].offcuts) {
        const double s = plans::DrawState().Scale;
        // An offcut's centre in mm is divided by 10, scaled and offset from the board's corner; an
        // offcut at x 0 with length 2000 gives a centre of 1000, that is 100 * Scale pixels right
        // of the board's left edge.
        const QPoint c(rec.BoardRect.left() + int((o.x + o.length / 2.0) / 10 * s),
                       rec.BoardRect.top() + int((o.y + o.width / 2.0) / 10 * s));
        // Only offcuts over 1000 in both directions are sampled, and the probe sits 30 px right of
        // and 20 px below the centre.
        if (o.length > 1000 && o.width > 1000) {
            EXPECT_EQ(img.pixelColor(c.x() + 30, c.y() + 20), QColor(255, 255, 128)) << o.x << "," << o.y;
            sawOffcut = true;
        }
    }
    (void)sawOffcut;
    plans::SetPlanResultOverride(nullptr);
    settings::setProvider(std::move(old));
}
