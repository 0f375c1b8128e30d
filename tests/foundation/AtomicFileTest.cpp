#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "foundation/LibFiles.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Clears the injected write fault at the end of a test.
struct FaultGuard {
    ~FaultGuard() { atomicfile::setWriteFault({}); }
};

} // namespace

TEST(AtomicFile, WritesTextInBothEncodingsAndReplacesTheOldFile)
{
    TempHome home;
    const QString path = home.file("a.txt");
    ASSERT_TRUE(home.writeFile("a.txt", "alter Inhalt, viel länger als der neue"));
    ASSERT_TRUE(atomicfile::writeText(path, QStringLiteral("Größe €")));
    EXPECT_EQ(readAll(path), QByteArray("Gr\xF6\xDF" "e \x80"));
    ASSERT_TRUE(atomicfile::writeText(path, QStringLiteral("Größe €"), atomicfile::Encoding::Utf8));
    EXPECT_EQ(readAll(path), QStringLiteral("Größe €").toUtf8());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFileAndSaysWhyInGerman)
{
    TempHome home;
    FaultGuard guard;
    const QString path = home.file("Kunde.DAT");
    ASSERT_TRUE(home.writeFile("Kunde.DAT", "alt\r\n"));
    atomicfile::setWriteFault([&](const QString& p) { return p == path; });

    const atomicfile::WriteResult r = atomicfile::writeBytes(path, "neu\r\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, QStringLiteral("Kein Speicherplatz mehr auf dem Gerät"));
    EXPECT_TRUE(r.message.contains(QDir::toNativeSeparators(path))) << r.message.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("alt\r\n"));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Kunde.DAT"});

    // The old writers of the routine library go the same way.
    EXPECT_FALSE(codepage::writeAnsiFile(path, QStringLiteral("neu")));
    ScriptedSeam dialogs;
    EXPECT_FALSE(WriteFileText(path, QStringLiteral("neu")));
    EXPECT_EQ(readAll(path), QByteArray("alt\r\n"));
    ASSERT_EQ(dialogs.seam->asked().size(), 1);
    EXPECT_TRUE(dialogs.seam->asked().front().text.contains(QStringLiteral("Kein Speicherplatz")));
}

TEST(AtomicFile, GermanReasonsForMissingFolderAndEmptyName)
{
    TempHome home;
    const atomicfile::WriteResult missing = atomicfile::writeBytes(home.file("kein/Ordner/x.txt"), "x");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.reason, QStringLiteral("Datei oder Verzeichnis nicht gefunden"));
    const atomicfile::WriteResult unnamed = atomicfile::writeBytes(QString(), "x");
    EXPECT_FALSE(unnamed.ok);
    EXPECT_FALSE(unnamed.reason.isEmpty());
    EXPECT_EQ(atomicfile::germanReason(QStringLiteral("something new")), QStringLiteral("something new"));
}

// A small file on a full disk: the bytes sit in Qt's buffer until the save
// is committed, so the failure shows only when the buffer is flushed. The old
// file must stay and the write must fail, for small and for large files.
TEST(AtomicFile, FullDiskKeepsTheOldFileForSmallAndLargeWrites)
{
    SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    const QString path = disk.file("KUECHE.WOP");
    const QByteArray old = "[Auftrag]\r\nKunde=Alt\r\n";
    ASSERT_TRUE(atomicfile::writeBytes(path, old));
    ASSERT_TRUE(disk.fill());

    for (const qsizetype size : {qsizetype(40), qsizetype(200000)}) {
        const atomicfile::WriteResult r = atomicfile::writeBytes(path, QByteArray(size, 'n'));
        EXPECT_FALSE(r.ok) << size;
        EXPECT_EQ(r.reason, QStringLiteral("Kein Speicherplatz mehr auf dem Gerät")) << size;
        EXPECT_EQ(readAll(path), old) << size;
    }
    EXPECT_FALSE(codepage::writeAnsiFile(path, QStringLiteral("neu")));
    EXPECT_EQ(readAll(path), old);

    disk.unfill();
    EXPECT_TRUE(atomicfile::writeBytes(path, "neu"));
    EXPECT_EQ(readAll(path), QByteArray("neu"));
}

TEST(AtomicFile, ReadOnlyDiskFailsWithItsReason)
{
    SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    const QString path = disk.file("Rest.DAT");
    ASSERT_TRUE(atomicfile::writeBytes(path, "alt"));
    if (!disk.setReadOnly(true))
        GTEST_SKIP() << "cannot remount read-only";
    const atomicfile::WriteResult r = atomicfile::writeBytes(path, "neu");
    disk.setReadOnly(false);
    EXPECT_FALSE(r.ok);
    // Qt sees the file is not writable before the system is asked.
    EXPECT_TRUE(r.reason.contains(QStringLiteral("schreibgeschützt"))) << r.reason.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("alt"));
}
