// "Speichern" in the master-data editor over a text table another program
// (a real second process that takes no lock) saved since the editor read
// it: each record the editor changed is decided by the fields it typed,
// stock as every other field. A field the file still holds as read gets the
// typed value, one that holds the typed value is there already; a field that
// holds neither keeps the other program's record, the record is named with
// the field and its three values, and the editor's table is kept beside the
// file. Stock typed is never added up with another program's change.

#include "tests/masterdata/MasterDataEditorFixture.h"
#include "foundation/SharedDatabase.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"

#include <QDir>
#include <QProcess>

#include <functional>

using testsupport::Backend;

namespace {

class EditorSharedSaveTest : public EditorSuite {
protected:
    void TearDown() override
    {
        atomicfile::setSwitchHook({});
        atomicfile::setSwappedHook({});
        EditorSuite::TearDown();
    }
    // The demo tables again, read as a new run of the program reads them.
    void tablesAgain(const QByteArray& boards)
    {
        if (StammdatenFormExists())
            delete &StammdatenForm();
        FreeTables();
        for (const QString& aside : QDir(home.path()).entryList({"Platten_*"}, QDir::Files))
            QFile::remove(home.file(aside));
        ASSERT_TRUE(home.writeFile("Platten.DAT", boards));
        testsupport::CreateBackendTables(Backend::Text);
    }
    // The records of a board table file: key -> the fields the cases look at.
    static QMap<QString, QStringList> boardsIn(const QByteArray& bytes)
    {
        QMap<QString, QStringList> records;
        for (const QString& line : codepage::splitLines(codepage::fromAnsi(bytes))) {
            const QStringList f = line.split(QLatin1Char('|'));
            auto at = [&](int column) { return column <= f.size() ? f[column - 1] : QString(); };
            if (!line.isEmpty())
                records.insert(at(1), {at(15), at(16), at(37), at(12), at(45)});
        }
        return records;
    }
    static std::string shown(const QMap<QString, QStringList>& records)
    {
        QStringList lines;
        for (auto it = records.begin(); it != records.end(); ++it)
            lines << it.key() + QStringLiteral(": ") + it.value().join(QLatin1Char('/'));
        return lines.join(QLatin1Char('\n')).toStdString();
    }
};

// The other program reads the board table at `target`, runs the awk
// statements of `change` on it (each line without its CR, fields by "|";
// `atEnd` runs once after the last line) and saves: by renaming its file
// into place or by writing into the file.
void otherProgramSaves(const QString& target, const QString& change, const QString& atEnd, bool inPlace)
{
    const QString script =
        QStringLiteral("awk -F'|' -v OFS='|' -v ORS='\\r\\n' '{ sub(/\\r$/, \"\") } %1 { print } END { %2 }' "
                       "\"$1\" > \"$1.ed\" && ")
            .arg(change, atEnd) +
        (inPlace ? QStringLiteral("cat \"$1.ed\" > \"$1\" && rm \"$1.ed\"") : QStringLiteral("mv \"$1.ed\" \"$1\""));
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("other"), target}),
              0);
}

