// Two Unix users run jobs one after the other on one shared data folder:
// what the first run writes gets its rights by the one rule for the files
// of a folder, and the second run, which must write over them after its
// booking, books only when it can.
#include "platform/Codepage.h"
#include "platform/IniFile.h"
#include "foundation/BookingJournal.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// What stands at the name (mode 0: nothing).
struct stat statOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

} // namespace

// Two workers' nightly runs on one shared data folder, one after the other,
// each at umask 022 or 077: the first worker's new outputs (a list, saw
// files, a plan) get the write the folder gives the others whatever his
// umask - the group's in a setgid group folder, every user's in a folder
// every user may write - and the second worker's run books and writes over
// them, each replaced output keeping its rights. In a sticky folder each
// keeps his own: the second run is refused before it books, naming the
// list and its owner. A list the first worker made read-only on purpose is
// refused too, naming its owner and what to do.
TEST(SharedOutputs, TheNextUsersRunWritesOverTheLastOnesOutputsAsTheFolderLetsHim)
{
    const OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    enum class Folder { Open, Group, Sticky };
    struct Case {
        const char* what;
        Folder folder;
        int umask;          // of both runs
        int outputRights;   // of the first run's new outputs
        bool readOnly = false; // the first worker makes his list read-only before the second run
    };
    const Case cases[] = {
        {"a folder every user may write, umask 022", Folder::Open, 022, 0666},
        {"a folder every user may write, umask 077", Folder::Open, 077, 0666},
        {"a setgid group folder, umask 022", Folder::Group, 022, 0664},
        {"a setgid group folder, umask 077", Folder::Group, 077, 0660},
        {"a sticky folder, umask 022", Folder::Sticky, 022, 0644},
        {"a sticky folder, umask 077", Folder::Sticky, 077, 0600},
        {"a setgid group folder, a list made read-only", Folder::Group, 022, 0664, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        ASSERT_TRUE(home.copyFrom(demoPath()));
        ASSERT_TRUE(QFile::copy(home.file("Kueche.WOP"), home.file("Zweiter.WOP")));
        ASSERT_TRUE(home.writeFile("a.bat", codepage::toAnsi(QStringLiteral(
                                                "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\n"
                                                "EXPORT TEILELISTE=teile.csv\r\nEXPORT ALTENDORF=Kueche.SAW\r\n"
                                                "PDF SCHNITTPLAN\r\n"))));
        ASSERT_TRUE(home.writeFile("b.bat", codepage::toAnsi(QStringLiteral(
                                                "LOGFILE=QUORIX.LOG\r\nÖFFNEN=Zweiter.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\n"
                                                "PDF SCHNITTPLAN\r\nEXPORT TEILELISTE=teile.csv\r\n"))));
        ASSERT_TRUE(home.writeFile("QUORIX.LOG", QByteArray()));
        ASSERT_TRUE(OtherUser::share(home.path()));
        const QByteArray folder = QFile::encodeName(home.path());
        const QStringList files = QDir(home.path()).entryList(QDir::Files);
        for (const QString& name : files) {
            const QByteArray path = QFile::encodeName(home.file(name));
            // The group folder's files are the group's; in the sticky folder
            // the tables, orders and log are the second worker's, as he
            // set the folder up.
            if (c.folder != Folder::Open) {
                ASSERT_EQ(::chown(path.constData(), c.folder == Folder::Sticky ? other.uid() : 0, other.gid()), 0);
            }
        }
        // Each worker's script is his own.
        ASSERT_EQ(::chown(QFile::encodeName(home.file("a.bat")).constData(), 0, 0), 0);
        ASSERT_EQ(::chown(QFile::encodeName(home.file("b.bat")).constData(), other.uid(), other.gid()), 0);
        for (const char* script : {"a.bat", "b.bat"})
            ASSERT_EQ(::chmod(QFile::encodeName(home.file(script)).constData(), 0644), 0);
        if (c.folder == Folder::Group) {
            ASSERT_EQ(::chown(folder.constData(), 0, other.gid()), 0);
        }
        ASSERT_EQ(::chmod(folder.constData(),
                          c.folder == Folder::Group ? 02775 : c.folder == Folder::Sticky ? 01777 : 0777),
                  0);
        const auto log = [&] {
            return (codepage::fromAnsi(home.readFile("QUORIX.LOG")) + codepage::fromAnsi(home.readFile("Zweiter.ERR")))
                .toStdString();
        };

        QProcess first;
        startBatchProgram(first, home.path(), QStringLiteral("a.bat"), home.path(), c.umask);
        ASSERT_TRUE(first.waitForFinished(180000));
        ASSERT_EQ(first.exitCode(), 0) << log();
        const QStringList saws = QDir(home.path()).entryList({"Kueche.*.SAW"}, QDir::Files);
        EXPECT_FALSE(saws.isEmpty());
        const QStringList outputs = QStringList{"teile.csv", "Kueche_Schnittplan.PDF"} + saws;
        for (const QString& name : outputs) {
            const struct stat st = statOf(home.file(name));
            EXPECT_EQ(int(st.st_mode & 07777), c.outputRights) << name.toStdString();
            EXPECT_EQ(st.st_uid, 0u) << name.toStdString();
            if (c.folder == Folder::Group) {
                EXPECT_EQ(st.st_gid, other.gid()) << name.toStdString();
            }
        }
        // What the first run replaced stays as it was: the order it marked
        // booked, the tables it booked, the log.
        for (const char* name : {"Kueche.WOP", "Platten.DAT", "Rest.DAT", "QUORIX.LOG"}) {
            const struct stat st = statOf(home.file(name));
            EXPECT_EQ(st.st_mode & 07777, 0666u) << name;
            EXPECT_EQ(st.st_uid, c.folder == Folder::Sticky ? other.uid() : 0u) << name;
        }
        if (c.readOnly) {
            ASSERT_EQ(::chmod(QFile::encodeName(home.file("teile.csv")).constData(), 0444), 0);
        }

        const QByteArray boards = home.readFile("Platten.DAT"), order = home.readFile("Zweiter.WOP");
        QProcess second;
        other.startBatchProgram(second, home.path(), QStringLiteral("b.bat"), home.path(), c.umask);
        ASSERT_TRUE(second.waitForFinished(180000));
        const QString errors = codepage::fromAnsi(home.readFile("Zweiter.ERR"));
        if (c.folder != Folder::Sticky && !c.readOnly) {
            EXPECT_EQ(second.exitCode(), 0) << log();
            EXPECT_NE(home.readFile("Platten.DAT"), boards);
            EXPECT_TRUE(booking::OrderFileMarkedBooked(home.file("Zweiter.WOP"))) << log();
            EXPECT_FALSE(QFile::exists(home.file("Zweiter.ERR")));
            const struct stat list = statOf(home.file("teile.csv"));
            EXPECT_EQ(int(list.st_mode & 07777), c.outputRights) << "a replaced list keeps its rights";
            EXPECT_EQ(list.st_uid, other.uid());
            const struct stat plan = statOf(home.file("Zweiter_Schnittplan.PDF"));
            EXPECT_EQ(int(plan.st_mode & 07777), c.outputRights) << "the second worker's own plan";
            continue;
        }
        // Refused before the booking: nothing booked, the order as it was,
        // and the error file names the line, the list and its owner.
        EXPECT_EQ(second.exitCode(), 1) << log();
        EXPECT_EQ(home.readFile("Platten.DAT"), boards);
        EXPECT_EQ(home.readFile("Zweiter.WOP"), order);
        EXPECT_TRUE(errors.startsWith(QStringLiteral("Fehler in Zeile 4: VERBUCHEN\r\nLagerbestand wurde nicht verbucht:")))
            << errors.toStdString();
        const QString refusal =
            c.readOnly ? QStringLiteral("Zeile 6 (EXPORT TEILELISTE=teile.csv): Die vorhandene Datei %1 ist "
                                        "schreibgeschützt; sie gehört dem Benutzer root. Soll sie ersetzt werden, muss "
                                        "er (oder root) ihr das Schreibrecht geben oder sie löschen.")
                             .arg(home.file("teile.csv"))
                       : QStringLiteral("Zeile 6 (EXPORT TEILELISTE=teile.csv): Die Datei %1 gehört dem Benutzer root; "
                                        "im Ordner %2 darf nur er sie ersetzen (Sticky-Bit).")
                             .arg(home.file("teile.csv"), home.path());
        EXPECT_TRUE(errors.contains(refusal)) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("Zeile 5"))) << "a new plan can be written: " << errors.toStdString();
    }
}

