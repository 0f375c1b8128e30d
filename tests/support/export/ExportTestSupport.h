#pragma once
// Helpers of the export tests: reading written files back and asking the
// workshop's own tools about them.

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QList>
#include <cstdint>

namespace exporttest {

// The file's lines; *crlf is false when any line does not end with CR LF.
QStringList fileLines(const QString& path, bool* crlf = nullptr);
// DXF groups (code, value) of a file.
QList<QPair<int, QString>> dxfGroups(const QString& path);

// Runs a Python snippet with ezdxf on the files (argv[1..]); the snippet's
// output, or a null string when python3 with ezdxf is missing.
QString runEzdxf(const QString& script, const QStringList& files);
bool haveEzdxf();

// Plays the cut lists of a CPOUT file through the cut-list player
// (tests/support/export/CutPlayer.h) against the pieces of the result lines (the
// plans of that file's material, in order): no cut through a piece, none
// asking for more than its region, every part out once at its size under its
// row, every series piece under the record of its size ("Serienteil"); every
// fault as a line of text.
QStringList playCuts(const QString& cpoutText, const QStringList& result);
// The result lines of one material's plans.
QStringList plansOfMaterial(const QStringList& result, const QString& material);

// The result lines of the classic engine for the generated order of a seed
// (benchorders::generate), all of one board "SPAN19" 2800 x 2070 x 19 with a
// kerf of 4,4 and the given trim text, grain as asked.
QStringList optimiseGeneratedOrder(uint32_t seed, int pieces, bool grain, const QString& trims);

} // namespace exporttest
