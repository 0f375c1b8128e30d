/*
 * Shared helpers for the test programs. The path helpers return folders fixed at build time. The
 * batch helpers start the program under QProcess with HOME and XDG_CONFIG_HOME moved under a test
 * folder, optionally stopped at a step or run as another user. OtherUser forks children that drop
 * to the user "nobody" to probe or change files as that user. The dialog seams and ProgramHome
 * replace global state when built and restore it when destroyed.
 */
#include "tests/support/TestSupport.h"
#include "tests/support/OutsideTools.h"

#include "platform/Codepage.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"

#include <QDeadlineTimer>
#include <QDir>
#include <gtest/gtest.h>
#include <QProcess>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

QString dataPath(const QString& relative)
{
    // An empty relative name gives the folder itself, with no trailing slash.
    return relative.isEmpty() ? QStringLiteral(QUORIX_TEST_DATA)
                              : QStringLiteral(QUORIX_TEST_DATA) + QLatin1Char('/') + relative;
}

QString demoPath(const QString& relative)
{
    return relative.isEmpty() ? QStringLiteral(QUORIX_DEMO_DIR)
                              : QStringLiteral(QUORIX_DEMO_DIR) + QLatin1Char('/') + relative;
}

QString programPath() { return QStringLiteral(QUORIX_BINARY); }

QString sourcePath(const QString& relative)
{
    return relative.isEmpty() ? QStringLiteral(QUORIX_SOURCE_DIR)
                              : QStringLiteral(QUORIX_SOURCE_DIR) + QLatin1Char('/') + relative;
}

// Writes fields 1 up to the highest key, each followed by '|', with absent keys left empty; e.g.
// {1:"A",3:"C"} gives "A||C|". An empty map gives a single "|" and keys below 1 are dropped. The
// line goes through codepage::toAnsi and ends with CR LF.
QByteArray MasterTableLine(const QMap<int, QString>& fields)
{
    const int last = fields.isEmpty() ? 1 : fields.lastKey();
    QString line;
    for (int c = 1; c <= last; ++c)
        line += fields.value(c) + QLatin1Char('|');
    return codepage::toAnsi(line) + "\r\n";
}

namespace {

void prepareBatchProgram(QProcess& process, const QString& home, const QString& userRoot)
{
    // Starts from this process's current environment, so variables set with qputenv just before
    // are inherited.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Home and settings go under userRoot/user, so the program's per-user files stay in the test
    // folder.
    env.insert(QStringLiteral("HOME"), QDir(userRoot).filePath(QStringLiteral("user")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(userRoot).filePath(QStringLiteral("user/config")));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home);
}

void startPrepared(QProcess& process, const QString& home, const QString& script,
                   const QString& program = programPath())
{
    // The script is passed as a path inside home, which is also the working folder.
    process.start(program, {QStringLiteral("/HOME=") + home,
                                  QStringLiteral("/BATCH=") + QDir(home).filePath(script)});
}

} // namespace

void startBatchProgram(QProcess& process, const QString& home, const QString& script,
                       const QString& userRoot, int mask)
{
    prepareBatchProgram(process, home, userRoot);
    // A negative mask keeps the inherited umask; otherwise the child sets it before the program
    // runs.
    if (mask >= 0)
        process.setChildProcessModifier([mask] { ::umask(mode_t(mask)); });
    startPrepared(process, home, script);
}

