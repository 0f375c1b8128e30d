// Whether another program still holds a file open for writing, as the
// system tells it: a second process opens the file as a CAD program does
// (to write, to read, to read and write), as the running user or as
// another one, and the running program asks about the file it holds open
// for reading.
#include "platform/OpenForWriting.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// A second process that opens `path` with `flags` (as `uid` where given)
// and holds it open until the object goes. ready() says once it has it
// open: a process whose open waits (for a lease) is not ready.
class Holder {
public:
    Holder(const QString& path, int flags, const OtherUser* as = nullptr)
    {
        int toParent[2], toChild[2];
        if (::pipe(toParent) != 0 || ::pipe(toChild) != 0)
            return;
        const QByteArray name = QFile::encodeName(path);
        const unsigned uid = as ? as->uid() : 0, gid = as ? as->gid() : 0;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toParent[0]);
            ::close(toChild[1]);
            if (as && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                ::_exit(126);
            // As a program the user started is: its own user may look at it.
            ::prctl(PR_SET_DUMPABLE, 1);
            const int fd = ::open(name.constData(), flags | O_CLOEXEC);
            (void)!::write(toParent[1], fd >= 0 ? "o" : "f", 1);
            char c;
            (void)!::read(toChild[0], &c, 1); // until the parent lets go
            ::_exit(0);
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        fromChild_ = toParent[0];
        toChild_ = toChild[1];
    }
    ~Holder()
    {
        if (toChild_ >= 0)
            ::close(toChild_);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (fromChild_ >= 0)
            ::close(fromChild_);
    }
    pid_t pid() const { return pid_; }
    // Waits up to `ms` for the child's open: whether it opened the file.
    bool ready(int ms)
    {
        if (answer_ == 0) {
            pollfd p{fromChild_, POLLIN, 0};
            if (::poll(&p, 1, ms) == 1)
                (void)!::read(fromChild_, &answer_, 1);
        }
        return answer_ == 'o';
    }

private:
    pid_t pid_ = -1;
    int fromChild_ = -1;
    int toChild_ = -1;
    char answer_ = 0;
};

// The name the system gives the process.
QString commOf(pid_t pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
}

} // namespace

// A list held open for writing by another process - to append its lines,
// or to read and write it - is seen with that process named; one held open
// for reading only is not; and once the writer has closed it, it is free.
TEST(OpenForWriting, AnotherProcessHoldingTheFileToWriteIsSeenAndNamed)
{
    TempHome home;
    ASSERT_TRUE(home.writeFile("auftrag 1.csv", "T1;2;MDF 19;500;300\r\n"));
    const QString list = home.file("auftrag 1.csv");
    QFile read(list);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const struct {
        const char* how;
        int flags;
        bool writing;
    } cases[] = {
        {"opened to append", O_WRONLY | O_APPEND, true},
        {"opened to read and write", O_RDWR, true},
        {"opened to write from its start", O_WRONLY, true},
        {"opened to read", O_RDONLY, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        {
            Holder holder(list, c.flags);
            ASSERT_TRUE(holder.ready(10000));
            const openwriters::Writing w = openwriters::writingNow(read.handle());
            EXPECT_EQ(w.held, c.writing);
            EXPECT_TRUE(w.sure);
            if (c.writing) {
                EXPECT_TRUE(w.by.startsWith(QStringLiteral("Prozess %1").arg(holder.pid()))) << w.by.toStdString();
            }
        }
        const openwriters::Writing after = openwriters::writingNow(read.handle());
        EXPECT_FALSE(after.held) << "closed by its writer";
        EXPECT_TRUE(after.sure);
    }
}

// A user who is neither the file's owner nor root gets no lease: he looks
// through the open files of his own processes, and sees his own writer,
// but cannot be sure of another user's.
TEST(OpenForWriting, AUserWithoutALeaseLooksThroughHisOwnProcesses)
{
    OTHER_USER_OR_SKIP(other);
    TempHome home;
    ASSERT_TRUE(home.writeFile("auftrag 1.csv", "T1;2;MDF 19;500;300\r\n"));
    ASSERT_TRUE(OtherUser::share(home.path()));
    const QString list = home.file("auftrag 1.csv");
    ASSERT_EQ(::chmod(QFile::encodeName(list).constData(), 0666), 0);
    const auto asOther = [&] {
        return other.run([&] {
            QFile read(list);
            if (!read.open(QIODevice::ReadOnly))
                return QStringLiteral("nicht geöffnet");
            const openwriters::Writing w = openwriters::writingNow(read.handle());
            return QStringLiteral("%1 %2 %3").arg(w.held ? "held" : "free", w.sure ? "sure" : "unsure", w.by);
        });
    };
    {
        Holder own(list, O_WRONLY | O_APPEND, &other);
        ASSERT_TRUE(own.ready(10000));
        EXPECT_EQ(asOther(), QStringLiteral("held unsure Prozess %1 (%2)").arg(own.pid()).arg(commOf(own.pid())));
    }
    {
        Holder roots(list, O_WRONLY | O_APPEND);
        ASSERT_TRUE(roots.ready(10000));
        EXPECT_EQ(asOther(), QStringLiteral("free unsure ")) << "root's writer is beyond what he may look at";
    }
    EXPECT_EQ(asOther(), QStringLiteral("free unsure "));
}

// While the program keeps writers out of a list (its move into the
// archive), a writer's open waits, and the program sees it waiting; once
// it lets go, the writer gets the file. A list a writer holds already
// gives no hold, naming the writer.
TEST(OpenForWriting, AWriterWaitsWhileTheProgramKeepsWritersOut)
{
    TempHome home;
    ASSERT_TRUE(home.writeFile("auftrag 1.csv", "T1;2;MDF 19;500;300\r\n"));
    const QString list = home.file("auftrag 1.csv");
    QFile read(list);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    {
        openwriters::WritersKeptOut kept(read.handle());
        ASSERT_TRUE(kept.held());
        EXPECT_FALSE(kept.writerWaiting());
        // A reader is no writer: it gets the file at once.
        Holder reader(list, O_RDONLY);
        EXPECT_TRUE(reader.ready(10000));
        EXPECT_FALSE(kept.writerWaiting());
        Holder writer(list, O_WRONLY | O_APPEND);
        QElapsedTimer waited;
        waited.start();
        while (!kept.writerWaiting() && waited.elapsed() < 10000)
            QThread::msleep(10);
        EXPECT_TRUE(kept.writerWaiting());
        EXPECT_FALSE(writer.ready(500)) << "the writer got in while writers were kept out";
        kept.release();
        EXPECT_TRUE(writer.ready(10000));
        // Held by that writer now: no hold, and the writer is named.
        openwriters::WritersKeptOut again(read.handle());
        EXPECT_FALSE(again.held());
        EXPECT_TRUE(again.found().held);
        EXPECT_TRUE(again.found().by.startsWith(QStringLiteral("Prozess %1").arg(writer.pid())))
            << again.found().by.toStdString();
    }
    openwriters::WritersKeptOut free(read.handle());
    EXPECT_TRUE(free.held());
    EXPECT_FALSE(free.found().held);
}
