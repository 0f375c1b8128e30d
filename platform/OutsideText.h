#pragma once
// Text and numbers of files other programs wrote: the code page they were
// written in and the decimal point they use.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

namespace filehandle {
struct Writers;
}

// How a file writes its numbers: with a decimal point, and "," grouping
// thousands if anything ("1,234.5"), or with a decimal comma and "."
// grouping them ("1.234,5"); Unknown while nothing in the file tells.
enum class DecimalMark { Unknown, Point, Comma };

// What one number text shows of the decimal mark of its file: Point for
// "60.5", "0.500", "1234.567", "1,234.5" and "1,234,567"; Comma for the same
// forms the other way round ("60,5", "1.234,5", "1.234.567"); None for a
// text without "." or "," and for one that is no number; Ambiguous for one
// mark between one to three digits (not starting with 0) and exactly three
// ("1.250", "1,250"): a decimal mark or a thousands separator, which only
// the rest of the file can tell.
enum class NumberForm { None, Point, Comma, Ambiguous };
NumberForm OutsideNumberForm(const QString& Text);

// A number written by another program (at the start of the text, after
// blanks and a sign), in the form of the number format in force: digits and
// the decimal separator in force, no thousands separators; what follows the
// number (a unit) is kept. A text whose form tells its decimal mark is read
// by it; an ambiguous one by the file's mark, and with Unknown by the number
// format in force (German: "1.250" is 1250, "1,250" is 1,25). Texts that are
// no such number ("1.2.3") come back unchanged.
QString OutsideNumberText(const QString& Text, DecimalMark Mark = DecimalMark::Unknown);
// ParseFloat of OutsideNumberText; Default for a text whose marks stand
// where no number has them.
double ParseOutsideFloat(const QString& Text, double Default, DecimalMark Mark = DecimalMark::Unknown);

// The number texts of one file, seen before any of them is read, decide its
// decimal mark: a file that writes "." as a decimal point anywhere (or ","
// between thousands) reads every ambiguous text with the point; one that
// writes "," as the decimal comma (or "." between thousands) with the comma.
// A column whose own texts agree goes by them; else the file's texts decide
// when they agree; texts that disagree, or none that tell, leave the reading
// to the number format in force.
// Why a reader names a number text it read: None when its form told how
// to read it; Undecided when its form is ambiguous ("1.250") and nothing in
// the file told, so the number format in force read it; AsDecimal when its
// form is ambiguous and the file's decimal mark read it as a fraction,
// although a thousands mark may have written it ("1.000" read as 1 and
// "2.070" as 2,07 in a file that writes "700.5"). A reader names every text
// read with a doubt, so the worker sees what a number became.
enum class NumberDoubt { None, Undecided, AsDecimal };

class OutsideNumbers {
public:
    // A text of the file that is read as a number; column: where it stands
    // (any number the reader chooses; -1 for none).
    void observe(const QString& text, int column = -1);
    DecimalMark markOf(int column = -1) const;
    // OutsideNumberText and ParseOutsideFloat with the mark of the column;
    // *doubt: whether and why the reading is to be named.
    QString localText(const QString& text, int column = -1, NumberDoubt* doubt = nullptr) const;
    double parse(const QString& text, double def, int column = -1, NumberDoubt* doubt = nullptr) const;

private:
    struct Seen {
        qint64 point = 0, comma = 0;
    };
    QHash<int, Seen> columns_;
    Seen file_;
};

namespace codepage {
// Files written by other programs. UTF-16 is recognised by its byte-order
// mark; UTF-8 by its byte-order mark, or by bytes that are valid UTF-8 and
// hold at least one multi-byte sequence; a text whose umlauts stand where
// the DOS code page 850 has them (ä 84, ö 94, ü 81, Ä 8E, Ö 99, Ü 9A next to
// letters) and no letter of 1252 above 7F does, is read as 850; every other
// text is taken as 1252.
struct OutsideText {
    QString Text;
    bool Utf8 = false;
    // UTF-16 with its byte-order mark (the "Unicode text" of spreadsheet programs).
    bool Utf16 = false;
    // Read as code page 850.
    bool Oem = false;
    // Most of the lines hold control characters: a binary file, no text.
    bool Binary = false;
};
OutsideText fromOutsideBytes(const QByteArray& bytes);
// Such a file read whole, its code page told by its bytes: false when it
// cannot be opened or reading it fails (the text is then empty), with the
// reason in German in `reason`. Every reader of a whole file another
// program wrote (a definition, a data file, a remnant list) reads it
// through this; it is opened by filehandle::openToRead (a link another user
// planted at the name is not read through).
// With `writers`, also the users who could have written what was read (see
// filehandle::writersOf).
bool readOutsideFile(const QString& path, OutsideText* text, QString* reason = nullptr,
                     filehandle::Writers* writers = nullptr);
// The lines of such a file; false when it cannot be opened or read.
bool readOutsideLines(const QString& path, QStringList* lines, OutsideText* info = nullptr, QString* reason = nullptr);

// Such a file read piece by piece: a first pass over its bytes tells its code
// page (as fromOutsideBytes does), then its text comes in pieces; the file is
// never held in memory whole.
class OutsideTextStream {
public:
    OutsideTextStream();
    ~OutsideTextStream();
    OutsideTextStream(const OutsideTextStream&) = delete;
    OutsideTextStream& operator=(const OutsideTextStream&) = delete;

