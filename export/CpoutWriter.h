#pragma once
// CPOUT saw programs: one file per material ("CPOUT.001" ... "CPOUT.999")
// with the material's boards, parts, cutting patterns and, for every pattern,
// the guillotine cut list derived from the placed blocks of the result.
//
// The saw and the check list read these files by position: every field width,
// comma and CR LF counts. Lengths are held as 64-bit integers counting
// ten-thousandths of a millimetre; products and quotients are rounded to the
// nearest ten-thousandth.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace cpout {

using Fix = qint64; // ten-thousandths of a millimetre (or of a unit)
constexpr Fix One = 10000;

// ---- field formatters --------------------------------------------------------

QString CpoutInt(qint64 v, int width);
QString CpoutZero(qint64 v, int width);
QString CpoutText(const QString& s, int width);
// A printf format ("%14.4f") of the fixed-point value, always with ".".
QString CpoutNumber(const char* format, Fix v);
QString CpoutDim(Fix v);

// ---- the collection ---------------------------------------------------------

struct TPlattengroesse {
    Fix first = 0, second = 0; // the longer side first
    quint8 rotated = 0;
    int count = 0;
    Fix trimA = 0, trimB = 0, trimC = 0, trimD = 0;
    QString remnantNumber;
};

struct TCpoutBlock {
    quint8 strip = 0; // 1: waste strip direction "T"
    Fix x = 0, y = 0, length = 0, width = 0;
    int nx = 1, ny = 1;
    int part = 0;
    Fix stripSize = 0;
};

struct TCpoutCut {
    int level = 0;
    int part = 0;       // 1-based part number, 0: frees no finished part
    Fix position = 0;
    Fix length = 0;
    int block = -1;
    quint8 orientation = 0; // 1: parallel to the board width (splits along x)
};

struct TPlatte {
    Fix length = 0, width = 0;
    int size = 0;
    int count = 0;
    QList<TCpoutBlock> blocks;
    QList<TCpoutCut> cuts;
    char letter = 'L';
    int plan = 0; // the plan's number over the whole result (from 1)
};

struct TTeil {
    int row = 0;
    int quantity = 0, quantity2 = 0;
    Fix length = 0, width = 0;
    int order = -1;
    QString flag = QStringLiteral(" ");
    QString description, identifier;
    QString edgeLeft, edgeRight, edgeFront, edgeBack;
    quint8 remnant = 0;
    QString reference; // column 22 of the row, or "#" + row; empty for offcuts and series pieces
    quint8 series = 0; // the series pieces of one size (S lines), no row of the order
};

struct TCpoutOrder {
    Fix length = 0, width = 0;
    int quantity = 0, quantity2 = 0;
    int one = 1;
    int part = 0;
};

struct TMaterialdaten {
    QString key;
    QList<TPlattengroesse> sizes;
    Fix thickness = 0, kerf = 0;
    Fix rate = 320 * One;
    QString grain; // "T" or "F"
    QList<TPlatte> plates;
    QList<TTeil> parts;
    QList<TCpoutOrder> orders;
};

// ---- inputs and outputs -------------------------------------------------------

// What the export reads: the result lines, the order rows (row r's cells by
// column, row 0 the headings) and the settings.
struct CpoutInput {
    QStringList result;
    QVector<QStringList> rows;
    QString orderFile;      // its name without folder and extension goes into HDR1
    int cuttingHeight = 0;  // TE_Schnitthoehe, whole mm
    int planLimit = 9999;   // [CPOUT] Schnittpläne
    QDateTime now;
};

// Where the files go: the command names and writes them.
class CpoutSink {
public:
    virtual ~CpoutSink() = default;
    // The name of the next file (counter from 1 per run); none when no number is free.
    virtual std::optional<QString> nextFileName(int counter) = 0;
    // False: the file could not be written and the run ends.
    virtual bool writeFile(const QString& name, const QString& text) = 0;
    // An error notice; seconds > 0 closes itself after that time.
    virtual void notice(const QString& text, int seconds) = 0;
};

struct CpoutRunResult {
    QString createdFiles;   // "<full name>;002;003"
    QStringList written;    // names of the files written
    QString messages;       // "<name> wurde erzeugt." + CR LF per file
    bool notOptimised = false;
    bool stopped = false;   // the kerf stop, no free number or a file not written
    bool showMessages = true; // false after the kerf stop
};

// One export run over the result.
CpoutRunResult RunCpoutExport(const CpoutInput& input, CpoutSink& sink);

// The text of one material's file (the cut lists built on the way); exposed
// for the check of the records.
// unfreed: the plans whose cut list does not free every part cleanly
// ("Schnittplan n (material)").
QString CpoutFileText(TMaterialdaten& m, const QString& fileName, const CpoutInput& input, int& lastCutLevel,
                      const std::function<void(const QString&)>& notice = {}, QStringList* unfreed = nullptr);

} // namespace cpout

// The export command: the files of the current order, named and written, the
// note of the files made, and the notice "… wurde erzeugt." unless quiet.
// Relative names are taken in the home folder.
void WriteCpoutFiles(const QString& targetFile, const QString& orderFile, bool quiet);