bool startBatchStoppedAt(QProcess& process, int stop, const QString& home, const QString& script,
                         const QString& userRoot, int killAt, int umask)
{
    // The step variables exist only around the start, so this child inherits them and later
    // children do not; KILL_STEP is set only when killAt is above 0.
    qputenv("QUORIX_FILESET_STOP_STEP", QByteArray::number(stop));
    if (killAt > 0)
        qputenv("QUORIX_FILESET_KILL_STEP", QByteArray::number(killAt));
    startBatchProgram(process, home, script, userRoot, umask);
    qunsetenv("QUORIX_FILESET_STOP_STEP");
    qunsetenv("QUORIX_FILESET_KILL_STEP");
    if (!process.waitForStarted())
        return false;
    QDeadlineTimer deadline(120000);
    // Polls every 10 ms until the child stops itself (state T), exits, or two minutes pass. The
    // result is also true when the child exited without stopping; it is false only when the start
    // failed or the deadline expired.
    while (process.state() == QProcess::Running && !processStopped(process.processId()) && !deadline.hasExpired())
        process.waitForFinished(10);
    return !deadline.hasExpired();
}

OtherUser::OtherUser()
{
    // The second user is always "nobody"; each failed check below sets skipReason_ and leaves
    // available_ false.
    const struct passwd* user = ::getpwnam("nobody");
    if (!user) {
        skipReason_ = QStringLiteral("there is no user \"nobody\" to act as a second user");
        return;
    }
    if (::geteuid() != 0) {
        skipReason_ = QStringLiteral("a process of a second user can only be started by root; the tests run as uid %1")
                          .arg(::geteuid());
        return;
    }
    name_ = QString::fromLocal8Bit(user->pw_name);
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
    // A system that keeps root from changing its user (a container without
    // that right) cannot start the user's processes.
    if (!canReach(QStringLiteral("/"), F_OK)) {
        // F_OK on / cannot fail for lack of rights, so a failure here means the child could not
        // switch user.
        skipReason_ = QStringLiteral("root may not become user \"%1\" here (setuid refused)").arg(name_);
        return;
    }
    // The shared folders of the tests lie in the temporary folder: the user
    // must reach it.
    const QString temp = QDir::tempPath();
    if (!canReach(temp, X_OK)) {
        skipReason_ = QStringLiteral("user \"%1\" cannot reach the temporary folder %2").arg(name_, temp);
        return;
    }
    // A build in a folder closed to other users (a clone in root's home,
    // as on a build machine): the user runs a copy of the program in a
    // folder of the test's own, made once per test program.
    program_ = programPath();
    // When the user cannot run the built program, it is copied into a static folder opened to
    // everyone, once per test program; later OtherUser objects reuse that copy.
    if (!canReach(program_, X_OK)) {
        static QTemporaryDir copies(QDir(temp).filePath(QStringLiteral("quorix-program-XXXXXX")));
        const QString copy = copies.filePath(QFileInfo(program_).fileName());
        if (copies.isValid() && !QFile::exists(copy)) {
            ::chmod(QFile::encodeName(copies.path()).constData(), 0755);
            QFile::copy(program_, copy);
            ::chmod(QFile::encodeName(copy).constData(), 0755);
        }
        if (!copies.isValid() || !canReach(copy, X_OK)) {
            skipReason_ = QStringLiteral("user \"%1\" can run neither the program %2 nor a copy of it in %3")
                              .arg(name_, program_, temp);
            return;
        }
        program_ = copy;
    }
    available_ = true;
}

// Forks a child that becomes the user and calls access(2); the answer returns only as the exit
// status, 0 meaning every step worked. Pending stdio output is flushed before the fork.
bool OtherUser::canReach(const QString& path, int mode) const
{
    const QByteArray name = QFile::encodeName(path);
    const unsigned uid = uid_, gid = gid_;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The supplementary groups are dropped and the group is set before the user, because after
        // setuid the child could no longer change its group.
        const bool can = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
                         ::access(name.constData(), mode) == 0;
        ::_exit(can ? 0 : 1);
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it; a failed fork counts as unreachable.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Opens the folder and everything under it, hidden and system entries included, to all users:
// folders 0777, files 0666. Every entry is tried even after a failure, and the result is true only
// if every chmod succeeded.
bool OtherUser::share(const QString& folder)
{
    bool ok = ::chmod(QFile::encodeName(folder).constData(), 0777) == 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ok = ::chmod(QFile::encodeName(path).constData(), it.fileInfo().isDir() ? 0777 : 0666) == 0 && ok;
    }
    return ok;
}

