/*
 * Writes ZIP archives through minizip into the temporary device handed over by the atomic writer,
 * and reads the entries of an existing archive either whole into memory or as a streaming device.
 * The write path gives minizip callbacks whose stream pointer is the QIODevice itself; reading
 * opens the archive by its path through minizip's own file access. ZipReader's has() moves
 * minizip's current entry onto the named one, and size, read and open then act on that current
 * entry. A device returned by open reads that current entry, which any later call on the same
 * reader moves.
 */
#include "platform/ZipArchive.h"

#include "platform/AtomicFile.h"
#include "platform/FileHandle.h"
#include "platform/Codepage.h"

#include <QDateTime>
#include <QVariant>
#include <QFile>
#include <QFileInfo>

#include <QFileDevice>
#include <QIODevice>

#include <algorithm>
#include <limits>

#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace platform {

namespace {

// minizip writes through these calls into the device the atomic writer
// hands over (its temporary beside the archive), so the archive gets the same
// care as every other whole file: complete and synced before it replaces an
// older one.
voidpf ZCALLBACK deviceOpen(voidpf opaque, const void*, int)
{
    // Returns opaque, the QIODevice placed in io.opaque, which makes the device the stream of
    // every other callback; the name and the mode are ignored because the device is already open.
    return opaque;
}

uLong ZCALLBACK deviceRead(voidpf, voidpf stream, void* buf, uLong size)
{
    const qint64 n = static_cast<QIODevice*>(stream)->read(static_cast<char*>(buf), qint64(size));
    // A device error reaches minizip as zero bytes.
    return n < 0 ? 0 : uLong(n);
}

uLong ZCALLBACK deviceWrite(voidpf, voidpf stream, const void* buf, uLong size)
{
    const qint64 n = static_cast<QIODevice*>(stream)->write(static_cast<const char*>(buf), qint64(size));
    return n < 0 ? 0 : uLong(n);
}

ZPOS64_T ZCALLBACK deviceTell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<QIODevice*>(stream)->pos());
}

long ZCALLBACK deviceSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    QIODevice* device = static_cast<QIODevice*>(stream);
    qint64 to = qint64(offset);
    // Turns the origin into an absolute position; any other origin takes the offset as it is.
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        to += device->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        to += device->size();
    return device->seek(to) ? 0 : -1;
}

int ZCALLBACK deviceClose(voidpf, voidpf)
{
    return 0; // the atomic writer closes and commits it
}

int ZCALLBACK deviceError(voidpf, voidpf)
{
    // Reports no error here; failures come back through the callbacks' results and the device's
    // own error state.
    return 0;
}

} // namespace

bool writeZipOfFiles(const QString& zipPath, const QStringList& files, QString* error)
{
    QString reason;
    // reason lives outside the lambda, so that the writer's result can be compared with it
    // afterwards.
    const atomicfile::WriteResult written = atomicfile::writeStreamed(zipPath, [&](QIODevice& out, QString& why) {
        zlib_filefunc64_def io{};
        io.zopen64_file = deviceOpen;
        io.zread_file = deviceRead;
        io.zwrite_file = deviceWrite;
        io.ztell64_file = deviceTell;
        io.zseek64_file = deviceSeek;
        io.zclose_file = deviceClose;
        io.zerror_file = deviceError;
        io.opaque = &out;
        // The name is empty because deviceOpen ignores it.
        zipFile zf = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &io);
        if (!zf) {
            why = reason = QStringLiteral("Die Datei %1 kann nicht angelegt werden.").arg(zipPath);
            return false;
        }
        bool ok = true;
        for (const QString& path : files) {
            // A link of another user on the way is not read through.
            QFile in;
            // A nonzero result is an error code that openReason turns into text.
            if (const int opened = filehandle::openToRead(in, path); opened != 0) {
                ok = false;
                reason = QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2")
                             .arg(path, filehandle::openReason(opened, path));
                break;
            }
            const QFileInfo fi(path);
            zip_fileinfo info{};
            const QDateTime t = fi.lastModified();
            info.tmz_date.tm_sec = uInt(t.time().second());
            info.tmz_date.tm_min = uInt(t.time().minute());
            info.tmz_date.tm_hour = uInt(t.time().hour());
            info.tmz_date.tm_mday = uInt(t.date().day());
            // tm_mon counts months from 0, so March is stored as 2.
            info.tmz_date.tm_mon = uInt(t.date().month() - 1);
            info.tmz_date.tm_year = uInt(t.date().year());
            // Names are stored in the ANSI codepage; has() and entryNames() look for that form
            // too.
            const QByteArray name = codepage::toAnsi(fi.fileName());
            // The last argument requests zip64 headers for files of 0xFFFFFFFF bytes or more.
            if (zipOpenNewFileInZip64(zf, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION, fi.size() >= 0xFFFFFFFFLL ? 1 : 0)
                != ZIP_OK) {
                ok = false;
                reason = QStringLiteral("Die Datei %1 kann nicht gepackt werden.").arg(path);
                break;
            }
            while (ok && !in.atEnd()) {
                // Reads in 1 MiB chunks; an empty chunk without an error writes nothing, and the
                // loop ends on atEnd.
                const QByteArray chunk = in.read(1 << 20);
                if (chunk.isEmpty() && in.error() != QFile::NoError)
                    ok = false;
                else if (zipWriteInFileInZip(zf, chunk.constData(), unsigned(chunk.size())) != ZIP_OK)
                    ok = false;
            }
            // Closes the entry even after a failed write, so the reason below names this file.
            if (zipCloseFileInZip(zf) != ZIP_OK)
                ok = false;
            if (!ok) {
                reason = QStringLiteral("Die Datei %1 kann nicht gepackt werden.").arg(path);
                break;
            }
        }
        // A failure on closing becomes the reason only when nothing failed before, so the first
        // reason is kept.
        if (zipClose(zf, nullptr) != ZIP_OK && ok) {
            ok = false;
            reason = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(zipPath);
        }
        // A failed write to the device (a full disk) is the writer's to tell,
        // with the system's reason; a file that could not be read or packed is ours.
        const QFileDevice* device = qobject_cast<const QFileDevice*>(&out);
        if (!ok && (!device || device->error() == QFileDevice::NoError))
            why = reason;
        return ok;
    });
    if (written)
        return true;
    if (error)
        *error = written.reason == reason ? reason : written.message;
    return false;
}

