/*
 * Gathers support data into a ZIP archive. CurrentServicePackageInput collects the program's state
 * into a ServicePackageInput. BuildServicePackage turns that plain struct into a file list and an
 * archive, so it can also run on any given folders. CreateServicePackage runs both with the home
 * folder as the current directory, then offers to mail the archive or opens its folder.
 * ServicePackageInputHook may rewrite the input just before use; settings pass through
 * RedactSettingsText, and generated files live in a private temporary folder that is removed when
 * BuildServicePackage returns.
 */
#include "app/ServicePackage.h"
#include "foundation/DataModule.h"

#include "app/SettingsDialog.h"
#include "app/HelpAndPrograms.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "foundation/LibFiles.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/FileHandle.h"
#include "platform/Process.h"
#include "platform/ZipArchive.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

QString ServicePackageName(const QDate& date)
{
    // Two packages built on the same day share one name.
    return QStringLiteral("MorviService") + date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".ZIP");
}

QString RedactSettingsText(const QString& text)
{
    // Matches anywhere in a key, case-insensitively, so "DbPassword", "Kennwort" and "ApiToken"
    // all count.
    static const QRegularExpression secretKey(QStringLiteral("passw|kennw|pwd|secret|token|geheim|credential"),
                                              QRegularExpression::CaseInsensitiveOption);
    // A secret inside a connection text: "Password=xyz;", "PWD = 'a;b'".
    static const QRegularExpression connectionSecret(
        QStringLiteral("((?:password|passwd|pwd)\\s*=\\s*)(?:\"[^\"]*\"?|'[^']*'?|[^;]*)"),
        QRegularExpression::CaseInsensitiveOption);
    // What stands before a key: blanks, and the marks of a line commented
    // out (";", "#", "//"), which keep nothing from being read by a person.
    static const QRegularExpression lead(QStringLiteral("^[\\s;#/]*"));
    // Keep the line ends exactly as they are: split after each LF.
    QStringList lines;
    // Each piece keeps its own LF; the last piece has none when the text does not end in one. An
    // empty text yields no lines and returns empty.
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        end = end < 0 ? text.size() : end + 1;
        lines << text.mid(start, end - start);
        start = end;
    }
    for (QString& line : lines) {
        QString body = line;
        QString eol;
        // Trailing CR and LF are moved into eol so that "\r\n" or "\n" is put back exactly as
        // found.
        while (!body.isEmpty() && (body.endsWith(QLatin1Char('\n')) || body.endsWith(QLatin1Char('\r')))) {
            eol.prepend(body.back());
            body.chop(1);
        }
        // The lead is split off so that a commented-out "; password=x" is still matched by its
        // key.
        const QString before = lead.match(body).captured(0);
        body = body.mid(before.size());
        qsizetype eq = body.indexOf(QLatin1Char('='));
        // A note commented out may give a secret as "Passwort: ...".
        if (eq <= 0 && !before.trimmed().isEmpty())
            eq = body.indexOf(QLatin1Char(':'));
        // A line with no separator, or one at position 0, is left as is, and so is a section
        // header "[...]".
        if (eq <= 0 || body.startsWith(QLatin1Char('[')))
            continue;
        const QString key = body.left(eq);
        QString value = body.mid(eq + 1);
        if (secretKey.match(key).hasMatch()) {
            // An empty value stays empty, so an unset password remains visibly unset.
            if (!value.trimmed().isEmpty())
                value = QStringLiteral("***");
        } else {
            // Other keys keep their value except for a secret inside it. "Conn=Server=x;PWD =
            // 'a;b';Db=y" becomes "Conn=Server=x;PWD = ***;Db=y": the quoted form swallows the
            // inner ";".
            value.replace(connectionSecret, QStringLiteral("\\1***"));
        }
        // body.at(eq) puts back whichever separator was found, "=" or ":".
        line = before + key + body.at(eq) + value + eol;
    }
    return lines.join(QString());
}

