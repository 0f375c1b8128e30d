/*
 * Turns the current order's grid into a text file for an edge-banding machine, laid out by a
 * workshop definition file. ExportEdgeData reads the definition and hands it to BuildEdgeData.
 * BuildEdgeData takes unit factor, separator, extension and export folder from [SETUP] and writes
 * a header line from [Kopfzeile]. It then writes one line per piece of every row that has a
 * quantity, a material and an edge, built from [Kante1], four [Kante2] blocks and [Kante3].
 * EdgeWriter::section walks a section's fields, asks a per-section lambda for each key's kind and
 * value, and formats them through EdgeFieldText. Edge sizes come from the Kanten table and board
 * thickness from Platten.
 */
#include "export/EdgeDataExport.h"

#include "workspace/HeaderValues.h"
#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "export/ExportFiles.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Keys of [SETUP] and of section fields match regardless of case, so "einheit" and "EINHEIT" both
// set the unit.
bool sameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A value of the current row by the edge machine's field name where the
// table has such a field (a database an installation extended), else from
// the column the master table keeps it in (the text tables have none of the
// machine's names); "" when the table keeps it nowhere (column 0).
QString machineField(TDatenBank* table, const QString& name, int column)
{
    if (table->HasField(name))
        return table->GetFieldByName(name);
    return column > 0 ? table->GetField(column) : QString();
}

// The edge table's columns of thickness and oversize, the board table's of
// thickness.
constexpr int EdgeThicknessColumn = 2, EdgeOversizeColumn = 4, BoardThicknessColumn = 4;

// Whether the edge table holds the edges' heights (only a table extended by
// a field "KantenHoehe" does).
bool edgeHeightsKept() { return Kanten && Kanten->HasField(QStringLiteral("KantenHoehe")); }

// Edge record of one side of a piece.
struct TKantenRec {
    // The edge's name, with a digit code already resolved; empty for a side without edge, which
    // EdgeCornerCode reads as no edge there.
    QString name;
    // All stay 0 when the edge is not in the table; length is the part side plus oversize, or 0
    // when the edge is not applied.
    double height = 0, thickness = 0, oversize = 0, length = 0;
    // Machining profile written when the table names none or only blanks.
    QString profile = QStringLiteral("000");
};

// Builds the record of the edge named in a grid cell for a side of `partSize`. A lone digit is
// first turned into a name by EdgeNameOfCode and is kept as typed when that gives nothing. The
// name is then looked up in the edge table.
TKantenRec edgeRecord(const QString& cell, double partSize)
{
    TKantenRec e;
    e.name = cell;
    if (cell.size() == 1 && cell.at(0).isDigit()) {
        const QString named = EdgeNameOfCode(cell);
        if (!named.isEmpty())
            e.name = named;
    }
    bool found = false;
    // An empty cell or a missing table leaves the record at its defaults, so that side counts as
    // unedged.
    if (!e.name.isEmpty() && Kanten && LocateKey(e.name, Kanten)) {
        found = true;
        // Height and profile have no master-table column, so only a table with these named fields
        // gives them; otherwise height stays 0 and profile "000".
        e.height = ParseFloat(machineField(Kanten, QStringLiteral("KantenHoehe"), 0), 0);
        e.thickness = ParseFloat(machineField(Kanten, QStringLiteral("KantenStaerke"), EdgeThicknessColumn), 0);
        e.oversize = ParseFloat(machineField(Kanten, QStringLiteral("Uebermass"), EdgeOversizeColumn), 0);
        const QString profile = machineField(Kanten, QStringLiteral("Bearbeitungsprofil"), 0);
        if (!profile.trimmed().isEmpty())
            e.profile = profile;
    }
    // An edge is applied where its height is known; a table that keeps no
    // heights applies every edge it has.
    const bool applied = edgeHeightsKept() ? e.height > 0 : found;
    // Example: when heights are kept, an edge found with height 0 gets length 0; when they are
    // not, any edge found on a 600 side with oversize 2 gets 602.
    e.length = applied ? partSize + e.oversize : 0;
    return e;
}

