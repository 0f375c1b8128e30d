// Pictures are read as tables are, and a name written in a file of a shared
// folder leads no further than every user who could have written that file
// could go.

#include "platform/FileHandle.h"
#include "platform/PictureFile.h"
#include "tests/support/FileWriters.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

QByteArray bitmapBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

} // namespace

// What stands at a picture's name is taken only when it is a plain file of
// a picture: a pipe is refused at once (no wait for a writer), a folder, a
// link of another user to a private picture and bytes that are no picture
// each with their own error, and nothing of the private picture is read.
TEST(PictureFile, APictureIsReadOnlyFromAPlainFileByTheCheckedOpen)
{
    const OtherUser other;
    TempHome shared;
    ASSERT_TRUE(chmodPath(shared.path(), 01777));
    TempHome secret;
    ASSERT_TRUE(secret.writeFile(QStringLiteral("privat.bmp"), bitmapBytes()));
    ASSERT_TRUE(chmodPath(secret.file(QStringLiteral("privat.bmp")), 0644));
    ASSERT_TRUE(shared.writeFile(QStringLiteral("F.BMP"), bitmapBytes()));
    ASSERT_TRUE(shared.writeFile(QStringLiteral("Text.BMP"), "kein Bild"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(shared.file(QStringLiteral("Rohr.BMP"))).constData(), 0666), 0);
    ASSERT_TRUE(QDir(shared.path()).mkdir(QStringLiteral("Ordner.BMP")));
    struct Case {
        QString name;
        int error;
    };
    QList<Case> cases{{QStringLiteral("F.BMP"), 0},
                      {QStringLiteral("Text.BMP"), picturefile::kNoPicture},
                      {QStringLiteral("Rohr.BMP"), ENXIO},
                      {QStringLiteral("Ordner.BMP"), EISDIR}};
    if (other.available()) {
        ASSERT_TRUE(chmodPath(secret.path(), 0755));
        ASSERT_EQ(other.plant(shared.path(), {{QStringLiteral("Fremd.BMP"),
                                               "->" + QFile::encodeName(secret.file(QStringLiteral("privat.bmp")))}}),
                  QStringLiteral("ok"));
        cases << Case{QStringLiteral("Fremd.BMP"), filehandle::kForeignLink};
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = shared.file(c.name);
        QImage picture(1, 1, QImage::Format_RGB32);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(picturefile::read(path, picture), c.error);
        EXPECT_LT(clock.elapsed(), 5000) << "waited for what stands at the name";
        EXPECT_EQ(picture.isNull(), c.error != 0);
        if (c.error == 0)
            EXPECT_EQ(picture.size(), QSize(4, 3));
        else
            EXPECT_FALSE(picturefile::reason(c.error, path).isEmpty());
    }
    filehandle::takeRefusedLinks();
}

// A picture or a file named in a file another user may write is read only
// where that user could read it himself: a private picture of the running
// user is refused and named with that user, one every user may read is
// read, and a name in a file only the running user could have written
// leads wherever that user may go.
TEST(PictureFile, ANameInAFileOfAnotherUserLeadsOnlyWhereThatUserMayRead)
{
    const OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    TempHome shared;
    ASSERT_TRUE(chmodPath(shared.path(), 0777));
    PrivateFile secret; // 0600 in a folder only the running user may enter
    TempHome open;
    ASSERT_TRUE(chmodPath(open.path(), 0755));
    ASSERT_TRUE(open.writeFile(QStringLiteral("logo.bmp"), bitmapBytes()));
    ASSERT_TRUE(chmodPath(open.file(QStringLiteral("logo.bmp")), 0644));
    TempHome closed;
    ASSERT_TRUE(chmodPath(closed.path(), 0700));
    ASSERT_TRUE(closed.writeFile(QStringLiteral("privat.bmp"), bitmapBytes()));
    ASSERT_TRUE(chmodPath(closed.file(QStringLiteral("privat.bmp")), 0600));

    // PDF.INI as the other user made it, one every user may write, and
    // one of the running user's own.
    ASSERT_EQ(other.plant(shared.path(), {{QStringLiteral("PDF.INI"), "[Statistik-P]\r\n"}}), QStringLiteral("ok"));
    ASSERT_TRUE(shared.writeFile(QStringLiteral("ALLE.INI"), "x"));
    ASSERT_TRUE(chmodPath(shared.file(QStringLiteral("ALLE.INI")), 0666));
    ASSERT_TRUE(shared.writeFile(QStringLiteral("EIGEN.INI"), "x"));
    ASSERT_TRUE(chmodPath(shared.file(QStringLiteral("EIGEN.INI")), 0644));
    const struct {
        const char* namingFile;
        bool privateRead; // the private picture is read
        QString named;    // who the words name
    } cases[] = {{"PDF.INI", false, other.name()},
                 {"ALLE.INI", false, QStringLiteral("jeder Benutzer")},
                 {"EIGEN.INI", true, QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.namingFile);
        const filehandle::Writers writers = writersOfFile(shared.file(QString::fromLatin1(c.namingFile)));
        QImage picture;
        EXPECT_EQ(picturefile::read(open.file(QStringLiteral("logo.bmp")), picture, &writers), 0);
        const QString privatePicture = closed.file(QStringLiteral("privat.bmp"));
        const int error = picturefile::read(privatePicture, picture, &writers);
        EXPECT_EQ(error, c.privateRead ? 0 : filehandle::kBeyondWriters);
        EXPECT_EQ(picture.isNull(), !c.privateRead);
        if (!c.privateRead) {
            const QString words = picturefile::reason(error, privatePicture);
            EXPECT_TRUE(words.contains(QDir::toNativeSeparators(privatePicture))) << words.toStdString();
            EXPECT_TRUE(words.contains(c.named)) << words.toStdString();
        }
        // The same rule for any file so named.
        int handle = -1;
        EXPECT_EQ(filehandle::openNamedToRead(writers, secret.path(), &handle),
                  c.privateRead ? 0 : filehandle::kBeyondWriters);
        if (handle >= 0)
            ::close(handle);
    }
    secret.expectUntouched();
}