QString FolderListing(const QString& folder)
{
    const QDir dir(folder);
    QString text = QStringLiteral(" Verzeichnis von ") + QDir::toNativeSeparators(dir.absolutePath()) + QStringLiteral("\r\n\r\n");
    qint64 bytes = 0;
    int fileCount = 0, dirCount = 0;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : entries) {
        const QString when = fi.lastModified().toString(QStringLiteral("dd.MM.yyyy  HH:mm"));
        QString size;
        if (fi.isDir()) {
            size = QStringLiteral("<DIR>");
            ++dirCount;
        } else {
            size = QString::number(fi.size());
            // Only file sizes are summed; the contents of subfolders are not counted.
            bytes += fi.size();
            ++fileCount;
        }
        text += when + QStringLiteral("    ") + size.rightJustified(14) + QLatin1Char(' ') + fi.fileName() + QStringLiteral("\r\n");
    }
    text += QStringLiteral("%1 Datei(en), %2 Bytes\r\n%3 Verzeichnis(se)\r\n").arg(fileCount).arg(bytes).arg(dirCount);
    return text;
}

bool ScreenshotBytes(QByteArray& bytes)
{
    bytes.clear();
    // Without a GUI application (a console run, for example) no screen can be grabbed.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    // The virtual geometry spans all screens of the desktop, not only the primary one.
    const QRect desktop = screen->virtualGeometry();
    const QPixmap shot = screen->grabWindow(0, desktop.x(), desktop.y(), desktop.width(), desktop.height());
    QBuffer buffer(&bytes);
    if (shot.isNull() || !buffer.open(QIODevice::WriteOnly) || !shot.save(&buffer, "BMP")) {
        // Any failure clears the bytes so that the caller never receives a partial image.
        bytes.clear();
        return false;
    }
    return true;
}

namespace {
QString inHome(const QString& home, const QString& name) { return FindFileNoCase(JoinPath(home, name)); }
} // namespace

