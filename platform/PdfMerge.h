#pragma once
// Joins PDF files into one, in process (libqpdf): every page of every part,
// in order. The result is written beside the target and renamed into place
// only when complete, so a failed join leaves an existing target as it was.

#include <QString>
#include <QStringList>

namespace platform {

// Writes the pages of parts (in order) into target. False with a German
// reason in error when a part cannot be read or the target not be written;
// nothing of the target is changed then.
bool mergePdfFiles(const QStringList& parts, const QString& target, QString* error = nullptr);

} // namespace platform
