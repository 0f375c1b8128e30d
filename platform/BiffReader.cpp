// The GLib headers of libgsf come first: they must not meet Qt's keyword macros.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include "platform/BiffReader.h"
#include "platform/WorkbookReading.h"

#include "platform/Codepage.h"
#include "platform/Spreadsheet.h"
#include "platform/SpreadsheetFormats.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::biff {

namespace {

using sheetformat::DateKind;

// Record types of the workbook stream.
enum : quint16 {
    kEof = 0x000A,
    kBof = 0x0809,
    kFilePass = 0x002F,
    kCodePage = 0x0042,
    kDateMode = 0x0022,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kLabel = 0x0204,
    kLabelSst = 0x00FD,
    kRString = 0x00D6,
    kBoolErr = 0x0205,
    kFormula = 0x0006,
    kString = 0x0207,
    kSharedFormula = 0x04BC,
    kArray = 0x0221,
    kTable = 0x0236,
};

// Kinds of substream a BOF record starts.
constexpr quint16 kGlobalsStream = 0x0005;
constexpr quint16 kWorksheetStream = 0x0010;
constexpr quint16 kMacroSheetStream = 0x0040;

// Kinds of sheet in the sheet list.
constexpr quint8 kWorksheet = 0;
constexpr quint8 kMacroSheet = 1;
constexpr quint8 kChart = 2;
constexpr quint8 kModule = 6;

// A worksheet of the format has at most 256 columns (and 65536 rows, which a
// row number of two bytes cannot pass).
constexpr int kMaxColumns = 256;
// Largest workbook stream that is read.
constexpr qint64 kMaxStream = 512LL * 1024 * 1024;

quint16 le16(const char* p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

quint32 le32(const char* p)
{
    return quint32(le16(p)) | quint32(le16(p + 2)) << 16;
}

double le64double(const char* p)
{
    const quint64 bits = quint64(le32(p)) | quint64(le32(p + 4)) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// A number stored in four bytes: a whole number or the high bits of a
// double, either of them possibly in hundredths.
double rkNumber(quint32 rk)
{
    double d;
    if (rk & 2) {
        d = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return (rk & 1) ? d / 100 : d;
}

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    default: return QStringLiteral("#N/A");
    }
}

struct Record {
    quint16 type = 0;
    qsizetype at = 0;   // where its data starts in the stream
    int size = 0;
};

// The records of the stream, one after the other from a position.
class Records {
public:
    explicit Records(const QByteArray& stream) : s_(stream) {}
    bool seek(qint64 position)
    {
        if (position < 0 || position >= s_.size())
            return false;
        pos_ = qsizetype(position);
        return true;
    }
    // The next whole record; false at the end of the stream or when the
    // record would run past it.
    bool next(Record* r)
    {
        if (!peek(r))
            return false;
        pos_ = r->at + r->size;
        read_ += 4 + r->size;
        return true;
    }
    // The bytes of the records given so far (a record read twice counts twice).
    qint64 bytesRead() const { return read_; }
    qint64 size() const { return s_.size(); }
    bool peek(Record* r) const
    {
        if (s_.size() - pos_ < 4)
            return false;
        const char* p = s_.constData() + pos_;
        const int size = le16(p + 2);
        if (s_.size() - pos_ - 4 < size)
            return false;
        *r = Record{le16(p), pos_ + 4, size};
        return true;
    }
    const char* data(const Record& r) const { return s_.constData() + r.at; }

private:
    const QByteArray& s_;
    qsizetype pos_ = 0;
    qint64 read_ = 0;
};

// The data of a record and of the CONTINUE records after it, read as one:
// a long text goes on in the next record, where its characters begin again
// with a byte that says whether they take one byte or two.
class Pieces {
public:
    Pieces(Records& records, const Record& first)
    {
        add(records, first);
        Record r;
        while (records.peek(&r) && r.type == kContinue) {
            records.next(&r);
            add(records, r);
        }
    }
    bool ok() const { return ok_; }
    bool atEnd()
    {
        return !available();
    }
    quint8 u8()
    {
        if (!available()) {
            ok_ = false;
            return 0;
        }
        return quint8(pieces_[piece_].p[pos_++]);
    }
    quint16 u16()
    {
        const quint16 lo = u8();
        return quint16(lo | u8() << 8);
    }
    quint32 u32()
    {
        const quint32 lo = u16();
        return lo | quint32(u16()) << 16;
    }
    void skip(quint32 count)
    {
        while (count > 0 && ok_) {
            if (!available()) {
                ok_ = false;
                return;
            }
            const quint32 here = std::min<quint32>(count, quint32(pieces_[piece_].n - pos_));
            pos_ += int(here);
            count -= here;
        }
    }
    // A text with a length of two bytes (or one) before its option byte,
    // with rich-text runs and phonetic data skipped.
    QString unicodeString(bool shortLength)
    {
        const quint32 count = shortLength ? u8() : u16();
        const quint8 flags = u8();
        const quint32 runs = (flags & 0x08) ? u16() : 0;
        const quint32 extra = (flags & 0x04) ? u32() : 0;
        QString text = characters(count, flags & 0x01);
        skip(4 * runs);
        skip(extra);
        return ok_ ? text : QString();
    }
    // A text of single bytes in the workbook's code page, its length before it.
    QByteArray byteString(bool shortLength)
    {
        const quint32 count = shortLength ? u8() : u16();
        QByteArray bytes;
        for (quint32 i = 0; i < count && ok_; ++i) {
            const char c = char(u8());
            if (ok_)
                bytes.append(c);
        }
        return ok_ ? bytes : QByteArray();
    }

private:
    struct Piece {
        const char* p;
        int n;
    };
    void add(Records& records, const Record& r) { pieces_.push_back({records.data(r), r.size}); }
    bool available()
    {
        while (piece_ < pieces_.size() && pos_ >= pieces_[piece_].n) {
            ++piece_;
            pos_ = 0;
        }
        return piece_ < pieces_.size();
    }
    QString characters(quint32 count, bool wide)
    {
        QString text;
        while (count > 0 && ok_) {
            if (piece_ >= pieces_.size()) {
                ok_ = false;
                break;
            }
            if (pos_ >= pieces_[piece_].n) {
                // The characters go on in the next record, after a new option byte.
                ++piece_;
                pos_ = 0;
                wide = u8() & 0x01;
                continue;
            }
            const Piece& here = pieces_[piece_];
            if (wide) {
                if (here.n - pos_ < 2) {
                    ok_ = false;   // a character cut in two
                    break;
                }
                text += QChar(char16_t(le16(here.p + pos_)));
                pos_ += 2;
            } else {
                text += QChar(char16_t(quint8(here.p[pos_])));
                ++pos_;
            }
            --count;
        }
        return text;
    }

    std::vector<Piece> pieces_;
    size_t piece_ = 0;
    int pos_ = 0;
    bool ok_ = true;
};

struct SheetEntry {
    QString name;
    quint32 offset = 0;
    quint8 kind = kWorksheet;
};

class StreamReader {
public:
    StreamReader(const QByteArray& stream, Workbook* book, workbook::Reading* reading)
        : records_(stream), book_(book), reading_(reading)
    {
    }

    Outcome read()
    {
        if (reading_) {
            reading_->total = records_.size();
            if (!reading_->tell(0))
                return Outcome::Stopped;
        }
        const Outcome globals = readGlobals();
        if (globals != Outcome::Read)
            return stopped() ? Outcome::Stopped : globals;
        bool anyWorksheet = false;
        for (const SheetEntry& entry : sheets_) {
            if (entry.kind == kModule)
                continue;   // program code, no sheet
            SheetData& sheet = book_->addSheet(entry.name);
            if (entry.kind != kWorksheet && entry.kind != kMacroSheet)
                continue;   // a chart sheet holds no cells
            if (!readSheet(entry, &sheet))
                return stopped() ? Outcome::Stopped : Outcome::Damaged;
            anyWorksheet = true;
        }
        if (reading_)
            reading_->tell(records_.size());
        // A workbook always has a worksheet: none is a damaged file.
        return anyWorksheet ? Outcome::Read : Outcome::Damaged;
    }

private:
    bool stopped() const { return reading_ && reading_->stop != workbook::Reading::Stop::None; }
    // The next record; false at the end, and once reading is to stop. Every
    // 64 KB of records the progress is told.
    bool nextRecord(Record* r)
    {
        if (stopped() || !records_.next(r))
            return false;
        if (reading_ && records_.bytesRead() - told_ >= 64 * 1024) {
            told_ = records_.bytesRead();
            if (!reading_->tell(told_))
                return false;
        }
        return true;
    }

    QString decode(const QByteArray& bytes) const
    {
        if (codePage_ == 850)
            return codepage::fromOem(bytes);
        if (codePage_ == 65001)
            return QString::fromUtf8(bytes);
        return codepage::fromAnsi(bytes);
    }

    QString text(Pieces& p, bool shortLength) const
    {
        return biff8_ ? p.unicodeString(shortLength) : decode(p.byteString(shortLength));
    }

    Outcome readGlobals()
    {
        Record r;
        if (!records_.next(&r) || r.type != kBof || r.size < 4)
            return Outcome::Damaged;
        const quint16 version = le16(records_.data(r));
        if (version == 0x0600)
            biff8_ = true;
        else if (version == 0x0500)
            biff8_ = false;
        else
            return Outcome::Damaged;
        if (le16(records_.data(r) + 2) != kGlobalsStream)
            return Outcome::Damaged;
        QHash<int, QString> formats;
        std::vector<int> xfFormats;
        for (;;) {
            if (!nextRecord(&r))
                return Outcome::Damaged;   // the globals never end
            const char* d = records_.data(r);
            switch (r.type) {
            case kEof: {
                for (const int format : xfFormats) {
                    const auto code = formats.constFind(format);
                    xfKinds_.push_back(code != formats.constEnd() ? sheetformat::formatCodeKind(*code)
                                                                  : sheetformat::builtinFormatKind(format));
                }
                return Outcome::Read;
            }
            case kFilePass:
                return Outcome::Password;
            case kCodePage:
                if (r.size >= 2)
                    codePage_ = le16(d);
                break;
            case kDateMode:
                if (r.size >= 2)
                    date1904_ = le16(d) == 1;
                break;
            case kFormat: {
                Pieces p(records_, r);
                const int id = p.u16();
                const QString code = text(p, !biff8_);
                if (!p.ok())
                    return Outcome::Damaged;
                formats.insert(id, code);
                break;
            }
            case kXf:
                if (r.size < 4)
                    return Outcome::Damaged;
                xfFormats.push_back(le16(d + 2));
                break;
            case kBoundSheet: {
                Pieces p(records_, r);
                SheetEntry entry;
                entry.offset = p.u32();
                p.u8();   // visibility
                entry.kind = p.u8();
                entry.name = text(p, true);
                if (!p.ok())
                    return Outcome::Damaged;
                sheets_.push_back(entry);
                break;
            }
            case kSst: {
                Pieces p(records_, r);
                p.u32();   // references to the texts
                const quint32 unique = p.u32();
                // The count is the writer's word; the texts end where the data does.
                for (quint32 i = 0; i < unique && p.ok() && !p.atEnd(); ++i) {
                    const QString s = p.unicodeString(false);
                    if (p.ok())
                        shared_ << s;
                    if (reading_ && !reading_->sharedString(s))
                        return Outcome::Stopped;
                }
                if (!p.ok())
                    return Outcome::Damaged;
                break;
            }
            default:
                break;
            }
        }
    }

    QVariant number(int xf, double value) const
    {
        if (!std::isfinite(value))
            return {};
        const DateKind kind = xf >= 0 && size_t(xf) < xfKinds_.size() ? xfKinds_[size_t(xf)] : DateKind::None;
        if (kind == DateKind::None)
            return value;
        // The 1904 date system counts days from 1904-01-01; a time alone stays a time.
        if (date1904_ && !(kind == DateKind::Time && value >= 0 && value < 1))
            value += 1462;
        return sheetformat::serialToDate(value, kind);
    }

    bool readSheet(const SheetEntry& entry, SheetData* sheet)
    {
        Record r;
        if (!records_.seek(entry.offset) || !records_.next(&r) || r.type != kBof || r.size < 4)
            return false;
        const quint16 kind = le16(records_.data(r) + 2);
        if (kind != kWorksheetStream && kind != kMacroSheetStream)
            return false;
        int depth = 0;   // charts embedded in the sheet are streams of their own inside it
        bool pending = false;   // a formula whose text result follows in a STRING record
        int pendingRow = 0, pendingColumn = 0;
        auto put = [&](int row, int column, const QVariant& value) {
            if (column >= kMaxColumns)
                return false;
            // A cell is counted with a text of its own (a shared one is counted once, with the table).
            if (reading_ && value.isValid()
                && !reading_->cell(value.typeId() == QMetaType::QString && !sharedText_ ? value.toString().size() : 0))
                return false;
            sheet->setCell(row, column, value);
            return true;
        };
        for (;;) {
            if (!nextRecord(&r))
                return false;   // the sheet never ends
            const char* d = records_.data(r);
            if (r.type == kBof) {
                ++depth;
                continue;
            }
            if (r.type == kEof) {
                if (depth == 0)
                    return true;
                --depth;
                continue;
            }
            if (depth > 0)
                continue;
            const bool keepPending = r.type == kString || r.type == kSharedFormula || r.type == kArray
                                     || r.type == kTable;
            const bool wasPending = pending;
            if (!keepPending)
                pending = false;
            const int row = r.size >= 4 ? le16(d) : 0;
            const int column = r.size >= 4 ? le16(d + 2) : 0;
            const int xf = r.size >= 6 ? le16(d + 4) : 0;
            switch (r.type) {
            case kNumber:
                if (r.size < 14 || !put(row, column, number(xf, le64double(d + 6))))
                    return false;
                break;
            case kRk:
                if (r.size < 10 || !put(row, column, number(xf, rkNumber(le32(d + 6)))))
                    return false;
                break;
            case kMulRk: {
                if (r.size < 12 || (r.size - 6) % 6 != 0)
                    return false;
                const int count = (r.size - 6) / 6;
                for (int i = 0; i < count; ++i) {
                    const char* cell = d + 4 + 6 * i;
                    if (!put(row, column + i, number(le16(cell), rkNumber(le32(cell + 2)))))
                        return false;
                }
                break;
            }
            case kLabelSst: {
                if (r.size < 10)
                    return false;
                const quint32 index = le32(d + 6);
                sharedText_ = true;
                const bool stored = index < quint32(shared_.size()) && put(row, column, shared_.at(qsizetype(index)));
                sharedText_ = false;
                if (!stored)
                    return false;
                break;
            }
            case kLabel:
            case kRString: {
                Pieces p(records_, r);
                p.skip(6);
                const QString s = text(p, false);
                if (!p.ok() || !put(row, column, s))
                    return false;
                break;
            }
            case kBoolErr:
                if (r.size < 8)
                    return false;
                if (!put(row, column, d[7] ? QVariant(errorText(quint8(d[6]))) : QVariant(d[6] != 0)))
                    return false;
                break;
            case kFormula: {
                if (r.size < 20 || column >= kMaxColumns)
                    return false;
                const char* result = d + 6;
                if (le16(result + 6) != 0xFFFF) {
                    put(row, column, number(xf, le64double(result)));
                    break;
                }
                switch (quint8(result[0])) {
                case 0:   // a text, in the STRING record that follows
                    pending = true;
                    pendingRow = row;
                    pendingColumn = column;
                    break;
                case 1: put(row, column, bool(result[2])); break;
                case 2: put(row, column, errorText(quint8(result[2]))); break;
                default: break;   // an empty text
                }
                break;
            }
            case kString: {
                Pieces p(records_, r);
                const QString s = text(p, false);
                if (!p.ok())
                    return false;
                if (wasPending)
                    put(pendingRow, pendingColumn, s);
                pending = false;
                break;
            }
            default:
                break;
            }
        }
    }

    Records records_;
    Workbook* book_;
    workbook::Reading* reading_ = nullptr;
    qint64 told_ = 0;
    bool sharedText_ = false;
    bool biff8_ = true;
    int codePage_ = 1252;
    bool date1904_ = false;
    std::vector<DateKind> xfKinds_;
    std::vector<SheetEntry> sheets_;
    QStringList shared_;
};

// libgsf reports what it finds wrong in a file on the console; the reader
// says it in its own message instead.
void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void initGsf()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        const auto levels = GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_MESSAGE
                                           | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
        g_log_set_handler("libgsf", levels, quiet, nullptr);
        g_log_set_handler("libgsf:msole", levels, quiet, nullptr);
    });
}