// Every output the lines after the booking write is looked at before the
// run books: the documents and their folder as QUORIX.INI or a "PDF DIR"
// line names it, the saw files of both saw exports (with the PTX file's copy for the
// machine), the plan files of "EXPORT DXF"/"EXPORT JPG" and the targets of
// "DATEI KOPIEREN". One that cannot be written refuses the booking, naming
// its line and file: the stock and the order stay as they were. One that
// can be written (a plan folder still to be made) books and lands there.
TEST(SharedOutputs, ARunBooksOnlyWhenEveryOutputOfItsLinesCanBeWritten)
{
    const OtherUser other;
    struct Case {
        const char* name;
        std::function<void(const TempHome&)> prepare; // on a copy of the demo folder
        QString after;                                // the lines after VERBUCHEN (line 4), from line 5
        bool asOtherUser;
        const char* closed; // a folder (0755) or file (0644) of the home the other user may not write, or ""
        // Refused: what the error file names (a "%1" is the home folder).
        const char* refusal;
        // Booked: what must then stand in the home folder.
        QStringList written = {};
    };
    const auto setting = [](const TempHome& h, const char* key, const QString& value) {
        ASSERT_TRUE(platform::IniFile(h.file("QUORIX.INI")).WriteString("Grundwerte", key, value));
    };
    const auto mkdir = [](const TempHome& h, const char* folder) { ASSERT_TRUE(QDir(h.path()).mkpath(folder)); };
    // One plan file per board, numbered on from 7 by the counter PDF.LFD.
    const auto boardFiles = [&](const TempHome& h) {
        setting(h, "SchnittplanEinzelneSeiten", "1");
        ASSERT_TRUE(h.writeFile("PDF.LFD", "7"));
    };
    const Case cases[] = {
        {"the PDF folder of the settings file, closed to the user",
         [&](const TempHome& h) {
             mkdir(h, "pdf");
             setting(h, "PDF_Pfad", h.file("pdf"));
         },
         // The shared settings file may be written by others who could not
         // write there either: the setting is not followed, and said so.
         "PDF STATISTIK\r\n", true, "pdf",
         "Zeile 5 (PDF STATISTIK): In den Ordner %1/pdf wird nicht geschrieben: Er ist als PDF_Pfad in %1/QUORIX.INI "
         "eingetragen"},
        {"the PDF folder of the settings file, open to the user",
         [&](const TempHome& h) {
             mkdir(h, "pdf");
             setting(h, "PDF_Pfad", h.file("pdf"));
         },
         "PDF STATISTIK\r\n", true, "", nullptr, {"pdf/Kueche_Statistik.PDF"}},
        {"a document another user's run left, closed to the user",
         [&](const TempHome& h) { ASSERT_TRUE(h.writeFile("Kueche_Statistik.PDF", "%PDF-1.4\n")); },
         "PDF STATISTIK\r\n", true, "Kueche_Statistik.PDF",
         "Zeile 5 (PDF STATISTIK): Die vorhandene Datei %1/Kueche_Statistik.PDF ist schreibgeschützt; sie gehört dem "
         "Benutzer root."},
        {"a folder stands at the name of the board demand",
         [&](const TempHome& h) { mkdir(h, "Kueche_Bedarf.PDF"); }, "PDF PLATTENBEDARF=Bedarf\r\n", false, "",
         "Zeile 5 (PDF PLATTENBEDARF=Bedarf): Unter dem Namen %1/Kueche_Bedarf.PDF steht ein Ordner."},
        {"a folder at the name of the quantity list is none of the board demand's",
         [&](const TempHome& h) { mkdir(h, "Kueche_Mengenliste.PDF"); }, "PDF PLATTENBEDARF=Bedarf\r\n", false, "",
         nullptr, {"Kueche_Bedarf.PDF"}},
        {"a folder stands at the name of the bar plans' document",
         [&](const TempHome& h) { mkdir(h, "Kueche_SchnittplanProfile.PDF"); }, "PDF SCHNITTPLAN\r\n", false, "",
         "Zeile 5 (PDF SCHNITTPLAN): Unter dem Namen %1/Kueche_SchnittplanProfile.PDF steht ein Ordner."},
        {"the PDF folder of a PDF DIR line that is not there", {}, "PDF DIR=fehlt\r\nPDF STATISTIK\r\n", false, "",
         "Zeile 6 (PDF STATISTIK): PDF-Pfad nicht gefunden: fehlt"},
        {"the folder of the saw files is not there", {}, "EXPORT ALTENDORF=saege/Kueche.SAW\r\n", false, "",
         "Zeile 5 (EXPORT ALTENDORF=saege/Kueche.SAW): Der Ordner %1/saege ist nicht vorhanden."},
        {"a folder stands at the name of a saw file",
         [&](const TempHome& h) { mkdir(h, "Kueche.0002.SAW"); },
         "EXPORT ALTENDORF=Kueche.SAW\r\n", false, "",
         "Zeile 5 (EXPORT ALTENDORF=Kueche.SAW): Unter dem Namen %1/Kueche.0002.SAW steht ein Ordner."},
        {"the machine's folder of the PTX copy is not there",
         [&](const TempHome& h) { setting(h, "BAZPfad", h.file("maschine")); },
         "EXPORT HOLZMA=Kueche.ptx\r\n", false, "",
         "Zeile 5 (EXPORT HOLZMA=Kueche.ptx): Der Ordner %1/maschine ist nicht vorhanden."},
        {"a folder stands at the name of a DXF plan file",
         [&](const TempHome& h) { mkdir(h, "plaene/Kueche-1.DXF"); },
         "EXPORT DXF=plaene\r\nPDF SCHNITTPLAN\r\n", false, "",
         "Zeile 6 (PDF SCHNITTPLAN): Unter dem Namen %1/plaene/Kueche-1.DXF steht ein Ordner."},
        {"the JPEG folder cannot be made: a file stands on its way",
         [&](const TempHome& h) { ASSERT_TRUE(h.writeFile("bilder", "kein Ordner")); },
         "EXPORT JPG=bilder/jpg\r\nPDF SCHNITTPLAN\r\n", false, "",
         "Zeile 6 (PDF SCHNITTPLAN): %1/bilder ist kein Ordner."},
        {"the counter of the boards' plan files, closed to the user", boardFiles, "PDF SCHNITTPLAN\r\n", true,
         "PDF.LFD",
         "Zeile 5 (PDF SCHNITTPLAN): Die vorhandene Datei %1/PDF.LFD ist schreibgeschützt; sie gehört dem Benutzer "
         "root."},
        {"the counter a board list holds, closed to the user", boardFiles, "EXPORT PLATTENLISTE=platten.txt\r\n",
         true, "PDF.LFD", "Zeile 5 (EXPORT PLATTENLISTE=platten.txt): %1/PDF.LFD kann nicht geschrieben werden"},
        {"a board's plan file another user's run left, closed to the user",
         [&](const TempHome& h) {
             boardFiles(h);
             ASSERT_TRUE(h.writeFile("Kueche-7_Schnittplan.PDF", "%PDF-1.4\n"));
         },
         "PDF SCHNITTPLAN\r\n", true, "Kueche-7_Schnittplan.PDF",
         "Zeile 5 (PDF SCHNITTPLAN): Die vorhandene Datei %1/Kueche-7_Schnittplan.PDF ist schreibgeschützt; sie gehört "
         "dem Benutzer root."},
        {"a folder stands at the name of a board's plan file",
         [&](const TempHome& h) {
             boardFiles(h);
             mkdir(h, "Kueche-7_Schnittplan.PDF");
         },
         "PDF SCHNITTPLAN\r\n", false, "",
         "Zeile 5 (PDF SCHNITTPLAN): Unter dem Namen %1/Kueche-7_Schnittplan.PDF steht ein Ordner."},
        {"a folder stands at the name of a board's DXF file",
         [&](const TempHome& h) {
             boardFiles(h);
             mkdir(h, "plaene/Kueche-7.DXF");
         },
         "EXPORT DXF=plaene\r\nPDF SCHNITTPLAN\r\n", false, "",
         "Zeile 6 (PDF SCHNITTPLAN): Unter dem Namen %1/plaene/Kueche-7.DXF steht ein Ordner."},
        {"the boards' plan files that can be written", boardFiles, "EXPORT DXF=plaene\r\nPDF SCHNITTPLAN\r\n", false,
         "", nullptr, {"Kueche-7_Schnittplan.PDF", "plaene/Kueche-7.DXF"}},
        {"a plan folder still to be made is no hindrance", {}, "EXPORT DXF=neu/dxf\r\nPDF SCHNITTPLAN\r\n", false, "",
         nullptr, {"neu/dxf/Kueche-1.DXF", "Kueche_Schnittplan.PDF"}},
        {"the target folder of a copy is not there", {}, "DATEI KOPIEREN=Kueche.WOP %1/kopie/Kueche.WOP\r\n", false, "",
         "Zeile 5 (DATEI KOPIEREN=Kueche.WOP %1/kopie/Kueche.WOP): Der Ordner %1/kopie ist nicht vorhanden."},
        {"a folder stands at the name of a copy", [&](const TempHome& h) { mkdir(h, "kopie.WOP"); },
         "DATEI KOPIEREN=Kueche.WOP kopie.WOP\r\n", false, "",
         "Zeile 5 (DATEI KOPIEREN=Kueche.WOP kopie.WOP): Unter dem Namen %1/kopie.WOP steht ein Ordner."},
        {"a copy without a target", {}, "DATEI KOPIEREN=Kueche.WOP\r\n", false, "",
         "Zeile 5 (DATEI KOPIEREN=Kueche.WOP): Nach der Quelle fehlt das Ziel."},
        {"a copy that can be written", [&](const TempHome& h) { mkdir(h, "kopie"); },
         "DATEI KOPIEREN=Kueche.WOP %1/kopie/Kueche.WOP\r\n", false, "", nullptr, {"kopie/Kueche.WOP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asOtherUser && !other.available()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << other.skipReason().toStdString() << std::endl;
            continue;
        }
        TempHome home;
        ASSERT_TRUE(home.copyFrom(demoPath()));
        if (c.prepare)
            c.prepare(home);
        ASSERT_TRUE(home.writeFile("a.bat", codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\n"
                                                                           "OPTIMIEREN\r\nVERBUCHEN\r\n") +
                                                            QString(c.after).replace(QStringLiteral("%1"), home.path()))));
        if (c.asOtherUser) {
            ASSERT_TRUE(OtherUser::share(home.path()));
            // A folder or file of the folder's owner, open to him alone.
            if (*c.closed) {
                const QString closed = home.file(QString::fromLatin1(c.closed));
                ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), QFileInfo(closed).isDir() ? 0755 : 0644), 0);
            }
        }
        const QByteArray boards = home.readFile("Platten.DAT"), remnants = home.readFile("Rest.DAT"),
                         order = home.readFile("Kueche.WOP");
        QProcess run;
        if (c.asOtherUser)
            other.startBatchProgram(run, home.path(), QStringLiteral("a.bat"), home.path());
        else
            startBatchProgram(run, home.path(), QStringLiteral("a.bat"), home.path());
        ASSERT_TRUE(run.waitForFinished(180000));
        const std::string log = codepage::fromAnsi(home.readFile("QUORIX.LOG")).toStdString();
        const QString errors = codepage::fromAnsi(home.readFile("Kueche.ERR"));
        if (!c.refusal) {
            EXPECT_EQ(run.exitCode(), 0) << log << errors.toStdString();
            EXPECT_TRUE(booking::OrderFileMarkedBooked(home.file("Kueche.WOP"))) << log;
            EXPECT_TRUE(home.readFile("Platten.DAT") != boards) << "no stock booked: " << log;
            for (const QString& name : c.written)
                EXPECT_TRUE(QFileInfo(home.file(name)).isFile()) << name.toStdString() << "\n" << log;
            continue;
        }
        EXPECT_EQ(run.exitCode(), 1) << log;
        EXPECT_TRUE(home.readFile("Platten.DAT") == boards && home.readFile("Rest.DAT") == remnants)
            << "stock booked: " << log;
        EXPECT_TRUE(home.readFile("Kueche.WOP") == order) << "order changed: " << log;
        EXPECT_TRUE(errors.startsWith(QStringLiteral("Fehler in Zeile 4: VERBUCHEN\r\nLagerbestand wurde nicht verbucht:")))
            << errors.toStdString();
        const QString refusal = QString::fromUtf8(c.refusal).replace(QStringLiteral("%1"), home.path());
        EXPECT_TRUE(errors.contains(refusal)) << refusal.toStdString() << "\n" << errors.toStdString();
    }
}