    // False when the file cannot be opened (by filehandle::openToRead; the
    // reason in German is then reason()) or read. The bytes are gone over
    // once for their code page; `progress` is told how many of the file's
    // bytes that has done and may stop it (false: open() is false and
    // stopped() true).
    bool open(const QString& path, const std::function<bool(qint64 done, qint64 total)>& progress = {});
    // The same for a file whose name another file gave (see
    // filehandle::openNamedToRead): opened only where every one of
    // `namedBy`, the users who could have written that file, could read it.
    bool open(const QString& path, const filehandle::Writers& namedBy,
              const std::function<bool(qint64 done, qint64 total)>& progress = {});
    bool stopped() const { return stopped_; }
    // What the bytes told (Text stays empty).
    const OutsideText& info() const { return info_; }
    // The file's size and the bytes read so far, in bytes.
    qint64 size() const;
    qint64 position() const;
    // Back to the start of the text.
    bool rewind();
    // The next piece of the text; false at the end or when reading failed.
    bool read(QString* piece);
    bool failed() const { return failed_; }
    // Why the file could not be opened; empty when it was.
    QString reason() const { return reason_; }

private:
    bool openWith(const QString& path, const filehandle::Writers* namedBy,
              const std::function<bool(qint64 done, qint64 total)>& progress);
    struct State;
    std::unique_ptr<State> state_;
    OutsideText info_;
    bool failed_ = false;
    QString reason_;
    bool stopped_ = false;
};

// The records of a separated text, read as spreadsheet programs read them:
// the fields between separators (a text of any length, found without regard
// to case; none: a line is one field). A field that begins with a double
// quote (blanks before it aside) is quoted when a closing quote follows: a
// quote that a separator or the line's end follows (blanks between them
// belong to the field). Inside it "" is one quote, any other quote, the
// separator and line breaks are its characters (a line break becomes a
// blank); a quoted field that finds its close only on a later line takes in
// the lines between (joined() tells). An opening quote without such a close
// (on its line, the lines after it up to MaxQuotedField characters, or
// before the end of the file) is a character of its field, which ends at the
// next separator as any other; so is one whose field meets the end of a line
// after a quote that neither closes it nor is doubled (an inch mark: "Zoll
// Blende on the next line does not end the text "Zoll Schublade). A record ends at a line break outside quotes
// (CR LF, LF or CR); the empty text after a last separator is no field.
//
// A line longer than MaxLine characters is no line of an order list: the
// records end there and fault() says so (the file is to be refused, naming
// the line). Each record costs time in proportion to its length, however
// long the file is or its lines are.
class SeparatedRecords {
public:
    SeparatedRecords(OutsideTextStream& text, const QString& separator);
    // The fields of the next record; false at the end of the text, when
    // reading failed and when a line is too long.
    bool next(QStringList* fields);
    // The number of the record last given (1-based).
    int record() const { return record_; }
    // The lines of the file (1-based) the record last given stands on: one,
    // or several when a quoted field took in line breaks.
    int firstLine() const { return firstLine_; }
    int lastLine() const { return lastLine_; }
    bool joined() const { return lastLine_ > firstLine_; }
    enum class Fault { None, LineTooLong };
    Fault fault() const { return fault_; }
    // The line that is too long.
    int faultLine() const { return faultLine_; }
    static constexpr qsizetype MaxQuotedField = 65536;
    static constexpr qsizetype MaxLine = 1024 * 1024;

private:
    bool physicalLine(QString* line);
    void giveBack(std::deque<QString>& lines);
    OutsideTextStream& text_;
    QString separator_;
    QString buffer_;
    qsizetype at_ = 0, scan_ = 0;
    bool end_ = false;
    std::deque<QString> pending_;
    int record_ = 0;
    int line_ = 0;   // the physical lines given so far
    int firstLine_ = 0, lastLine_ = 0;
    Fault fault_ = Fault::None;
    int faultLine_ = 0;
};

} // namespace codepage
