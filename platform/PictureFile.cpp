/*
 * Reads a picture file through filehandle's checked opens and decodes its bytes with
 * QImage::fromData; reason turns a code from read into words, kNoPicture here and every other code
 * by filehandle::openReason.
 */
#include "platform/PictureFile.h"

#include <QDir>

#include <unistd.h>

namespace picturefile {

int read(const QString& path, QImage& picture, const filehandle::Writers* namedBy, QByteArray* bytes)
{
    // Cleared first, so every failing return leaves a null picture and no bytes.
    picture = QImage();
    if (bytes)
        bytes->clear();
    int handle = -1;
    const int opened = namedBy ? filehandle::openNamedToRead(*namedBy, path, &handle)
                               : filehandle::openToRead(path, &handle);
    if (opened != 0)
        return opened;
    QByteArray content;
    const int error = filehandle::readAll(handle, content);
    ::close(handle);
    if (error != 0)
        return error;
    picture = QImage::fromData(content);
    if (picture.isNull())
        return kNoPicture;
    if (bytes)
        *bytes = std::move(content);
    return 0;
}

QString reason(int error, const QString& path)
{
    if (error == kNoPicture)
        return QStringLiteral("%1 enthält kein Bild, das gelesen werden kann").arg(QDir::toNativeSeparators(path));
    return filehandle::openReason(error, path);
}

} // namespace picturefile
