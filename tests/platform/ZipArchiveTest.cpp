// Zip archives written from files and read back through the reader the
// workbooks use.

#include "platform/ZipArchive.h"
#include "platform/AtomicFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(ZipArchive, FilesGoInUnderTheirNamesAndReadBackWhole)
{
    testsupport::TempHome home;
    QByteArray order;
    // Three hundred thousand bytes cycling through seven letters make an entry far larger than the
    // 1000-byte limit used in the last read below.
    for (int i = 0; i < 300000; ++i)
        order += char('a' + i % 7);
    ASSERT_TRUE(home.writeFile("QUORIX.INI", "[Grundwerte]\r\n"));
    // A name with a non-ASCII letter checks that names are stored so that the lower-case lookup
    // below still finds it.
    ASSERT_TRUE(home.writeFile("Küche.WOP", order));
    // An empty file must still become an entry and read back as empty data.
    ASSERT_TRUE(home.writeFile("leer.txt", ""));
    QString error;
    ASSERT_TRUE(platform::writeZipOfFiles(home.file("p.ZIP"),
                                          {home.file("QUORIX.INI"), home.file("Küche.WOP"), home.file("leer.txt")},
                                          &error))
        << error.toStdString();
    // A successful write leaves no temporary file named p.ZIP.part beside the archive.
    EXPECT_FALSE(QFileInfo::exists(home.file("p.ZIP.part")));

    platform::ZipReader zip(home.file("p.ZIP"));
    ASSERT_TRUE(zip.isOpen());
    // Entries keep the order the files were passed in, and each is named by its file name alone,
    // not by its path under the home folder.
    EXPECT_EQ(zip.entryNames(), QStringList({"QUORIX.INI", "Küche.WOP", "leer.txt"}));
    QByteArray data;
    bool damaged = false;
    // The name stored in Windows-1252 is found, letter case aside.
    EXPECT_TRUE(zip.read("küche.wop", &data, &damaged, 1 << 20));
    EXPECT_EQ(data, order);
    EXPECT_TRUE(zip.read("leer.txt", &data, &damaged, 1 << 20));
    EXPECT_TRUE(data.isEmpty());
    EXPECT_FALSE(damaged);
    // A missing entry is not damage; one larger than allowed is.
    EXPECT_FALSE(zip.read("fehlt.txt", &data, &damaged, 1 << 20));
    EXPECT_FALSE(damaged);
    // The last argument caps the accepted size: the 300000-byte entry exceeds 1000, so the read
    // fails, sets damaged, and leaves at most 1000 bytes in data.
    EXPECT_FALSE(zip.read("Küche.WOP", &data, &damaged, 1000));
    EXPECT_TRUE(damaged);
    EXPECT_TRUE(data.size() <= 1000);
}

TEST(ZipArchive, AFailedWriteLeavesNoArchiveAndKeepsAnOlderOne)
{
    testsupport::TempHome home;
    ASSERT_TRUE(home.writeFile("a.txt", "x"));
    QString error;
    // The folder "fehlt" does not exist, so the write must fail with a non-empty error.
    EXPECT_FALSE(platform::writeZipOfFiles(home.path() + "/fehlt/p.ZIP", {home.file("a.txt")}, &error));
    EXPECT_FALSE(error.isEmpty());
    // One missing input fails the whole archive, and the error names that input.
    EXPECT_FALSE(platform::writeZipOfFiles(home.file("p.ZIP"), {home.file("fehlt.txt")}, &error));
    EXPECT_TRUE(error.contains("fehlt.txt"));
    EXPECT_FALSE(QFileInfo::exists(home.file("p.ZIP")));
    EXPECT_FALSE(QFileInfo::exists(home.file("p.ZIP.part")));

    // From here an older archive with one entry exists, and the failed write below must leave it
    // as it was.
    ASSERT_TRUE(platform::writeZipOfFiles(home.file("p.ZIP"), {home.file("a.txt")}, &error));
    error.clear();
    EXPECT_FALSE(platform::writeZipOfFiles(home.file("p.ZIP"), {home.file("a.txt"), home.file("fehlt.txt")}, &error));
    EXPECT_TRUE(error.contains("fehlt.txt"));
    EXPECT_FALSE(QFileInfo::exists(home.file("p.ZIP.part")));
    platform::ZipReader zip(home.file("p.ZIP"));
    EXPECT_EQ(zip.entryNames(), QStringList{"a.txt"});
}

TEST(ZipArchive, AnArchiveThatCannotBeWrittenWholeKeepsTheOlderOne)
{
    testsupport::TempHome home;
    ASSERT_TRUE(home.writeFile("a.txt", "alt"));
    QString error;
    ASSERT_TRUE(platform::writeZipOfFiles(home.file("p.ZIP"), {home.file("a.txt")}, &error));
    // A byte copy of the good archive, compared after the failed write.
    const QByteArray before = home.readFile("p.ZIP");

    ASSERT_TRUE(home.writeFile("b.txt", QByteArray(200000, 'b')));
    // The fault hook makes writes to any path ending in p.ZIP fail; it is cleared right after the
    // call so later writes in this and other tests are unaffected.
    atomicfile::setWriteFault([](const QString& path) { return path.endsWith("p.ZIP"); });
    EXPECT_FALSE(platform::writeZipOfFiles(home.file("p.ZIP"), {home.file("a.txt"), home.file("b.txt")}, &error));
    atomicfile::setWriteFault({});
    EXPECT_TRUE(error.contains("p.ZIP")) << error.toStdString();
    EXPECT_TRUE(error.contains("Speicherplatz")) << error.toStdString();
    EXPECT_EQ(home.readFile("p.ZIP"), before);
    // Only a.txt, b.txt and the old p.ZIP may remain; any temporary, hidden or not, would raise
    // the count.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 3); // no temporary left
}
