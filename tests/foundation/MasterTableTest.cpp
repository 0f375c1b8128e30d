// The master-table cases over every back end: text tables, SQLite and a
// PostgreSQL server (connection values from QUORIX_PG_*).

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "foundation/DataModule.h"
#include "platform/LibText.h"
#include "foundation/MasterTableFile.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "tests/support/foundation/MasterBackend.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>

using testsupport::Backend;
using testsupport::adminExec;
using testsupport::backendName;

class DatenBankSuite : public testing::TestWithParam<Backend> {
protected:
    testsupport::TempHome home;
    platform::ScriptedDialogs* seam = nullptr;
    std::unique_ptr<platform::Dialogs> previousSeam;
    std::unique_ptr<ScopedNumberFormat> format;
    QString pgDatabase;

    bool db() const { return GetParam() != Backend::Text; }

    void SetUp() override
    {
        format = std::make_unique<ScopedNumberFormat>(QStringLiteral(",."));
        auto s = std::make_unique<platform::ScriptedDialogs>();
        seam = s.get();
        previousSeam = platform::setDialogs(std::move(s));
        Program().reset();
        Program().HomeDirectory = home.path();
        ASSERT_TRUE(home.copyFrom(testsupport::dataPath("masterdata")));
        settings::set(QStringLiteral("EigeneResteID"), false);
        SetDatabaseLogFile({});
        SetDatabaseAbortHandler([] { ADD_FAILURE() << "the database could not be opened"; });
        QUORIX_SELECT_BACKEND(GetParam(), pgDatabase);
        CreateTables();
        ASSERT_NE(Platten, nullptr);
        if (db()) {
            for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
                t->ImportDat();
            ASSERT_TRUE(seam->askedTexts().isEmpty()) << seam->askedTexts().join("\n").toStdString();
            // A fresh run on the converted database.
            FreeTables();
            QuorixDataModule().Disconnect();
            CreateTables();
        }
        for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
            t->Open();
        seam->clearAsked();
    }

    void TearDown() override
    {
        FreeTables();
        QuorixDataModule().Disconnect();
        SetDatabaseLogFile({});
        SetDatabaseLogUser({});
        SetDatabaseAbortHandler({});
        if (!pgDatabase.isEmpty())
            adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(pgDatabase));
        Program().reset();
        if (previousSeam)
            platform::setDialogs(std::move(previousSeam));
        format.reset();
    }

    // Reopens every table as a fresh program run would.
    void reopen()
    {
        for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
            t->Close();
        FreeTables();
        QuorixDataModule().Disconnect();
        CreateTables();
        for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
            t->Open();
    }
};

TEST_P(DatenBankSuite, LocateKeyRules)
{
    EXPECT_TRUE(LocateKey("abc", Artikel));
    EXPECT_EQ(Artikel->GetField(2), "Artikel abc");
    EXPECT_TRUE(LocateKey(QString(50, u'L') + QString(10, u'X'), Artikel)); // first 50 characters
    EXPECT_EQ(Artikel->GetField(2), QString::fromUtf8("fünfzig Zeichen"));
    EXPECT_FALSE(LocateKey("NICHT DA", Artikel));
    EXPECT_EQ(Artikel->GetField(2), QString::fromUtf8("fünfzig Zeichen")); // the cursor stays
    // Trailing blanks are removed in the database only.
    EXPECT_EQ(LocateKey("GRIFF  ", Artikel), db());
    EXPECT_TRUE(LocateKey("12", Rest));
    EXPECT_EQ(Rest->GetField(2), "ACRYL");
    EXPECT_EQ(Rest->GetField(1), db() ? QStringLiteral("12") : QStringLiteral("0012"));
    EXPECT_TRUE(LocateKey("holzwurm", Kunden)); // the customers' key is column 5
    EXPECT_EQ(Kunden->GetField(1), "Holzwurm GmbH");
    EXPECT_TRUE(seam->asked().isEmpty());
}

