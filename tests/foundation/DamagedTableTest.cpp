// Master tables as a full disk, an aborted copy, a power cut or another
// editor leaves them: every reader of a table refuses the file by name and
// line, takes nothing from it and writes nothing over it.

#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableFile.h"
#include "foundation/SharedDatabase.h"
#include "platform/Codepage.h"
#include "platform/Dialogs.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "tests/support/TestSupport.h"
#include "tests/support/foundation/MasterBackend.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <memory>

namespace {

using mastertable::fileDamage;

// Where the last line of a file begins.
qsizetype lastLineStart(const QByteArray& bytes)
{
    qsizetype end = bytes.size();
    while (end > 0 && (bytes.at(end - 1) == '\n' || bytes.at(end - 1) == '\r'))
        --end;
    const qsizetype cr = bytes.lastIndexOf('\r', end - 1), lf = bytes.lastIndexOf('\n', end - 1);
    return std::max(cr, lf) + 1;
}

int lineCount(const QByteArray& bytes) { return int(codepage::splitLines(codepage::fromAnsi(bytes)).size()); }

QByteArray demoTable(const QString& name)
{
    QFile f(testsupport::demoPath(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

int columnsOf(const QString& table) { return int(TDatenBank::DatColumnNames(table).size()); }

// The text tables of the demo folder, opened as a program opens them.
class DamagedTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        format = std::make_unique<ScopedNumberFormat>(QStringLiteral(",."));
        auto s = std::make_unique<platform::ScriptedDialogs>();
        seam = s.get();
        previousSeam = platform::setDialogs(std::move(s));
        Program().reset();
        Program().HomeDirectory = home.path();
        ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
        CreateTables();
        ASSERT_NE(Platten, nullptr);
    }
    void TearDown() override
    {
        FreeTables();
        Program().reset();
        platform::setDialogs(std::move(previousSeam));
    }
    TDatenBank* table(const QString& name) { return MasterTableByName(name); }
    // Opens the table afresh (as the start of a program does).
    bool openFresh(const QString& name)
    {
        FreeTables();
        CreateTables();
        seam->clearAsked();
        return table(name)->Open();
    }
    QString told() const { return seam->askedTexts().join(QStringLiteral("\n")); }

    testsupport::TempHome home;
    std::unique_ptr<ScopedNumberFormat> format;
    platform::ScriptedDialogs* seam = nullptr;
    std::unique_ptr<platform::Dialogs> previousSeam;
};

} // namespace

// Each demo table cut at every byte of its last line, as a full disk or a
// copy broken off leaves it: a cut inside the line is refused naming the
// file and the line; a cut at the line's end (or between its CR and LF)
// leaves whole lines and is read. A refused table is empty, says so, and a
// change to it is never written over the file.
TEST_F(DamagedTable, ATableCutInsideItsLastLineIsRefusedAtEveryByte)
{
    for (const QString name : {"Platten", "Rest", "Artikel", "Kunden"}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = name + QStringLiteral(".DAT");
        const QByteArray whole = demoTable(file);
        const qsizetype start = lastLineStart(whole);
        const int lines = lineCount(whole);
        ASSERT_GT(start, 0);
        for (qsizetype cut = start; cut <= whole.size(); ++cut) {
            SCOPED_TRACE(cut);
            const QByteArray bytes = whole.left(cut);
            const char last = bytes.back();
            const bool ends = last == '\n' || last == '\r';
            const QString damage = fileDamage(bytes, columnsOf(name));
            if (ends) {
                EXPECT_TRUE(damage.isEmpty()) << damage.toStdString();
                continue;
            }
            EXPECT_EQ(damage, QStringLiteral("Die letzte Zeile (Zeile %1) hat kein Zeilenende: die Datei endet mitten "
                                             "in einer Zeile und ist unvollständig")
                                  .arg(lines));
            // Through the table as the window and a batch open it.
            ASSERT_TRUE(home.writeFile(file, bytes));
            EXPECT_FALSE(openFresh(name));
            TDatenBank* t = table(name);
            ASSERT_EQ(seam->asked().size(), 1) << told().toStdString();
            const QString message = seam->askedTexts().first();
            EXPECT_TRUE(message.startsWith(home.file(file) + QStringLiteral(" wird nicht gelesen: Die letzte Zeile (Zeile "
                                                                             "%1) hat kein Zeilenende")
                                                                  .arg(lines)))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("Die Tabelle %1 bleibt leer und wird nicht gespeichert").arg(file)))
                << message.toStdString();
            EXPECT_FALSE(t->First());
            // A record typed into it is not saved over the file.
            t->Append();
            t->SetField(t->KeyColumn(), QStringLiteral("NEU"));
            EXPECT_FALSE(t->Close(false));
            EXPECT_TRUE(t->LastSaveReason().contains(QStringLiteral("Zeile %1").arg(lines)))
                << t->LastSaveReason().toStdString();
            EXPECT_EQ(home.readFile(file), bytes);
        }
        ASSERT_TRUE(home.writeFile(file, whole));
    }
}