// The copy gets a group that is not group 0, has no listed members and is no account's primary
// group, so files of that group belong to the user alone. Without such a group, the copy is
// unavailable with its own skip reason.
OtherUser OtherUser::inPrivateGroup() const
{
    OtherUser user = *this;
    if (!available_)
        return user;
    std::vector<gid_t> owned;
    ::setpwent();
    while (const struct passwd* entry = ::getpwent())
        owned.push_back(entry->pw_gid);
    ::endpwent();
    bool found = false;
    ::setgrent();
    while (const struct group* entry = ::getgrent()) {
        const bool members = entry->gr_mem && *entry->gr_mem;
        if (entry->gr_gid != 0 && !members && std::find(owned.begin(), owned.end(), entry->gr_gid) == owned.end()) {
            user.gid_ = entry->gr_gid;
            found = true;
            break;
        }
    }
    ::endgrent();
    if (!found) {
        user.available_ = false;
        user.skipReason_ = QStringLiteral("the system has no group that no user belongs to");
    }
    return user;
}

// Changes the calling process for good, so it belongs in a forked child; false when unavailable or
// when any step fails.
bool OtherUser::become() const
{
    return available_ && ::setgroups(0, nullptr) == 0 && ::setgid(gid_) == 0 && ::setuid(uid_) == 0;
}

// Runs work in a forked child as the user and returns its text through a pipe. The child ends with
// _exit, so the copied test process's destructors and atexit handlers do not run there.
QString OtherUser::run(const std::function<QString()>& work) const
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return QStringLiteral("no pipe");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        const QByteArray text = become() ? work().toUtf8() : QByteArray("cannot become the other user");
        (void)!::write(pipe[1], text.constData(), size_t(text.size()));
        ::_exit(0);
    }
    ::close(pipe[1]);
    // The parent has closed its write end, so read returns 0 once the child exits and all text has
    // arrived.
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return QString::fromUtf8(text);
}

// Creates entries in folder as the user and stops at the first failure. Content starting with "->"
// makes a symbolic link to the rest, e.g. "->/etc" links to /etc; any other content becomes a
// regular file. The answer is "ok" or names the entry that failed.
QString OtherUser::plant(const QString& folder, const QList<std::pair<QString, QByteArray>>& names) const
{
    return run([&] {
        for (const auto& [name, content] : names) {
            const QString at = QDir(folder).filePath(name);
            QFile f(at);
            const bool made = content.startsWith("->")
                                  ? ::symlink(content.constData() + 2, QFile::encodeName(at).constData()) == 0
                                  : f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
            if (!made)
                return QStringLiteral("cannot plant ") + name;
        }
        return QStringLiteral("ok");
    });
}

// The names are sorted so expectUntouched can compare them in order with the folder's listing.
PrivateNames::PrivateNames(const QStringList& names) : names_(names)
{
    names_.sort();
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    // The folder is 0700 and each file 0600, so only the test's own user can reach them.
    for (const QString& name : std::as_const(names_)) {
        dir.writeFile(name, "nur für mich");
        ::chmod(QFile::encodeName(dir.file(name)).constData(), 0600);
    }
}

// Passes only if the folder holds exactly the planted names and each file still has its first
// content.
void PrivateNames::expectUntouched() const
{
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .join(QLatin1Char(' '))
                  .toStdString(),
              names_.join(QLatin1Char(' ')).toStdString());
    for (const QString& name : names_)
        EXPECT_EQ(dir.readFile(name), QByteArray("nur für mich")) << name.toStdString();
}

PrivateFile::PrivateFile()
{
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    dir.writeFile(QStringLiteral("geheim.txt"), "nur für mich");
    ::chmod(QFile::encodeName(path()).constData(), 0600);
}

