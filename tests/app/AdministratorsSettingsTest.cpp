// A workshop's group folder (setgid 2775, its tables the group's to write)
// whose QUORIX.INI the administrator keeps his own (root's, 0644 or
// writable by the group): a worker's batch run books and ends with exit 0,
// saying in its log which settings the file did not take; his window's
// close shows no error, says it once, and his settings dialog says it when
// it closes. The administrator's file stays his, byte for byte, with its
// group and mode.
#include "app/CloseQuery.h"
#include "app/SettingsDialog.h"
#include "app/StartUp.h"
#include "optimiser/OptimisationSetupDialog.h"
#include "foundation/BookingJournal.h"
#include "foundation/CommandLine.h"
#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "platform/Codepage.h"
#include "platform/Dialogs.h"
#include "platform/FileHandle.h"
#include "platform/ProgramState.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"
#include "tests/support/foundation/MasterBackend.h"

#include <QDir>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::Backend;
using testsupport::OtherUser;

namespace {

struct FileState {
    QByteArray bytes;
    unsigned uid = 0, gid = 0, mode = 0;
    bool operator==(const FileState& o) const
    {
        return bytes == o.bytes && uid == o.uid && gid == o.gid && mode == o.mode;
    }
};

FileState stateOf(const QString& path)
{
    FileState s;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        s.bytes = f.readAll();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        s.uid = st.st_uid;
        s.gid = st.st_gid;
        s.mode = st.st_mode & 07777;
    }
    return s;
}

class AdministratorsSettingsFile : public ::testing::TestWithParam<Backend> {
protected:
    void TearDown() override
    {
        FreeTables();
        QuorixDataModule().Disconnect();
        if (!database.isEmpty())
            testsupport::adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
        Program().reset();
    }
    // The demo folder with the optimised kitchen order; on a database its
    // tables are converted into a database of the test's own that
    // QUORIX.INI names (a server is named only by a file its writers may
    // be trusted with: root's).
    void prepare(testsupport::TempHome& home)
    {
        ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
        ASSERT_TRUE(home.writeFile("Kueche.WOP", testsupport::OptimisedDemoOrder()));
        ASSERT_TRUE(home.writeFile("v.bat", codepage::toAnsi(QStringLiteral("LOGFILE=QUORIX.LOG\r\nÖFFNEN=Kueche.WOP\r\n"
                                                                            "OPTIMIEREN\r\nVERBUCHEN\r\nEXPORT HOLZMA=Kueche.ptx\r\n"))));
        ASSERT_TRUE(home.writeFile("QUORIX.LOG", QByteArray()));
        if (GetParam() == Backend::Text)
            return;
        QDir::setCurrent(home.path());
        std::string skip, failure;
        testsupport::SelectBackend(GetParam(), database, skip, failure);
        ASSERT_TRUE(failure.empty()) << failure;
        if (!skip.empty())
            GTEST_SKIP() << skip;
        const QString connection = Program().DatabaseString;
        CreateTables();
        for (TDatenBank* t : {Artikel, Kunden, Platten, Stangen, Kanten, Service, Rest})
            t->ImportDat();
        FreeTables();
        QuorixDataModule().Disconnect();
        QByteArray ini = home.readFile("QUORIX.INI");
        ASSERT_TRUE(ini.contains("\r\nDatenbank=\r\n"));
        ini.replace("\r\nDatenbank=\r\n", "\r\nDatenbank=" + codepage::toAnsi(connection) + "\r\n");
        ASSERT_TRUE(home.writeFile("QUORIX.INI", ini));
    }
    QString database;
};

} // namespace

