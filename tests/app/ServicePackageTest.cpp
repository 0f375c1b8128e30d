/*
 * Checks the service package. It covers the masking of secrets in settings text, the ZIP built
 * from the home folder with masked settings copies and gathered extra files, the database-mode
 * variant, and the menu command's question. The build tests fill a ServicePackageInput with
 * temporary home and documents folders, call BuildServicePackage, then open the archive with
 * readZip and compare entry names and contents. The menu test installs scripted dialogs, a
 * document opener of "true" and an input hook, because CreateServicePackage gathers its own input
 * before building.
 */
#include "app/ServicePackage.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"
#include "platform/ZipArchive.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QMap>
#include <gtest/gtest.h>

namespace {

// The entries of a ZIP archive with their contents.
QMap<QString, QByteArray> readZip(const QString& path, qint64 limit = 1 << 20)
{
    // Each entry is read up to limit bytes. A failed read is reported by entry name as a test
    // failure, but whatever data came back is still stored under that name.
    QMap<QString, QByteArray> out;
    platform::ZipReader zip(path);
    for (const QString& name : zip.entryNames()) {
        QByteArray data;
        bool damaged = false;
        EXPECT_TRUE(zip.read(name, &data, &damaged, limit)) << name.toStdString();
        out.insert(name, data);
    }
    return out;
}

// Settings text with three secret forms: a password key, a Password part inside a connection
// string, and a mail key. It also has an empty password key and a plain key with an umlaut, both
// of which must come through unchanged.
const QByteArray kIni = "[Grundwerte]\r\nPasswort=geheim\r\nStammdatenPasswort=\r\nMinLänge=5\r\n"
                        "[Datenbank]\r\nDatenbankString=Provider=PG;Data Source=srv;User ID=quorix;Password=xyz;Port=5432\r\n"
                        "MailKennwort=abc\r\n";

} // namespace

TEST(ServicePackage, SettingsCopiesLoseSecretsOnly)
{
    const QString text = QString::fromUtf8(kIni);
    const QString red = RedactSettingsText(text);
    // Only the values of secret keys become ***. The empty password key stays empty, the
    // connection string keeps every other part, and the key with the umlaut keeps its value.
    EXPECT_EQ(red, QString::fromUtf8("[Grundwerte]\r\nPasswort=***\r\nStammdatenPasswort=\r\nMinLänge=5\r\n"
                                       "[Datenbank]\r\nDatenbankString=Provider=PG;Data Source=srv;User ID=quorix;Password=***;Port=5432\r\n"
                                       "MailKennwort=***\r\n"));
    EXPECT_EQ(RedactSettingsText("a=1\nb=2"), "a=1\nb=2"); // nothing else changes, line ends kept
}