// What a power cut leaves: a line of NUL bytes between two records, and
// the end of the file filled with NULs; another encoding's mark at the
// start. Each is refused naming the file and the line (the mark named);
// nothing is read and nothing is written back.
TEST_F(DamagedTable, NulBytesAndAnotherEncodingsMarkAreRefusedByName)
{
    const QByteArray articles = demoTable(QStringLiteral("Artikel.DAT"));
    const int third = int(articles.indexOf('\n', articles.indexOf('\n', articles.indexOf('\n') + 1) + 1)) + 1;
    QByteArray nulLine = articles;
    nulLine.insert(third, QByteArray(512, '\0') + "\r\n");
    QByteArray nulTail = articles;
    nulTail.replace(articles.size() - 300, 300, QByteArray(300, '\0'));
    const QByteArray boards = demoTable(QStringLiteral("Platten.DAT"));
    struct Case {
        const char* name;
        const char* table;
        QByteArray bytes;
        QString damage;
    } cases[] = {
        {"a line of NULs between two records", "Artikel", nulLine,
         QStringLiteral("Zeile 4 enthält NUL-Bytes: die Datei ist beschädigt")},
        {"the file's end filled with NULs", "Artikel", nulTail,
         QStringLiteral("Zeile %1 enthält NUL-Bytes: die Datei ist beschädigt")
             .arg(lineCount(articles.left(articles.size() - 300)))},
        {"a UTF-8 mark", "Platten", QByteArray("\xEF\xBB\xBF") + boards,
         QStringLiteral("Sie beginnt mit der Kennung einer UTF-8-Datei (Byte Order Mark); eine Tabelle wird in "
                        "Windows-1252 (ANSI) gelesen und geschrieben, bitte speichern Sie die Datei in dieser Codierung")},
        {"a UTF-16 mark", "Platten", QByteArray("\xFF\xFE") + QByteArray("M\0D\0F\0|\0\r\0\n\0", 12),
         QStringLiteral("Sie beginnt mit der Kennung einer UTF-16-Datei (Byte Order Mark); eine Tabelle wird in "
                        "Windows-1252 (ANSI) gelesen und geschrieben, bitte speichern Sie die Datei in dieser "
                        "Codierung")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.table);
        const QString file = name + QStringLiteral(".DAT");
        EXPECT_EQ(fileDamage(c.bytes, columnsOf(name)), c.damage);
        ASSERT_TRUE(home.writeFile(file, c.bytes));
        EXPECT_FALSE(openFresh(name));
        EXPECT_TRUE(told().startsWith(home.file(file) + QStringLiteral(" wird nicht gelesen: ") + c.damage))
            << told().toStdString();
        EXPECT_FALSE(table(name)->First());
        table(name)->Append();
        table(name)->SetField(1, QStringLiteral("NEU"));
        EXPECT_FALSE(table(name)->Close(false));
        EXPECT_EQ(home.readFile(file), c.bytes);
    }
}

