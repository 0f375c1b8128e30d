/*
 * Helpers for shared-folder tests. rightsAs checks access(2) inside OtherUser::run, so the check
 * runs in a child that has become that user. givenToTheGroup hands a folder tree to root and one
 * group.
 */
#include "tests/support/OtherUsers.h"

#include "tests/support/FileWriters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

QString rightsAs(const OtherUser& user, const QString& path)
{
    return user.run([&] {
        const QByteArray name = QFile::encodeName(path);
        return QStringLiteral("%1%2")
            .arg(::access(name.constData(), R_OK) == 0 ? 'r' : '-')
            .arg(::access(name.constData(), W_OK) == 0 ? 'w' : '-');
    });
}

// Every path is given, the folder first; a step that fails is named.
void givenToTheGroup(const QString& folder, unsigned gid)
{
    const auto give = [gid](const QString& path, mode_t mode) {
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 0, gid), 0) << path.toStdString();
        EXPECT_TRUE(testsupport::chmodPath(path, mode)) << path.toStdString();
    };
    // The setgid bit in 02775 makes entries created in a folder take the folder's group; a failing
    // step is reported with its path and the walk goes on.
    give(folder, 02775);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        give(path, it.fileInfo().isDir() ? 02775 : 0664);
    }
}

} // namespace testsupport
