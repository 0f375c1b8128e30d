/*
 * Writes one small text file per physical board of the optimised order into the machine export's
 * working folder. ExportLaserCut takes the board list and names each copy of a board by
 * LaserFileBaseName. A name already used in this export gets a "_n" suffix. Each copy is rendered
 * by LaserCutLines and added to one file set, and the renamed names are shown only once
 * CommitExportFiles has put that set in place.
 */
#include "export/LaserCutFiles.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "export/ExportFiles.h"
#include "export/MachineExport.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QSet>

namespace {

QString whole(double mm) { return QString::number(RoundHalfAway(mm)); }

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

} // namespace

// Stock boards count up from their number, remnants from their negated number: Number 40 with k 3
// gives "42", Number -12 with k 2 gives "R13".
QString LaserFileBaseName(const TPlattenDaten& board, int k)
{
    if (board.Remnant)
        return QStringLiteral("R") + QString::number(-board.Number + (k - 1));
    return QString::number(board.Number + (k - 1));
}

// The first line quotes material, name, width, length and piece count and pads them with five
// empty quoted fields to ten; the second line repeats the count. Then each piece of each part's
// Across × Down grid gets a line "4,remark,identifier,x,y,length,width". Pieces step by their size
// plus the kerf: X 10, Length 300 and Kerf 4 put piece i = 2 at 10 + 2 × 304 = 618. A cross board
// swaps x with y and length with width.
QStringList LaserCutLines(const TPlattenDaten& board, const QString& name)
{
    int pieces = 0;
    for (const TTeile& part : board.Parts)
        pieces += part.Across * part.Down;
    QStringList fields{quoted(board.Material), quoted(name), quoted(whole(board.Width)), quoted(whole(board.Length)),
                       quoted(QString::number(pieces))};
    for (int i = 0; i < 5; ++i)
        fields << QStringLiteral("\"\"");
    QStringList lines{fields.join(QLatin1Char(',')), QString::number(pieces)};
    for (const TTeile& part : board.Parts) {
        for (int i = 0; i < part.Across; ++i) {
            const double x = part.X + i * (part.Length + board.Kerf);
            for (int j = 0; j < part.Down; ++j) {
                const double y = part.Y + j * (part.Width + board.Kerf);
                QStringList f{QStringLiteral("4"), part.Remark, part.Identifier};
                if (board.Cross)
                    f << whole(y) << whole(x) << whole(part.Width) << whole(part.Length);
                else
                    f << whole(x) << whole(y) << whole(part.Length) << whole(part.Width);
                lines << f.join(QLatin1Char(','));
            }
        }
    }
    return lines;
}

bool ExportLaserCut(const QString& /*fileName: the boards name their files*/)
{
    if (Order().OptimisationResult.isEmpty()) {
        ReportExportRefused(QStringLiteral("Der Auftrag wurde noch nicht optimiert!"));
        return false;
    }
    TPlattenDatenArray list;
    BuildBoardDataList(list, 1, false);
    if (list.isEmpty()) {
        ReportExportRefused(QStringLiteral("Der Auftrag enthält keinen Schnittplan: keine Laserdatei geschrieben."));
        return false;
    }
    QString folder = MachineExportWorkingFolder();
    if (folder.isEmpty())
        folder = QDir::currentPath();
    folder = ToDiskPath(folder);
    const QString extension = MainSettings().LaserDateiExtension;

    // Remnant numbers follow one another, so remnant 12 cut twice would name
    // its second board like remnant 13: a name already written gets "_" + k.
    // The boards' files are put in place as one set: all or none.
    atomicfile::FileSet set(filehandle::Kind::Output);
    QSet<QString> written;
    QStringList renamed;
    for (const TPlattenDaten& board : list) {
        for (int k = 1; k <= board.Count; ++k) {
            const QString base = LaserFileBaseName(board, k);
            QString name = base;
            // Names are kept upper-cased in `written`, so a clash is found whatever the case. The
            // suffix count starts at k, so a remnant 13 that follows a twice-cut remnant 12 (whose
            // second board took R13) becomes R13_1.
            for (int n = k; written.contains(UpperText(name)); ++n)
                name = base + QLatin1Char('_') + QString::number(n);
            if (name != base)
                renamed << base + extension + QStringLiteral(" -> ") + name + extension;
            written.insert(UpperText(name));
            const QString text = LaserCutLines(board, name).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
            set.add(JoinPath(folder, name + extension), codepage::toAnsi(text));
        }
    }
    if (!CommitExportFiles(set))
        return false;
    if (!renamed.isEmpty())
        platform::showMessage(QStringLiteral("Diese Laserdateien gab es in diesem Export schon, sie wurden umbenannt:\r\n")
                              + renamed.join(QStringLiteral("\r\n")));
    return true;
}