// The editor types a board's stock (10 -> 12) and price, and another
// board's stock (5 -> 3); the other program saves at one of the moments of
// the save and does one of the things of the cases to the table it read.
// Each record's fields end as the case says, whatever the moment.
TEST_P(EditorSharedSaveTest, EachRecordIsDecidedByTheFieldsTheEditorTyped)
{
    const QByteArray boards = home.readFile("Platten.DAT");
    enum class When {
        BeforeTheSave,   // between the editor's read and "Speichern"
        BeforeAReadAgain, // and the table is read again (an optimisation) before "Speichern"
        InTheSwitch,     // in the moment the save puts its file in place
        AfterTheSwap,    // right after: it read the table the editor saved
    };
    const struct {
        const char* name;
        When when;
        bool inPlace;
    } moments[] = {
        {"between the read and the save", When::BeforeTheSave, false},
        {"before the table is read again, then saved", When::BeforeAReadAgain, false},
        {"in the moment of the switch", When::InTheSwitch, false},
        {"right after the swap, renamed", When::AfterTheSwap, false},
        {"right after the swap, written into the file", When::AfterTheSwap, true},
    };
    using Records = QMap<QString, QStringList>; // stock 1, 2, 5, price, supplier
    const QString hplTyped[] = {"12", "4", "6", "24,50", ""};
    struct Case {
        const char* name;
        const char* change;
        const char* atEnd;
        std::function<Records(When)> expected;
        const char* named; // what the notice names, "" for no notice
    };
    auto typed = [&](Records r) {
        r.insert("HPL 19", {hplTyped[0], hplTyped[1], hplTyped[2], hplTyped[3], hplTyped[4]});
        r.insert("MDF 19", {"3", "", "", "", ""});
        if (!r.contains("SPAN 19"))
            r.insert("SPAN 19", {"-1", "", "", "", ""});
        return r;
    };
    const Case cases[] = {
        {"another field of the record", "$1 == \"HPL 19\" { $45 = \"Holz Meier\" }", "",
         [&](When) {
             Records r = typed({});
             r["HPL 19"][4] = "Holz Meier";
             return r;
         },
         ""},
        {"the same stock as the editor", "$1 == \"HPL 19\" { $15 = 12 }", "", [&](When) { return typed({}); }, ""},
        {"the same stock to another value", "$1 == \"HPL 19\" { $15 = 7 }", "",
         [&](When when) {
             Records r = typed({});
             // The other program's record stays: as it saved it.
             r["HPL 19"] = {"7", "4", "6", when == When::AfterTheSwap ? "24,50" : "", ""};
             return r;
         },
         "Platten.DAT, Datensatz HPL 19, Bestand: gelesen 10, geändert 12, vorgefunden 7"},
        {"another stock of the record and of another record",
         "$1 == \"HPL 19\" { $16 = 1 } $1 == \"SPAN 19\" { $15 = 3 }", "",
         [&](When) {
             Records r = typed({{"SPAN 19", {"3", "", "", "", ""}}});
             r["HPL 19"][1] = "1";
             return r;
         },
         ""},
        {"the record removed", "$1 == \"HPL 19\" { next }", "",
         [&](When) {
             Records r = typed({});
             r.remove("HPL 19");
             return r;
         },
         "Platten.DAT, Datensatz HPL 19 (fehlt in der Datei), Preis: gelesen leer, geändert 24,50, Bestand: "
         "gelesen 10, geändert 12"},
        {"a record added", "", "print \"EICHE 19|2800|2070|19|||||||||||3|\"",
         [&](When) { return typed({{"EICHE 19", {"3", "", "", "", ""}}}); }, ""},
    };
    QStringList told;
    const auto sinkBefore = MasterTableNoticeSink();
    MasterTableNoticeSink() = [&](const QString& text) { told << text; };
    for (const auto& m : moments) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(m.name) + ": " + c.name);
            tablesAgain(boards);
            told.clear();
            TStammdatenForm& f = StammdatenForm();
            ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
            editCell(f, 15, rowOfKey(f, 1, "HPL 19"), "12");
            editCell(f, 12, rowOfKey(f, 1, "HPL 19"), "24,50");
            editCell(f, 15, rowOfKey(f, 1, "MDF 19"), "3");
            ASSERT_TRUE(LocateKey("HPL 19", Platten));
            ASSERT_EQ(Platten->GetField(15), "12");
            ASSERT_EQ(Platten->GetField(12), "24,50");
            int saves = 0;
            auto save = [&](const QString& target) {
                if (saves == 0 && target.endsWith(QLatin1String("/Platten.DAT"))) {
                    ++saves;
                    otherProgramSaves(target, c.change, c.atEnd, m.inPlace);
                }
            };
            if (m.when == When::BeforeTheSave || m.when == When::BeforeAReadAgain)
                save(home.file("Platten.DAT"));
            if (m.when == When::BeforeAReadAgain) {
                QString error;
                ASSERT_TRUE(RefreshMasterTablesFromDatabase(&error)) << error.toStdString();
            }
            if (m.when == When::InTheSwitch)
                atomicfile::setSwitchHook(save);
            if (m.when == When::AfterTheSwap)
                atomicfile::setSwappedHook(save);
            f.SpeedButtonSaveClick();
            atomicfile::setSwitchHook({});
            atomicfile::setSwappedHook({});
            ASSERT_EQ(saves, 1);

            // Record by record, as the case says.
            const Records expected = c.expected(m.when);
            EXPECT_EQ(shown(boardsIn(home.readFile("Platten.DAT"))), shown(expected));
            // The editor shows what the file holds.
            for (auto it = expected.begin(); it != expected.end(); ++it)
                EXPECT_EQ(grid(f)->CellText(15, rowOfKey(f, 1, it.key())).toStdString(), it.value().first().toStdString())
                    << it.key().toStdString();
            EXPECT_EQ(rowOfKey(f, 1, "HPL 19") > 0, expected.contains("HPL 19"));

            const QStringList aside = QDir(home.path()).entryList({"Platten_*"}, QDir::Files);
            const QString notices = told.join('\n');
            if (QString::fromUtf8(c.named).isEmpty()) {
                EXPECT_TRUE(aside.isEmpty()) << aside.join(' ').toStdString();
                EXPECT_FALSE(notices.contains(QStringLiteral("zugleich"))) << notices.toStdString();
            } else {
                // Nothing typed is lost: the editor's table stands beside
                // the file, and the notice names the record's fields with
                // their three values and where the editor's table is.
                EXPECT_EQ(aside.size(), 1);
                const Records kept = aside.isEmpty() ? Records() : boardsIn(home.readFile(aside.first()));
                EXPECT_EQ(kept.value("HPL 19").join('/').toStdString(), "12/4/6/24,50/");
                EXPECT_EQ(kept.value("MDF 19").value(0), "3");
                EXPECT_TRUE(notices.contains(QStringLiteral("Platten.DAT wurde zugleich von einem anderen Programm "
                                                            "geändert. Bei den Datensätzen HPL 19 bleibt dessen Fassung")) &&
                            notices.contains(QString::fromUtf8(c.named)) && notices.contains(aside.value(0, "?")))
                    << notices.toStdString();
            }
            f.CloseEditor();
        }
    }
    MasterTableNoticeSink() = sinkBefore;
}

INSTANTIATE_TEST_SUITE_P(TextTables, EditorSharedSaveTest, testing::Values(Backend::Text), testsupport::backendName);

} // namespace
