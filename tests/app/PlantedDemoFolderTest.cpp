// The demo folder shared by two Unix users, as a workshop sets it up: the
// other user plants names there, the test's user runs the demo batch. The
// run writes its documents, lists and order as ever, and no file outside
// the folder is written, made, emptied, renamed or removed.
#include "app/StartUp.h"
#include "platform/Codepage.h"
#include "platform/Digest.h"
#include "platform/FileHandle.h"
#include "platform/ProgramState.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

class PlantedDemoFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!other.available())
            GTEST_SKIP() << other.skipReason().toStdString();
        ASSERT_TRUE(home.copyFrom(demoPath()));
        ASSERT_TRUE(OtherUser::share(home.path()));
    }
    // The other user plants each name: "->target" makes a link, anything
    // else a file with that content.
    void plant(const QList<std::pair<QString, QByteArray>>& names)
    {
        const QString planted = other.plant(home.path(), names);
        ASSERT_EQ(planted, QStringLiteral("ok"));
    }
    int runDemo(const QString& script = QStringLiteral("Demo.BAT"))
    {
        QProcess p;
        startBatchProgram(p, home.path(), script, home.path());
        if (!p.waitForFinished(180000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    QString log() const { return codepage::fromAnsi(home.readFile("QUORIX.LOG")); }
    // The demo's settings file with `key` set to `value` in [Grundwerte],
    // planted by the other user, or written by the running user.
    void settingsWith(const QByteArray& key, const QString& value, bool byOther)
    {
        QFile demo(demoPath(QStringLiteral("QUORIX.INI")));
        ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
        QByteArray ini = demo.readAll();
        const QByteArray line = key + '=' + QFile::encodeName(value) + "\r\n";
        if (ini.contains("\r\n" + key + "=\r\n"))
            ini.replace("\r\n" + key + "=\r\n", "\r\n" + line);
        else
            ini.replace("[Grundwerte]\r\n", "[Grundwerte]\r\n" + line);
        ASSERT_TRUE(ini.contains(line));
        QFile::remove(home.file("QUORIX.INI"));
        if (byOther)
            plant({{QStringLiteral("QUORIX.INI"), ini}});
        else
            ASSERT_TRUE(home.writeFile(QStringLiteral("QUORIX.INI"), ini));
    }
    bool isLink(const QString& name) const
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(home.file(name)).constData(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    bool isPlainFile(const QString& name) const
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(home.file(name)).constData(), &st) == 0 && S_ISREG(st.st_mode);
    }
    QByteArray secretFile(const char* name) const { return "->" + secret.dir.file(name).toUtf8(); }
    // The demo folder shared anew (with an archive folder "Archiv" in it
    // when `archive`), and then, as the running user's own files that only
    // he may change: the settings naming "<folder>/Archiv" as the archive,
    // the list `list` dropped into "ablage", its import definition and the
    // script `script`.
    void prepareArchiving(const QByteArray& script, const QByteArray& list, bool archive)
    {
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        ASSERT_TRUE(home.copyFrom(demoPath()));
        if (archive) {
            ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Archiv")));
        }
        ASSERT_TRUE(OtherUser::share(home.path()));
        settingsWith("Archivpfad", home.file(QStringLiteral("Archiv")), false);
        ASSERT_TRUE(home.writeFile(QStringLiteral("def.IMP"),
                                   "[System]\r\nDatei=*.csv\r\nTrennzeichen=;\r\nStartzeile=1\r\n[Felder]\r\n"
                                   "Feld1=1\r\nFeld2=2\r\nFeld3=4\r\nFeld4=5\r\nFeld5=6\r\n"));
        ASSERT_TRUE(home.writeFile(QStringLiteral("ablage/auftrag 1.csv"), list));
        ASSERT_TRUE(home.writeFile(QStringLiteral("Demo.BAT"), script));
    }

    const OtherUser other;
    TempHome home;
    PrivateFile secret;
};

} // namespace

// Links planted at the names of the run's documents and lists (also under
// another letter case), a record of an interrupted set that names root's
// file, and a booking record that names a new file in root's folder: the
// run writes its files in the shared folder in place of the links, follows
// none, leaves what the records name alone and says so in its log.
TEST_F(PlantedDemoFolder, TheDemoBatchWritesNothingOutsideItsFolder)
{
    const QByteArray outside = secret.path().toUtf8().toPercentEncoding("/");
    QJsonObject booking;
    booking[QStringLiteral("id")] = QStringLiteral("fremd");
    booking[QStringLiteral("auftrag")] = secret.dir.file("neu.WOP");
    booking[QStringLiteral("auftragNachher")] = QString::fromLatin1(QByteArray("fremde Bytes").toBase64());
    plant({
        {QStringLiteral("Kueche_Schnittplan.PDF"), secretFile("geheim.txt")},
        {QStringLiteral("kueche_teileliste.csv"), secretFile("teile.csv")},
        {QStringLiteral(".Kueche.SAW.0000000000000abc.neu"), "fremd"},
        {QStringLiteral(".0000000000000abc.satz"),
         "RV QUORIX Dateisatz 1\numschalten\ndatei " + outside + " .Kueche.SAW.0000000000000abc.neu -\nende 1\nvor    \n"},
        {QStringLiteral("Buchung-fremd.JNL"), QJsonDocument(booking).toJson()},
    });
    const int code = runDemo();
    const QString text = log();
    EXPECT_EQ(code, 0) << text.toStdString();
    secret.expectUntouched();
    // The documents and lists stand in the folder, as plain files.
    EXPECT_TRUE(isPlainFile(QStringLiteral("Kueche_Schnittplan.PDF")));
    EXPECT_TRUE(home.readFile("Kueche_Schnittplan.PDF").startsWith("%PDF"));
    EXPECT_TRUE(isPlainFile(QStringLiteral("Kueche_Teileliste.csv")));
    EXPECT_FALSE(home.readFile("Kueche_Teileliste.csv").isEmpty());
    // The link under another letter case is no spelling of the list.
    EXPECT_TRUE(isLink(QStringLiteral("kueche_teileliste.csv")));
    // Both records are named in the log and left alone.
    EXPECT_TRUE(text.contains(QStringLiteral(".0000000000000abc.satz")) &&
                text.contains(QStringLiteral("beiseitegelegt")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Buchung-fremd.JNL")) &&
                text.contains(QStringLiteral("wird nicht ausgeführt")))
        << text.toStdString();
    EXPECT_TRUE(QFile::exists(home.file("Buchung-fremd.JNL")));
    EXPECT_EQ(home.readFile(".Kueche.SAW.0000000000000abc.neu"), QByteArray("fremd"));
}

// A record of an interrupted set whose name holds a NUL and a line break,
// and another user's booking record the run refuses: the log names the
// characters by their codes (no NUL byte, no line of the record's making),
// says "einen Namen außerhalb", names the refused booking record once
// although the run meets it at its start and at its booking, and speaks of
// no interrupted booking it cannot finish.
TEST_F(PlantedDemoFolder, APlantedRecordIsNamedOnceAndReadablyInTheLog)
{
    QJsonObject booking;
    booking[QStringLiteral("id")] = QStringLiteral("fremd");
    booking[QStringLiteral("auftrag")] = secret.dir.file("neu.WOP");
    booking[QStringLiteral("auftragNachher")] = QString::fromLatin1(QByteArray("fremde Bytes").toBase64());
    plant({
        {QStringLiteral(".0000000000000abd.satz"),
         "RV QUORIX Dateisatz 1\numschalten\ndatei Kueche%00.SAW%0AFEHLER .Kueche.SAW.0000000000000abd.neu -\nende 1\n"
         "vor    \n"},
        {QStringLiteral("Buchung-fremd.JNL"), QJsonDocument(booking).toJson()},
    });
    const int code = runDemo();
    const QByteArray bytes = home.readFile("QUORIX.LOG");
    const QString text = codepage::fromAnsi(bytes);
    EXPECT_EQ(code, 0) << text.toStdString();
    secret.expectUntouched();
    EXPECT_FALSE(bytes.contains('\0'));
    EXPECT_TRUE(text.contains(QStringLiteral("einen Namen außerhalb seines Ordners: \"Kueche<U+0000>.SAW<U+000A>FEHLER\"")))
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Buchung-fremd.JNL")), 1) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Unterbrochene Buchungen"))) << text.toStdString();
}