// Every form a password takes in a settings file is masked, also on a
// line commented out: a key of its own, a connection text, a note "key:
// value". Lines without a secret stay as they are.
TEST(ServicePackage, EveryPasswordFormIsMaskedCommentedOutOrNot)
{
    // Each case gives an input line and the masked line expected from it. The masking keeps
    // everything before the value, comment marks and leading spaces included.
    const struct {
        const char* line;
        const char* masked;
    } cases[] = {
        {";Passwort=Geheim4Alt", ";Passwort=***"},
        {"; Passwort = Geheim4Alt", "; Passwort =***"},
        {"#Kennwort=alt", "#Kennwort=***"},
        {";;  MailPasswort=alt", ";;  MailPasswort=***"},
        {"//Passwort=alt", "//Passwort=***"},
        {";DatenbankString=Provider=PG;User ID=q;Password=alt;Port=5432",
         ";DatenbankString=Provider=PG;User ID=q;Password=***;Port=5432"},
        {"DatenbankString=Driver=x;PWD='a;b';Server=s", "DatenbankString=Driver=x;PWD=***;Server=s"},
        {"; Passwort: Geheim4Alt", "; Passwort:***"},
        {"  Token=abc", "  Token=***"},
        {"; ein Kommentar ohne Geheimnis", "; ein Kommentar ohne Geheimnis"},
        {";Pfad=C:\\Quorix", ";Pfad=C:\\Quorix"},
        {"[Passwort]", "[Passwort]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Checked with a trailing CRLF to show the line end survives. Note that "; Passwort =
        // Geheim4Alt" becomes "; Passwort =***": the spaces after the separator go with the value,
        // and a quoted value containing a semicolon is replaced whole.
        EXPECT_EQ(RedactSettingsText(QString::fromUtf8(c.line) + QStringLiteral("\r\n")).toStdString(),
                  std::string(c.masked) + "\r\n");
        // Without a line end, the secret text must still be gone from the result.
        EXPECT_FALSE(RedactSettingsText(QString::fromUtf8(c.line)).contains(QStringLiteral("Geheim4Alt")));
    }
}

TEST(ServicePackage, PackageHoldsTheFilesWithRedactedSettings)
{
    testsupport::TempHome home, docs;
    ASSERT_TRUE(home.writeFile("QUORIX.INI", kIni));
    ASSERT_TRUE(home.writeFile("pdf.ini", "[Mail]\r\nSmtpPasswort=pw\r\n"));
    ASSERT_TRUE(home.writeFile("Platten.DAT", "SPAN19|19|\r\n"));
    ASSERT_TRUE(home.writeFile("Stangen.Dat", "LEISTE|\r\n"));
    ASSERT_TRUE(home.writeFile("Bugreport.txt", "Absturz\r\n"));
    ASSERT_TRUE(home.writeFile("Kueche.WOP", "[Auftrag]\r\n"));
    // A program file in home. It goes into the archive under a name with a ._X_ suffix.
    ASSERT_TRUE(home.writeFile("quorix", "ELF-Programm"));
    ServicePackageInput in;
    in.homeFolder = home.path();
    in.documentsFolder = docs.path() + "/Dokumente";
    in.date = QDate(2026, 3, 7);
    in.mainSettingsFile = home.file("QUORIX.INI");
    in.programFile = home.file("quorix");
    in.orderFile = home.file("Kueche.WOP");
    in.pathInfoLines = {"Auftragspfad = C:\\Auftraege"};
    in.screenshot = false;

    const ServicePackageResult r = BuildServicePackage(in);
    ASSERT_EQ(r.error, "");
    // The package name is made from in.date as year, month and day digits. The package lands in a
    // documents subfolder that the test itself never created.
    EXPECT_EQ(r.package, docs.path() + "/Dokumente/MorviService20260307.ZIP");
    // The expected entries follow a fixed order: the text and table files, the two settings files,
    // the program copy, the order file, and finally the two gathered text files.
    EXPECT_EQ(r.entries, QStringList({"Bugreport.txt", "Platten.DAT", "Stangen.Dat", "QUORIX.INI", "pdf.ini", "quorix._X_",
                                      "Kueche.WOP", "PfadeInfo.TXT", "DirInfo.TXT"}));
    const QMap<QString, QByteArray> zip = readZip(r.package);
    EXPECT_EQ(zip.keys().size(), r.entries.size());
    // Both settings copies inside the archive have their secret values replaced by ***.
    EXPECT_TRUE(zip.value("QUORIX.INI").contains("Passwort=***"));
    EXPECT_FALSE(zip.value("QUORIX.INI").contains("geheim"));
    EXPECT_FALSE(zip.value("QUORIX.INI").contains("xyz"));
    EXPECT_TRUE(zip.value("pdf.ini").contains("SmtpPasswort=***"));
    EXPECT_EQ(zip.value("quorix._X_"), "ELF-Programm");
    EXPECT_EQ(zip.value("PfadeInfo.TXT"), "Auftragspfad = C:\\Auftraege\r\n");
    EXPECT_TRUE(zip.value("DirInfo.TXT").contains("Kueche.WOP"));
    EXPECT_EQ(home.readFile("QUORIX.INI"), kIni); // the file itself keeps everything
    // The renamed program copy is made somewhere other than the home folder, so nothing is left
    // beside the original.
    EXPECT_FALSE(QFileInfo::exists(home.file("quorix._X_")));

    const QString question = ServicePackageQuestion(r);
    // The question starts with the package path, lists every entry on its own line indented by two
    // spaces, and ends by asking whether to send the file by mail.
    EXPECT_TRUE(question.startsWith("Die Datei " + r.package + " wurde erzeugt\r\n"));
    for (const QString& e : r.entries)
        EXPECT_TRUE(question.contains("  " + e + "\r\n")) << e.toStdString();
    EXPECT_TRUE(question.endsWith("Soll die Datei per Mail versendet werden?"));
}

// What the package gathers besides the files that are there - the
// screenshot, the paths, the listing of the folder, the settings without
// their secrets, the program's copy - is made in a private folder of the
// user's own and goes with it once packed: the data folder, which every user
// of a workshop may read, holds nothing of it afterwards (nor did the
// listing, which shows the folder as it was), and the temporary folder is
// left as it was found.
TEST(ServicePackage, NothingGatheredIsLeftInTheDataFolder)
{
    testsupport::TempHome home, docs;
    testsupport::ScopedTempFolder temp;
    // The home folder is shared with another user, like a workshop's data folder, so it must end
    // up holding nothing gathered.
    ASSERT_TRUE(testsupport::OtherUser::share(home.path()));
    ASSERT_TRUE(home.writeFile("QUORIX.INI", kIni));
    ASSERT_TRUE(home.writeFile("Platten.DAT", "SPAN19|19|\r\n"));
    ASSERT_TRUE(home.writeFile("quorix", "ELF-Programm"));
    // A snapshot of home, hidden entries included, taken before the build and compared after it.
    const QStringList before = QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    ServicePackageInput in;
    in.homeFolder = home.path();
    in.documentsFolder = docs.path();
    in.date = QDate(2026, 3, 7);
    in.mainSettingsFile = home.file("QUORIX.INI");
    in.programFile = home.file("quorix");
    in.pathInfoLines = {"Auftragspfad = C:\\Auftraege"};
    // The screenshot is turned on. The picture is checked only if its entry exists, because taking
    // one may not be possible.
    in.screenshot = true;
    const ServicePackageResult r = BuildServicePackage(in);
    ASSERT_EQ(r.error, "");
    for (const char* made : {"PfadeInfo.TXT", "DirInfo.TXT", "quorix._X_", "QUORIX.INI"})
        EXPECT_TRUE(r.entries.contains(QString::fromLatin1(made))) << made;
    // The limit is raised to 1 << 30 bytes (1 GiB), because a screenshot can be larger than
    // readZip's default of 1 << 20 bytes (1 MiB).
    const QMap<QString, QByteArray> zip = readZip(r.package, qint64(1) << 30);
    EXPECT_EQ(zip.value("PfadeInfo.TXT"), "Auftragspfad = C:\\Auftraege\r\n");
    // The listing must name none of the gathered files. If they had been made in home before the
    // listing was taken, they would show up in it.
    for (const char* name : {"ScreenShot.BMP", "PfadeInfo.TXT", "DirInfo.TXT"})
        EXPECT_FALSE(zip.value("DirInfo.TXT").contains(name)) << name;
    if (r.entries.contains("ScreenShot.BMP")) {
        // A BMP file starts with the two bytes "BM".
        EXPECT_TRUE(zip.value("ScreenShot.BMP").startsWith("BM"));
    }
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    // The temporary folder must be empty again after the build.
    const QStringList left = QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

TEST(ServicePackage, DatabaseModePacksTheDatabaseInsteadOfTheTables)
{
    testsupport::TempHome home, docs;
    ASSERT_TRUE(home.writeFile("Platten.Dat", "x"));
    ASSERT_TRUE(home.writeFile("stamm.db", "SQLite"));
    ServicePackageInput in;
    in.homeFolder = home.path();
    in.documentsFolder = docs.path();
    in.date = QDate(2026, 12, 12);
    in.databaseMode = true;
    // In database mode the database file is packed. The .Dat table in home must then be left out.
    in.databaseFile = home.file("stamm.db");
    in.screenshot = false;
    const ServicePackageResult r = BuildServicePackage(in);
    EXPECT_TRUE(r.entries.contains("stamm.db"));
    EXPECT_FALSE(r.entries.contains("Platten.Dat"));
}

TEST(ServicePackage, MenuCommandAsksWithTheListAndShowsTheFolderOnNo)
{
    testsupport::TempHome home, docs;
    ASSERT_TRUE(home.writeFile("QUORIX.INI", kIni));
    auto s = std::make_unique<platform::ScriptedDialogs>();
    platform::ScriptedDialogs* seam = s.get();
    // setDialogs returns the previous dialogs, which are put back at the end.
    auto old = platform::setDialogs(std::move(s));
    const QString opener = platform::documentOpener();
    // The document opener is set to the command "true", so showing the folder after the No answer
    // opens nothing.
    platform::setDocumentOpener("true");
    // CreateServicePackage passes its gathered input through this hook before building. Here the
    // hook points the folders at the temporary ones and drops the program file and the screenshot.
    ServicePackageInputHook() = [&](ServicePackageInput& in) {
        in.homeFolder = home.path();
        in.documentsFolder = docs.path();
        in.mainSettingsFile = home.file("QUORIX.INI");
        in.programFile.clear();
        in.screenshot = false;
    };
    // The one queued answer is No to sending by mail.
    seam->queueButton(platform::Button::No);
    const ServicePackageResult r = CreateServicePackage();
    // The hook and the opener are reset before the assertions, so a failing check cannot leave
    // them set.
    ServicePackageInputHook() = nullptr;
    platform::setDocumentOpener(opener);
    EXPECT_TRUE(QFileInfo::exists(r.package));
    EXPECT_TRUE(r.package.startsWith(docs.path()));
    ASSERT_EQ(seam->asked().size(), 1);
    // The single question shows the settings file as a listed entry.
    EXPECT_TRUE(seam->asked().at(0).text.contains("  QUORIX.INI\r\n"));
    platform::setDialogs(std::move(old));
}
