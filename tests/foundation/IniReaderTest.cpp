/*
 * Tests the INI reader and the string enumerator against a fixture file and temporary files.
 * TIniFile takes a path and answers ReadString, ReadInteger and ReadBool with a default. The cases
 * fix how section and key names are matched, how values are cut and trimmed, and that the lines
 * are loaded on the first read and never written back. TStringEnumerator fills its list through a
 * callback that gets a user value, and exposes the list through LowIndex, HighIndex, Count and
 * Item.
 */
#include "foundation/TextEnumerator.h"
#include "foundation/IniReader.h"
#include "platform/LibText.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
// Every reader case uses the same fixture from the test data folder.
QString fixture() { return testsupport::dataPath(QStringLiteral("lib/paletten.ini")); }
}

TEST(IniReader, TolerantSectionAndKeyMatching)
{
    // The German separators stay in force for the whole table and are restored when german goes
    // out of scope.
    ScopedNumberFormat german(QStringLiteral(",."));
    TIniFile ini(fixture());
    struct Case { const char* section; const char* key; const char* expected; };
    // Each row names a section, a key and the expected value. "<def>" marks a lookup that falls
    // through to the default passed below. The GRÖSSE and GRÖßE rows show that case folding does
    // not turn ß into SS.
    const Case cases[] = {
        {"pallets", "BREITE", "120"},            // blanks inside the brackets, any case
        {"PALLETS", " breite ", "120"},
        {"Pallets", "Name", "Euro Palette"},     // value trimmed
        {"", "global", "7"},                     // keys before the first section
        {"Pallets", "Global", "<def>"},
        {"Pallets", "Hoehe", "<def>"},           // "//" lines are dropped
        {"Pallets", "nurschluessel", ""},        // a line without "="
        {"Pallets", "Wert", "a=b"},              // the text after the first "="
        {"Pallets", "Wert=x", "a=b"},            // the wanted key is cut at "=" too
        {"Pallets", "GRÖSSE", "<def>"},
        {"Pallets", "GRÖßE", "groß"},
        {"Pallets", "Spaeter", "<def>"},         // "Einheit=[mm]" started a section
        {"Andere", "Breite", "800"},
        {"Fehlt", "Breite", "<def>"},
    };
    // Each failure prints its section and key so the row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("<def>")),
                  QString::fromUtf8(c.expected))
            << c.section << " / " << c.key;
}

TEST(IniReader, IntegersAndBooleans)
{
    TIniFile ini(fixture());
    const QString s = QStringLiteral("Pallets");
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Breite"), -1), 120);
    // A present value that is not a number gives 0, while an empty or missing value gives the
    // default of -1.
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Buchstaben"), -1), 0);   // letters: 0, not the default
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Leer"), -1), -1);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Fehlt"), -1), -1);
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("Ja"), false));
    EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("Nein"), true));
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("Eins"), false));
    EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("Null"), true));
    // An empty value keeps whichever default is given. The letters value reads as false even with
    // true as default, so a present value does not fall back.
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("Leer"), true));
    EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("Leer"), false));
    EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("Buchstaben"), true));
}

TEST(IniReader, ReadOnceAndNeverWritten)
{
    testsupport::TempHome home;
    const QString path = home.file(QStringLiteral("p.ini"));
    // The path does not exist yet, so the first read answers the default. The reader remembers
    // that and does not look again after the file appears.
    TIniFile missing(path);
    EXPECT_EQ(missing.ReadString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("d")), QStringLiteral("d"));
    // Created later: the reader does not try again.
    ASSERT_TRUE(home.writeFile(QStringLiteral("p.ini"), "[A]\r\nB=1\r\n"));
    EXPECT_EQ(missing.ReadString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("d")), QStringLiteral("d"));

    {
        TIniFile ini(path);
        // Section "a" and key "b" find "[A]" and "B" regardless of case. The later rewrite to 2 is
        // not seen because the lines were loaded on this first read.
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("a"), QStringLiteral("b"), 0), 1);
        // Changed after the first read: the loaded lines stay.
        ASSERT_TRUE(home.writeFile(QStringLiteral("p.ini"), "[A]\r\nB=2\r\n"));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("a"), QStringLiteral("b"), 0), 1);
    }
    // After the reader is destroyed the file still holds the rewritten text, so the reader wrote
    // nothing back.
    EXPECT_EQ(home.readFile(QStringLiteral("p.ini")), QByteArray("[A]\r\nB=2\r\n"));
}

TEST(Enumerators, StringEnumeratorWalksTheFilledList)
{
    // The callback receives the list to fill and the user value from the second constructor
    // argument. Here 3 gives T0, T1 and T2, so the indices run from 0 to 2.
    TStringEnumerator e([](QStringList& list, const QVariant& user) {
        for (int i = 0; i < user.toInt(); ++i)
            list << QStringLiteral("T%1").arg(i);
    }, 3);
    EXPECT_EQ(e.LowIndex(), 0);
    EXPECT_EQ(e.HighIndex(), 2);
    EXPECT_EQ(e.Count(), 3);
    QStringList seen;
    for (int i = e.LowIndex(); i <= e.HighIndex(); ++i)
        seen << e.Item(i);
    EXPECT_EQ(seen, (QStringList{"T0", "T1", "T2"}));

    // A null filler leaves the list empty: Count is 0 and HighIndex is -1, also when read through
    // the base class.
    TStringEnumerator empty(nullptr);
    const TBaseEnumerator& base = empty;
    EXPECT_EQ(base.Count(), 0);
    EXPECT_EQ(base.HighIndex(), -1);
}