// A workshop's group folder (setgid 2775, of a group whose worker here is
// the other user): the files every worker of the folder works with - the
// log a run makes, the lock files of the runs and the tables, a run's error
// file - are the group's to write as the outputs are (0664), never every
// user's: a user outside the group may read them and no more. Root's run
// makes them; the worker's run after it takes every lock and appends to the
// log, and books.
TEST(SharedOutputs, TheLogLocksAndErrorFileOfAGroupFolderAreTheGroupsToWrite)
{
    const OtherUser someone;
    if (!someone.available())
        GTEST_SKIP() << someone.skipReason().toStdString();
    const OtherUser worker = someone.inPrivateGroup();
    if (!worker.available())
        GTEST_SKIP() << worker.skipReason().toStdString();
    TempHome home;
    ASSERT_TRUE(home.copyFrom(demoPath()));
    ASSERT_TRUE(QFile::copy(home.file("Kueche.WOP"), home.file("Zweiter.WOP")));
    ASSERT_TRUE(home.writeFile("a.bat", codepage::toAnsi(QStringLiteral(
                                            "LOGFILE=Werkstatt.LOG\r\nÖFFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\n"
                                            "ÖFFNEN=Fehlt.WOP\r\n"))));
    ASSERT_TRUE(home.writeFile("b.bat", codepage::toAnsi(QStringLiteral(
                                            "LOGFILE=Werkstatt.LOG\r\nÖFFNEN=Zweiter.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\n"))));
    for (const QString& name : QDir(home.path()).entryList(QDir::Files)) {
        const QByteArray path = QFile::encodeName(home.file(name));
        ASSERT_EQ(::chown(path.constData(), 0, worker.gid()), 0);
        ASSERT_EQ(::chmod(path.constData(), 0664), 0);
    }
    ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), 0, worker.gid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 02775), 0);
    const QStringList before = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);
    const auto log = [&] { return codepage::fromAnsi(home.readFile("Werkstatt.LOG")); };

    QProcess first;
    startBatchProgram(first, home.path(), QStringLiteral("a.bat"), home.path(), 022);
    ASSERT_TRUE(first.waitForFinished(180000));
    ASSERT_EQ(first.exitCode(), 1) << log().toStdString();
    ASSERT_TRUE(booking::OrderFileMarkedBooked(home.file("Kueche.WOP"))) << log().toStdString();
    QStringList made;
    for (const QString& name : QDir(home.path()).entryList(QDir::Files | QDir::Hidden))
        if (!before.contains(name))
            made << name;
    for (const char* name : {"Werkstatt.LOG", "PDF.LOCK", "Artikel.LOCK", "Platten.LOCK", "Rest.LOCK", "Stangen.LOCK"})
        EXPECT_TRUE(made.contains(QLatin1String(name))) << name << " not among " << made.join(' ').toStdString();
    QStringList errorFiles = made.filter(QRegularExpression(QStringLiteral("\\.ERR$")));
    EXPECT_EQ(errorFiles.size(), 1) << made.join(' ').toStdString();
    for (const QString& name : made.filter(QRegularExpression(QStringLiteral("\\.(LOG|LOCK|ERR)$")))) {
        SCOPED_TRACE(name.toStdString());
        const struct stat st = statOf(home.file(name));
        EXPECT_EQ(int(st.st_mode & 07777), 0664);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, worker.gid());
        EXPECT_EQ(rightsAs(worker, home.file(name)), QStringLiteral("rw"));
        EXPECT_EQ(rightsAs(someone, home.file(name)), QStringLiteral("r-")) << "a user outside the group";
    }

    QProcess second;
    worker.startBatchProgram(second, home.path(), QStringLiteral("b.bat"), home.path(), 022);
    ASSERT_TRUE(second.waitForFinished(180000));
    EXPECT_EQ(second.exitCode(), 0) << log().toStdString();
    EXPECT_TRUE(booking::OrderFileMarkedBooked(home.file("Zweiter.WOP"))) << log().toStdString();
    EXPECT_EQ(log().count(QStringLiteral("START QuorixBatch=")), 2) << log().toStdString();
    const struct stat st = statOf(home.file("Werkstatt.LOG"));
    EXPECT_EQ(st.st_uid, 0u) << "appended to, not replaced";
    EXPECT_EQ(int(st.st_mode & 07777), 0664);
}
