#include "platform/Spreadsheet.h"

#include "platform/AtomicFile.h"
#include "platform/BiffReader.h"
#include "platform/FileHandle.h"
#include "platform/WorkbookReading.h"
#include "platform/SpreadsheetFormats.h"
#include "platform/ZipArchive.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QTemporaryFile>
#include <QTime>
#include <QXmlStreamReader>

#include <algorithm>
#include <new>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <xlsxwriter.h>

namespace platform {

namespace {

using sheetformat::builtinFormatKind;
using sheetformat::DateKind;
using sheetformat::formatCodeKind;
using sheetformat::serialToDate;

// Highest row and column an .xlsx sheet can have; cells beyond are damage.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// The piece of a part handed to the XML reader at a time: progress is told,
// and cancel heard, after each.
constexpr qint64 kXmlPiece = 64 * 1024;

using workbook::boundText;
using workbook::damagedText;
using workbook::Reading;

QString shown(const QString& path)
{
    return workbook::shownPath(path);
}

QString passwordText(const QString& path)
{
    return QStringLiteral("Die Datei \"%1\" ist mit einem Kennwort geschützt und kann nicht gelesen werden.")
        .arg(shown(path));
}

QString missingText(const QString& path)
{
    return QStringLiteral("Die Datei \"%1\" ist nicht vorhanden oder kann nicht gelesen werden.").arg(shown(path));
}

QString binaryWorkbookText(const QString& path)
{
    return QStringLiteral("Die Datei \"%1\" ist eine binäre Excel-Arbeitsmappe (XLSB); dieses Format kann nicht "
                          "gelesen werden. Bitte die Arbeitsmappe als XLSX oder XLS speichern.")
        .arg(shown(path));
}

QString memoryText(const QString& path)
{
    return QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: Der Arbeitsspeicher reicht für diese "
                          "Arbeitsmappe nicht aus.")
        .arg(shown(path));
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Opens the workbook `path` to read it (filehandle::openToRead: a link
// another user planted at the name is not read through). False, with the
// German message, when it cannot be opened.
bool openWorkbook(QFile& file, const QString& path, QString* error)
{
    const int opened = filehandle::openToRead(file, path);
    // A file that is there and is not opened (another user's link, a file
    // of the program's database) is named with the reason, never as missing.
    if (opened == ENOENT)
        setError(error, missingText(path));
    else if (opened != 0)
        setError(error, QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                            .arg(shown(path), filehandle::openReason(opened, path)));
    return opened == 0;
}

// First bytes of the file: the compound-file signature of .xls (and of
// password-protected .xlsx files), or the zip signature of .xlsx.
QByteArray fileStart(const QString& path, int count)
{
    QFile f;
    if (filehandle::openToRead(f, path) != 0)
        return {};
    return f.read(count);
}

bool isCompoundFile(const QByteArray& start)
{
    return start.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"));
}

bool isZip(const QByteArray& start)
{
    return start.startsWith("PK");
}

// A password-protected .xlsx is a compound file holding an "EncryptedPackage" stream.
bool isEncryptedPackage(const QString& path)
{
    QFile f;
    if (filehandle::openToRead(f, path) != 0)
        return false;
    const QByteArray data = f.read(1024 * 1024);
    const QString name = QStringLiteral("EncryptedPackage");
    const QByteArray utf16(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    return data.contains(utf16);
}

// --- the zipped XML format --------------------------------------------------

// The folder part of a part name ("xl/workbook.xml" -> "xl/").
QString partFolder(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target resolved against the folder of its source part.
QString resolveTarget(const QString& folder, const QString& target)
{
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : folder + target;
    QStringList parts;
    for (const QString& p : path.split(QLatin1Char('/'))) {
        if (p == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (!p.isEmpty() && p != QLatin1String("."))
            parts << p;
    }
    return parts.join(QLatin1Char('/'));
}

// An XML part read token by token within the bounds of its workbook, as it
// is unpacked: the part is handed to the XML reader a piece at a time, and
// after each piece the progress is told by the part's bytes (so the user's
// stop acts however the bytes are made) and what the reader holds
// unfinished (a text, or blanks between elements, not yet whole) is
// counted against the bounds as it grows, together with the text it will
// be joined to (the runs of one text before it). An element deeper than
// the bound, a bound passed, or the user's stop ends the part with an
// error (see Reading::stop).
class BoundedXml {
public:
    BoundedXml(QIODevice* device, Reading& reading) : device_(device), reading_(reading) {}

    QXmlStreamReader& reader() { return r_; }
    bool atEnd() const { return r_.atEnd(); }
    bool failed() const { return r_.hasError(); }
    QStringView name() const { return r_.name(); }
    QXmlStreamAttributes attributes() const { return r_.attributes(); }
    // The part's bytes handed to the reader so far.
    qint64 bytesRead() const { return fed_; }

    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const auto t = r_.readNext();
            if (t == QXmlStreamReader::Invalid && r_.error() == QXmlStreamReader::PrematureEndOfDocumentError && !ended_) {
                if (feed())
                    continue;
                holds();
                return r_.tokenType();
            }
            wholeUpTo_ = r_.characterOffset();
            if (t == QXmlStreamReader::StartElement) {
                if (++depth_ > reading_.bounds.depth)
                    stopWith(Reading::Stop::Depth);
            } else if (t == QXmlStreamReader::EndElement) {
                --depth_;
            }
            return t;
        }
    }
    // At a start element: moves to its next child element; false at its end.
    bool nextChild()
    {
        const int level = depth_;
        while (!r_.atEnd()) {
            const auto t = next();
            if (t == QXmlStreamReader::StartElement)
                return true;
            if (t == QXmlStreamReader::EndElement && depth_ < level)
                return false;
        }
        return false;
    }
    // At a start element: passes over it to its end.
    void skip()
    {
        const int level = depth_;
        while (!r_.atEnd() && depth_ >= level)
            next();
    }
    // At a start element: the text inside it, of its children too.
    QString text()
    {
        QString text;
        appendText(text);
        return text;
    }
    // The same, appended to `into` (the runs of one text are joined so): the
    // text is counted whole, with what `into` held before, as it arrives.
    void appendText(QString& into)
    {
        const int level = depth_;
        const QString* joinedBefore = joined_;
        joined_ = &into;
        while (!r_.atEnd() && depth_ >= level) {
            const auto t = next();
            if (t == QXmlStreamReader::Characters || t == QXmlStreamReader::EntityReference) {
                if (into.size() + r_.text().size() > reading_.bounds.text) {
                    stopWith(Reading::Stop::Text);
                    break;
                }
                into += r_.text();
                if (!reading_.textFits(into.size()))
                    stopWith(Reading::Stop::Memory);
            }
        }
        joined_ = joinedBefore;
    }
    // Ends the part when a bound was passed; false then.
    bool holds()
    {
        // A reader waiting for more of the part counts as failed too; it must not ask again.
        if (reading_.stop != Reading::Stop::None
            && (!r_.hasError() || r_.error() == QXmlStreamReader::PrematureEndOfDocumentError))
            r_.raiseError(QStringLiteral("bound"));
        return reading_.stop == Reading::Stop::None;
    }

private:
    // The next piece of the part to the reader; false once reading is to stop.
    bool feed()
    {
        // The reader has taken every character handed to it; those after
        // the last whole token it holds unfinished (as written: an entity
        // counts as its characters), to be joined to the text before them.
        const qint64 held = r_.characterOffset() - wholeUpTo_ + (joined_ ? joined_->size() : 0);
        if (!reading_.pending(held))
            return false;
        const QByteArray piece = device_->read(kXmlPiece);
        if (piece.isEmpty()) {
            ended_ = true;   // the reader now tells whether the part was whole
            return true;
        }
        fed_ += piece.size();
        r_.addData(piece);
        return reading_.tell(fed_);
    }
    void stopWith(Reading::Stop why)
    {
        if (reading_.stop == Reading::Stop::None)
            reading_.stop = why;
        holds();
    }

    QIODevice* device_;
    QXmlStreamReader r_;
    Reading& reading_;
    int depth_ = 0;
    qint64 fed_ = 0;
    // The characters of the part up to the end of the last whole token.
    qint64 wholeUpTo_ = 0;
    // The text being joined while a text is read (see appendText).
    const QString* joined_ = nullptr;
    bool ended_ = false;
};

// Relationship id -> target of a .rels part; the targets it names as the
// shared strings and the styles replace *sharedPart and *stylesPart.
QHash<QString, QString> readRelationships(BoundedXml& r, const QString& folder, QString* sharedPart, QString* stylesPart)
{
    QHash<QString, QString> rels;
    while (!r.atEnd()) {
        r.next();
        if (!r.reader().isStartElement() || r.name() != QLatin1String("Relationship"))
            continue;
        const auto a = r.attributes();
        const QString target = resolveTarget(folder, a.value(QLatin1String("Target")).toString());
        if (a.value(QLatin1String("TargetMode")) != QLatin1String("External"))
            rels.insert(a.value(QLatin1String("Id")).toString(), target);
        const auto type = a.value(QLatin1String("Type"));
        if (type.endsWith(QLatin1String("/sharedStrings")))
            *sharedPart = target;
        else if (type.endsWith(QLatin1String("/styles")))
            *stylesPart = target;
    }
    return rels;
}

// The texts of the <t> elements inside the current element (a shared string
// or an inline string, plain or in runs), leaving out phonetic runs, joined
// into `text` and counted as one text as they are.
void readStringItem(BoundedXml& r, QString& text)
{
    while (r.nextChild()) {
        if (r.name() == QLatin1String("rPh"))
            r.skip();
        else if (r.name() == QLatin1String("t"))
            r.appendText(text);
        else
            readStringItem(r, text);   // a run: its <t> inside
    }
}

QString readStringItem(BoundedXml& r)
{
    QString text;
    readStringItem(r, text);
    // Kept as long as the workbook: without the room it grew in.
    text.squeeze();
    return text;
}

// Unescapes the _xHHHH_ forms that stand for characters XML cannot carry.
QString unescapeOoxml(const QString& s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char('_') && i + 6 < s.size() && s.at(i + 1) == QLatin1Char('x')
            && s.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const uint code = s.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

bool parseCellReference(QStringView ref, int* row, int* column)
{
    int i = 0, col = 0, rw = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        const char16_t c = ref.at(i).toUpper().unicode();
        if (c < u'A' || c > u'Z')
            return false;
        col = col * 26 + (c - u'A' + 1);
        if (col > kMaxColumns)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    for (; i < ref.size(); ++i) {
        if (!ref.at(i).isDigit())
            return false;
        rw = rw * 10 + ref.at(i).digitValue();
        if (rw > kMaxRows)
            return false;
    }
    if (rw < 1)
        return false;
    *row = rw - 1;
    *column = col - 1;
    return true;
}

double xmlNumber(QStringView text, bool* ok)
{
    // The file format writes numbers in the C form, whatever the locale.
    return text.trimmed().toDouble(ok);
}

// "A" for column 0, "AB" for column 27.
QString columnLetters(int column)
{
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

bool readSheetXml(BoundedXml& r, const QStringList& shared, const QVector<DateKind>& styleKinds, SheetData* sheet,
                  Reading& reading)
{
    int row = -1, column = -1;
    while (!r.atEnd()) {
        if (r.next() != QXmlStreamReader::StartElement)
            continue;
        if (r.name() == QLatin1String("row")) {
            const auto rr = r.attributes().value(QLatin1String("r"));
            bool ok = false;
            const int n = rr.toInt(&ok);
            row = (ok && n >= 1 && n <= kMaxRows) ? n - 1 : row + 1;
            column = -1;
        } else if (r.name() == QLatin1String("c")) {
            const auto a = r.attributes();
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            const auto ref = a.value(QLatin1String("r"));
            int cr = row < 0 ? 0 : row, cc = column + 1;
            if (!ref.isEmpty() && !parseCellReference(ref, &cr, &cc)) {
                r.skip();
                continue;
            }
            row = cr;
            column = cc;
            QString value;
            QString inlineText;
            QString formula;
            bool hasValue = false, hasInline = false, hasFormula = false;
            while (r.nextChild()) {
                if (r.name() == QLatin1String("v")) {
                    value = r.text();
                    hasValue = true;
                } else if (r.name() == QLatin1String("f")) {
                    formula = r.text();
                    hasFormula = true;
                } else if (r.name() == QLatin1String("is")) {
                    inlineText = readStringItem(r);
                    hasInline = true;
                } else {
                    r.skip();
                }
            }
            QVariant cell;
            bool ownText = true;
            if (type == QLatin1String("inlineStr")) {
                if (hasInline)
                    cell = unescapeOoxml(inlineText);
            } else if (!hasValue) {
                // No value: an empty (formatted) cell, or a formula stored without its result.
                if (hasFormula)
                    cell = QVariant::fromValue(FormulaWithoutResult{QLatin1Char('=') + formula});
            } else if (type == QLatin1String("s")) {
                bool ok = false;
                const int idx = value.trimmed().toInt(&ok);
                ownText = false;
                if (ok && idx >= 0 && idx < shared.size()) {
                    cell = shared.at(idx);
                } else {
                    // Never taken for an empty cell: an import names it where it needs a value.
                    const QString reference = value.trimmed().left(20);
                    reading.note(QStringLiteral("Blatt \"%1\", Zelle %2%3: verweist auf einen gemeinsamen Text, den die "
                                                "Arbeitsmappe nicht hält (Verweis %4, sie hält %5 Texte); die Zelle "
                                                "hat keinen Wert.")
                                     .arg(sheet->name, columnLetters(column))
                                     .arg(row + 1)
                                     .arg(reference)
                                     .arg(shared.size()));
                    cell = QVariant::fromValue(MissingSharedText{reference});
                }
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                cell = unescapeOoxml(value);
            } else if (type == QLatin1String("b")) {
                cell = value.trimmed() == QLatin1String("1");
            } else if (type == QLatin1String("d")) {
                const QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODate);
                if (dt.isValid())
                    cell = dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
                else
                    cell = value;
            } else {
                bool ok = false;
                const double d = xmlNumber(value, &ok);
                if (ok) {
                    const DateKind kind = style >= 0 && style < styleKinds.size() ? styleKinds.at(style) : DateKind::None;
                    cell = kind == DateKind::None ? QVariant(d) : serialToDate(d, kind);
                } else {
                    cell = value;
                }
            }
            if (cell.isValid()) {
                const qint64 own = ownText && cell.typeId() == QMetaType::QString ? cell.toString().size() : 0;
                if (!reading.cell(own) || !r.holds())
                    return false;
                sheet->setCell(row, column, cell);
            }
        }
    }
    r.holds();
    return !r.failed();
}

QStringList readSharedStrings(BoundedXml& r, Reading& reading)
{
    QStringList strings;
    while (!r.atEnd()) {
        r.next();
        if (r.reader().isStartElement() && r.name() == QLatin1String("si")) {
            strings << unescapeOoxml(readStringItem(r));
            if (!reading.sharedString(strings.constLast()) || !r.holds())
                break;
        }
    }
    return strings;
}

// Reads what is left of a part after its document ended; false when the
// part was damaged (its checksum is known only at its end).
bool readToEnd(QIODevice* part)
{
    char rest[4096];
    while (part->read(rest, sizeof rest) > 0) {
    }
    return !part->property("damaged").toBool();
}

// The date kind of every cell format (index = the "s" attribute of a cell).
QVector<DateKind> readStyleKinds(BoundedXml& r)
{
    QHash<int, DateKind> custom;
    QVector<DateKind> kinds;
    bool inCellXfs = false;
    while (!r.atEnd()) {
        r.next();
        if (r.reader().isStartElement()) {
            const auto a = r.attributes();
            if (r.name() == QLatin1String("numFmt")) {
                custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                              formatCodeKind(a.value(QLatin1String("formatCode")).toString()));
            } else if (r.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && r.name() == QLatin1String("xf")) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                kinds << (custom.contains(id) ? custom.value(id) : builtinFormatKind(id));
            }
        } else if (r.reader().isEndElement() && r.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return kinds;
}

} // namespace

QString CellWithoutValueText(const QVariant& value)
{
    if (value.typeId() == qMetaTypeId<FormulaWithoutResult>())
        return value.value<FormulaWithoutResult>().formula;
    if (value.typeId() == qMetaTypeId<MissingSharedText>())
        return QStringLiteral("(Text %1 fehlt)").arg(value.value<MissingSharedText>().reference);
    return {};
}

QString CellWithoutValueReason(const QVariant& value)
{
    if (value.typeId() == qMetaTypeId<FormulaWithoutResult>())
        return QStringLiteral("die Formel \"%1\" hat kein gespeichertes Ergebnis")
            .arg(value.value<FormulaWithoutResult>().formula);
    if (value.typeId() == qMetaTypeId<MissingSharedText>())
        return QStringLiteral("die Zelle verweist auf einen gemeinsamen Text, den die Arbeitsmappe nicht hält (Verweis %1)")
            .arg(value.value<MissingSharedText>().reference);
    return {};
}

// --- SheetData ---------------------------------------------------------------

namespace {

bool cellBefore(const SheetData::Cell& a, const SheetData::Cell& b)
{
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

} // namespace

void SheetData::settle() const
{
    if (sorted_)
        return;
    std::stable_sort(cells_.begin(), cells_.end(), cellBefore);
    // A cell written twice keeps what was written last.
    auto out = cells_.begin();
    for (auto it = cells_.begin(); it != cells_.end(); ++it) {
        const auto next = std::next(it);
        if (next != cells_.end() && next->row == it->row && next->column == it->column)
            continue;
        if (out != it)
            *out = std::move(*it);
        ++out;
    }
    cells_.erase(out, cells_.end());
    sorted_ = true;
}

void SheetData::release()
{
    cells_.shrink_to_fit();
}

int SheetData::rowCount() const
{
    settle();
    return cells_.empty() ? 0 : cells_.back().row + 1;
}

std::span<const SheetData::Cell> SheetData::cells() const
{
    settle();
    return cells_;
}

std::span<const SheetData::Cell> SheetData::rowCells(int row) const
{
    settle();
    const auto first = std::lower_bound(cells_.begin(), cells_.end(), Cell{row, 0, {}}, cellBefore);
    auto last = first;
    while (last != cells_.end() && last->row == row)
        ++last;
    return {first, last};
}

int SheetData::nextRowWithCells(int row) const
{
    settle();
    const auto it = std::lower_bound(cells_.begin(), cells_.end(), Cell{std::max(row, 0), 0, {}}, cellBefore);
    return it == cells_.end() ? -1 : it->row;
}

QVariant SheetData::cell(int row, int column) const
{
    settle();
    const Cell wanted{row, column, {}};
    const auto it = std::lower_bound(cells_.begin(), cells_.end(), wanted, cellBefore);
    if (it == cells_.end() || it->row != row || it->column != column)
        return {};
    return it->value;
}

void SheetData::setCell(int row, int column, const QVariant& value)
{
    if (row < 0 || column < 0 || !value.isValid())
        return;
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        return;
    if (!cells_.empty() && sorted_) {
        const Cell& last = cells_.back();
        if (last.row == row && last.column == column) {
            cells_.back().value = value;
            return;
        }
        if (row < last.row || (row == last.row && column < last.column))
            sorted_ = false;
    }
    cells_.push_back({row, column, value});
    columns_ = std::max(columns_, column + 1);
}

// --- Workbook ----------------------------------------------------------------

Workbook::Workbook() = default;
Workbook::~Workbook() = default;

void Workbook::clear()
{
    sheets_.clear();
    fileName_.clear();
}

SheetData& Workbook::addSheet(const QString& name)
{
    sheets_.push_back(std::make_unique<SheetData>());
    sheets_.back()->name = name;
    return *sheets_.back();
}

QStringList Workbook::sheetNames() const
{
    QStringList names;
    for (const auto& s : sheets_)
        names << s->name;
    return names;
}

int Workbook::sheetIndex(const QString& name) const
{
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i]->name == name)
            return int(i);
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i]->name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const SheetData* Workbook::sheet(int index) const
{
    return index >= 0 && index < int(sheets_.size()) ? sheets_[size_t(index)].get() : nullptr;
}

bool Workbook::load(const QString& path, QString* error)
{
    const bool biff = QFileInfo(path).suffix().toUpper() == QLatin1String("XLS");
    return biff ? loadBiff(path, error) : loadXml(path, error);
}

bool Workbook::loadBiff(const QString& path, QString* error)
{
    clear();
    cancelled_ = false;
    notes_.clear();
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable()) {
        setError(error, missingText(path));
        return false;
    }
    const QByteArray start = fileStart(path, 8);
    if (isZip(start))   // an .xlsx under the old extension
        return loadXml(path, error);
    if (isCompoundFile(start) && isEncryptedPackage(path)) {
        setError(error, passwordText(path));
        return false;
    }
    QFile file;
    if (!openWorkbook(file, path, error))
        return false;
    // The old format is read whole (the file, then its workbook stream): a
    // file larger than half the memory bound is not read; within it, what
    // is held is counted against the bounds and the progress told, as for
    // the newer format.
    Reading reading;
    reading.bounds = Bounds();
    reading.progress = progress_;
    if (file.size() > reading.bounds.memory / 2) {
        reading.stop = Reading::Stop::File;
        setError(error, boundText(path, reading));
        return false;
    }
    biff::Outcome outcome = biff::Outcome::Damaged;
    try {
        outcome = biff::readCompoundFile(file.readAll(), this, &reading);
    } catch (const std::bad_alloc&) {
        clear();
        setError(error, memoryText(path));
        return false;
    }
    switch (outcome) {
    case biff::Outcome::Read:
        fileName_ = path;
        settleSheets();
        return true;
    case biff::Outcome::Password:
        setError(error, passwordText(path));
        return false;
    case biff::Outcome::Stopped:
        clear();
        cancelled_ = reading.stop == Reading::Stop::Cancelled;
        setError(error, boundText(path, reading));
        return false;
    case biff::Outcome::Damaged:
        break;
    }
    clear();
    setError(error, damagedText(path));
    return false;
}

WorkbookBounds& Workbook::Bounds()
{
    static WorkbookBounds bounds;
    return bounds;
}

bool Workbook::loadXml(const QString& path, QString* error)
{
    clear();
    cancelled_ = false;
    notes_.clear();
    try {
        return readXml(path, error);
    } catch (const std::bad_alloc&) {
        clear();
        setError(error, memoryText(path));
        return false;
    }
}

bool Workbook::readXml(const QString& path, QString* error)
{
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable()) {
        setError(error, missingText(path));
        return false;
    }
    const QByteArray start = fileStart(path, 8);
    if (isCompoundFile(start)) {
        if (isEncryptedPackage(path)) {
            setError(error, passwordText(path));
            return false;
        }
        return loadBiff(path, error);   // an .xls under another extension
    }
    // The package is read from the file this open found at the name, never
    // from what may stand there a moment later.
    QFile file;
    if (!openWorkbook(file, path, error))
        return false;
    ZipReader zip(QStringLiteral("/proc/self/fd/%1").arg(file.handle()));
    if (!zip.isOpen()) {
        setError(error, damagedText(path));
        return false;
    }
    Reading reading;
    reading.bounds = Bounds();
    reading.progress = progress_;
    // Nothing read stays when a bound is passed or the user stops.
    auto refuse = [&] {
        clear();
        cancelled_ = reading.stop == Reading::Stop::Cancelled;
        setError(error, boundText(path, reading));
        return false;
    };
    bool damaged = false;
    // Every part is read as it is unpacked, a piece at a time: none lies in
    // memory whole, as bytes or as text. A part larger unpacked than the
    // memory bound is refused by that bound before a byte of it is read.
    auto partTooLarge = [&](const QString& part) {
        if (zip.size(part) <= reading.bounds.memory)
            return false;
        reading.stop = Reading::Stop::Part;
        reading.part = part;
        return true;
    };
    // What progress counts: the bytes of the package's XML parts, unpacked.
    for (const QString& entry : zip.entryNames())
        if (entry.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)
            || entry.endsWith(QLatin1String(".rels"), Qt::CaseInsensitive))
            reading.total += std::max<qint64>(0, zip.size(entry));
    if (!reading.tell(0))
        return refuse();
    // Reads one part with `read`; false when it stopped reading (then
    // reading.stop tells why) or the part was damaged (*damagedPart).
    auto readPart = [&](const QString& part, const std::function<void(BoundedXml&)>& read, bool* found,
                        bool* damagedPart) {
        *found = *damagedPart = false;
        if (!zip.has(part))
            return true;
        if (partTooLarge(part))
            return false;
        const auto device = zip.open(part, &damaged, reading.bounds.memory);
        if (!device) {
            *damagedPart = true;
            return false;
        }
        *found = true;
        BoundedXml r(device.get(), reading);
        read(r);
        reading.doneBefore += r.bytesRead();
        if (reading.stop != Reading::Stop::None)
            return false;
        if (r.failed() || !readToEnd(device.get())) {
            *damagedPart = true;
            return false;
        }
        return true;
    };
    auto failed = [&](bool damagedPart) {
        if (reading.stop != Reading::Stop::None)
            return refuse();
        clear();
        setError(error, damagedPart ? damagedText(path) : damagedText(path));
        return false;
    };
    bool found = false, damagedPart = false;
    // The workbook part named by the package relationships, else the usual one.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (!readPart(QStringLiteral("_rels/.rels"), [&](BoundedXml& r) {
            while (!r.atEnd()) {
                r.next();
                if (r.reader().isStartElement() && r.name() == QLatin1String("Relationship")
                    && r.attributes().value(QLatin1String("Type")).endsWith(QLatin1String("/officeDocument")))
                    workbookPart = resolveTarget(QString(), r.attributes().value(QLatin1String("Target")).toString());
            }
        }, &found, &damagedPart)
        && reading.stop != Reading::Stop::None)
        return refuse();
    if (workbookPart.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive) || zip.has(QStringLiteral("xl/workbook.bin"))) {
        setError(error, binaryWorkbookText(path));
        return false;
    }
    struct SheetRef {
        QString name, rid;
    };
    QVector<SheetRef> refs;
    const bool workbookRead = readPart(workbookPart, [&](BoundedXml& r) {
        while (!r.atEnd()) {
            r.next();
            if (r.reader().isStartElement() && r.name() == QLatin1String("sheet")) {
                const auto a = r.attributes();
                QString rid;
                for (const auto& attr : a)
                    if (attr.name() == QLatin1String("id") && attr.prefix() == QLatin1String("r"))
                        rid = attr.value().toString();
                if (rid.isEmpty())
                    for (const auto& attr : a)
                        if (attr.name() == QLatin1String("id"))
                            rid = attr.value().toString();
                refs.push_back({a.value(QLatin1String("name")).toString(), rid});
            }
        }
    }, &found, &damagedPart);
    if (!workbookRead || !found)
        return failed(true);
    const QString folder = partFolder(workbookPart);
    const QString relsPart = folder + QStringLiteral("_rels/") + workbookPart.mid(folder.size()) + QStringLiteral(".rels");
    QHash<QString, QString> rels;
    QString sharedPart = folder + QStringLiteral("sharedStrings.xml");
    QString stylesPart = folder + QStringLiteral("styles.xml");
    // The parts named by the relationships win over the usual names.
    if (!readPart(relsPart, [&](BoundedXml& r) { rels = readRelationships(r, folder, &sharedPart, &stylesPart); },
                  &found, &damagedPart)
        && reading.stop != Reading::Stop::None)
        return refuse();
    QStringList shared;
    if (!readPart(sharedPart, [&](BoundedXml& r) { shared = readSharedStrings(r, reading); }, &found, &damagedPart))
        return failed(damagedPart);
    QVector<DateKind> styleKinds;
    if (!readPart(stylesPart, [&](BoundedXml& r) { styleKinds = readStyleKinds(r); }, &found, &damagedPart)
        && (reading.stop != Reading::Stop::None || damagedPart))
        return failed(damagedPart);
    for (const SheetRef& ref : refs) {
        SheetData& sheet = addSheet(ref.name);
        const QString part = rels.value(ref.rid);
        if (part.isEmpty())
            continue;   // a chart sheet or a sheet without a part: empty
        bool read = true;
        if (!readPart(part, [&](BoundedXml& r) { read = readSheetXml(r, shared, styleKinds, &sheet, reading); }, &found,
                      &damagedPart)
            || !read)
            return failed(true);
    }
    reading.tell(0);
    notes_ = reading.notes;
    if (reading.moreNotes > 0)
        notes_ << QStringLiteral("... und %1 weitere Zellen, die auf einen gemeinsamen Text verweisen, den die "
                                 "Arbeitsmappe nicht hält; sie haben keinen Wert.")
                      .arg(reading.moreNotes);
    fileName_ = path;
    settleSheets();
    return true;
}

