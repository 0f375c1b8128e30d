#pragma once
// Workbooks: reading .xls (BIFF, our own record reader over libgsf's
// compound-file access, see BiffReader.h) and .xlsx (the zipped XML format,
// through ZipArchive.h and QXmlStreamReader), and writing .xlsx files
// (through libxlsxwriter).
//
// A workbook is read whole when it is opened; its sheets stay in memory. A
// cell is an invalid QVariant when it is empty, otherwise a QString, a double,
// a bool, or a QDate / QDateTime / QTime for a cell the file formats as a date
// or time. A formula cell holds the result the file stored with it (an error
// value as its text, "#DIV/0!"). A text cell that holds nothing counts as empty.
//
// Nothing in a damaged, truncated or password-protected file makes the
// reader crash: it fails with a German message that names the file. What
// reading a workbook may cost is bounded (WorkbookBounds): a workbook past a
// bound is refused with a message that names the file and the bound, never
// read half.

#include <QString>
#include <QStringList>
#include <QMetaType>
#include <QVariant>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace platform {

// A formula cell the file holds without its result (some programs write the
// formula and leave the computing to the program that opens the file): its
// text is empty; the formula is kept so that a message can name it.
struct FormulaWithoutResult {
    QString formula;
};

// A cell that names a shared text the workbook does not hold (a damaged
// file): its text is empty; the reference is kept so that a message can name it.
struct MissingSharedText {
    QString reference;
};

// A cell whose value the file does not give (the two kinds above): what it
// shows in place of a value, so that it is never taken for an empty cell or
// a number ("=B2*2", "(Text 7 fehlt)"); "" for any other cell.
QString CellWithoutValueText(const QVariant& value);
// Why it has no value, in German ("die Formel \"=B2*2\" hat kein
// gespeichertes Ergebnis"); "" for any other cell.
QString CellWithoutValueReason(const QVariant& value);

// The cells of a sheet that hold a value, and nothing for the rest: a sheet
// costs what its filled cells cost, wherever they stand (one cell at
// XFD1048576 is one cell).
class SheetData {
public:
    QString name;
    struct Cell {
        int row = 0;       // 0-based
        int column = 0;    // 0-based
        QVariant value;
    };
    // The number of the last row (1-based) that holds a cell with a value; 0 when none does.
    int rowCount() const;
    // The number of the last column (1-based) that holds a cell with a value.
    int columnCount() const { return columns_; }
    // The cell at a 0-based row and column; invalid when empty or outside.
    QVariant cell(int row, int column) const;
    // Stores a value; an invalid value or an empty text stores nothing.
    void setCell(int row, int column, const QVariant& value);
    // The cells holding values, row by row and by column within a row.
    std::span<const Cell> cells() const;
    // Those of one 0-based row.
    std::span<const Cell> rowCells(int row) const;
    // The first 0-based row at or after `row` that holds a cell; -1 when none does.
    int nextRowWithCells(int row) const;
    // Puts the cells in order (reading does it when needed; a reader of the
    // file does it once it is done, so that the sheet is only read after).
    void settle() const;
    // Gives back the room the list of cells kept to grow in (a reader of
    // the file does it once it is done: a sheet is read far more than filled).
    void release();

private:
    mutable std::vector<Cell> cells_;
    mutable bool sorted_ = true;
    int columns_ = 0;
};

