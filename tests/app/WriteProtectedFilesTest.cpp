// A worker's window on a workshop's group folder (setgid 2775) meets files
// the administrator copied in at umask 022 (root's, 0644): every road that
// would write one says whose the file is and what to do, in the words a
// batch run uses, and leaves the file as it was.
#include "app/StockBooking.h"
#include "export/Services.h"
#include "platform/FileHandle.h"
#include "workspace/Booking.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/FileWriters.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::OtherUser;

namespace {

// What stands at the name: the bytes, owner, group and mode.
QString stateOf(const QString& path)
{
    QFile f(path);
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("nicht da");
    return QStringLiteral("%1 %2:%3 %4 ").arg(st.st_mode & 07777, 0, 8).arg(st.st_uid).arg(st.st_gid) +
           QString::fromLatin1(bytes.toHex());
}

} // namespace

namespace {

// The window on the demo folder, the kitchen order optimised and booked by
// root; then the folder given to the workshop's group, a few of its files
// as the administrator copied them in at umask 022 (0644).
class WorkersWindowOnCopiedFiles : public DemoWorkspaceTest {
protected:
    void SetUp() override
    {
        DemoWorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!worker.available())
            GTEST_SKIP() << worker.skipReason().toStdString();
        previousHandler = SetBookStockHandler(RunStockBooking);
        handlerSet = true;
        ASSERT_NO_FATAL_FAILURE(startOptimisedDemoOrder());
        ASSERT_TRUE(BookStock(false, true)) << seam->askedTexts().join('\n').toStdString();
        ASSERT_TRUE(home.writeFile("teile.csv", "alt\r\n"));
        testsupport::givenToTheGroup(home.path(), worker.gid());
        for (const char* name : {"Artikel.DAT", "Kueche.WOP", "teile.csv", "QUORIX.INI"})
            ASSERT_TRUE(testsupport::chmodPath(home.file(name), 0644));
        seam->clearAsked();
    }
    void TearDown() override
    {
        if (handlerSet)
            SetBookStockHandler(previousHandler);
        DemoWorkspaceTest::TearDown();
    }
    const OtherUser worker;
    BookStockHandler previousHandler;
    bool handlerSet = false;
};

} // namespace

// The worker's window meets a file of the administrator's it may not
// write: the un-booking of the booked order (before it is optimised
// again), the order's save and an export each tell whose the file is and
// what to do, as a batch run does - and leave the file as it was.
TEST_F(WorkersWindowOnCopiedFiles, EveryRoadNamesTheFilesOwnerAndWhatToDo)
{
    const struct {
        const char* road;
        const char* file;
        std::function<void()> work;
    } roads[] = {
        {"the un-booking", "Artikel.DAT", [] { BookStock(true, false); }},
        {"the order's save",
         "Kueche.WOP",
         [] {
             Order().OrderModified = true;
             OrderFileWrite(false, false, false);
         }},
        {"an export", "teile.csv", [this] { ExportPartsListCsv(home.file("teile.csv")); }},
    };
    const QString whatToDo = QStringLiteral("sie gehört dem Benutzer %1. Soll sie ersetzt werden, muss er (oder root) "
                                            "ihr das Schreibrecht geben oder sie löschen.")
                                 .arg(filehandle::userName(0));
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        const QString path = home.file(QString::fromLatin1(r.file));
        const QString before = stateOf(path);
        const QString said = worker.run([&] {
            ::umask(002);
            // A person at the window, who answers "Ja" ("Soll der
            // Lagerbestand zurückgebucht werden?").
            testsupport::AttendedSeam person;
            for (int i = 0; i < 3; ++i)
                person.seam->queueButton(platform::Button::Yes);
            r.work();
            return person.seam->askedTexts().join(QStringLiteral("\n---\n"));
        });
        EXPECT_TRUE(said.contains(QString::fromLatin1(r.file))) << said.toStdString();
        EXPECT_TRUE(said.contains(whatToDo)) << said.toStdString();
        EXPECT_EQ(stateOf(path), before) << r.file;
    }
}