// The batch's lock and its log planted as links to root's file: the lock
// is not taken through the link (the run fails and says why on its error
// file), and the log is not written through it.
TEST_F(PlantedDemoFolder, ALinkAtTheLockOrTheLogIsNeverWrittenThrough)
{
    plant({{QStringLiteral("PDF.LOCK"), secretFile("geheim.txt")}});
    EXPECT_NE(runDemo(), 0);
    secret.expectUntouched();
    EXPECT_TRUE(isLink(QStringLiteral("PDF.LOCK")));
    const QString error = codepage::fromAnsi(home.readFile("Demo.ERR"));
    EXPECT_TRUE(error.contains(QStringLiteral("PDF.LOCK")) && error.contains(QStringLiteral("Verknüpfung")))
        << error.toStdString();

    QFile::remove(home.file("PDF.LOCK"));
    QFile::remove(home.file("QUORIX.LOG")); // the failed run's
    plant({{QStringLiteral("QUORIX.LOG"), secretFile("geheim.txt")}});
    runDemo();
    secret.expectUntouched();
    EXPECT_TRUE(isLink(QStringLiteral("QUORIX.LOG")));
}

// The demo's tables, settings and order planted by the other user as links
// to the running user's own copies, each holding a text of its own: the run
// reads none of them, names each link in its log or error file, and no file
// of the shared folder holds that text afterwards. The same table as a link
// of the running user is read and the run goes on as ever.
TEST_F(PlantedDemoFolder, NoLinkOfAnotherUserIsReadIntoTheFolder)
{
    const struct {
        const char* name;
        QByteArray from, to; // the private copy holds the demo's file with `from` made `to`
        QByteArray marker;   // what no file of the folder may hold then
    } cases[] = {
        {"Platten.DAT", "Kunststoff Meyer", "Geheimlieferant", "Geheimlieferant"},
        {"Stangen.DAT", "|", "|", {}},
        {"QUORIX.INI", "[Version]", "[Geheim]\r\nWert=Geheimwert\r\n[Version]", "Geheimwert"},
        {"Kueche.WOP", "Weingarten", "Geheimstadt", "Geheimstadt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(home.copyFrom(demoPath()));
        QByteArray own = home.readFile(c.name);
        ASSERT_TRUE(own.contains(c.from));
        own.replace(c.from, c.to);
        ASSERT_TRUE(secret.dir.writeFile(c.name, own));
        ::chmod(QFile::encodeName(secret.dir.file(c.name)).constData(), 0600);
        ASSERT_TRUE(QFile::remove(home.file(c.name)));
        ASSERT_TRUE(OtherUser::share(home.path()));
        plant({{QString::fromLatin1(c.name), secretFile(c.name)}});
        runDemo();
        const QString said = log() + codepage::fromAnsi(home.readFile("Demo.ERR")) +
                             codepage::fromAnsi(home.readFile("Kueche.ERR"));
        EXPECT_TRUE(said.contains(home.file(c.name)) && said.contains(QStringLiteral("Verknüpfung")))
            << said.toStdString();
        EXPECT_EQ(secret.dir.readFile(c.name), own);
        // Named once in the run's log, however often it was met.
        EXPECT_EQ(log().count(QStringLiteral("%1 ist eine Verknüpfung").arg(home.file(c.name))), 1) << said.toStdString();
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (!c.marker.isEmpty() && it.hasNext()) {
            const QString file = it.next();
            EXPECT_FALSE(home.readFile(QDir(home.path()).relativeFilePath(file)).contains(c.marker)) << file.toStdString();
        }
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        QFile::remove(secret.dir.file(c.name));
    }
    secret.expectUntouched();

    // The running user's own link to its table: read as ever.
    ASSERT_TRUE(home.copyFrom(demoPath()));
    ASSERT_TRUE(OtherUser::share(home.path()));
    ASSERT_TRUE(secret.dir.writeFile("Platten.DAT", home.readFile("Platten.DAT")));
    ASSERT_TRUE(QFile::remove(home.file("Platten.DAT")));
    ASSERT_EQ(::symlink(QFile::encodeName(secret.dir.file("Platten.DAT")).constData(),
                        QFile::encodeName(home.file("Platten.DAT")).constData()),
              0);
    EXPECT_EQ(runDemo(), 0) << log().toStdString();
    EXPECT_TRUE(home.readFile("Kueche_Schnittplan.PDF").startsWith("%PDF"));
    EXPECT_FALSE(log().contains(QStringLiteral("eines anderen Benutzers"))) << log().toStdString();
}

// The demo folder as an administrator sets it up, owned by the other user,
// its stock a link of that user's to the table of a master data folder
// beside it (Platten.DAT -> ../<stamm>/Platten.DAT): the run books the
// stock there - the link stays a link, the table's lock lies beside the
// table, nothing of the writing is left in either folder. A kill at any
// step of the run's writes leaves the table whole, the one read or the one
// booked, and the next run finishes. The same link into a folder only the
// running user may write is refused, naming the link, and nothing is
// written there.
TEST_F(PlantedDemoFolder, TheFolderOwnersLinkToAMasterTableIsBookedWhereItLeads)
{
    const QByteArray table = home.readFile("Platten.DAT");
    ASSERT_FALSE(table.isEmpty());
    TempHome stamm;
    // The folders of the layout: the data folder and the master folder the
    // other user's, the link his.
    const auto layOut = [&](const QString& master) {
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        if (!home.copyFrom(demoPath()) || !QFile::remove(home.file("Platten.DAT")) || !OtherUser::share(home.path()) ||
            ::chown(QFile::encodeName(home.path()).constData(), other.uid(), uid_t(-1)) != 0)
            return false;
        for (const QString& name : QDir(master).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(QDir(master).filePath(name));
        QFile file(QDir(master).filePath("Platten.DAT"));
        if (!file.open(QIODevice::WriteOnly) || file.write(table) != table.size() ||
            ::fchown(file.handle(), other.uid(), other.gid()) != 0 || ::fchmod(file.handle(), 0644) != 0)
            return false;
        file.close();
        const QByteArray to = "->../" + QFileInfo(master).fileName().toUtf8() + "/Platten.DAT";
        return other.plant(home.path(), {{QStringLiteral("Platten.DAT"), to}}) == QStringLiteral("ok");
    };
    const auto leftIn = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    ASSERT_EQ(::chown(QFile::encodeName(stamm.path()).constData(), other.uid(), uid_t(-1)), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(stamm.path()).constData(), 0755), 0);

    ASSERT_TRUE(layOut(stamm.path()));
    ASSERT_EQ(runDemo(), 0) << log().toStdString();
    EXPECT_TRUE(isLink(QStringLiteral("Platten.DAT")));
    const QByteArray booked = stamm.readFile("Platten.DAT");
    EXPECT_NE(booked, table);
    EXPECT_EQ(home.readFile("Platten.DAT"), booked);
    EXPECT_EQ(leftIn(stamm.path()), QStringList({"Platten.DAT", "Platten.LOCK"}));
    EXPECT_FALSE(QFileInfo::exists(home.file("Platten.LOCK")));
    EXPECT_FALSE(log().contains(QStringLiteral("Verknüpfung"))) << log().toStdString();
    // The table stays its owner's, who books into it next.
    EXPECT_EQ(QFileInfo(stamm.file("Platten.DAT")).ownerId(), other.uid());
    {
        ASSERT_TRUE(home.writeFile("Buchen.BAT", "LOGFILE=QUORIX.LOG\r\n\xD6" "FFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nVERBUCHEN\r\n"));
        QProcess p;
        other.startBatchProgram(p, home.path(), QStringLiteral("Buchen.BAT"), home.path(), 077);
        ASSERT_TRUE(p.waitForFinished(180000));
        EXPECT_EQ(p.exitCode(), 0) << log().toStdString() << codepage::fromAnsi(home.readFile("Kueche.ERR")).toStdString();
        EXPECT_EQ(QFileInfo(stamm.file("Platten.DAT")).ownerId(), other.uid());
        EXPECT_TRUE(isLink(QStringLiteral("Platten.DAT")));
    }

    // Killed at each write of the run in turn, up to the first kill after
    // the table was switched.
    bool finished = false;
    bool switched = false;
    for (int step = 1; step <= 60 && !finished && !switched; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        ASSERT_TRUE(layOut(stamm.path()));
        qputenv("QUORIX_FILESET_KILL_STEP", QByteArray::number(step));
        const int code = runDemo();
        qunsetenv("QUORIX_FILESET_KILL_STEP");
        finished = code == 0;
        const QByteArray now = stamm.readFile("Platten.DAT");
        EXPECT_TRUE(now == table || now == booked) << now.left(200).toStdString();
        EXPECT_TRUE(isLink(QStringLiteral("Platten.DAT")));
        switched = now == booked;
        if (finished)
            break;
        EXPECT_EQ(code, -2);
        EXPECT_EQ(runDemo(), 0) << log().toStdString();
        EXPECT_TRUE(isLink(QStringLiteral("Platten.DAT")));
        EXPECT_EQ(leftIn(stamm.path()), QStringList({"Platten.DAT", "Platten.LOCK"}));
    }
    EXPECT_TRUE(switched || finished);

    // Into a folder of the running user's the link's owner may not write.
    TempHome closed;
    ASSERT_EQ(::chmod(QFile::encodeName(closed.path()).constData(), 0755), 0);
    ASSERT_TRUE(layOut(closed.path()));
    EXPECT_EQ(runDemo(), 1);
    const QString said = log() + codepage::fromAnsi(home.readFile("Kueche.ERR"));
    EXPECT_TRUE(said.contains(QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2) zu einem Ordner, in "
                                             "den dieser Benutzer selbst nicht schreiben darf")
                                  .arg(home.file("Platten.DAT"), other.name())))
        << said.toStdString();
    EXPECT_EQ(closed.readFile("Platten.DAT"), table);
    EXPECT_EQ(leftIn(closed.path()), QStringList({"Platten.DAT"}));
    EXPECT_TRUE(isLink(QStringLiteral("Platten.DAT")));
}