TEST_P(DatenBankSuite, CursorMovesAndTheLoopIdiom)
{
    // After Open: the first record (database) or the last row read (text).
    EXPECT_EQ(Service->GetField(1), db() ? QStringLiteral("BOHREN") : QStringLiteral("ZUSCHNITT"));
    QStringList keys;
    if (Service->First()) {
        do
            keys.append(Service->GetField(1));
        while (Service->Next());
    }
    EXPECT_EQ(keys, QStringList({"BOHREN", "MONTAGE", "ZUSCHNITT"}));
    EXPECT_EQ(Service->GetField(1), "ZUSCHNITT"); // Next on the last row keeps it
    EXPECT_EQ(Service->Eof(), db());              // text tables never reach Eof this way
    EXPECT_TRUE(Service->Prior());
    EXPECT_EQ(Service->GetField(1), "MONTAGE");
    EXPECT_TRUE(Service->First());
    EXPECT_FALSE(Service->Prior());
    EXPECT_TRUE(Service->Last());
    EXPECT_EQ(Service->GetField(1), "ZUSCHNITT");

    // Bookmarks.
    LocateKey("MONTAGE", Service);
    const QString mark = Service->GetBookmark();
    Service->First();
    Service->SetBookmark(mark);
    EXPECT_EQ(Service->GetField(1), "MONTAGE");

    // FindNearest: the first key not less (text) or the equal key (database).
    Service->First();
    Service->FindNearest("MA");
    EXPECT_EQ(Service->GetField(1), db() ? QStringLiteral("BOHREN") : QStringLiteral("MONTAGE"));
    Service->FindNearest("montage");
    EXPECT_EQ(Service->GetField(1), "MONTAGE");
    Service->FindNearest("ZZZ");
    EXPECT_EQ(Service->GetField(1), db() ? QStringLiteral("MONTAGE") : QStringLiteral("ZUSCHNITT"));

    // An empty table: First is false and the loop does nothing.
    while (Service->First())
        Service->Delete();
    int visited = 0;
    if (Service->First()) {
        do
            ++visited;
        while (Service->Next());
    }
    EXPECT_EQ(visited, 0);
    EXPECT_FALSE(Service->Last());
}

TEST_P(DatenBankSuite, HooksRunAroundMoves)
{
    QStringList calls;
    Service->BeforeMoveHook = [&] { calls << "before"; };
    Service->AfterMoveHook = [&] { calls << "after"; };
    Service->First();
    Service->Next();
    EXPECT_EQ(calls, QStringList({"before", "after", "before", "after"}));
    calls.clear();
    LocateKey("BOHREN", Service); // a locate neither posts nor calls hooks
    EXPECT_TRUE(calls.isEmpty());
    Service->Append();
    EXPECT_EQ(calls, QStringList({"before"}));
    Service->BeforeMoveHook = nullptr;
    Service->AfterMoveHook = nullptr;
    Service->SetField(1, "NEU");
    Service->TryPost();
    EXPECT_TRUE(seam->asked().isEmpty());
}

TEST_P(DatenBankSuite, FieldsByNumberAndName)
{
    LocateKey("MONTAGE", Service);
    EXPECT_EQ(Service->GetFieldByName("preis"), db() ? QStringLiteral("58") : QStringLiteral("58,00"));
    EXPECT_EQ(Service->GetField(3), db() ? QStringLiteral("58") : QStringLiteral("58,00"));
    EXPECT_EQ(Service->GetField(4), "Std");
    EXPECT_TRUE(seam->asked().isEmpty());
    EXPECT_EQ(Service->GetFieldByName("Gibtsnicht"), "");
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_EQ(seam->askedTexts().first(), "Spalte \"Gibtsnicht\" ist nicht in der Datenbank Service enthalten");
    EXPECT_EQ(Service->FieldIndexByName("Gibtsnicht"), -1);
    EXPECT_EQ(seam->askedTexts().size(), 2);

    EXPECT_EQ(Service->FieldCount(), db() ? 6 : 5);
    EXPECT_EQ(Service->HasField("Preis"), db());
    QStringList names;
    Service->GetFieldNames(names);
    EXPECT_EQ(names.isEmpty(), !db());

    // The key is cut to 50 characters in both modes: a longer one would
    // never be found again by its first 50.
    LocateKey("GRIFF", Artikel);
    Artikel->SetField(1, QString(55, u'K'));
    EXPECT_EQ(Artikel->GetField(1).size(), 50);
    Artikel->Post();
    EXPECT_TRUE(LocateKey(QString(55, u'K'), Artikel));
    EXPECT_EQ(Artikel->GetField(1), QString(50, u'K'));
    EXPECT_TRUE(Artikel->Modified());

    // Booleans read J/N in the database; text tables keep the text.
    LocateKey("MDF 19", Platten);
    EXPECT_EQ(Platten->GetField(7), "N");
    Platten->SetField(7, "J");
    EXPECT_EQ(Platten->GetField(7), "J");
    Platten->SetField(7, "Y");
    EXPECT_EQ(Platten->GetField(7), db() ? QStringLiteral("J") : QStringLiteral("Y"));
    Platten->SetField(2, "2800,5");
    EXPECT_EQ(Platten->GetField(2), "2800,5");
    Platten->TryPost();
    EXPECT_EQ(seam->askedTexts().size(), 2) << seam->askedTexts().join("\n").toStdString();
}