// What reading one .xlsx workbook may cost at most. A workbook holds far
// less than this however large a list a workshop keeps in it; past a bound it
// is a file made to cost (a few kilobytes can unpack to millions of texts or
// elements) or one too large to be read whole.
struct WorkbookBounds {
    // Texts of the shared-string table.
    qint64 sharedStrings = 2'000'000;
    // Elements inside each other in one part.
    int depth = 64;
    // Cells holding a value, all sheets together.
    qint64 cells = 5'000'000;
    // What the texts and cells held take in memory (estimated as they are
    // read, a text the reader holds unfinished too), in bytes. A part of an
    // .xlsx larger than this unpacked, and an .xls file larger than half of
    // it, are not read.
    qint64 memory = 512LL * 1024 * 1024;
    // Characters of one text, or of one run of blanks between elements, at
    // most (a cell holds at most 32,767).
    qint64 text = 1024 * 1024;
};

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Reads a workbook: the BIFF reader when the upper-cased extension is
    // exactly ".XLS", the XML reader otherwise. False, with a German message
    // naming the file in error, when it cannot be read; the workbook is then empty.
    bool load(const QString& path, QString* error = nullptr);
    // The same, choosing the reader explicitly.
    bool loadBiff(const QString& path, QString* error = nullptr);
    bool loadXml(const QString& path, QString* error = nullptr);

    // The bounds every workbook is read within from then on (tests make
    // them small).
    static WorkbookBounds& Bounds();
    // Told while a workbook is read, how much of it is done of the whole
    // (bytes: of the unpacked XML parts of an .xlsx, of the workbook stream
    // of an .xls), a piece of at most 64 KB or a few thousand records
    // apart; reading stops when it answers false: load() is then false and
    // cancelled() true.
    void setProgress(std::function<bool(qint64 done, qint64 total)> progress) { progress_ = std::move(progress); }
    bool cancelled() const { return cancelled_; }
    // What the reader found wrong in cells it read without a value (a cell
    // that names a shared text the table does not hold), in German, a line each.
    QStringList notes() const { return notes_; }

    QString fileName() const { return fileName_; }
    int sheetCount() const { return int(sheets_.size()); }
    QStringList sheetNames() const;
    // The index of the sheet of that name (exact first, then without regard to
    // case); -1 when there is none.
    int sheetIndex(const QString& name) const;
    // The sheet at a 0-based index; nullptr outside.
    const SheetData* sheet(int index) const;

    // For the writer's tests and for programs that build a workbook in memory.
    SheetData& addSheet(const QString& name);
    void clear();

private:
    void settleSheets();
    bool readXml(const QString& path, QString* error);
    QString fileName_;
    std::function<bool(qint64, qint64)> progress_;
    bool cancelled_ = false;
    QStringList notes_;
    std::vector<std::unique_ptr<SheetData>> sheets_;
};

// Writes a workbook of text and number cells as an .xlsx file. The file is
// written under a temporary name in the target's folder and renamed to the
// target only when it is complete; a failure leaves any old file untouched.
class XlsxWriter {
public:
    XlsxWriter();
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // Starts a workbook for the target file, with one sheet (more by addSheet).
    void start(const QString& targetFile, const QString& firstSheet = QStringLiteral("Tabelle1"));
    // Adds a sheet and makes it the one the cell setters write to.
    void addSheet(const QString& name);
    // Cells by 0-based row and column of the current sheet.
    void setText(int row, int column, const QString& text);
    void setNumber(int row, int column, double value);
    // A QString is written as text, a number as a number, a date as its text
    // in the form "dd.MM.yyyy" (with the time when it has one), nothing for an empty value.
    void setValue(int row, int column, const QVariant& value);
    // Writes the file. False with a German message naming the file in error.
    bool finish(QString* error = nullptr);
    QString targetFile() const { return target_; }
    // Texts stored in the cells themselves instead of one shared table: less
    // memory for long lists; readers see no difference.
    void setInlineStrings(bool on) { inlineStrings_ = on; }

private:
    QString target_;
    bool inlineStrings_ = false;
    Workbook book_;
    SheetData* current_ = nullptr;
};

// Writes a workbook held in memory as an .xlsx file (as XlsxWriter does).
bool WriteXlsx(const Workbook& book, const QString& targetFile, QString* error = nullptr,
               bool inlineStrings = false);

} // namespace platform

Q_DECLARE_METATYPE(platform::FormulaWithoutResult)
Q_DECLARE_METATYPE(platform::MissingSharedText)