// The writer drops a record's trailing empty values, always with "|" after
// the last value it writes: a table whose lines all hold every value but one
// that ends inside a value is a table whose line was cut and then written
// on (its last line ends whole). A short line the writer could have written
// (ending in "|"), or several short lines, are a table's own.
TEST_F(DamagedTable, ALineCutShortAmongWholeLinesIsRefused)
{
    const QByteArray customers = demoTable(QStringLiteral("Kunden.DAT"));
    QStringList lines = codepage::splitLines(codepage::fromAnsi(customers));
    ASSERT_GE(lines.size(), 3);
    for (const QString& l : std::as_const(lines))
        ASSERT_EQ(l.count(QLatin1Char('|')), columnsOf(QStringLiteral("Kunden"))) << l.toStdString();
    const auto bytesOf = [](const QStringList& l) { return codepage::toAnsi(l.join(QStringLiteral("\r\n")) + "\r\n"); };
    QStringList cut = lines;
    cut[1] = cut[1].left(cut[1].indexOf(QLatin1Char('|'), cut[1].indexOf(QLatin1Char('|')) + 1) + 4);
    const QString shortLine = cut[1];
    ASSERT_FALSE(shortLine.endsWith(QLatin1Char('|')));
    EXPECT_EQ(fileDamage(bytesOf(cut), columnsOf(QStringLiteral("Kunden"))),
              QStringLiteral("Zeile 2 hat nur 3 der 12 Werte eines Datensatzes und endet mitten in einem Wert, wo jede "
                             "andere Zeile alle Werte hat: die Zeile ist unvollständig"));
    ASSERT_TRUE(home.writeFile(QStringLiteral("Kunden.DAT"), bytesOf(cut)));
    EXPECT_FALSE(openFresh(QStringLiteral("Kunden")));
    EXPECT_TRUE(told().contains(QStringLiteral("Kunden.DAT wird nicht gelesen: Zeile 2 hat nur 3 der 12 Werte")))
        << told().toStdString();

    // Lines the writer writes, or that are short in a table of short lines.
    QStringList written = lines;
    written[1] = shortLine.left(shortLine.lastIndexOf(QLatin1Char('|')) + 1);
    QStringList twoShort = cut;
    twoShort[2] = twoShort[2].left(5);
    for (const QStringList& fine : {written, twoShort})
        EXPECT_EQ(fileDamage(bytesOf(fine), columnsOf(QStringLiteral("Kunden"))), QString());

    // A customer saved with only the first values, among customers that
    // have all of them, is read again.
    ASSERT_TRUE(home.writeFile(QStringLiteral("Kunden.DAT"), customers));
    ASSERT_TRUE(openFresh(QStringLiteral("Kunden")));
    Kunden->Append();
    Kunden->SetField(1, QStringLiteral("Neukunde"));
    Kunden->SetField(5, QStringLiteral("NEUKUNDE"));
    ASSERT_TRUE(Kunden->Close());
    EXPECT_TRUE(openFresh(QStringLiteral("Kunden"))) << told().toStdString();
    EXPECT_TRUE(LocateKey(QStringLiteral("NEUKUNDE"), Kunden));
}

// Whatever the writer writes is read again: random tables of every width,
// with empty values anywhere (trailing ones too), written and checked.
TEST(DamagedTableFile, EveryTableTheWriterWritesIsRead)
{
    testsupport::TempHome home;
    QRandomGenerator random(20240611);
    for (int round = 0; round < 100; ++round) {
        const int columns = 1 + int(random.bounded(14));
        TMemoryDataBase t;
        for (int c = 0; c < columns; ++c)
            t.SetFieldName(c, QStringLiteral("F%1").arg(c));
        const int rows = int(random.bounded(6));
        for (int r = 0; r < rows; ++r) {
            t.Append();
            for (int c = 0; c < columns; ++c)
                if (random.bounded(3) != 0)
                    t.SetText(c, QStringLiteral("v%1").arg(random.bounded(100)));
        }
        ASSERT_TRUE(mastertable::saveTable(t, home.file("T.DAT"), false));
        const QByteArray bytes = home.readFile("T.DAT");
        ASSERT_EQ(fileDamage(bytes, columns), QString()) << bytes.toStdString();
        TMemoryDataBase back;
        for (int c = 0; c < columns; ++c)
            back.SetFieldName(c, QStringLiteral("F%1").arg(c));
        ASSERT_TRUE(mastertable::loadTable(back, home.file("T.DAT")));
        EXPECT_EQ(back.RecordCount(), rows);
    }
}

