#pragma once
// Zip archives: writing one from files on disk (the service package) and
// reading the entries of one (the .xlsx workbooks). The only place that
// knows the zip library (minizip).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

namespace platform {

// Writes a zip archive of the files, each deflated under its file name
// (Windows-1252) with its modification time. The archive is written beside
// the target and renamed over it only once it is complete: a failure never
// costs an older archive and leaves nothing behind. False with a German
// reason that names the file.
bool writeZipOfFiles(const QString& zipPath, const QStringList& files, QString* error = nullptr);

// A zip archive opened for reading.
class ZipReader {
public:
    explicit ZipReader(const QString& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool isOpen() const { return zip_ != nullptr; }
    // Whether the archive holds an entry of that name, letter case aside;
    // a name is stored in UTF-8 or, by older writers (ours too), in
    // Windows-1252.
    bool has(const QString& name);
    // The names of the entries in the archive's order.
    QStringList entryNames();
    // The unpacked size of an entry as the archive states it; -1 when the
    // entry is missing.
    qint64 size(const QString& name);
    // The unpacked entry; false when it is missing, and when it is damaged or
    // larger than maxSize bytes (then *damaged is set).
    bool read(const QString& name, QByteArray* out, bool* damaged, qint64 maxSize);
    // The entry as a device read piece by piece (a large part never lies in
    // memory whole); nullptr when it is missing or cannot be opened (then
    // *damaged is set when it is there). Once read to its end the device's
    // property "damaged" tells whether the entry was damaged or larger than
    // maxSize bytes. One entry is open at a time; the device must be
    // destroyed before the reader and before the next entry is read.
    std::unique_ptr<QIODevice> open(const QString& name, bool* damaged, qint64 maxSize);

private:
    void* zip_ = nullptr;
};

} // namespace platform