// The run's output folders - the PDF folder, the DXF and JPEG folders, the
// export folder, the target folder of a copy, and a folder above one the
// run makes itself - planted by another user as links to a folder only the
// running user may write, in a shared folder open to all (0777) and in one
// whose sticky bit keeps the files of others (1777), and by the folder's
// owner to such a folder: the run writes nothing there, names the link and
// its user, and fails; nothing outside the shared folder is written, made,
// emptied or removed. Without the link the same script writes its files.
TEST_F(PlantedDemoFolder, NoOutputFolderIsReachedThroughAnotherUsersLink)
{
    const QByteArray order = OptimisedDemoOrder();
    ASSERT_FALSE(order.isEmpty());
    const struct {
        const char* name;
        const char* script; // after "LOGFILE=QUORIX.LOG" and the order's opening
        const char* written; // without the link
        bool madeByRun;      // the run makes the folder where it is missing
    } cases[] = {
        {"PDF", "PDF DIR=PDF\r\nPDF SCHNITTPLAN\r\n", "PDF/Kueche_Schnittplan.PDF", false},
        {"DXF", "EXPORT DXF=DXF\r\nPDF SCHNITTPLAN\r\n", "DXF/Kueche-1.DXF", true},
        {"JPG", "EXPORT JPG=JPG\r\nPDF SCHNITTPLAN\r\n", "JPG/Kueche-1.JPG", true},
        {"Export", "EXPORT TEILELISTE=Export/Kueche_Teileliste.csv\r\n", "Export/Kueche_Teileliste.csv", false},
        {"Kopie", "DATEI KOPIEREN=Kueche.WOP Kopie/Kueche.WOP\r\n", "Kopie/Kueche.WOP", false},
        {"Ausgabe", "EXPORT DXF=Ausgabe/DXF\r\nPDF SCHNITTPLAN\r\n", "Ausgabe/DXF/Kueche-1.DXF", true},
    };
    enum class Plant { Other0777, Other1777, FolderOwner, None };
    for (const auto& c : cases) {
        for (const Plant where : {Plant::Other0777, Plant::Other1777, Plant::FolderOwner, Plant::None}) {
            SCOPED_TRACE(std::string(c.name) + (where == Plant::Other0777     ? ", another user's link in 0777"
                                                : where == Plant::Other1777   ? ", another user's link in 1777"
                                                : where == Plant::FolderOwner ? ", the folder owner's link"
                                                                              : ", no link"));
            QDir(home.path()).removeRecursively();
            QDir().mkpath(home.path());
            ASSERT_TRUE(home.copyFrom(demoPath()));
            ASSERT_TRUE(home.writeFile("Kueche.WOP", order));
            ASSERT_TRUE(home.writeFile("PDF.LFD", "1"));
            ASSERT_TRUE(home.writeFile("Demo.BAT", QByteArray("LOGFILE=QUORIX.LOG\r\n\xD6" "FFNEN=Kueche.WOP\r\n") +
                                                       c.script));
            if (where == Plant::None && !c.madeByRun) {
                ASSERT_TRUE(QDir(home.path()).mkdir(QString::fromLatin1(c.name)));
            }
            ASSERT_TRUE(OtherUser::share(home.path()));
            // The script is the running user's alone: the links are judged
            // by the rule for links only.
            ASSERT_EQ(::chmod(QFile::encodeName(home.file("Demo.BAT")).constData(), 0644), 0);
            if (where == Plant::Other1777) {
                ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 01777), 0);
            }
            // In the other user's folder a script of the running user's is
            // one its owner could have put there: the running user's own
            // script stands in a folder of his.
            TempHome scripts;
            if (where == Plant::FolderOwner) {
                ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), other.uid(), uid_t(-1)), 0);
                ASSERT_TRUE(scripts.writeFile("Demo.BAT", home.readFile("Demo.BAT")));
            }
            if (where != Plant::None)
                plant({{QString::fromLatin1(c.name), "->" + secret.dir.path().toUtf8()}});
            const int code = where == Plant::FolderOwner ? runDemo(scripts.file("Demo.BAT")) : runDemo();
            secret.expectUntouched();
            const QString said = log() + codepage::fromAnsi(home.readFile("Kueche.ERR"));
            if (where == Plant::None) {
                EXPECT_EQ(code, 0) << said.toStdString();
                EXPECT_TRUE(isPlainFile(QString::fromLatin1(c.written))) << said.toStdString();
                continue;
            }
            EXPECT_EQ(code, 1) << said.toStdString();
            const QString words =
                where == Plant::FolderOwner
                    ? QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2) zu einem Ordner, in den "
                                     "dieser Benutzer selbst nicht schreiben darf; dort wird nicht geschrieben")
                    : QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2); in den Ordner, auf den "
                                     "sie zeigt, wird nicht geschrieben");
            EXPECT_TRUE(codepage::fromAnsi(home.readFile("Kueche.ERR"))
                            .contains(words.arg(home.file(QString::fromLatin1(c.name)), other.name())))
                << said.toStdString();
            EXPECT_TRUE(isLink(QString::fromLatin1(c.name)));
        }
    }
}

