#include "platform/ZipArchive.h"

#include "platform/Codepage.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace platform {

bool writeZipOfFiles(const QString& zipPath, const QStringList& files, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QString partial = zipPath + QStringLiteral(".part");
    zipFile zf = zipOpen64(QFile::encodeName(partial).constData(), APPEND_STATUS_CREATE);
    if (!zf)
        return fail(QStringLiteral("Die Datei %1 kann nicht angelegt werden.").arg(zipPath));
    bool ok = true;
    QString reason;
    for (const QString& path : files) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            ok = false;
            reason = QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(path);
            break;
        }
        const QFileInfo fi(path);
        zip_fileinfo info{};
        const QDateTime t = fi.lastModified();
        info.tmz_date.tm_sec = uInt(t.time().second());
        info.tmz_date.tm_min = uInt(t.time().minute());
        info.tmz_date.tm_hour = uInt(t.time().hour());
        info.tmz_date.tm_mday = uInt(t.date().day());
        info.tmz_date.tm_mon = uInt(t.date().month() - 1);
        info.tmz_date.tm_year = uInt(t.date().year());
        const QByteArray name = codepage::toAnsi(fi.fileName());
        if (zipOpenNewFileInZip64(zf, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, fi.size() >= 0xFFFFFFFFLL ? 1 : 0)
            != ZIP_OK) {
            ok = false;
            reason = QStringLiteral("Die Datei %1 kann nicht gepackt werden.").arg(path);
            break;
        }
        while (ok && !in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            if (chunk.isEmpty() && in.error() != QFile::NoError)
                ok = false;
            else if (zipWriteInFileInZip(zf, chunk.constData(), unsigned(chunk.size())) != ZIP_OK)
                ok = false;
        }
        if (zipCloseFileInZip(zf) != ZIP_OK)
            ok = false;
        if (!ok) {
            reason = QStringLiteral("Die Datei %1 kann nicht gepackt werden.").arg(path);
            break;
        }
    }
    if (zipClose(zf, nullptr) != ZIP_OK && ok) {
        ok = false;
        reason = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(zipPath);
    }
    if (!ok) {
        QFile::remove(partial);
        return fail(reason);
    }
    // Renamed over an older archive in one step: it is never lost on the way.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(zipPath).constData()) != 0) {
        QFile::remove(partial);
        return fail(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(zipPath));
    }
    return true;
}

ZipReader::ZipReader(const QString& path) : zip_(unzOpen64(QFile::encodeName(path).constData())) {}

ZipReader::~ZipReader()
{
    if (zip_)
        unzClose(static_cast<unzFile>(zip_));
}

bool ZipReader::has(const QString& name)
{
    if (!zip_)
        return false;
    const QByteArray utf8 = name.toUtf8();
    if (unzLocateFile(static_cast<unzFile>(zip_), utf8.constData(), 2) == UNZ_OK)
        return true;
    const QByteArray ansi = codepage::toAnsi(name);
    return ansi != utf8 && unzLocateFile(static_cast<unzFile>(zip_), ansi.constData(), 2) == UNZ_OK;
}

QStringList ZipReader::entryNames()
{
    QStringList names;
    if (!zip_)
        return names;
    unzFile z = static_cast<unzFile>(zip_);
    for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        // Bit 11 of the flags: the name is UTF-8.
        names << ((info.flag & 0x800) ? QString::fromUtf8(name) : codepage::fromAnsi(QByteArray(name)));
    }
    return names;
}

bool ZipReader::read(const QString& name, QByteArray* out, bool* damaged, qint64 maxSize)
{
    out->clear();
    if (!has(name))
        return false;
    unzFile z = static_cast<unzFile>(zip_);
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
        || qint64(info.uncompressed_size) > maxSize) {
        *damaged = true;
        return false;
    }
    if (unzOpenCurrentFile(z) != UNZ_OK) {
        *damaged = true;
        return false;
    }
    out->reserve(qsizetype(info.uncompressed_size));
    char buffer[65536];
    int n = 0;
    while ((n = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0) {
        if (out->size() + n > maxSize)
            break;
        out->append(buffer, n);
    }
    const int closed = unzCloseCurrentFile(z);
    if (n < 0 || closed != UNZ_OK || quint64(out->size()) != info.uncompressed_size) {
        *damaged = true;
        return false;
    }
    return true;
}

} // namespace platform