// Formats section fields into a line with the unit factor and separator the caller sets after
// construction, and gathers the notices of the whole export.
class EdgeWriter {
public:
    EdgeWriter(const QString& definitionName, const QStringList& definition)
        : name_(definitionName), definition_(definition)
    {
    }

    // Multiplier for Number fields; it stays 0 unless Einheit names a known unit, and then every
    // Number field is written as zeros.
    double factor = 0;
    // Appended after every field written, the last one included, so each line ends with it.
    QString separator;
    QStringList messages;

    // The fields of a section into `line`; `value` gives kind, text and
    // number of a key, false for a key the section does not know.
    template <typename Values>
    void section(const QString& section, QString& line, Values value)
    {
        QStringList fields;
        // A missing section adds nothing to the line, so the piece line simply lacks those fields;
        // the notice is kept once.
        if (!EdgeDefinitionSection(definition_, section, &fields)) {
            note(name_ + QStringLiteral(": Section fehlt: [") + section + QLatin1Char(']'));
            return;
        }
        for (const QString& field : fields) {
            // A field is "key:format"; only the first colon splits, and a field without one has an
            // empty format.
            const qsizetype colon = field.indexOf(QLatin1Char(':'));
            const QString key = colon < 0 ? field : field.left(colon);
            const QString format = colon < 0 ? QString() : field.mid(colon + 1);
            // A quoted field is written as its text with quotes removed, padded to the width when
            // one is given but never cut: "\"ABC\":5" writes "ABC  ".
            if (field.startsWith(QLatin1Char('"'))) {
                QString text = key;
                text.remove(QLatin1Char('"'));
                const int width = ParseInt(format, 0);
                line += (width > 0 ? text.leftJustified(width, QLatin1Char(' ')) : text) + separator;
                continue;
            }
            EdgeFieldKind kind = EdgeFieldKind::Text;
            QString text;
            double number = 0;
            // The key is trimmed for the lookup but kept untrimmed in the notice. An unknown key
            // writes neither a field nor a separator, so the later fields move forward.
            if (!value(key.trimmed(), kind, text, number)) {
                note(name_ + QStringLiteral(": Fehler: ") + key);
                continue;
            }
            line += EdgeFieldText(kind, format, text, number, factor) + separator;
        }
    }

    void note(const QString& message)
    {
        // Said once per export, not once per piece.
        if (!messages.contains(message))
            messages << message;
    }

private:
    QString name_;
    // Refers to the caller's list; the writer must not outlive it.
    const QStringList& definition_;
};

} // namespace

// The head must equal a whole line exactly, case included and without blanks around it, and the
// first such line counts. *lines is left untouched when the head is missing. A section that is
// found but empty still gives true with an empty list.
bool EdgeDefinitionSection(const QStringList& definition, const QString& name, QStringList* lines)
{
    const QString head = QLatin1Char('[') + name + QLatin1Char(']');
    const qsizetype start = definition.indexOf(head);
    if (start < 0)
        return false;
    lines->clear();
    for (qsizetype i = start + 1; i < definition.size() && !definition[i].startsWith(QLatin1Char('[')); ++i)
        if (!definition[i].isEmpty())
            *lines << definition[i];
    return true;
}

