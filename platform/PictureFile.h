#pragma once

#include "platform/FileHandle.h"

#include <QImage>
#include <QString>

// Pictures the documents and forms show (logos, pallet letters, label
// pictures, the pictures beside assembly formulas): read as tables are.
namespace picturefile {

// Reads the picture `path` by the one checked open for reading
// (filehandle::openToRead: no link of another user is followed, only a
// plain file is taken and a pipe is never waited for), the picture made
// from the bytes read. With `namedBy` the name came from a file of the
// folder, and the picture is read only where every user who could have
// written that file could read it himself (filehandle::openNamedToRead).
// 0 and the picture, or the error: filehandle::openReason gives the words;
// kNoPicture for bytes that are no picture. With `bytes`, also the bytes.
constexpr int kNoPicture = 0x80000;
int read(const QString& path, QImage& picture, const filehandle::Writers* namedBy = nullptr,
         QByteArray* bytes = nullptr);

// The German reason for an error of read.
QString reason(int error, const QString& path);

} // namespace picturefile