ServicePackageResult BuildServicePackage(const ServicePackageInput& in)
{
    ServicePackageResult r;
    // What the package gathers besides the files that are there (the
    // screenshot, the paths, the listing, the settings without their
    // secrets, the program's copy) is made in a folder of the user's own that
    // no other user may enter, and goes with it once packed: nothing of it is
    // left in the data folder, which other users may read.
    QTemporaryDir staging;
    // If the staging folder cannot be made private (0700), nothing is gathered and no package is
    // written.
    if (!staging.isValid() || ::chmod(QFile::encodeName(staging.path()).constData(), 0700) != 0) {
        r.error = QStringLiteral("Kein temporäres Verzeichnis für das Service-Paket.");
        return r;
    }
    auto made = [&](const QString& name) { return QDir(staging.path()).filePath(name); };
    // Written there for its user alone.
    auto keep = [](const QString& path, const QByteArray& bytes) {
        // Written atomically, then limited to its owner (0600). A failure of either step leaves
        // the file off the list.
        return atomicfile::writeBytes(path, bytes).ok && ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
    };
    QStringList files;
    // Plain files only: a link found in the folder (another user's, to a
    // file elsewhere) is not packed.
    auto plainFile = [](const QString& path) {
        const QFileInfo info(path);
        // An empty path, a folder or a link all count as absent.
        return !path.isEmpty() && info.isFile() && !info.isSymLink();
    };
    auto add = [&](const QString& path) {
        if (plainFile(path))
            files << QFileInfo(path).absoluteFilePath();
    };
    // Settings go in as redacted copies of the same name.
    auto addRedacted = [&](const QString& path) {
        if (!plainFile(path))
            return;
        QByteArray bytes;
        // An unreadable settings file is left out without a note in missing.
        if (filehandle::readFile(path, bytes) != 0)
            return;
        const QString copy = made(QFileInfo(path).fileName());
        // The bytes are decoded from the ANSI code page, redacted, and encoded back. The copy
        // keeps the original file name.
        if (keep(copy, codepage::toAnsi(RedactSettingsText(codepage::fromAnsi(bytes)))))
            files << copy;
    };

    QByteArray shot;
    if (in.screenshot && ScreenshotBytes(shot) && keep(made(QStringLiteral("ScreenShot.BMP")), shot))
        files << made(QStringLiteral("ScreenShot.BMP"));
    add(inHome(in.homeFolder, QStringLiteral("Bugreport.txt")));
    if (in.databaseMode) {
        // The database goes in as a copy made through a connection (what is
        // committed, whole): its file is never opened beside the
        // program's connection.
        const QString database = FindFileNoCase(in.databaseFile);
        if (plainFile(database)) {
            const QString copy = made(QFileInfo(database).fileName());
            const atomicfile::WriteResult copied = atomicfile::copyFile(database, copy);
            // Only a database copy that fails to be taken or made private is reported in missing,
            // with the reason. A database file that is absent gets no note at all.
            if (copied && ::chmod(QFile::encodeName(copy).constData(), 0600) == 0)
                files << copy;
            else
                r.missing << QStringLiteral("%1: %2").arg(QFileInfo(database).fileName(),
                                                          copied ? QStringLiteral("Rechte nicht zu setzen")
                                                                 : copied.reason);
        }
    } else {
        add(inHome(in.homeFolder, QStringLiteral("Platten.Dat")));
        add(inHome(in.homeFolder, QStringLiteral("Stangen.Dat")));
    }
    addRedacted(FindFileNoCase(in.mainSettingsFile));
    addRedacted(inHome(in.homeFolder, QStringLiteral("PDF.INI")));
    if (!in.programFile.isEmpty() && QFileInfo(in.programFile).isFile()) {
        // The program goes in under its base name with the extension "._X_". It is copied with
        // QFile::copy and its permissions are not changed.
        const QString copy = made(QFileInfo(in.programFile).completeBaseName() + QStringLiteral("._X_"));
        if (QFile::copy(in.programFile, copy))
            files << copy;
    }
    add(FindFileNoCase(in.orderFile));
    if (keep(made(QStringLiteral("PfadeInfo.TXT")),
             codepage::toAnsi(in.pathInfoLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))))
        files << made(QStringLiteral("PfadeInfo.TXT"));
    if (keep(made(QStringLiteral("DirInfo.TXT")), FolderListing(ToDiskPath(in.homeFolder)).toUtf8()))
        files << made(QStringLiteral("DirInfo.TXT"));

    QString why;
    // If the documents folder cannot be created, the staged files are discarded and no package is
    // written.
    if (filehandle::makeFolder(in.documentsFolder, &why) != 0) {
        r.error = QStringLiteral("Der Ordner %1 kann nicht angelegt werden: %2").arg(in.documentsFolder, why);
        return r;
    }
    const QString package = QDir(in.documentsFolder).filePath(ServicePackageName(in.date));
    // On failure the ZIP writer fills r.error, and package stays empty, which callers read as
    // failure.
    if (!platform::writeZipOfFiles(package, files, &r.error))
        return r;
    r.package = package;
    // Entries hold bare file names, as shown to the user.
    for (const QString& f : files)
        r.entries << QFileInfo(f).fileName();
    return r; // the staging folder goes with all it holds
}

std::function<void(ServicePackageInput&)>& ServicePackageInputHook()
{
    // Empty by default; CurrentServicePackageInput calls it only when set.
    static std::function<void(ServicePackageInput&)> hook;
    return hook;
}