QString EdgeFieldText(EdgeFieldKind kind, const QString& format, const QString& text, double number, double factor)
{
    if (kind == EdgeFieldKind::Number || kind == EdgeFieldKind::Counter) {
        // Counters skip the factor and are truncated. Numbers are scaled and rounded half away
        // from zero: 18.25 x 10 = 182.5 becomes 183, which format "5" pads to "00183". Longer
        // digits are not cut.
        const qint64 value = kind == EdgeFieldKind::Number ? RoundHalfAway(number * factor) : qint64(number);
        const QString digits = QString::number(value);
        return digits.rightJustified(ParseInt(format, 0), QLatin1Char('0'));
    }
    const qsizetype dash = format.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        // A plain width cuts and pads the text to exactly that many characters; width 0 writes
        // nothing.
        const int width = ParseInt(format, 0);
        return text.left(width).leftJustified(width, QLatin1Char(' '));
    }
    const qsizetype colon = format.indexOf(QLatin1Char(':'));
    // "a-b" takes characters a to b, counted from 1 and inclusive; a missing a means 1, and a
    // missing or smaller b gives an empty part. Example: "3-6:8" on "KANTE-ABS" takes "NTE-" and
    // pads it to "NTE-    ".
    const int from = ParseInt(format.left(dash), 1);
    const int to = ParseInt(colon < 0 ? format.mid(dash + 1) : format.mid(dash + 1, colon - dash - 1), 0);
    const int count = std::max(0, to - from + 1);
    const QString part = text.mid(std::max(0, from - 1), count);
    // Without ":w" the width is the range's length; a smaller width neither pads nor cuts.
    const int width = colon < 0 ? count : ParseInt(format.mid(colon + 1), 0);
    return part.leftJustified(width, QLatin1Char(' '));
}

// Example: with only front and left edged, the pairs give "4", "1", "2", "0", so the code is
// "4120".
QString EdgeCornerCode(const QString& front, const QString& back, const QString& left, const QString& right)
{
    auto pair = [](const QString& first, const QString& second) {
        if (!first.isEmpty() && !second.isEmpty())
            return QLatin1Char('4');
        if (!first.isEmpty())
            return QLatin1Char('1');
        if (!second.isEmpty())
            return QLatin1Char('2');
        return QLatin1Char('0');
    };
    return QString() + pair(front, left) + pair(front, right) + pair(back, left) + pair(back, right);
}

// Example: "Meier Küche.auf" loses its blank, becoming "MeierKüche.auf", and is cut to "MeierKüch"
// before `extension` is applied; the nine characters are counted with the old extension still on.
QString EdgeOutputName(const QString& orderFile, const QString& extension)
{
    QString name = orderFile.mid(FolderOfFile(orderFile).size());
    name.remove(QLatin1Char(' '));
    return WithExtension(name.left(9), extension);
}