void PrivateFile::expectUntouched() const
{
    EXPECT_EQ(dir.readFile(QStringLiteral("geheim.txt")), QByteArray("nur für mich"));
    // lstat is used so that a symbolic link put in the file's place fails S_ISREG and is not
    // followed.
    struct stat st {};
    // ASSERT stops here if the file is gone, before the mode and owner checks read an empty stat.
    ASSERT_EQ(::lstat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("geheim.txt")});
}

// As the user, renames folder to movedTo and puts a symbolic link to linkTo at folder's old path.
// If the rename works but the link does not, the answer is a failure with the folder already
// moved.
QString OtherUser::swapFolder(const QString& folder, const QString& movedTo, const QString& linkTo) const
{
    return run([&] {
        return std::rename(QFile::encodeName(folder).constData(), QFile::encodeName(movedTo).constData()) == 0 &&
                       ::symlink(QFile::encodeName(linkTo).constData(), QFile::encodeName(folder).constData()) == 0
                   ? QStringLiteral("ok")
                   : QStringLiteral("cannot swap the folder");
    });
}

void OtherUser::startBatchProgram(QProcess& process, const QString& home, const QString& script,
                                  const QString& userRoot, int mask) const
{
    // The user's own folders (settings, registry) belong to it.
    const QString own = QDir(userRoot).filePath(QStringLiteral("als-") + name_);
    // The user's settings folders live in userRoot/als-<name> and are handed to the user so the
    // program can write them.
    QDir().mkpath(QDir(own).filePath(QStringLiteral("user/config")));
    for (const QString& p : {own, QDir(own).filePath(QStringLiteral("user")), QDir(own).filePath(QStringLiteral("user/config"))})
        (void)::chown(QFile::encodeName(p).constData(), uid_, gid_);
    prepareBatchProgram(process, home, own);
    const unsigned uid = uid_, gid = gid_;
    // Runs in the child between fork and exec. If the switch of user fails, the child exits with
    // 126 and the program does not start as root; the mask is applied after the switch.
    process.setChildProcessModifier([uid, gid, mask] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
        if (mask >= 0)
            ::umask(mode_t(mask));
    });
    // program_ is the copy when the user could not run the built program.
    startPrepared(process, home, script, program_);
}

// Counts places where path stands as a whole name. A hit is skipped when the character before
// belongs to a name or is a dot, when the next belongs to a name, or when a dot starts an
// extension. With path /a/b, "at /a/b." counts, but "/a/b.txt" and "/a/bc" do not. An empty path
// gives 0.
qsizetype namings(const QString& text, const QString& path)
{
    const auto inName = [](QChar c) { return c.isLetterOrNumber() || c == u'/' || c == u'_' || c == u'-'; };
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(path); at >= 0 && !path.isEmpty(); at = text.indexOf(path, at + 1)) {
        const qsizetype end = at + path.size();
        const QChar before = at > 0 ? text.at(at - 1) : QChar(u' ');
        const QChar next = end < text.size() ? text.at(end) : QChar(u' ');
        const QChar after = end + 1 < text.size() ? text.at(end + 1) : QChar(u' ');
        if (inName(before) || before == u'.' || inName(next) || (next == u'.' && after.isLetterOrNumber()))
            continue;
        ++count;
    }
    return count;
}

QByteArray OptimisedDemoOrder()
{
    // Built on the first call and kept for the whole test program, so the batch run happens at
    // most once; an empty result from a failed run is kept too.
    static const QByteArray order = [] {
        TempHome home;
        home.copyFrom(demoPath());
        // The literal is split after the hex escape so that the hex-digit letters after it are not
        // read as part of the escape.
        home.writeFile(QStringLiteral("o.bat"), "LOGFILE=QUORIX.LOG\r\n\xD6" "FFNEN=Kueche.WOP\r\nOPTIMIEREN\r\nSPEICHERN\r\n");
        QProcess p;
        // The home folder also serves as userRoot, so the program's per-user files land under it.
        startBatchProgram(p, home.path(), QStringLiteral("o.bat"), home.path());
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return QByteArray();
        return home.readFile(QStringLiteral("Kueche.WOP"));
    }();
    return order;
}