// Another user's link the run refuses is one cause, however often the run
// meets it: a table, the folder of the documents (several of them), an
// import list and its definition, an export folder. The log and the error
// file each name it once, every line naming the link once, and the link's
// reason stands alone (no error of the system after it).
TEST_F(PlantedDemoFolder, ARefusedLinkIsNamedOnceInTheLogAndOnceInTheErrorFile)
{
    const QByteArray order = OptimisedDemoOrder();
    ASSERT_FALSE(order.isEmpty());
    const QByteArray import = "CSV_DATEI=Liste.csv\r\nIMPORT IMP=Liste.IMP\r\n";
    const struct {
        const char* name;   // the link
        QByteArray script;  // after "LOGFILE=QUORIX.LOG"; empty: the demo's
        bool folder;        // a link to a folder, else to a file
    } cases[] = {
        {"Platten.DAT", {}, false},
        {"PDF", "\xD6" "FFNEN=Kueche.WOP\r\nPDF DIR=PDF\r\nPDF SCHNITTPLAN\r\nPDF MENGENLISTE\r\nPDF STATISTIK\r\n", true},
        {"Liste.csv", import, false},
        {"Liste.IMP", import, false},
        {"Export", "\xD6" "FFNEN=Kueche.WOP\r\nEXPORT TEILELISTE=Export/Kueche_Teileliste.csv\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        ASSERT_TRUE(home.copyFrom(demoPath()));
        ASSERT_TRUE(home.writeFile("Kueche.WOP", order));
        ASSERT_TRUE(home.writeFile("Liste.csv", "Seite;2;ACRYL 3 KLAR;500;300\r\n"));
        ASSERT_TRUE(home.writeFile("Liste.IMP", "[System]\r\nDatei=Liste.csv\r\nTrennzeichen=;\r\nStartzeile=1\r\n"
                                                "[Felder]\r\nFeld1=1\r\nFeld2=2\r\nFeld3=3\r\nFeld4=4\r\nFeld5=5\r\n"));
        if (!c.script.isEmpty()) {
            ASSERT_TRUE(home.writeFile("Demo.BAT", "LOGFILE=QUORIX.LOG\r\n" + c.script));
        }
        ASSERT_TRUE(c.folder || QFile::remove(home.file(QString::fromLatin1(c.name))));
        ASSERT_TRUE(OtherUser::share(home.path()));
        plant({{QString::fromLatin1(c.name), c.folder ? "->" + secret.dir.path().toUtf8() : secretFile("geheim.txt")}});
        EXPECT_NE(runDemo(), 0);
        secret.expectUntouched();
        const QString link = home.file(QString::fromLatin1(c.name));
        const QString cause = link + QStringLiteral(" ist eine Verknüpfung eines anderen Benutzers (%1)").arg(other.name());
        QString errors;
        for (const QString& name : QDir(home.path()).entryList({QStringLiteral("*.ERR")}, QDir::Files))
            errors += codepage::fromAnsi(home.readFile(name));
        for (const auto& [where, text] : {std::pair{"log", log()}, std::pair{"error file", errors}}) {
            SCOPED_TRACE(where);
            EXPECT_EQ(text.count(cause), 1) << text.toStdString();
            for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
                if (!line.contains(link))
                    continue;
                EXPECT_EQ(namings(line, link), 1) << line.toStdString();
                EXPECT_FALSE(line.contains(QStringLiteral("Fehler 13")) || line.contains(QStringLiteral("verweigert")))
                    << line.toStdString();
            }
        }
    }
}

