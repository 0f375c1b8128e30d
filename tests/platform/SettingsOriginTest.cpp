// A folder a setting names takes the program's outputs only where every
// user who could have written the file that gave the setting could write
// himself.

#include "platform/SettingsOrigin.h"
#include "tests/support/FileWriters.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Forgets the origins the test gave, whatever it ends with.
struct OriginsForgotten {
    ~OriginsForgotten() { settings::clearOrigins(); }
};

} // namespace

// The settings file of another user, one every user may write, and one of
// the running user's own, each naming a folder only the running user may
// write into, one every user may write into, and a folder not there yet in
// each: a folder one of the file's writers could not write into himself
// is refused with words that name the folder, the setting, the file and
// that user.
TEST(SettingsOrigin, AFolderASettingNamesTakesOutputsOnlyWhereEveryWriterOfItsFileCouldWrite)
{
    const OtherUser other;
    if (!other.available())
        GTEST_SKIP() << other.skipReason().toStdString();
    const OriginsForgotten forgotten;
    TempHome shared;
    ASSERT_TRUE(chmodPath(shared.path(), 0777));
    ASSERT_EQ(other.plant(shared.path(), {{QStringLiteral("FREMD.INI"), "[Grundwerte]\r\n"}}), QStringLiteral("ok"));
    ASSERT_TRUE(shared.writeFile(QStringLiteral("ALLE.INI"), "[Grundwerte]\r\n"));
    ASSERT_TRUE(chmodPath(shared.file(QStringLiteral("ALLE.INI")), 0666));
    ASSERT_TRUE(shared.writeFile(QStringLiteral("EIGEN.INI"), "[Grundwerte]\r\n"));
    ASSERT_TRUE(chmodPath(shared.file(QStringLiteral("EIGEN.INI")), 0644));
    TempHome closed;
    ASSERT_TRUE(chmodPath(closed.path(), 0700));
    TempHome open;
    ASSERT_TRUE(chmodPath(open.path(), 0777));

    const struct {
        const char* namingFile;
        QString named; // who the words name; empty: every folder is taken
    } files[] = {{"FREMD.INI", other.name()},
                 {"ALLE.INI", QStringLiteral("jeder Benutzer")},
                 {"EIGEN.INI", QString()}};
    const struct {
        QString folder;
        bool everyoneMayWrite;
    } folders[] = {{closed.path(), false},
                   {closed.file(QStringLiteral("neu/tiefer")), false},
                   {open.path(), true},
                   {open.file(QStringLiteral("neu")), true}};
    for (const auto& f : files) {
        const QString file = shared.file(QString::fromLatin1(f.namingFile));
        settings::setOrigin({file, writersOfFile(file)});
        for (const auto& d : folders) {
            SCOPED_TRACE(std::string(f.namingFile) + " naming " + d.folder.toStdString());
            const QString words = settings::folderRefusal(QStringLiteral("PDF_Pfad"), d.folder);
            if (f.named.isEmpty() || d.everyoneMayWrite) {
                EXPECT_TRUE(words.isEmpty()) << words.toStdString();
                continue;
            }
            for (const QString& part : {QDir::toNativeSeparators(d.folder), QStringLiteral("PDF_Pfad"),
                                        QDir::toNativeSeparators(file), f.named})
                EXPECT_TRUE(words.contains(part)) << part.toStdString() << " in " << words.toStdString();
        }
    }

    // A value another file gave (a script line) is judged by that file's
    // writers, the others still by the settings file's, until the settings
    // are read anew; without any file, the values are the running user's.
    const QString own = shared.file(QStringLiteral("EIGEN.INI"));
    const QString foreign = shared.file(QStringLiteral("FREMD.INI"));
    settings::setOrigin({own, writersOfFile(own)});
    settings::setOrigin(QStringLiteral("PDF_Pfad"), {foreign, writersOfFile(foreign)});
    EXPECT_TRUE(settings::folderRefusal(QStringLiteral("pdf_pfad"), closed.path()).contains(other.name()));
    EXPECT_TRUE(settings::folderRefusal(QStringLiteral("BAZPfad"), closed.path()).isEmpty());
    settings::setOrigin({own, writersOfFile(own)});
    EXPECT_TRUE(settings::folderRefusal(QStringLiteral("PDF_Pfad"), closed.path()).isEmpty());
    settings::setOrigin({foreign, writersOfFile(foreign)});
    EXPECT_FALSE(settings::folderRefusal(QStringLiteral("BAZPfad"), closed.path()).isEmpty());
    settings::clearOrigins();
    EXPECT_TRUE(settings::folderRefusal(QStringLiteral("BAZPfad"), closed.path()).isEmpty());
}