TEST_P(DatenBankSuite, UnknownColumnInTheDatabase)
{
    LocateKey("MDF 19", Platten);
    EXPECT_EQ(Platten->GetField(49), "");
    if (db()) {
        ASSERT_EQ(seam->askedTexts().size(), 1);
        EXPECT_EQ(seam->askedTexts().first(), "Datenbank-Feld nicht gefunden!\r\nPlatten #49");
        EXPECT_EQ(Service->MapColumn(7, false), 0);
    } else {
        EXPECT_TRUE(seam->asked().isEmpty());
    }
}

TEST_P(DatenBankSuite, AppendDeleteCloseAndReopen)
{
    SetDatabaseLogFile(namegate::Named::own(home.file("db.log")));
    wallclock::ScopedFixedClock clock(QDateTime(QDate(2024, 5, 17), QTime(8, 30, 5)));
    SetDatabaseLogUser([] { return QStringLiteral("anna"); });

    Artikel->Append();
    Artikel->SetField(1, "NEU");
    Artikel->SetField(2, QString::fromUtf8("Neuer Artikel | mit Strich"));
    Artikel->SetField(3, "2,75");
    EXPECT_TRUE(Artikel->First()); // the move posts the new row
    LocateKey("SCHRAUBE", Artikel);
    Artikel->Delete();
    EXPECT_FALSE(LocateKey("SCHRAUBE", Artikel));
    reopen();
    EXPECT_TRUE(LocateKey("neu", Artikel));
    EXPECT_EQ(Artikel->GetField(2), db() ? QString::fromUtf8("Neuer Artikel | mit Strich")
                                         : QString::fromUtf8("Neuer Artikel ¦ mit Strich"));
    EXPECT_EQ(Artikel->GetField(3), "2,75");
    EXPECT_FALSE(LocateKey("SCHRAUBE", Artikel));
    EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join("\n").toStdString();

    const QString log = QString::fromLatin1(home.readFile("db.log"));
    EXPECT_TRUE(log.contains("17.05.2024 08:30:05  anna  DEL Artikel: SCHRAUBE\r\n"));
    EXPECT_EQ(log.contains("CLOSE Artikel 5"), db());
    EXPECT_EQ(log.contains("OPEN Artikel 5"), db());
}

