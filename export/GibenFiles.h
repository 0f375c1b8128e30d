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
// The files of a result. trimLeft / trimTop: Anschnitt_links / Anschnitt_oben:
// the saw takes the left and right (top and bottom) trims of the plan itself,
// so the cuts are measured inside them; otherwise the cuts take them off.
// The cuts come from the plan's cut tree (head, rip, cross and Z levels);
// a plan no such tree frees gets its header only and is named in `unfreed`
// ("Schnittplan n (material)", n counting every plan of the result).
QList<GibenFile> GibenFiles(const QStringList& result, bool trimLeft, bool trimTop, QStringList* unfreed = nullptr);

// Writes the files of the current order beside fileName (its extension kept
// for every file). False when nothing could be written (reported), also when
// a plan cannot be freed by straight cuts: then no file is written.
bool ExportGiben(const QString& fileName);
