#pragma once
// GIBEN saw files: per board plan a header record and the cut records that
// take the board apart by head, rip, cross and Z cuts; one file per run of
// plans of one material (base.AC, base_1.AC, ...).

#include <QList>
#include <QString>
#include <QStringList>

// A whole number (rounded half away from zero) filled with "0" on the left to
// `width` characters; a longer number is written whole.
QString GibenNumber(double value, int width);
// The text with umlauts transliterated, cut and filled with blanks to `width`.
QString GibenText(const QString& text, int width);

struct GibenFile {
    QString suffix;      // "" for the first file, then "_1", "_2", ...
    QStringList lines;   // records without line ends
};
// The files of a result. trimLeft / trimTop: Anschnitt_links / Anschnitt_oben
// (the usable size is the board size less the plan's trim).
QList<GibenFile> GibenFiles(const QStringList& result, bool trimLeft, bool trimTop);

// Writes the files of the current order beside fileName (its extension kept
// for every file). False when nothing could be written (reported).
bool ExportGiben(const QString& fileName);