template <typename T>
struct GObjectRef {
    T* p = nullptr;
    ~GObjectRef()
    {
        if (p)
            g_object_unref(p);
    }
};

} // namespace

Outcome readWorkbookStream(const QByteArray& stream, Workbook* book, workbook::Reading* reading)
{
    book->clear();
    const Outcome outcome = StreamReader(stream, book, reading).read();
    if (outcome != Outcome::Read)
        book->clear();
    return outcome;
}

Outcome extractWorkbookStream(const QByteArray& file, QByteArray* stream)
{
    stream->clear();
    initGsf();
    GObjectRef<GsfInput> input{gsf_input_memory_new(reinterpret_cast<const guint8*>(file.constData()),
                                                    gsf_off_t(file.size()), FALSE)};
    if (!input.p)
        return Outcome::Damaged;
    GError* error = nullptr;
    GObjectRef<GsfInfile> ole{gsf_infile_msole_new(input.p, &error)};
    if (error)
        g_error_free(error);
    if (!ole.p)
        return Outcome::Damaged;
    // The stream of BIFF8 is "Workbook", that of BIFF5 "Book"; a file for
    // both generations holds both, and the newer one is read.
    int workbook = -1, oldBook = -1;
    bool encrypted = false;
    const int children = gsf_infile_num_children(ole.p);
    for (int i = 0; i < children; ++i) {
        const char* name = gsf_infile_name_by_index(ole.p, i);
        if (!name)
            continue;
        if (g_ascii_strcasecmp(name, "Workbook") == 0 && workbook < 0)
            workbook = i;
        else if (g_ascii_strcasecmp(name, "Book") == 0 && oldBook < 0)
            oldBook = i;
        else if (g_ascii_strcasecmp(name, "EncryptedPackage") == 0)
            encrypted = true;
    }
    const int chosen = workbook >= 0 ? workbook : oldBook;
    if (chosen < 0)
        return encrypted ? Outcome::Password : Outcome::Damaged;
    GObjectRef<GsfInput> child{gsf_infile_child_by_index(ole.p, chosen)};
    if (!child.p)
        return Outcome::Damaged;
    // A stream is never longer than the file that holds it.
    const gsf_off_t size = gsf_input_size(child.p);
    if (size <= 0 || size > kMaxStream || size > gsf_off_t(file.size()))
        return Outcome::Damaged;
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    if (!gsf_input_read(child.p, size_t(size), reinterpret_cast<guint8*>(data.data())))
        return Outcome::Damaged;
    *stream = data;
    return Outcome::Read;
}

Outcome readCompoundFile(const QByteArray& file, Workbook* book, workbook::Reading* reading)
{
    book->clear();
    QByteArray stream;
    const Outcome found = extractWorkbookStream(file, &stream);
    return found == Outcome::Read ? readWorkbookStream(stream, book, reading) : found;
}

} // namespace platform::biff