TEST_P(DatenBankSuite, CloseWritesOnlyAChange)
{
    if (db()) {
        // Close posts the row still being edited.
        LocateKey("ABC", Artikel);
        Artikel->SetField(4, "11");
        EXPECT_TRUE(Artikel->Table()->HasPendingChange());
        Artikel->Close();
        EXPECT_FALSE(Artikel->Modified());
        reopen();
        ASSERT_TRUE(LocateKey("ABC", Artikel));
        EXPECT_EQ(Artikel->GetField(4), "11");
        return;
    }
    const QByteArray before = home.readFile("Artikel.DAT");
    const QDateTime stamp = QFileInfo(home.file("Artikel.DAT")).lastModified();
    LocateKey("ABC", Artikel);
    Artikel->GetField(2);
    EXPECT_TRUE(Artikel->Close());
    EXPECT_EQ(QFileInfo(home.file("Artikel.DAT")).lastModified(), stamp);
    // A change writes the file back in its canonical form, to the file found
    // without regard to case.
    QFile::rename(home.file("Artikel.DAT"), home.file("ARTIKEL.dat"));
    Artikel->Open();
    LocateKey("ABC", Artikel);
    Artikel->SetField(4, "11");
    EXPECT_TRUE(Artikel->Close());
    EXPECT_FALSE(QFileInfo::exists(home.file("Artikel.DAT")));
    QByteArray expected = before;
    expected.replace("ABC|Artikel abc|1,50|10|", "ABC|Artikel abc|1,50|11|");
    EXPECT_EQ(home.readFile("ARTIKEL.dat"), expected);

    // A save that fails (a full disk, injected) keeps the file, keeps the
    // table modified and says why.
    LocateKey("ABC", Artikel);
    Artikel->SetField(4, "12");
    atomicfile::setWriteFault([](const QString&) { return true; });
    EXPECT_FALSE(Artikel->Close());
    atomicfile::setWriteFault({});
    EXPECT_TRUE(Artikel->Modified());
    EXPECT_TRUE(Artikel->LastSaveError().startsWith("Fehler beim Speichern von "));
    EXPECT_TRUE(Artikel->LastSaveError().endsWith(": Kein Speicherplatz mehr auf dem Gerät")) << Artikel->LastSaveError().toStdString();
    EXPECT_EQ(home.readFile("ARTIKEL.dat"), expected);
}

TEST_P(DatenBankSuite, GroupAndKeyLists)
{
    QStringList list;
    Platten->GetGroupList(list, {});
    EXPECT_EQ(list, QStringList({"ACRYL", ">MDF", ">DEKOR", "ZEMENT"}));
    Platten->GetGroupList(list, "MDF");
    EXPECT_EQ(list, QStringList({">", "MDF 19", "SPAN 19"}));
    Service->GetKeyList(list);
    EXPECT_EQ(list, QStringList({"BOHREN", "MONTAGE", "ZUSCHNITT"}));
}

TEST_P(DatenBankSuite, RemnantIdentifiers)
{
    EXPECT_EQ(FormatRemnantId(""), "0000");
    EXPECT_EQ(FormatRemnantId("12"), "0012");
    EXPECT_EQ(FormatRemnantId("12345"), "12345");
    ASSERT_TRUE(LocateKey("12", Rest));
    Rest->Delete();
    // Identifiers 1, 2, 3, 5: the first gap in the database, one past the
    // highest in text tables.
    EXPECT_EQ(NextFreeRemnantId(), db() ? QStringLiteral("0004") : QStringLiteral("0006"));
    EXPECT_EQ(NewRemnantId(), "0006");
    LocateKey("1", Rest);
    Rest->Delete();
    if (db()) {
        EXPECT_EQ(NextFreeRemnantId(), "0001");
    }
    Rest->Append();
    Rest->SetField(1, "41");
    Rest->SetField(2, "MDF 19");
    Rest->TryPost();
    EXPECT_EQ(NewRemnantId(), "0042");
}

TEST_P(DatenBankSuite, FindOrAddRemnant)
{
    const int before = [] {
        int n = 0;
        if (Rest->First()) {
            do
                ++n;
            while (Rest->Next());
        }
        return n;
    }();
    // A stored remnant of the same material (other case) and size.
    EXPECT_TRUE(FindOrAddRemnant("", "span 19", 1200.5, 300));
    EXPECT_EQ(Rest->GetField(2), "SPAN 19");
    EXPECT_EQ(ParseInt(Rest->GetField(1), 0), 3);
    // By identifier.
    EXPECT_TRUE(FindOrAddRemnant("2", "egal", 1, 1));
    EXPECT_EQ(Rest->GetField(3), db() ? QStringLiteral("800") : QStringLiteral("800"));
    // With "Alle Reste haben eigene ID" a new remnant is appended.
    settings::set(QStringLiteral("EigeneResteID"), true);
    EXPECT_TRUE(FindOrAddRemnant("", "mdf 19", 1000, 500));
    EXPECT_EQ(ParseInt(Rest->GetField(1), 0), 13);
    EXPECT_EQ(Rest->GetField(2), "MDF 19");
    EXPECT_EQ(Rest->GetField(3), db() ? QStringLiteral("1000") : QStringLiteral("1.000,0")); // FormatNumber
    EXPECT_EQ(Rest->GetField(5), "0");
    EXPECT_EQ(Rest->GetField(10), "BNR10"); // the board's column 58
    Rest->TryPost();
    EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join("\n").toStdString();
    int after = 0;
    if (Rest->First()) {
        do
            ++after;
        while (Rest->Next());
    }
    EXPECT_EQ(after, before + 1);
}