// The worker (umask 002, a member of the folder's group) books the kitchen
// order in the group folder beside the administrator's QUORIX.INI, root's
// 0644 or writable by the group: the run ends with exit 0 and no error
// file, the order is booked, and the log says in a "Hinweis" line which
// settings the file did not take and why, naming its owner. The file is
// root's still, as it was, and nothing of a write lies beside it.
TEST_P(AdministratorsSettingsFile, AWorkersRunBesideItBooksEndsWithoutErrorAndLeavesItAsItWas)
{
    OTHER_USER_OR_SKIP(worker);
    const struct {
        const char* what;
        unsigned mode;
        bool groups; // the file's group is the folder's (else root's)
    } cases[] = {{"root's 0644", 0644, false}, {"root's, writable by the group", 0664, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // On a server the connection is taken from root's read-only file only.
        if (GetParam() == Backend::Postgres && c.mode != 0644)
            continue;
        testsupport::TempHome home, users;
        ASSERT_TRUE(testsupport::chmodPath(users.path(), 0755));
        ASSERT_NO_FATAL_FAILURE(prepare(home));
        if (IsSkipped())
            return;
        testsupport::givenToTheGroup(home.path(), worker.gid());
        const QString ini = home.file("QUORIX.INI");
        ASSERT_EQ(::chown(QFile::encodeName(ini).constData(), 0, c.groups ? worker.gid() : 0), 0);
        ASSERT_TRUE(testsupport::chmodPath(ini, c.mode));
        const FileState before = stateOf(ini);

        QProcess run;
        worker.startBatchProgram(run, home.path(), QStringLiteral("v.bat"), users.path(), 002);
        ASSERT_TRUE(run.waitForFinished(180000));
        const QString log = codepage::fromAnsi(home.readFile("QUORIX.LOG"));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << log.toStdString()
                                     << codepage::fromAnsi(home.readFile("Kueche.ERR")).toStdString();
        EXPECT_FALSE(QFile::exists(home.file("Kueche.ERR")));
        EXPECT_TRUE(booking::OrderFileMarkedBooked(home.file("Kueche.WOP"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Ablauf ohne Fehler beendet (Exit-Code 0)"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("FEHLER"))) << log.toStdString();
        const QString notice = QStringLiteral("Hinweis: Die Einstellung");
        const qsizetype at = log.indexOf(notice);
        ASSERT_GE(at, 0) << log.toStdString();
        const QString line = log.mid(at, log.indexOf(QLatin1Char('\n'), at) - at);
        EXPECT_TRUE(line.contains(QStringLiteral("nicht in der Datei %1 gespeichert").arg(ini))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("Die Datei gehört dem Benutzer %1").arg(filehandle::userName(0))))
            << line.toStdString();
        EXPECT_EQ(log.count(notice), 1) << log.toStdString();
        EXPECT_TRUE(stateOf(ini) == before) << "QUORIX.INI changed";
        EXPECT_TRUE(QDir(home.path()).entryList({".*.neu"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, AdministratorsSettingsFile, ::testing::Values(Backend::Text, Backend::Postgres),
                         testsupport::backendName);

namespace {

// The window's side: the program state of a window on the group folder,
// its settings read, the settings dialog made.
class AdministratorsSettingsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!worker.available())
            GTEST_SKIP() << worker.skipReason().toStdString();
        ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
        testsupport::givenToTheGroup(home.path(), worker.gid());
        ini = home.file("QUORIX.INI");
        ASSERT_EQ(::chown(QFile::encodeName(ini).constData(), 0, 0), 0);
        ASSERT_TRUE(testsupport::chmodPath(ini, 0644));
        // The worker's own folder for his per-user file.
        ASSERT_TRUE(testsupport::chmodPath(users.path(), 0755));
        ASSERT_EQ(::chown(QFile::encodeName(users.path()).constData(), worker.uid(), worker.gid()), 0);
        Program().reset();
        Program().HomeDirectory = home.path();
        Program().MainIniPath = ini;
        Program().UserIniPath = users.file("USER.INI");
        QDir::setCurrent(home.path());
        savedHooks = Hooks();
        StartHooks close;
        close.WriteSettings = WriteSettings;
        Hooks() = close;
        form = CreateSettingsDialog();
        setUp = CreateOptForm();
        ReadSettings(CommandLine());
        before = stateOf(ini);
        home.dialogs.seam->clearAsked();
    }
    void TearDown() override
    {
        DestroySettingsDialog();
        delete OptForm();
        Hooks() = savedHooks;
        Program().reset();
        Order().Reset();
    }
    // What the worker's program asked, as "<icon>|<text>" each, after
    // `work` ran as him.
    QString asWorker(const std::function<void()>& work)
    {
        return worker.run([&] {
            ::umask(002);
            work();
            QStringList asked;
            for (const platform::DialogRequest& r : home.dialogs.seam->asked())
                asked << QStringLiteral("%1|%2").arg(int(r.icon)).arg(r.text);
            return asked.join(QStringLiteral("\n---\n"));
        });
    }
    const OtherUser worker;
    testsupport::ProgramHome home;
    testsupport::TempHome users;
    QString ini;
    FileState before;
    StartHooks savedHooks;
    TFO_Grundwerte* form = nullptr;
    TOptForm* setUp = nullptr;
};

} // namespace

// The worker types a PDF folder into the settings dialog and closes it
// with OK, then closes the window: the dialog says at once, as a notice,
// that the setting holds only till the program ends, and whose the file
// is; the close says nothing more and shows no error. A box he ticked in
// the set-up dialog is not named: his per-user file takes it at the close.
// The administrator's file stays as it was. A window closed without the
// dialog says it once at its close.
TEST_F(AdministratorsSettingsWindow, TheDialogAndTheCloseSayOnceWhatTheFileDidNotTakeAndShowNoError)
{
    const QString information = QString::number(int(platform::Icon::Information)) + QLatin1Char('|');
    const QString owner = QStringLiteral("Die Datei gehört dem Benutzer %1").arg(filehandle::userName(0));
    const QString notKept = QStringLiteral("nicht in der Datei %1 gespeichert; sie g").arg(ini);

    // Typed, closed with OK, then the window closed.
    QLineEdit* folder = form->edit(QStringLiteral("PDF_Pfad"));
    ASSERT_NE(folder, nullptr);
    auto* ok = form->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    ASSERT_NE(ok, nullptr);
    QCheckBox* box = nullptr;
    for (QCheckBox* b : setUp->findChildren<QCheckBox*>())
        if (!b->objectName().isEmpty() && !box)
            box = b;
    ASSERT_NE(box, nullptr);
    const bool ticked = !box->isChecked();
    const QString typed = asWorker([&] {
        box->setChecked(ticked);
        folder->selectAll();
        QTest::keyClicks(folder, QStringLiteral("/srv/pdf"));
        ok->click();
        const QString closing = FormCloseQuery() ? QStringLiteral("geschlossen") : QStringLiteral("offen");
        platform::showNotice(closing, platform::Icon::None);
    });
    const QStringList asked = typed.split(QStringLiteral("\n---\n"));
    ASSERT_EQ(asked.size(), 2) << typed.toStdString();
    EXPECT_TRUE(asked.at(0).startsWith(information)) << asked.at(0).toStdString();
    EXPECT_TRUE(asked.at(0).contains(QStringLiteral("PDF_Pfad"))) << asked.at(0).toStdString();
    EXPECT_TRUE(asked.at(0).contains(notKept)) << asked.at(0).toStdString();
    EXPECT_TRUE(asked.at(0).contains(owner)) << asked.at(0).toStdString();
    EXPECT_EQ(asked.at(1), QStringLiteral("0|geschlossen")) << "the close said more: " << typed.toStdString();
    EXPECT_TRUE(stateOf(ini) == before) << "QUORIX.INI changed";
    const FileState user = stateOf(users.file("USER.INI"));
    EXPECT_EQ(user.uid, worker.uid());
    EXPECT_TRUE(user.bytes.contains("[Fenster]\r\n")) << user.bytes.toStdString();
    EXPECT_FALSE(typed.contains(box->objectName())) << typed.toStdString();
    platform::IniFile back(users.file("USER.INI"));
    EXPECT_EQ(back.ReadBool(QStringLiteral("Grundwerte"), box->objectName(), !ticked), ticked) << user.bytes.toStdString();

    // Closed without the dialog, a setting the program fills in changed.
    QFile::remove(users.file("USER.INI"));
    const QString closed = asWorker([&] {
        export_dialog().FileName = QStringLiteral("/srv/export/liste.csv");
        FormCloseQuery();
    });
    EXPECT_TRUE(closed.startsWith(information)) << closed.toStdString();
    EXPECT_FALSE(closed.contains(QStringLiteral("\n---\n"))) << closed.toStdString();
    EXPECT_TRUE(closed.contains(QStringLiteral("[Grundwerte] Exportdatei"))) << closed.toStdString();
    EXPECT_TRUE(closed.contains(owner)) << closed.toStdString();
    EXPECT_TRUE(stateOf(ini) == before) << "QUORIX.INI changed";
    EXPECT_EQ(stateOf(users.file("USER.INI")).uid, worker.uid());
}