void Workbook::settleSheets()
{
    for (const auto& sheet : sheets_) {
        sheet->settle();
        sheet->release();
    }
}

// --- writing -----------------------------------------------------------------

namespace {

// Sheet names of the format: at most 31 characters, none of []:*?/\, unique.
QString validSheetName(QString name, QSet<QString>* used)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    for (QChar& c : name)
        if (forbidden.contains(c))
            c = QLatin1Char('_');
    name = name.trimmed();
    if (name.startsWith(QLatin1Char('\'')))
        name[0] = QLatin1Char('_');
    if (name.isEmpty())
        name = QStringLiteral("Tabelle");
    name = name.left(31);
    QString candidate = name;
    for (int n = 2; used->contains(candidate.toUpper()); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        candidate = name.left(31 - suffix.size()) + suffix;
    }
    used->insert(candidate.toUpper());
    return candidate;
}

QString valueText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    default: return v.toString();
    }
}

} // namespace

bool WriteXlsx(const Workbook& book, const QString& targetFile, QString* error, bool inlineStrings)
{
    const QFileInfo target(targetFile);
    const QString failed = QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden").arg(shown(targetFile));
    if (!target.absoluteDir().exists()) {
        setError(error, failed + QStringLiteral(": Der Ordner ist nicht vorhanden."));
        return false;
    }
    if (target.exists() && !target.isFile()) {
        setError(error, failed + QStringLiteral(": Unter diesem Namen besteht ein Ordner."));
        return false;
    }
    QString tempName;
    {
        QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(target.fileName())));
        temp.setAutoRemove(false);
        if (!temp.open()) {
            setError(error, failed + QStringLiteral(": ") + atomicfile::germanReason(temp.errorString()));
            return false;
        }
        tempName = temp.fileName();
    }
    auto fail = [&](const QString& why) {
        QFile::remove(tempName);
        setError(error, failed + QStringLiteral(": ") + why);
        return false;
    };
    lxw_workbook_options options{};
    options.constant_memory = inlineStrings ? 1 : 0;
    const QByteArray tmpDir = QFile::encodeName(target.absolutePath());
    options.tmpdir = const_cast<char*>(tmpDir.constData());
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(tempName).constData(), &options);
    if (!wb)
        return fail(QStringLiteral("Die Arbeitsmappe kann nicht angelegt werden."));
    lxw_error firstError = LXW_NO_ERROR;
    auto note = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && firstError == LXW_NO_ERROR)
            firstError = e;
    };
    QSet<QString> used;
    const int count = std::max(1, book.sheetCount());
    for (int s = 0; s < count; ++s) {
        const SheetData* data = book.sheet(s);
        const QByteArray name = validSheetName(data ? data->name : QString(), &used).toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(wb, name.constData());
        if (!ws) {
            note(LXW_ERROR_SHEETNAME_ALREADY_USED);
            break;
        }
        if (!data)
            continue;
        for (const SheetData::Cell& cell : data->cells()) {
            const int r = cell.row, c = cell.column;
            const QVariant& v = cell.value;
            if (!CellWithoutValueText(v).isEmpty())
                continue;   // nothing to write: the value is not known
            {
                if (r >= kMaxRows || c >= kMaxColumns) {
                    note(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
                    continue;
                }
                const int t = v.typeId();
                if (t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Float
                    || t == QMetaType::UInt || t == QMetaType::ULongLong) {
                    const double d = v.toDouble();
                    if (std::isfinite(d))
                        note(worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), d, nullptr));
                } else if (t == QMetaType::Bool) {
                    note(worksheet_write_boolean(ws, lxw_row_t(r), lxw_col_t(c), v.toBool() ? 1 : 0, nullptr));
                } else {
                    const QByteArray text = valueText(v).toUtf8();
                    note(worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.constData(), nullptr));
                }
            }
        }
    }
    const lxw_error closed = workbook_close(wb);
    if (firstError != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(firstError)));
    if (closed != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(closed)));
    // The workbook is put in place as every whole file of the program: a
    // copy written and synced beside the target and renamed over it, which
    // replaces whatever stands at the name (a link too, never the file it
    // points to) and gets the rights of the program's other files.
    const atomicfile::WriteResult placed = atomicfile::copyFile(tempName, target.absoluteFilePath());
    QFile::remove(tempName);
    if (!placed) {
        setError(error, failed + QStringLiteral(": ") + placed.reason);
        return false;
    }
    return true;
}