// The archive folder (Archivpfad "<folder>/Archiv") is a link to a folder
// only the running user may write into: planted by another user, or by
// the folder's owner, who could not write there himself. The run archives
// nothing there: a script that books refuses the booking, one that only
// imports fails at its end; the list stays in the drop folder, the folder
// the link leads to keeps what it held, and the error file and the log
// name the link and its owner. The running user's own link leads the list
// where it points.
TEST_F(PlantedDemoFolder, AnArchiveFolderIsReachedOnlyByALinkThatMayLeadThere)
{
    const QByteArray list = "T1;2;MDF 19;500;300\r\nT2;1;MDF 19;400;200\r\n";
    const QByteArray books = "LOGFILE=QUORIX.LOG\r\nCSV_DATEI=ablage/auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\n"
                             "AUFTRAGSNUMMER=A1\r\nOPTIMIEREN\r\nVERBUCHEN\r\n";
    const QByteArray imports = "LOGFILE=QUORIX.LOG\r\nCSV_DATEI=ablage/auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\n"
                               "AUFTRAGSNUMMER=A1\r\nSPEICHERN\r\n";
    enum class Link { Other, FolderOwner, Own };
    const struct {
        const char* name;
        Link link;
        const QByteArray& script;
        const char* said; // the error file's first words about it; empty: the run succeeds
    } cases[] = {
        {"another user's link, a booking", Link::Other, books, "Lagerbestand wurde nicht verbucht:"},
        {"the folder owner's link, a booking", Link::FolderOwner, books, "Lagerbestand wurde nicht verbucht:"},
        {"another user's link, an import", Link::Other, imports, "Fehler am Ende des Ablaufs:"},
        {"the running user's own link, a booking", Link::Own, books, ""},
    };
    const char* tables[] = {"Platten.DAT", "Stangen.DAT", "Rest.DAT", "Artikel.DAT"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepareArchiving(c.script, list, false);
        if (c.link == Link::FolderOwner) {
            ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), other.uid(), uid_t(-1)), 0);
        }
        TempHome closed;
        ASSERT_EQ(::chmod(QFile::encodeName(closed.path()).constData(), 0700), 0);
        ASSERT_TRUE(closed.writeFile(QStringLiteral("eigen.txt"), "nur root"));
        if (c.link == Link::Own) {
            ASSERT_TRUE(QFile::link(closed.path(), home.file(QStringLiteral("Archiv"))));
        } else {
            plant({{QStringLiteral("Archiv"), "->" + closed.path().toUtf8()}});
        }
        QByteArray stock;
        for (const char* table : tables)
            stock += home.readFile(QString::fromLatin1(table));
        const int code = runDemo();
        const QString errors = codepage::fromAnsi(home.readFile("A1.ERR"));
        const QString said = log() + errors;
        const QStringList there = QDir(closed.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.link == Link::Own) {
            EXPECT_EQ(code, 0) << said.toStdString();
            EXPECT_EQ(closed.readFile("auftrag 1.csv"), list);
            EXPECT_FALSE(QFileInfo::exists(home.file("ablage/auftrag 1.csv")));
            continue;
        }
        EXPECT_NE(code, 0) << said.toStdString();
        EXPECT_EQ(there, QStringList{QStringLiteral("eigen.txt")}) << said.toStdString();
        EXPECT_EQ(closed.readFile("eigen.txt"), QByteArray("nur root"));
        EXPECT_EQ(home.readFile("ablage/auftrag 1.csv"), list);
        EXPECT_TRUE(isLink(QStringLiteral("Archiv")));
        EXPECT_TRUE(errors.startsWith(QString::fromLatin1(c.said)) || errors.contains(QString::fromLatin1(c.said)))
            << errors.toStdString();
        const QString words =
            c.link == Link::FolderOwner
                ? QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2) zu einem Ordner, in den dieser "
                                 "Benutzer selbst nicht schreiben darf; dort wird nicht geschrieben")
                : QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2); in den Ordner, auf den sie "
                                 "zeigt, wird nicht geschrieben");
        const QString named = QStringLiteral("Der Archivordner %1 wird nicht benutzt: ").arg(home.file("Archiv")) +
                              words.arg(home.file("Archiv"), other.name());
        EXPECT_TRUE(errors.contains(named)) << errors.toStdString();
        EXPECT_TRUE(log().contains(named)) << log().toStdString();
        if (c.script == books) {
            QByteArray after;
            for (const char* table : tables)
                after += home.readFile(QString::fromLatin1(table));
            EXPECT_EQ(after, stock) << "booked although the list cannot be archived";
        }
    }
}

// The archive folder as the run met it before its booking is where the
// list goes: once the booking has saved the board table, another user
// renames "Archiv" away and puts a link to a folder only the running user
// may enter in its place. The run archives the list into the folder it met
// (now "Archiv.weg") and nothing into the folder the link leads to.
TEST_F(PlantedDemoFolder, AnArchiveFolderSwappedAfterTheBookingIsNotWhereTheListGoes)
{
    const QByteArray list = "T1;2;MDF 19;500;300\r\n";
    const PrivateNames privat({QStringLiteral("auftrag 1.csv")});
    // The run stands still at each step of its files in turn until it
    // stands still after the booking saved the board table; then the other
    // user swaps the folder, and the run goes on.
    int code = -1;
    bool swapped = false;
    for (int stop = 1; stop < 200 && !swapped; ++stop) {
        prepareArchiving("LOGFILE=QUORIX.LOG\r\nCSV_DATEI=ablage/auftrag 1.csv\r\nIMPORT IMP=def.IMP\r\n"
                         "AUFTRAGSNUMMER=A1\r\nOPTIMIEREN\r\nVERBUCHEN\r\n",
                         list, true);
        ASSERT_FALSE(HasFatalFailure());
        const QByteArray boards = home.readFile("Platten.DAT");
        QProcess p;
        ASSERT_TRUE(testsupport::startBatchStoppedAt(p, stop, home.path(), QStringLiteral("Demo.BAT"), home.path()));
        ASSERT_EQ(p.state(), QProcess::Running) << "the run never stood still after its booking";
        if (home.readFile("Platten.DAT") != boards) {
            ASSERT_EQ(other.swapFolder(home.file("Archiv"), home.file("Archiv.weg"), privat.path()), QStringLiteral("ok"));
            swapped = true;
        }
        ::kill(pid_t(p.processId()), SIGCONT);
        ASSERT_TRUE(p.waitForFinished(120000));
        code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    ASSERT_TRUE(swapped);
    EXPECT_EQ(code, 0) << log().toStdString();
    privat.expectUntouched();
    EXPECT_EQ(home.readFile("Archiv.weg/auftrag 1.csv"), list) << log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.file("ablage/auftrag 1.csv")));
}

