#pragma once
// Edge data for an edge-banding machine: one line per edged piece of the
// order, laid out by a definition file of the workshop ([SETUP], [Kopfzeile],
// [Kante1], [Kante2] once per edge, [Kante3]).

#include <QString>
#include <QStringList>

// The lines of the definition's section "[name]" up to the next line
// starting with "[", without empty lines; false when there is no such
// section.
bool EdgeDefinitionSection(const QStringList& definition, const QString& name, QStringList* lines);

// One field written by its format: "w", "a-b", "a-b:w" for texts; "w" for
// numbers (value x factor, rounded, "0"-filled) and counters.
enum class EdgeFieldKind { Text, Number, Counter };
QString EdgeFieldText(EdgeFieldKind kind, const QString& format, const QString& text, double number, double factor);

// The corner code of four edge names (front, back, left, right): per corner
// pair front/left, front/right, back/left, back/right "4" both, "1" the
// first only, "2" the second only, "0" none.
QString EdgeCornerCode(const QString& front, const QString& back, const QString& left, const QString& right);

// The output name: the order file's name without folder, blanks removed,
// cut to 9 characters, its extension replaced by `extension`.
QString EdgeOutputName(const QString& orderFile, const QString& extension);

struct EdgeExportResult {
    QString path;          // the file to write ("" when refused)
    QStringList lines;     // its lines: the header first, the last one empty
    QStringList messages;  // "Section fehlt" / "Fehler" notices, each once
    int pieces = 0;        // piece lines: the edged pieces of the order
};
// The file of the current order by the definition text (its lines).
EdgeExportResult BuildEdgeData(const QString& definitionName, const QStringList& definition);

// Reads the definition (a relative name from the home folder), writes the
// file into ExportPfad or the order's folder (created when missing). False
// when nothing was written (reported). An order without an edged piece has
// nothing for the machine: refused, nothing written.
bool ExportEdgeData(const QString& definitionFile);