ServicePackageInput CurrentServicePackageInput()
{
    ServicePackageInput in;
    // Falls back to the current directory when no home directory is set.
    in.homeFolder = Program().HomeDirectory.isEmpty() ? QDir::currentPath() : Program().HomeDirectory;
    in.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (in.documentsFolder.isEmpty())
        in.documentsFolder = QDir::homePath();
    in.date = wallclock::Date();
    in.databaseMode = Program().DatabaseMode;
    // The database file a settings file of another user names is none of
    // this user's to pack (the name gate, DatabaseRefusal).
    if (in.databaseMode && DatabaseRefusal().isEmpty())
        in.databaseFile = DataSourceOfConnection(Program().DatabaseString);
    // A relative settings name, the default one included, is resolved against the home folder.
    in.mainSettingsFile = Program().MainIniPath.isEmpty() ? QStringLiteral("QUORIX.INI") : Program().MainIniPath;
    if (IsRelativePath(in.mainSettingsFile))
        in.mainSettingsFile = JoinPath(in.homeFolder, in.mainSettingsFile);
    in.programFile = QCoreApplication::applicationFilePath();
    in.orderFile = Order().CurrentOrderFile;
    if (TFO_Grundwerte* f = FO_Grundwerte()) {
        const QStringList& titles = TFO_Grundwerte::PathTitles();
        // Titles are numbered from 1 for pathEdit and from 0 in the list. A missing edit gives
        // "title = " with nothing after it.
        for (int row = 1; row <= titles.size(); ++row) {
            const QLineEdit* e = f->pathEdit(row);
            in.pathInfoLines << titles.at(row - 1) + QStringLiteral(" = ") + (e ? e->text() : QString());
        }
    }
    // The hook runs last, so it can override any value set above.
    if (ServicePackageInputHook())
        ServicePackageInputHook()(in);
    return in;
}

QString ServicePackageQuestion(const ServicePackageResult& result)
{
    QString text = QStringLiteral("Die Datei ") + result.package + QStringLiteral(" wurde erzeugt\r\n\r\nEnthaltene Dateien:\r\n");
    for (const QString& e : result.entries)
        text += QStringLiteral("  ") + e + QStringLiteral("\r\n");
    // The "not included" section appears only when something is missing.
    if (!result.missing.isEmpty()) {
        text += QStringLiteral("\r\nNicht enthalten:\r\n");
        for (const QString& m : result.missing)
            text += QStringLiteral("  ") + m + QStringLiteral("\r\n");
    }
    text += QStringLiteral("\r\nPasswörter und Zugangsdaten der Einstellungen sind entfernt.\r\n"
                           "Soll die Datei per Mail versendet werden?");
    return text;
}

ServicePackageResult CreateServicePackage()
{
    const ServicePackageInput in = CurrentServicePackageInput();
    const QString oldDir = QDir::currentPath();
    // The build runs with the home folder as the current directory, and the old directory is
    // restored before any message, on success and on failure.
    QDir::setCurrent(ToDiskPath(in.homeFolder));
    ServicePackageResult r = BuildServicePackage(in);
    QDir::setCurrent(oldDir);
    // An empty package name signals failure, and r.error says why.
    if (r.package.isEmpty()) {
        platform::showNotice(QStringLiteral("Das Service-Paket konnte nicht erzeugt werden.\r\n") + r.error,
                             platform::Icon::Error);
        return r;
    }
    const auto answer = platform::confirm(ServicePackageQuestion(r), platform::Icon::Question,
                                          {platform::Button::Yes, platform::Button::No});
    // Yes mails the archive as an attachment. Any other answer opens its folder, or, if that
    // fails, shows its path.
    if (answer == platform::Button::Yes) {
        SendMail(ServiceMailAddress(), QStringLiteral("Service-Daten"), QStringLiteral("ZIP-Datei der Service-Daten"),
                 false, true, {r.package});
    } else {
        QString why;
        if (!platform::openDocument(QFileInfo(r.package).absolutePath(), &why))
            platform::showNotice(QStringLiteral("Das Service-Paket liegt in ") + r.package, platform::Icon::Information);
    }
    return r;
}
