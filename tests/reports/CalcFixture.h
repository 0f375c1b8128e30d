/*
 * Test base that runs the program in a temporary home with master tables written from the test's
 * rows, and resets the current order before and after each test. table() only keeps the rows.
 * openTables() writes every table file, recreates the tables and opens them, so it must come after
 * all table() calls. The row builders append to the order grids at their current row count. The
 * static builders turn millimetre sizes into the tenths that the result line functions expect.
 */
#pragma once
// A program in a temporary home with small master tables written by the test,
// an empty current order, and builders of result lines in millimetres.

#include "workspace/OrderModel.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"
#include "tests/workspace/MasterDataFixture.h"
#include "tests/support/TestSupport.h"

#include <QMap>
#include <gtest/gtest.h>
#include <optional>

class CalcTest : public ::testing::Test {
protected:
    void SetUp() override { Order().Reset(); }
    void TearDown() override
    {
        // The tables are freed before the order is reset, and freed again by openTables before
        // they are recreated.
        FreeTables();
        Order().Reset();
    }

    // Rows of a master table: each a map column -> text.
    void table(const char* name, const QList<QMap<int, QString>>& rows)
    {
        QByteArray bytes;
        for (const auto& r : rows)
            bytes += masterfixture::tableLine(r);
        // A second call for the same name replaces the earlier rows.
        tables[QString::fromLatin1(name)] = bytes;
    }
    // Writes the tables given (the others empty) and opens all of them.
    void openTables()
    {
        // All seven files are written, empty for names never given, so stale data from an earlier
        // open is not read. Kunden is written but is not among the tables opened below.
        for (const char* n : {"Artikel", "Service", "Platten", "Stangen", "Kanten", "Rest", "Kunden"})
            home.writeFile(QString::fromLatin1(n) + ".DAT", tables.value(QString::fromLatin1(n)));
        FreeTables();
        CreateTables();
        for (TDatenBank* t : {Artikel, Service, Platten, Stangen, Kanten, Rest})
            ASSERT_TRUE(t->Open());
    }
    // An order row from (column, text) pairs; returns its row number.
    int row(const QList<std::pair<int, QString>>& cells)
    {
        OrderGrid& g = Order().SG_Quorix;
        // The new row takes the index of the old row count: with only the heading row present, the
        // first part becomes row 1.
        const int r = g.RowCount();
        g.SetRowCount(r + 1);
        for (const auto& [c, t] : cells)
            g.SetCell(c, r, t);
        return r;
    }
    // A board part row: quantity, material, length, width.
    int part(const QString& qty, const QString& material, const QString& length, const QString& width)
    {
        // Quantity, material, length and width go to columns 2, 4, 5 and 6, with column 15 fixed
        // to "N".
        return row({{2, qty}, {4, material}, {5, length}, {6, width}, {15, "N"}});
    }
    // An extra item: key, quantity, unit, price, category.
    void extra(const QStringList& cells)
    {
        OrderGrid& g = Order().SG_Zusatz;
        const int r = g.RowCount();
        g.SetRowCount(r + 1);
        // The texts fill columns 1, 2, 3 ... in the given order.
        for (int c = 0; c < cells.size(); ++c)
            g.SetCell(c + 1, r, cells[c]);
    }

    // Result lines, sizes in millimetres.
    static qint64 t(double mm) { return qint64(mm * 10 + (mm < 0 ? -0.5 : 0.5)); }
    struct Plan {
        // Defaults to a 2800 x 2070 board with 4 mm kerf, no trims and a count of 1.
        Plan(const QString& m, double l = 2800, double w = 2070) : material(m), length(l), width(w) {}
        QString material;
        double length, width, kerf = 4;
        double trims[4] = {0, 0, 0, 0};
        int count = 1;
        bool remnant = false;
        QString remnantId;
        std::optional<QString> stockText;
    };
    static QString plan(const Plan& p)
    {
        resultline::PlanHeader h;
        h.material = p.material;
        h.thickness = 19;
        h.length = t(p.length);
        // A width below 0,2 mm, 0 included, is written as 1 tenth, the width that bar plans carry.
        h.width = p.width < 0.2 ? 1 : t(p.width);
        h.kerf = t(p.kerf);
        for (int i = 0; i < 4; ++i)
            h.trims[i] = t(p.trims[i]);
        h.count = p.count;
        // A stock text also marks the plan as a remnant, even when remnant is left false.
        h.remnant = p.remnant || p.stockText.has_value();
        h.remnantId = p.remnantId;
        h.hasStockText = p.stockText.has_value();
        h.stockText = p.stockText.value_or(QString());
        h.precisionPosition = 8;
        return resultline::planLine(h);
    }
    struct Block {
        int row = 1;
        double x = 0, y = 0;
        int nx = 1, ny = 1;
        double length = 0, width = 0;
        bool turned = false;
        double strip = 0;
        bool stripAlongY = false;
    };
    static QString block(const Block& b)
    {
        // A width below 0,2 mm becomes 1 tenth here too, so bar pieces can be built with width 0.
        return resultline::partLine(resultline::Engine::Classic, b.row, QStringLiteral("P"), QString(), t(b.x),
                                    t(b.y), b.nx, b.ny, t(b.length), b.width < 0.2 ? 1 : t(b.width), b.turned,
                                    t(b.strip), b.stripAlongY, QString(), QString());
    }
    static QString offcut(const QString& id, double length, double width, int nx = 1, int ny = 1)
    {
        QString line = resultline::remnantLine(resultline::Engine::Classic, id, 0, 0, t(length),
                                               width < 0.2 ? 1 : t(width));
        // remnantLine takes no counts, so other counts are set by parsing the line back, changing
        // nx and ny and writing it again.
        if (nx != 1 || ny != 1) {
            auto r = resultline::parseBlockLine(line);
            r->nx = nx;
            r->ny = ny;
            line = resultline::blockLine(*r);
        }
        return line;
    }

    testsupport::ProgramHome home;
    QMap<QString, QByteArray> tables;
};