// A remnant whose material a text table holds in its close Latin form
// ("Dab 19" for "Dąb 19") is the remnant a plan of that material finds
// again: a booking never adds it a second time.
TEST_P(DatenBankSuite, ARemnantOfAMaterialHeldInItsLatinFormIsFoundAgain)
{
    Rest->Append();
    Rest->SetField(1, "77");
    Rest->SetField(2, QString::fromUtf8("Dąb 19"));
    Rest->SetField(3, "640");
    Rest->SetField(4, "320");
    Rest->SetField(5, "1");
    Rest->TryPost();
    const QStringList records = testsupport::TableRecords(Rest);
    EXPECT_TRUE(FindOrAddRemnant("", QString::fromUtf8("DĄB 19"), 640, 320));
    EXPECT_EQ(ParseInt(Rest->GetField(1), 0), 77);
    Rest->TryPost();
    EXPECT_EQ(testsupport::TableRecords(Rest), records);
}

// A name finds only a record it stands for. A text table holds a key in
// Windows-1252: one with a close Latin form is held and found in that form
// ("Dąb 19" as "Dab 19"); one with letters that have none would be held
// with "?" for them, standing for every name of that form, so it finds no
// record (not "????? 19", which an earlier release stored for "ΠΛΑΚΑ 19")
// and its refusal names those letters. A database holds and finds every
// name as given.
TEST_P(DatenBankSuite, ANameFindsOnlyARecordItStandsFor)
{
    const auto u = [](const char* t) { return QString::fromUtf8(t); };
    for (const auto& [key, group] : {std::pair{u("ΠΛΑΚΑ 19"), u("Platte")}, std::pair{u("Dąb 19"), u("Eiche")}}) {
        Platten->Append();
        Platten->SetField(1, key);
        Platten->SetField(18, group);
        Platten->TryPost();
    }
    struct Case {
        QString name;
        const char* onText; // the group found, "" for none
        const char* inDatabase;
    };
    const Case cases[] = {
        {u("ΠΛΑΚΑ 19"), "", "Platte"},     {u("ΔΟΚΟΣ 19"), "", ""},     {u("МДФ 16"), "", ""},
        {u("????? 19"), "Platte", ""},      {u("Dąb 19"), "Eiche", "Eiche"}, {u("Dab 19"), "Eiche", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString expected = QString::fromUtf8(db() ? c.inDatabase : c.onText);
        LocateKey("MDF 19", Platten);
        EXPECT_EQ(LocateKey(c.name, Platten), !expected.isEmpty());
        EXPECT_EQ(Platten->GetField(expected.isEmpty() ? 1 : 18), expected.isEmpty() ? "MDF 19" : expected);
        EXPECT_EQ(KeyHeldByAnotherRecord(Platten, c.name, true), !expected.isEmpty());
    }
    EXPECT_EQ(KeyLettersNotHeld(Platten, u("ΔΟΚΟΣ 19")),
              db() ? QStringList() : QStringList({u("Δ"), u("Ο"), u("Κ"), u("Σ")}));
    EXPECT_TRUE(KeyLettersNotHeld(Platten, u("Dąb 19")).isEmpty());
    EXPECT_EQ(KeyNotHeldMessage(Platten, u(" МДФ 16 ")),
              db() ? QString()
                   : u("Den Suchbegriff \"МДФ 16\" (Plattenart) kann die Tabelle Platten nicht halten: \"М\", \"Д\" "
                       "und \"Ф\" haben die Codepage Windows-1252 nicht, auch in keiner lateinischen Form; als "
                       "\"??? 16\" gespeichert, stünde er auch für jeden anderen Namen dieser Form."));
    EXPECT_TRUE(seam->asked().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, DatenBankSuite,
                         testing::Values(Backend::Text, Backend::Sqlite, Backend::Postgres), backendName);