// zip_ is null when the archive cannot be opened; each member checks for that itself or goes
// through has().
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
    // A case-sensitivity argument of 2 makes minizip compare names without regard to case; a match
    // becomes the current entry.
    if (unzLocateFile(static_cast<unzFile>(zip_), utf8.constData(), 2) == UNZ_OK)
        return true;
    const QByteArray ansi = codepage::toAnsi(name);
    // The ANSI form is tried only when it differs from the UTF-8 bytes.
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

qint64 ZipReader::size(const QString& name)
{
    if (!has(name))
        return -1;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(static_cast<unzFile>(zip_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return -1;
    // Clamped so that a huge declared size cannot turn negative.
    return qint64(std::min<quint64>(info.uncompressed_size, quint64(std::numeric_limits<qint64>::max())));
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
    // n < 0 is an unpacking error; a size differing from the declared one covers both the break
    // above and short data. A missing entry returns false without touching *damaged.
    if (n < 0 || closed != UNZ_OK || quint64(out->size()) != info.uncompressed_size) {
        *damaged = true;
        return false;
    }
    return true;
}

namespace {

// An entry of an open archive, unpacked as it is read.
class ZipEntryDevice : public QIODevice {
public:
    // The damaged state is a dynamic property, so that a caller holding only the QIODevice can
    // read it; the entry was already opened by ZipReader::open.
    ZipEntryDevice(unzFile zip, quint64 size, qint64 maxSize) : zip_(zip), size_(size), maxSize_(maxSize)
    {
        setProperty("damaged", false);
        open(QIODevice::ReadOnly);
    }
    ~ZipEntryDevice() override
    {
        // Closes the entry when reading never reached its end.
        if (!closed_)
            unzCloseCurrentFile(zip_);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxLength) override
    {
        if (closed_)
            return -1;
        if (maxLength <= 0)
            return 0;
        // At most 1 MiB per call, because minizip takes an unsigned length.
        const int n = unzReadCurrentFile(zip_, data, unsigned(std::min<qint64>(maxLength, 1 << 20)));
        if (n > 0) {
            read_ += n;
            // More bytes than declared, or than maxSize, ends the entry as damaged, and the bytes
            // of this call are not returned.
            if (read_ > maxSize_ || quint64(read_) > size_)
                return finish(true);
            return n;
        }
        // n == 0 is the end of the entry, where finish checks the size; n < 0 is an error.
        return finish(n < 0);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 finish(bool damaged)
    {
        const int closed = unzCloseCurrentFile(zip_);
        closed_ = true;
        if (damaged || closed != UNZ_OK || quint64(read_) != size_)
            setProperty("damaged", true);
        // Always -1, so the device reads as ended; closed_ makes later reads fail and stops the
        // destructor from closing again.
        return -1;
    }

    unzFile zip_;
    quint64 size_;
    qint64 maxSize_;
    qint64 read_ = 0;
    bool closed_ = false;
};

} // namespace

std::unique_ptr<QIODevice> ZipReader::open(const QString& name, bool* damaged, qint64 maxSize)
{
    if (!has(name))
        return nullptr;
    unzFile z = static_cast<unzFile>(zip_);
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
        || qint64(info.uncompressed_size) > maxSize || unzOpenCurrentFile(z) != UNZ_OK) {
        *damaged = true;
        return nullptr;
    }
    // The returned device owns the opened current entry; a missing entry returns null without
    // touching *damaged.
    return std::make_unique<ZipEntryDevice>(z, info.uncompressed_size, maxSize);
}

} // namespace platform