// A table read whole whose file is damaged afterwards (another program's
// save cut off by a full disk): every later look at the file refuses it -
// the refresh before an optimisation or a booking, the save, the table read
// again - and the table keeps what it read, its own changes too, until the
// file is whole again; then the change is saved into it.
TEST_F(DamagedTable, ATableReadWholeKeepsWhatItReadWhileItsFileIsDamaged)
{
    for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
        ASSERT_TRUE(t->Open());
    seam->clearAsked();
    const QByteArray whole = home.readFile("Platten.DAT");
    QByteArray cut = whole.left(lastLineStart(whole) + 12);
    ASSERT_TRUE(LocateKey(QStringLiteral("MDF 19"), Platten));
    Platten->SetField(15, QStringLiteral("99"));
    ASSERT_TRUE(home.writeFile("Platten.DAT", cut));

    QString error;
    EXPECT_FALSE(RefreshMasterTablesFromDatabase(&error));
    EXPECT_TRUE(error.startsWith(home.file("Platten.DAT") + QStringLiteral(" wird nicht gelesen: Die letzte Zeile")))
        << error.toStdString();
    EXPECT_FALSE(Platten->Close(false));
    EXPECT_TRUE(Platten->LastSaveReason().contains(QStringLiteral("Die letzte Zeile"))) << Platten->LastSaveReason().toStdString();
    EXPECT_EQ(home.readFile("Platten.DAT"), cut);
    EXPECT_FALSE(Platten->Open());
    EXPECT_TRUE(told().contains(QStringLiteral("Die Tabelle Platten.DAT behält, was zuletzt aus ihr gelesen wurde")))
        << told().toStdString();
    // The rows read before and the change typed since are still there.
    ASSERT_TRUE(LocateKey(QStringLiteral("MDF 19"), Platten));
    EXPECT_EQ(Platten->GetField(15), QStringLiteral("99"));
    ASSERT_TRUE(LocateKey(QStringLiteral("ACRYL 3 KLAR"), Platten));
    EXPECT_TRUE(Platten->Modified());

    // The file whole again: the change goes into it.
    ASSERT_TRUE(home.writeFile("Platten.DAT", whole));
    EXPECT_TRUE(RefreshMasterTablesFromDatabase(&error)) << error.toStdString();
    EXPECT_TRUE(Platten->Close());
    const QStringList saved = codepage::splitLines(codepage::fromAnsi(home.readFile("Platten.DAT")));
    EXPECT_EQ(saved.size(), lineCount(whole));
    bool found = false;
    for (const QString& l : saved)
        if (l.startsWith(QStringLiteral("MDF 19|")))
            found = l.section(QLatin1Char('|'), 14, 14) == QLatin1String("99");
    EXPECT_TRUE(found);
}

// The reading of a table from a file of another name, and the conversion
// of the text tables into a database, take nothing of a damaged file.
TEST(DamagedTableFile, ATableReadFromAnotherFileKeepsWhatItHeld)
{
    testsupport::TempHome home;
    TMemoryDataBase t;
    for (int c = 0; c < 3; ++c)
        t.SetFieldName(c, QStringLiteral("F%1").arg(c));
    ASSERT_TRUE(home.writeFile("T.DAT", "A|1|\r\nB|2|\r\n"));
    ASSERT_TRUE(mastertable::loadTable(t, home.file("T.DAT")));
    ASSERT_EQ(t.RecordCount(), 2);
    for (const QByteArray& damaged : {QByteArray("A|1|\r\nB|2"), QByteArray("A|1|\r\n\0\0\0\r\nB|2|\r\n", 14)}) {
        ASSERT_TRUE(home.writeFile("T.DAT", damaged));
        QString error;
        EXPECT_FALSE(mastertable::loadTable(t, home.file("T.DAT"), &error));
        EXPECT_TRUE(error.startsWith(home.file("T.DAT") + QStringLiteral(" wird nicht gelesen: "))) << error.toStdString();
        EXPECT_EQ(t.RecordCount(), 2);
    }
}

TEST_F(DamagedTable, TheConversionIntoADatabaseTakesNothingOfADamagedTable)
{
    FreeTables();
    QDir::setCurrent(home.path());
    QString pgDatabase;
    QUORIX_SELECT_BACKEND(testsupport::Backend::Sqlite, pgDatabase);
    const QByteArray whole = home.readFile("Platten.DAT");
    const QByteArray cut = whole.left(lastLineStart(whole) + 20);
    ASSERT_TRUE(home.writeFile("Platten.DAT", cut));
    CreateTables();
    ASSERT_TRUE(Platten->DatabaseMode());
    QStringList problems;
    EXPECT_FALSE(Platten->ImportDat(&problems));
    EXPECT_EQ(problems.join(QStringLiteral("\n")),
              home.file("Platten.DAT") +
                  QStringLiteral(" wird nicht gelesen: Die letzte Zeile (Zeile %1) hat kein Zeilenende: die Datei "
                                 "endet mitten in einer Zeile und ist unvollständig")
                      .arg(lineCount(whole)));
    ASSERT_TRUE(Platten->Open());
    EXPECT_FALSE(Platten->First());
    // The whole file is taken over.
    ASSERT_TRUE(home.writeFile("Platten.DAT", whole));
    problems.clear();
    EXPECT_TRUE(Platten->ImportDat(&problems)) << problems.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(LocateKey(QStringLiteral("MDF 19"), Platten));
    testsupport::FreeBackendTables(pgDatabase);
}
