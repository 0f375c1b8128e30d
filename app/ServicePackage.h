#pragma once
// The service package: a ZIP archive "MorviService<YYYYMMDD>.ZIP" in the
// user's documents folder with what support needs to see of an installation
// (screenshot, bug report, master data, settings, the program, the order,
// the paths and the listing of the home folder).
//
// Settings files go into the package as copies in which passwords and
// connection secrets are replaced by "***"; the files themselves stay untouched.
// Before the package is mailed the user sees the list of files it holds.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

struct ServicePackageInput {
    QString homeFolder;
    QString documentsFolder;     // where the package is written
    QDate date;
    bool databaseMode = false;
    QString databaseFile;        // the file of the database (database mode)
    QString mainSettingsFile;
    QString programFile;
    QString orderFile;           // the current order, "" when none
    QStringList pathInfoLines;   // "title = value" of the path settings
    bool screenshot = true;      // take "ScreenShot.BMP"
};

// "MorviService" + YYYYMMDD + ".ZIP".
QString ServicePackageName(const QDate& date);
// The settings text with the values of password keys and the secrets of
// connection texts replaced by "***".
QString RedactSettingsText(const QString& text);
// The listing of a folder that stands in for "DIR": one line per entry with
// date, time, size (or "<DIR>") and name, then the totals.
QString FolderListing(const QString& folder);
// A screenshot of the whole desktop as the bytes of a bitmap file; false
// when the screen cannot be grabbed.
bool ScreenshotBytes(QByteArray& bytes);

struct ServicePackageResult {
    QString package;             // the archive written, "" on failure
    QStringList entries;         // the names of the files it holds
    QStringList missing;         // files it should hold but could not take, each with the reason
    QString error;
};
// Collects the files and writes the archive (no question yet).
ServicePackageResult BuildServicePackage(const ServicePackageInput& input);
// The input of this installation: home folder, documents folder, today,
// settings, program, order and the path settings.
ServicePackageInput CurrentServicePackageInput();
// Adjusts the input before it is used (tests point the package elsewhere).
std::function<void(ServicePackageInput&)>& ServicePackageInputHook();
// The help menu's "Service": builds the package, lists its files and asks
// whether to mail it; otherwise shows its folder.
ServicePackageResult CreateServicePackage();
// The question before sending, with the list of files.
QString ServicePackageQuestion(const ServicePackageResult& result);