// Builds the whole file in memory without touching the disk, so ExportEdgeData can refuse an order
// before anything is written.
EdgeExportResult BuildEdgeData(const QString& definitionName, const QStringList& definition)
{
    EdgeExportResult out;
    EdgeWriter writer(definitionName, definition);
    QString extension, exportFolder;
    QStringList setup;
    if (EdgeDefinitionSection(definition, QStringLiteral("SETUP"), &setup)) {
        // Each SETUP line is "key=value". Keys are trimmed but values are not, so "Einheit= 1mm"
        // is not recognised and leaves the factor 0. A later line overrides an earlier one, and
        // lines without "=" are skipped.
        for (const QString& line : setup) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString key = line.left(eq).trimmed();
            const QString value = line.mid(eq + 1);
            if (sameKey(key, QStringLiteral("Einheit"))) {
                // Example: with "1/10mm" a length of 18.5 is written as 185.
                writer.factor = value == QLatin1String("1/10mm") ? 10
                    : value == QLatin1String("1mm")              ? 1
                    : value == QLatin1String("10mm")             ? 0.1
                                                                 : 0;
            } else if (sameKey(key, QStringLiteral("Separator"))) {
                writer.separator = value;
            } else if (sameKey(key, QStringLiteral("Extension"))) {
                extension = value;
            } else if (sameKey(key, QStringLiteral("ExportPfad"))) {
                exportFolder = value;
            }
        }
    }
    const QString orderFile = Order().CurrentOrderFile;
    const QString outputName = EdgeOutputName(orderFile, extension);
    const QString outputBase = FileNameNoExt(outputName);
    // "$Dateiname" in ExportPfad, in any case, becomes the output name without extension:
    // "Export\$Dateiname" with output "MeierKüch.kan" gives "Export\MeierKüch".
    QString folder = exportFolder.isEmpty() ? FolderOfFile(orderFile)
                                            : QString(exportFolder).replace(QStringLiteral("$Dateiname"), outputBase,
                                                                            Qt::CaseInsensitive);
    out.path = JoinPath(folder, outputName);

    // The header fills the first line (it stays empty without [Kopfzeile]).
    QString header;
    writer.section(QStringLiteral("Kopfzeile"), header,
                   [&](const QString& key, EdgeFieldKind& kind, QString& text, double&) {
                       kind = EdgeFieldKind::Text;
                       // Only Dateiname has a value here; every other key is accepted as an empty
                       // text, padded to its width, and raises no notice.
                       if (sameKey(key, QStringLiteral("Dateiname")))
                           text = outputBase;
                       return true;
                   });
    // The header line is added even when empty, so the first piece is always on the second line.
    out.lines << header;

    const OrderGrid& g = Order().SG_Quorix;
    // Rows are read from 1. A row is skipped when its rounded quantity is not positive, its
    // material is empty, or every cell from ColKanteVorne to ColKanteRechts is empty.
    for (int r = 1; r < g.RowCount(); ++r) {
        const int q = int(RoundHalfAway(ParseFloat(g.Cell(ColMenge, r), 0)));
        const QString material = g.Cell(ColMaterial, r);
        bool edged = false;
        for (int c = ColKanteVorne; c <= ColKanteRechts; ++c)
            edged = edged || !g.Cell(c, r).isEmpty();
        if (q <= 0 || material.isEmpty() || !edged)
            continue;
        // Board thickness is 0 when the board table is missing or lacks the material.
        const double thickness = Platten && LocateKey(material, Platten)
            ? ParseFloat(machineField(Platten, QStringLiteral("Plattenstaerke"), BoardThicknessColumn), 0)
            : 0;
        const double length = ParseFloat(g.Cell(ColLaenge, r), 0);
        const double width = ParseFloat(g.Cell(ColBreite, r), 0);
        // Front and back edges run along the length, left and right along the width. This order
        // (front, back, left, right) is kept for EdgeCornerCode and for the four [Kante2] blocks.
        const TKantenRec edges[4] = {edgeRecord(g.Cell(ColKanteVorne, r), length),
                                     edgeRecord(g.Cell(ColKanteHinten, r), length),
                                     edgeRecord(g.Cell(ColKanteLinks, r), width),
                                     edgeRecord(g.Cell(ColKanteRechts, r), width)};
        // A corner code typed into the row wins over the one computed from the edge names.
        QString corner = g.Cell(21, r);
        if (corner.isEmpty())
            corner = EdgeCornerCode(edges[0].name, edges[1].name, edges[2].name, edges[3].name);
        // One line per piece: a quantity of 3 writes three lines that differ only in LFD.
        for (int p = 1; p <= q; ++p) {
            QString line;
            writer.section(QStringLiteral("Kante1"), line,
                           [&](const QString& key, EdgeFieldKind& kind, QString&, double& number) {
                               if (sameKey(key, QStringLiteral("LFD"))) {
                                   kind = EdgeFieldKind::Counter;
                                   // Example: row 3, piece 2 gives LFD 3002; the number stays
                                   // unique while no row has more than 1000 pieces.
                                   number = r * 1000.0 + p;
                                   return true;
                               }
                               kind = EdgeFieldKind::Number;
                               if (sameKey(key, QStringLiteral("Stärke")))
                                   number = thickness;
                               else if (sameKey(key, QStringLiteral("Länge")))
                                   number = length;
                               else if (sameKey(key, QStringLiteral("Breite")))
                                   number = width;
                               else
                                   return false;
                               return true;
                           });
            // [Kante2] is written four times per line, each block with that edge's values.
            for (const TKantenRec& e : edges)
                writer.section(QStringLiteral("Kante2"), line,
                               [&](const QString& key, EdgeFieldKind& kind, QString& text, double& number) {
                                   kind = EdgeFieldKind::Number;
                                   if (sameKey(key, QStringLiteral("KantenBezeichnung"))) {
                                       kind = EdgeFieldKind::Text;
                                       text = e.name;
                                   } else if (sameKey(key, QStringLiteral("Kantenbearbeitung"))) {
                                       kind = EdgeFieldKind::Text;
                                       text = e.profile;
                                   } else if (sameKey(key, QStringLiteral("KantenStärke"))) {
                                       number = e.thickness;
                                   } else if (sameKey(key, QStringLiteral("KantenLänge"))) {
                                       number = e.length;
                                   } else if (sameKey(key, QStringLiteral("KantenHöhe"))) {
                                       number = e.height;
                                       // The notice is raised once per export however many pieces
                                       // ask for the height, since note drops duplicates.
                                       if (!edgeHeightsKept())
                                           writer.note(definitionName
                                                       + QStringLiteral(": Die Kantentabelle hat kein Feld KantenHoehe, "
                                                                        "KantenHöhe ist 0"));
                                   } else {
                                       return false;
                                   }
                                   return true;
                               });
            writer.section(QStringLiteral("Kante3"), line,
                           [&](const QString& key, EdgeFieldKind& kind, QString& text, double& number) {
                               if (sameKey(key, QStringLiteral("Eckausbildung"))) {
                                   kind = EdgeFieldKind::Text;
                                   text = corner;
                               } else if (sameKey(key, QStringLiteral("Stück"))) {
                                   kind = EdgeFieldKind::Counter;
                                   // Stück is the row's whole quantity, the same on each of its
                                   // piece lines.
                                   number = q;
                               } else if (sameKey(key, QStringLiteral("Name"))) {
                                   kind = EdgeFieldKind::Text;
                                   text = g.Cell(ColBemerkung, r);
                               } else {
                                   return false;
                               }
                               return true;
                           });
            out.lines << line;
            ++out.pieces;
        }
    }
    // This empty last line makes the written file end with an empty line after the CR LF join.
    out.lines << QString();
    out.messages = writer.messages;
    return out;
}