TempHome::TempHome() = default;

QString TempHome::file(const QString& name) const { return dir_.filePath(name); }

// Copies the files under folder into this folder, keeping their relative paths. Missing folders
// are created, an existing target is removed first because QFile::copy does not overwrite, and
// each copy is set to 0644. False when folder is missing or at the first failed copy, with earlier
// files possibly already copied.
bool TempHome::copyFrom(const QString& folder) const
{
    QDir src(folder);
    if (!src.exists())
        return false;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString rel = src.relativeFilePath(from);
        const QString to = dir_.filePath(rel);
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        if (!QFile::copy(from, to))
            return false;
        QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return true;
}

bool TempHome::writeFile(const QString& name, const QByteArray& content) const
{
    const QString to = dir_.filePath(name);
    // Parent folders are created, so a name such as "sub/x.txt" works.
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile f(to);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

QByteArray TempHome::readFile(const QString& name) const
{
    QFile f(dir_.filePath(name));
    // A missing or unreadable file gives an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Mounts a tmpfs of the given size on the temporary folder, e.g. 64 gives "size=64k". Mounting
// needs the right to do so, and a failure becomes the skip reason.
SmallDisk::SmallDisk(int kilobytes)
{
    if (!dir_.isValid()) {
        skipReason_ = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray options = QByteArrayLiteral("size=") + QByteArray::number(kilobytes) + "k";
    if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
        skipReason_ = QStringLiteral("cannot mount a small tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH unmounts even while files on it are still open.
    if (mounted_)
        ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

// Appends 4096-byte blocks to .filler until one does not fit, then single bytes until none fits,
// and reports whether the last write failed with ENOSPC; unfill removes the file.
bool SmallDisk::fill()
{
    if (!mounted_)
        return false;
    const int fd = ::open(QFile::encodeName(file(QStringLiteral(".filler"))).constData(),
                          O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), block.size()) == block.size()) {
    }
    // The last bytes one by one, so not even a small write fits.
    while (::write(fd, "x", 1) == 1) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void SmallDisk::unfill()
{
    QFile::remove(file(QStringLiteral(".filler")));
}

bool SmallDisk::setReadOnly(bool readOnly)
{
    if (!mounted_)
        return false;
    // Remounts the same tmpfs read-only or writable again; false when it was never mounted.
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", flags, nullptr) == 0;
}

// seam keeps a raw pointer to dialogs whose ownership passes to platform::setDialogs; the dialogs
// it returns are kept in old_ and put back by the destructor.
ScriptedSeam::ScriptedSeam()
{
    auto s = std::make_unique<platform::ScriptedDialogs>();
    seam = s.get();
    old_ = platform::setDialogs(std::move(s));
}

ScriptedSeam::~ScriptedSeam() { platform::setDialogs(std::move(old_)); }

AttendedSeam::AttendedSeam()
{
    auto s = std::make_unique<AttendedDialogs>();
    seam = s.get();
    old_ = platform::setDialogs(std::move(s));
}

AttendedSeam::~AttendedSeam() { platform::setDialogs(std::move(old_)); }

// A fresh in-memory settings provider replaces the old one, and origins and program state are
// cleared before the home folder is set. The destructor resets again and reinstates the saved
// provider.
ProgramHome::ProgramHome()
{
    oldSettings_ = settings::setProvider(std::make_unique<settings::MemoryProvider>());
    settings::clearOrigins();
    Program().reset();
    Program().HomeDirectory = path();
}

ProgramHome::~ProgramHome()
{
    Program().reset();
    settings::clearOrigins();
    settings::setProvider(std::move(oldSettings_));
}

} // namespace testsupport