XlsxWriter::XlsxWriter() = default;
XlsxWriter::~XlsxWriter() = default;

void XlsxWriter::start(const QString& targetFile, const QString& firstSheet)
{
    target_ = targetFile;
    book_.clear();
    current_ = &book_.addSheet(firstSheet);
}

void XlsxWriter::addSheet(const QString& name)
{
    current_ = &book_.addSheet(name);
}

void XlsxWriter::setText(int row, int column, const QString& text)
{
    if (current_)
        current_->setCell(row, column, text);
}

void XlsxWriter::setNumber(int row, int column, double value)
{
    if (current_)
        current_->setCell(row, column, value);
}

void XlsxWriter::setValue(int row, int column, const QVariant& value)
{
    if (!current_ || !value.isValid())
        return;
    const int t = value.typeId();
    if (t == QMetaType::QString || t == QMetaType::Double || t == QMetaType::Bool)
        current_->setCell(row, column, value);
    else if (t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong
             || t == QMetaType::Float)
        current_->setCell(row, column, value.toDouble());
    else
        current_->setCell(row, column, valueText(value));
}

bool XlsxWriter::finish(QString* error)
{
    const bool ok = WriteXlsx(book_, target_, error, inlineStrings_);
    book_.clear();
    current_ = nullptr;
    return ok;
}

} // namespace platform
