#include "foundation/LibOrder.h"

#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "foundation/LibText.h"
#include "foundation/Settings.h"
#include "foundation/SharedFile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace {

int& retryWaitMs()
{
    static int ms = 10000;
    return ms;
}

PathMacroResolver& macroResolver()
{
    static PathMacroResolver r;
    return r;
}

} // namespace

QString TakeField(QString& source, const QString& separator)
{
    return FetchFieldStr(source, separator);
}

QString TakeBarField(QString& source)
{
    return TakeField(source, QStringLiteral("|"));
}

QString MaterialShortCode(const QString& material)
{
    if (material.isEmpty())
        return {};
    QString out(UpperChar(material.at(0)));
    if (material.size() > 1) {
        const QChar second = UpperChar(material.at(1));
        if (second >= QLatin1Char('A') && second <= QLatin1Char('Z'))
            out += second;
    }
    return out;
}

void SetPdfRetryWaitMs(int ms)
{
    retryWaitMs() = ms < 0 ? 0 : ms;
}

int PdfRetryWaitMs()
{
    return retryWaitMs();
}

void SetPathMacroResolver(const PathMacroResolver& resolver)
{
    macroResolver() = resolver;
}

QString ResolveFolderSetting(const QString& text)
{
    return macroResolver() ? macroResolver()(text) : text;
}

int ReadPdfRunningNumber()
{
    // The counter is read in the PDF folder without changing the current
    // folder of the process.
    const QString setting = settings::text(QStringLiteral("PDF_Pfad"));
    QString folder;
    if (!setting.isEmpty()) {
        const QString disk = FindFileNoCase(ResolveFolderSetting(setting));
        if (disk.isEmpty() || !QFileInfo(disk).isDir())
            platform::showMessage(QStringLiteral("PDF-Pfad nicht gefunden:\r\n") + setting);
        else
            folder = disk;
    }
    const QString name = folder.isEmpty() ? QStringLiteral("PDF.LFD") : JoinPath(folder, QStringLiteral("PDF.LFD"));
    QString text;
    int failedReads = 0;
    bool ok = ReadSharedFile(name, false, text);
    while (!ok && SharedFileError == SharedHeld) {
        if (++failedReads >= 101)
            break;
        QElapsedTimer clock;
        clock.start();
        TimedMessageDlg(QStringLiteral("PDF.LFD wird von einem anderen Benutzer gesperrt"), DlgType::Information, {},
                        10);
        // The notice is the wait; when it came back earlier (no person to see
        // it), the rest of the wait is slept.
        const qint64 rest = qint64(retryWaitMs()) - clock.elapsed();
        if (rest > 0)
            QThread::msleep(static_cast<unsigned long>(rest));
        ok = ReadSharedFile(name, false, text);
    }
    if (!ok) {
        platform::showMessage(QStringLiteral("Fehler beim Lesen der PDF.LFD: Error %1").arg(SharedFileError));
        return 0;
    }
    return TextToInt(text);
}