// Error files of earlier runs where a good run would leave its own: another
// user's file there goes, as root may remove it, in a folder open to all;
// in one whose sticky bit keeps the files of others from them it stays, as
// the script every user may write names it; another user's folder at such
// a name stays and is named in the log; the run succeeds. Another user's marker of a run that did not end is told as
// that user's.
TEST_F(PlantedDemoFolder, AGoodRunRemovesEarlierErrorFilesButNoFolderAtTheirName)
{
    for (const mode_t mode : {mode_t(0777), mode_t(01777)}) {
        SCOPED_TRACE(mode == 0777 ? "0777" : "1777");
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        ASSERT_TRUE(home.copyFrom(demoPath()));
        ASSERT_TRUE(home.writeFile("Demo.BAT", QByteArray("LOGFILE=QUORIX.LOG\r\n\xD6" "FFNEN=Kueche.WOP\r\n"
                                                          "OPTIMIEREN\r\n")));
        ASSERT_TRUE(OtherUser::share(home.path()));
        ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), mode), 0);
        plant({{QStringLiteral("Kueche.ERR"), "Fehler in Zeile 3: OPTIMIEREN"},
               {QStringLiteral("QUORIX.LAUF"), "QuorixBatch=x\r\nBenutzer=root\r\n"}});
        ASSERT_EQ(other.run([&] { return QDir().mkdir(home.file("Demo.ERR")) ? QStringLiteral("ok") : QString(); }),
                  QStringLiteral("ok"));
        EXPECT_EQ(runDemo(), 0) << log().toStdString();
        // The script every user may write leads the run only as far as
        // every user could go: the error file goes where every user could
        // remove it, and stays in the sticky folder.
        EXPECT_EQ(QFileInfo::exists(home.file("Kueche.ERR")), mode == 01777);
        EXPECT_TRUE(log().contains(
            mode == 01777 ? QStringLiteral("Hinweis: Die Fehlerdatei eines früheren Ablaufs wird nicht entfernt: %1 wird "
                                           "nicht geschrieben: Der Name steht in der Batch-Datei %2, die auch ein "
                                           "anderer Benutzer schreiben darf (jeder Benutzer), der diese Datei selbst "
                                           "nicht ersetzen darf")
                                .arg(home.file("Kueche.ERR"), home.file("Demo.BAT"))
                          : QStringLiteral("Fehlerdatei eines früheren Ablaufs entfernt: %1 (des Benutzers %2)")
                                .arg(home.file("Kueche.ERR"), other.name())))
            << log().toStdString();
        EXPECT_TRUE(QFileInfo(home.file("Demo.ERR")).isDir());
        EXPECT_TRUE(log().contains(QStringLiteral("Hinweis: %1 wird nicht entfernt: unter dem Namen der Fehlerdatei "
                                                  "steht ein Ordner des Benutzers %2, keine Fehlerdatei.")
                                       .arg(home.file("Demo.ERR"), other.name())))
            << log().toStdString();
        EXPECT_TRUE(log().contains(QStringLiteral("Der vorige Ablauf in diesem Ordner wurde nicht beendet (nach der "
                                                  "Laufmarke des Benutzers %1: QuorixBatch=x, Benutzer=root)")
                                       .arg(other.name())))
            << log().toStdString();
        // The run's own marker went at its end.
        EXPECT_FALSE(QFileInfo::exists(home.file("QUORIX.LAUF")));
    }
}