bool ExportEdgeData(const QString& definitionFile)
{
    // Without a name the order has no folder and no file name to go by.
    if (Order().CurrentOrderFile.isEmpty()) {
        ReportExportRefused(QStringLiteral("Der Auftrag muss vorher gespeichert werden!"));
        return false;
    }
    const QString home = Program().HomeDirectory;
    // A relative definition name is taken from the program's home folder; the name as given is
    // used in the messages.
    const QString definitionPath =
        ToDiskPath(IsRelativePath(definitionFile) ? JoinPath(home, definitionFile) : definitionFile);
    QStringList definition;
    if (!codepage::readAnsiLines(definitionPath, &definition)) {
        ReportExportError(QStringLiteral("Die Datei ") + definitionFile + QStringLiteral(" wurde nicht gefunden."));
        return false;
    }
    const EdgeExportResult result = BuildEdgeData(definitionFile, definition);
    // A file of its header alone tells the machine nothing.
    if (result.pieces == 0) {
        ReportExportRefused(QStringLiteral("Der Auftrag enthält kein Teil mit Kanten: keine Kantendaten geschrieben."));
        return false;
    }
    // Notices are shown only once a piece line exists, so a refused order shows none.
    for (const QString& message : result.messages)
        platform::showMessage(message);
    const QString path = ToDiskPath(result.path);
    const QString folder = QFileInfo(path).absolutePath();
    QString reason;
    // The target folder is created first, as ExportPfad may name one that does not exist yet.
    if (!MakeExportFolder(folder, &reason)) {
        ReportExportError(QStringLiteral("Der Ordner ") + folder + QStringLiteral(" kann nicht angelegt werden: ") + reason);
        return false;
    }
    QString error;
    // Lines are joined with CR LF, one more CR LF ends the text, and it is converted to the ANSI
    // code page before writing.
    if (!WriteExportFile(path, codepage::toAnsi(result.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
                         &error)) {
        ReportFileWriteError(path, error);
        return false;
    }
    return true;
}
