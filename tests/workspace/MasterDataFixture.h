/*
 * Builds a temporary home folder holding small pipe-separated master tables, opens them, and
 * resets the shared program, settings and order state around each test so derived tests start
 * alike. SetUp writes the .DAT files before CreateTables and then opens all five tables. TearDown
 * frees the tables and undoes what tests may change, such as hidden header panels, order hooks and
 * the settings provider.
 */
#pragma once
// A home folder with small master tables for the pick-list and extra-item
// tests: articles AB001..AB150 (every tenth in group "G1", the first two in
// "G2"), services, boards, bars and edge bandings.

#include "workspace/OrderFile.h"
#include "workspace/HeaderValues.h"
#include "workspace/OrderModel.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <QMap>
#include <gtest/gtest.h>

namespace masterfixture {

// Writes columns 1 up to the highest key, each followed by '|', with absent columns left empty,
// then CR LF; {{1,"A"},{3,"B"}} gives "A||B|", and an empty map gives a single "|".
inline QByteArray tableLine(const QMap<int, QString>& fields)
{
    const int last = fields.isEmpty() ? 1 : fields.lastKey();
    QString line;
    for (int c = 1; c <= last; ++c)
        line += fields.value(c) + QLatin1Char('|');
    return line.toLatin1() + "\r\n";
}

class MasterDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Program().reset();
        Program().HomeDirectory = home.path();
        settings::setProvider(std::make_unique<settings::MemoryProvider>());
        OrderHooks() = OrderFileHooks();
        Order().Reset();
        QByteArray articles;
        for (int i = 1; i <= 150; ++i) {
            const QString key = QStringLiteral("AB%1").arg(i, 3, 10, QLatin1Char('0'));
            // The G2 test comes first, so AB001 and AB002 are never G1; AB010, AB020 up to AB150
            // make fifteen G1 articles.
            const QString group = i <= 2 ? QStringLiteral("G2") : (i % 10 == 0 ? QStringLiteral("G1") : QString());
            articles += tableLine({{1, key}, {3, QStringLiteral("%1,5").arg(i)}, {7, group}, {8, "Stk"},
                                   {9, QStringLiteral("%1,75").arg(i)}});
        }
        // Its group is written in lower case, yet the pick-list tests expect it among the members
        // of G1.
        articles += tableLine({{1, "Griff"}, {3, "1234,5"}, {7, "g1"}, {8, "Stk"}, {9, "1500"}});
        // An article with only a key and a unit.
        articles += tableLine({{1, "Gratis"}, {8, "Stk"}});
        home.writeFile("Artikel.DAT", articles);
        home.writeFile("Service.DAT", tableLine({{1, "Montage"}, {3, "55"}, {4, "Std"}, {5, "G1"}}) +
                                          tableLine({{1, "Anfahrt"}, {3, "30"}, {4, "pausch"}}));
        home.writeFile("Platten.DAT", tableLine({{1, "SP19"}, {18, "Span"}}) + tableLine({{1, "MDF19"}}));
        home.writeFile("Stangen.DAT", tableLine({{1, "ALU20"}}));
        home.writeFile("Kanten.DAT", tableLine({{1, "ABS2"}, {6, "ABS"}}) + tableLine({{1, "3mm Buche"}}));
        // The files must exist before the tables are created and opened; ASSERT_TRUE ends SetUp at
        // the first table that fails to open.
        CreateTables();
        for (TDatenBank* t : {Artikel, Service, Platten, Stangen, Kanten})
            ASSERT_TRUE(t->Open());
    }
    void TearDown() override
    {
        FreeTables();
        // Tests may hide these panels, and the setting would otherwise carry into the next test.
        for (HeaderPanel p : {HeaderPanel::Kante1Panel, HeaderPanel::Kante2Panel, HeaderPanel::BelagPanel})
            SetHeaderPanelShown(p, true);
        OrderHooks() = OrderFileHooks();
        Order().Reset();
        settings::setProvider(std::make_unique<settings::MemoryProvider>());
        Program().reset();
    }
    // Extra-item rows: key, quantity, unit, price, category.
    void setExtraItems(const QVector<QStringList>& rows) { Order().SG_Zusatz.ReplaceRows(rows); }

    testsupport::TempHome home;
    testsupport::ScriptedSeam scripted;
    // Initialised from scripted, which is declared above it and so is constructed first.
    platform::ScriptedDialogs* seam = scripted.seam;
    // Decimal comma for the whole test, matching the comma decimals written into the tables.
    ScopedNumberFormat format{QStringLiteral(",.")};
};

} // namespace masterfixture