// A QUORIX.INI another user put in place names as Datenpfad a folder of the
// running user's that user may not read (0700), or may read but not write
// into (0755): the run reads no order the other user could not read, saves
// none and writes or removes no error file where he could not write - the
// error file stands beside the script and says why, naming that user - and
// the folder keeps what it held, byte for byte.
TEST_F(PlantedDemoFolder, ADataFolderNamedInAnotherUsersSettingsLeadsOnlyWhereThatUserMayGo)
{
    const QByteArray order = home.readFile("Kueche.WOP");
    const struct {
        mode_t folder, files;
        const char* said; // what the error file beside the script says
    } cases[] = {{0700, 0600, "wird nicht gelesen"}, {0755, 0644, "als Datenpfad"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        TempHome data;
        ASSERT_EQ(::chmod(QFile::encodeName(data.path()).constData(), c.folder), 0);
        for (const auto& [name, content] : {std::pair{"Kueche.WOP", order}, std::pair{"Kueche.ERR", QByteArray("alt")}}) {
            ASSERT_TRUE(data.writeFile(QString::fromLatin1(name), content));
            ASSERT_EQ(::chmod(QFile::encodeName(data.file(QString::fromLatin1(name))).constData(), c.files), 0);
        }
        QFile::remove(home.file("Demo.ERR"));
        settingsWith("Datenpfad", data.path(), true);
        // The script is the running user's alone: what it names leads
        // anywhere, and only the settings file is judged.
        ASSERT_EQ(::chmod(QFile::encodeName(home.file("Demo.BAT")).constData(), 0644), 0);
        const QStringList before = QDir(data.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_NE(runDemo(), 0) << log().toStdString();
        EXPECT_EQ(QDir(data.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        EXPECT_EQ(data.readFile("Kueche.ERR"), QByteArray("alt"));
        EXPECT_EQ(data.readFile("Kueche.WOP"), order);
        const QString beside = codepage::fromAnsi(home.readFile("Demo.ERR"));
        EXPECT_TRUE(beside.contains(QString::fromLatin1(c.said))) << beside.toStdString();
        EXPECT_TRUE(beside.contains(QStringLiteral("(%1)").arg(other.name()))) << beside.toStdString();
    }
}

// A folder for the run's outputs named in the settings file: another
// user's settings file naming a folder only the running user may write
// into is refused and named (the folder, the setting, the file and that
// user), and nothing is written there; the running user's own settings
// file naming the same folder leads the outputs there.
TEST_F(PlantedDemoFolder, AnOutputFolderNamedInAnotherUsersSettingsTakesOnlyWhatThatUserCouldWrite)
{
    const struct {
        const char* setting;
        const char* line;    // the script line that writes into the folder
        const char* written; // what it writes there
    } cases[] = {{"PDF_Pfad", "PDF SCHNITTPLAN", "Kueche_Schnittplan.PDF"},
                 {"BAZPfad", "EXPORT HOLZMA=Kueche.PTX", "Kueche.PTX"}};
    for (const auto& c : cases) {
        for (const bool byOther : {true, false}) {
            SCOPED_TRACE(std::string(c.setting) + (byOther ? " in another user's settings" : " in the own settings"));
            TempHome closed;
            ASSERT_EQ(::chmod(QFile::encodeName(closed.path()).constData(), 0700), 0);
            settingsWith(c.setting, closed.path(), byOther);
            ASSERT_TRUE(home.writeFile(QStringLiteral("Demo.BAT"), "LOGFILE=QUORIX.LOG\r\n\xD6" "FFNEN=Kueche.WOP\r\nOPTIMIEREN\r\n" +
                                                                     QByteArray(c.line) + "\r\n"));
            QFile::remove(home.file("QUORIX.LOG"));
            const int code = runDemo();
            const QString text = log();
            const QStringList there = QDir(closed.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            if (byOther) {
                EXPECT_NE(code, 0) << text.toStdString();
                EXPECT_TRUE(there.isEmpty()) << there.join(' ').toStdString();
                for (const QString& part : {closed.path(), QString::fromLatin1(c.setting), QStringLiteral("QUORIX.INI"),
                                            QStringLiteral("(%1)").arg(other.name())})
                    EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
            } else {
                EXPECT_EQ(code, 0) << text.toStdString();
                EXPECT_TRUE(there.contains(QString::fromLatin1(c.written))) << there.join(' ').toStdString();
            }
        }
    }
}

// Names a script gives: another user's script naming a file only the
// running user may read, or a file or folder only the running user may
// write, is refused and named (the file, the script and that user), and
// nothing there is read into the run or written; the running user's own
// script with the same lines reads and writes there.
TEST_F(PlantedDemoFolder, ANameInAnotherUsersScriptLeadsOnlyWhereThatUserMayGo)
{
    const QByteArray opened = "LOGFILE=QUORIX.LOG\r\n\xD6" "FFNEN=Kueche.WOP\r\nOPTIMIEREN\r\n";
    const struct {
        const char* name;
        QByteArray lines; // "<zu>" stands for the closed folder
        const char* written; // what the own script makes there (none: it reads)
    } cases[] = {
        {"PDF DIR", opened + "PDF DIR=<zu>\r\nPDF SCHNITTPLAN\r\n", "Kueche_Schnittplan.PDF"},
        {"EXPORT TEILELISTE", opened + "EXPORT TEILELISTE=<zu>/teile.csv\r\n", "teile.csv"},
        {"EXPORT ALTENDORF", opened + "EXPORT ALTENDORF=<zu>/Kueche.SAW\r\n", "Kueche.0001.SAW"},
        {"DATEI KOPIEREN", opened + "DATEI KOPIEREN=Kueche.WOP <zu>/kopie.WOP\r\n", "kopie.WOP"},
        {"LOGFILE", "LOGFILE=<zu>/lauf.LOG\r\n\xD6" "FFNEN=Kueche.WOP\r\n", "lauf.LOG"},
        {"\xD6" "FFNEN", "LOGFILE=QUORIX.LOG\r\n\xD6" "FFNEN=<zu>/Kueche.WOP\r\nOPTIMIEREN\r\n", nullptr},
    };
    const QByteArray order = home.readFile("Kueche.WOP");
    for (const auto& c : cases) {
        for (const bool byOther : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (byOther ? " in another user's script" : " in the own script"));
            TempHome closed;
            ASSERT_EQ(::chmod(QFile::encodeName(closed.path()).constData(), 0700), 0);
            ASSERT_TRUE(closed.writeFile(QStringLiteral("Kueche.WOP"), order));
            ASSERT_EQ(::chmod(QFile::encodeName(closed.file(QStringLiteral("Kueche.WOP"))).constData(), 0600), 0);
            QByteArray script = c.lines;
            script.replace("<zu>", QFile::encodeName(closed.path()));
            for (const char* name : {"Demo.BAT", "QUORIX.LOG", "Demo.ERR", "Kueche.ERR"})
                QFile::remove(home.file(QString::fromLatin1(name)));
            if (byOther)
                plant({{QStringLiteral("Demo.BAT"), script}});
            else
                ASSERT_TRUE(home.writeFile(QStringLiteral("Demo.BAT"), script));
            const int code = runDemo();
            const QString said = log() + codepage::fromAnsi(home.readFile("Demo.ERR")) +
                                 codepage::fromAnsi(home.readFile("Kueche.ERR"));
            const QStringList there = QDir(closed.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            EXPECT_EQ(closed.readFile("Kueche.WOP"), order);
            if (byOther) {
                EXPECT_NE(code, 0) << said.toStdString();
                EXPECT_EQ(there, QStringList{QStringLiteral("Kueche.WOP")});
                for (const QString& part : {closed.path(), home.file(QStringLiteral("Demo.BAT")),
                                            QStringLiteral("(%1)").arg(other.name())})
                    EXPECT_TRUE(said.contains(part)) << part.toStdString() << " in " << said.toStdString();
            } else {
                EXPECT_EQ(code, 0) << said.toStdString();
                if (c.written) {
                    EXPECT_TRUE(there.contains(QString::fromLatin1(c.written))) << there.join(' ').toStdString();
                }
            }
        }
    }
}

// The folder belongs to the other user, whose link "PDF" leads into a
// folder only he may write into. A script or a settings file every user
// may write names the documents' folder through that link: the run follows
// the owner's link only where every writer of that file could go too, so
// it writes nothing there and names the folder, the file and who could
// have written it. The same name in the running user's own script or
// settings leads the plan there.
TEST_F(PlantedDemoFolder, TheFolderOwnersLinkLeadsANameOnlyWhereEveryWriterOfItsFileCouldGo)
{
    TempHome owned;
    ASSERT_EQ(::chown(QFile::encodeName(owned.path()).constData(), other.uid(), other.gid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(owned.path()).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), other.uid(), uid_t(-1)), 0);
    plant({{QStringLiteral("PDF"), "->" + owned.path().toUtf8()}});
    const QByteArray opened = "LOGFILE=QUORIX.LOG\r\n\xD6" "FFNEN=Kueche.WOP\r\nOPTIMIEREN\r\n";
    const struct {
        const char* name;
        QByteArray script;
        const char* file;      // the file that names the folder
        const char* setting;   // set there in the settings file
    } cases[] = {
        {"PDF DIR in the script", opened + "PDF DIR=PDF\r\nPDF SCHNITTPLAN\r\n", "Demo.BAT", nullptr},
        {"PDF_Pfad in the settings", opened + "PDF SCHNITTPLAN\r\n", "QUORIX.INI", "PDF_Pfad"},
    };
    for (const auto& c : cases) {
        for (const bool everyone : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (everyone ? ", every user may write it" : ", only the running user"));
            for (const QString& name : QDir(owned.path()).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(owned.file(name));
            for (const char* name : {"QUORIX.LOG", "Demo.ERR", "Kueche.ERR"})
                QFile::remove(home.file(QString::fromLatin1(name)));
            if (c.setting)
                settingsWith(c.setting, home.file(QStringLiteral("PDF")), false);
            ASSERT_TRUE(home.writeFile(QStringLiteral("Demo.BAT"), c.script));
            const QString named = home.file(QString::fromLatin1(c.file));
            for (const char* name : {"Demo.BAT", "QUORIX.INI"})
                ASSERT_EQ(::chmod(QFile::encodeName(home.file(QString::fromLatin1(name))).constData(),
                                  everyone && named == home.file(QString::fromLatin1(name)) ? 0666 : 0644),
                          0);
            const int code = runDemo();
            const QString said = log() + codepage::fromAnsi(home.readFile("Demo.ERR")) +
                                 codepage::fromAnsi(home.readFile("Kueche.ERR"));
            const QStringList there = QDir(owned.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            if (everyone) {
                EXPECT_NE(code, 0) << said.toStdString();
                EXPECT_TRUE(there.isEmpty()) << there.join(' ').toStdString();
                for (const QString& part : {home.file(QStringLiteral("PDF")), named, QStringLiteral("die auch ein anderer Benutzer schreiben darf")})
                    EXPECT_TRUE(said.contains(part)) << part.toStdString() << " in " << said.toStdString();
            } else {
                EXPECT_EQ(code, 0) << said.toStdString();
                EXPECT_TRUE(there.contains(QStringLiteral("Kueche_Schnittplan.PDF"))) << there.join(' ').toStdString();
            }
        }
    }
}

// Another user renames a folder the run works in away while the run goes
// on, and puts a link to a folder only the running user may enter in its
// place: the folder of the order, after the order was read (the good run
// removes the error file an earlier run left there, in the folder it read
// the order from), and the whole data folder (the run's marker goes from
// the folder it was written into). Nothing in the folder the link leads to
// is removed.
TEST_F(PlantedDemoFolder, AFolderSwappedDuringTheRunIsNeverWhereItRemoves)
{
    const struct {
        const char* name;
        const char* folder;  // renamed to "<folder>.weg" and replaced by the link
        const char* runIn;   // the data folder the run starts in
        bool good;           // the run ends with exit code 0
    } cases[] = {
        {"the order's folder", "Auf", "", true},
        // The settings written at the run's end reach the link and are
        // refused: that run fails.
        {"the data folder", "daten", "daten", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PrivateNames privat({QStringLiteral("Kueche.ERR"), QStringLiteral("QUORIX.LAUF")});
        const QString folder = QString::fromLatin1(c.folder);
        const QString data = home.file(QString::fromLatin1(c.runIn));
        const auto prepare = [&] {
            QDir(home.path()).removeRecursively();
            QDir().mkpath(home.path());
            QDir(home.path()).mkdir(folder);
            TempHome demo;
            demo.copyFrom(demoPath());
            const QString order = QDir(home.file(folder)).filePath(QStringLiteral("Kueche.WOP"));
            for (const QString& name : QDir(demo.path()).entryList(QDir::Files))
                QFile::copy(demo.file(name), name == QLatin1String("Kueche.WOP") ? order : QDir(data).filePath(name));
            QFile script(QDir(data).filePath(QStringLiteral("Demo.BAT")));
            script.open(QIODevice::WriteOnly);
            script.write("LOGFILE=QUORIX.LOG\r\n\xD6" "FFNEN=" + QFile::encodeName(order) +
                         "\r\nOPTIMIEREN\r\nPDF SCHNITTPLAN\r\n");
            script.close();
            // An error file an earlier run of the order left.
            QFile stale(QDir(home.file(folder)).filePath(QStringLiteral("Kueche.ERR")));
            stale.open(QIODevice::WriteOnly);
            stale.write("Fehler in Zeile 4: PDF SCHNITTPLAN");
            stale.close();
            return OtherUser::share(home.path());
        };
        // The run stands still at each step of its files in turn until it
        // stands still after the order was read; then the other user swaps
        // the folder, and the run goes on.
        int code = -1;
        bool swapped = false;
        for (int stop = 1; stop < 60 && !swapped; ++stop) {
            ASSERT_TRUE(prepare());
            QProcess p;
            ASSERT_TRUE(testsupport::startBatchStoppedAt(p, stop, data, QStringLiteral("Demo.BAT"), home.path()));
            ASSERT_EQ(p.state(), QProcess::Running) << "the run never stood still after the order was read";
            QFile logFile(QDir(data).filePath(QStringLiteral("QUORIX.LOG")));
            const bool opened = logFile.open(QIODevice::ReadOnly) && logFile.readAll().contains("OPTIMIEREN=");
            logFile.close();
            if (opened) {
                ASSERT_EQ(other.swapFolder(home.file(folder), home.file(folder + ".weg"), privat.path()),
                          QStringLiteral("ok"));
                swapped = true;
            }
            ::kill(pid_t(p.processId()), SIGCONT);
            ASSERT_TRUE(p.waitForFinished(120000));
            code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        }
        ASSERT_TRUE(swapped);
        const QString moved = home.file(folder + ".weg");
        const QString said = codepage::fromAnsi(QFile::exists(QDir(moved).filePath(QStringLiteral("QUORIX.LOG")))
                                                    ? home.readFile(folder + ".weg/QUORIX.LOG")
                                                    : home.readFile("QUORIX.LOG"));
        EXPECT_EQ(code == 0, c.good) << said.toStdString();
        privat.expectUntouched();
        secret.expectUntouched();
        // Where the run met the folder: its marker is gone, and a good run
        // removed the earlier error file.
        EXPECT_FALSE(QFileInfo::exists(QDir(moved).filePath(QStringLiteral("QUORIX.LAUF"))));
        if (c.good) {
            EXPECT_FALSE(QFileInfo::exists(QDir(moved).filePath(QStringLiteral("Kueche.ERR")))) << said.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(home.file("QUORIX.LAUF")));
        QFile::remove(home.file(folder));
    }
}

// The window names each link of another user that a read refused, also
// where the read's own failure says nothing of it (a table that reads as
// empty, and then only "Material … nicht gefunden" would be said): one
// warning as soon as the window gets back to its events, each link once,
// whichever thread read; a link a message of the read's own names is not
// told twice. While a batch runs the window says nothing of them: the run
// names them in its log.
TEST(PlantedWindow, TheWindowNamesTheLinksItsReadsRefused)
{
    const OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    filehandle::takeRefusedLinks(); // what other tests left
    AttendedSeam dialogs;
    PrivateFile secret;
    TempHome shared;
    ASSERT_TRUE(OtherUser::share(shared.path()));
    const QByteArray to = "->" + secret.path().toUtf8();
    ASSERT_EQ(other.plant(shared.path(), {{QStringLiteral("Platten.DAT"), to}, {QStringLiteral("Stangen.DAT"), to}}),
              QStringLiteral("ok"));
    WatchRefusedLinks();
    struct Unwatch {
        ~Unwatch() { filehandle::setRefusedLinkWatch({}); }
    } unwatch;
    QByteArray bytes;
    EXPECT_EQ(filehandle::readFile(shared.file("Platten.DAT"), bytes), filehandle::kForeignLink);
    EXPECT_EQ(filehandle::readFile(shared.file("Platten.DAT"), bytes), filehandle::kForeignLink);
    std::thread([&] {
        QByteArray elsewhere;
        filehandle::readFile(shared.file("Stangen.DAT"), elsewhere);
    }).join();
    EXPECT_TRUE(dialogs.seam->asked().isEmpty()); // told when the window gets back to its events
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.seam->asked().size(), 1) << dialogs.seam->askedTexts().join('\n').toStdString();
    const platform::DialogRequest told = dialogs.seam->asked().first();
    EXPECT_EQ(told.icon, platform::Icon::Warning);
    for (const char* name : {"Platten.DAT", "Stangen.DAT"})
        EXPECT_EQ(told.text.count(QStringLiteral("%1 ist eine Verknüpfung eines anderen Benutzers (%2) und wird nicht "
                                                 "gelesen")
                                      .arg(shared.file(QString::fromLatin1(name)), other.name())),
                  1)
            << told.text.toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.seam->asked().size(), 1);

    // A message of the read's own that names the link tells it: it is not
    // told a second time.
    EXPECT_EQ(filehandle::readFile(shared.file("Platten.DAT"), bytes), filehandle::kForeignLink);
    platform::showMessage(QStringLiteral("Fehler beim Lesen von %1:\r\n%2")
                              .arg(shared.file("Platten.DAT"),
                                   filehandle::openReason(filehandle::kForeignLink, shared.file("Platten.DAT"))));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.seam->asked().size(), 2);

    // A batch run: the links wait for its log.
    Program().BatchRunning = true;
    EXPECT_EQ(filehandle::readFile(shared.file("Platten.DAT"), bytes), filehandle::kForeignLink);
    QCoreApplication::processEvents();
    Program().BatchRunning = false;
    EXPECT_EQ(dialogs.seam->asked().size(), 2);
    EXPECT_EQ(filehandle::takeRefusedLinks().size(), 1);
}
