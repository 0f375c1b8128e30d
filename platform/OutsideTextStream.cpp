// Text files of other programs: telling their code page from their bytes,
// reading them whole or piece by piece, and the records of separated files.

#include "platform/Codepage.h"
#include "platform/OutsideText.h"

#include "platform/FileHandle.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace codepage {

namespace {

// The bytes of a file seen one after another, for what they tell of the
// file: whether they are UTF-8 with at least one sequence of several bytes,
// whether most lines hold control characters (no text), and whether umlauts
// stand where code page 850 has them rather than 1252.
class ByteSniffer {
public:
    void feed(const char* data, qsizetype size)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(data);
        for (qsizetype i = 0; i < size; ++i) {
            const unsigned c = p[i];
            utf8(c);
            lines(c);
            umlaut(c);
        }
    }
    void finish()
    {
        if (follow_ > 0)
            utf8Valid_ = false;   // a sequence cut off at the end
        endLine();
        umlaut(' ');
    }
    bool utf8() const { return utf8Valid_ && sequences_; }
    bool binary() const { return lines_ > 0 && binary_ * 2 > lines_; }
    // Umlauts of code page 850 (ä 84, ö 94, ü 81, Ä 8E, Ö 99, Ü 9A) next to
    // letters, and no letter of 1252 above 7F next to letters: a DOS text.
    bool oem() const { return oemLetters_ > 0 && ansiLetters_ == 0; }

    // The rules of the text lines, for characters already decoded (UTF-16).
    void lines(unsigned c)
    {
        if (c == '\n' || c == '\r') {
            endLine();
            return;
        }
        any_ = true;
        if ((c < 0x20 && c != '\t' && c != '\f') || c == 0x7F)
            control_ = true;
    }

private:
    void utf8(unsigned c)
    {
        if (!utf8Valid_)
            return;
        if (follow_ > 0) {
            if ((c & 0xC0) != 0x80) {
                utf8Valid_ = false;
                return;
            }
            cp_ = (cp_ << 6) | (c & 0x3F);
            if (--follow_ == 0) {
                if (cp_ < min_ || cp_ > 0x10FFFF || (cp_ >= 0xD800 && cp_ <= 0xDFFF))
                    utf8Valid_ = false;
                sequences_ = true;
            }
            return;
        }
        if (c < 0x80)
            return;
        if (c >= 0xC2 && c <= 0xDF) {
            follow_ = 1;
            min_ = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow_ = 2;
            min_ = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow_ = 3;
            min_ = 0x10000;
        } else {
            utf8Valid_ = false;
            return;
        }
        cp_ = c & (0x3F >> follow_);
    }
    void endLine()
    {
        if (any_) {
            ++lines_;
            if (control_)
                ++binary_;
        }
        control_ = any_ = false;
    }
    static bool asciiLetter(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    // Bytes that are umlauts in 850 and signs or other letters in 1252.
    static bool oemUmlaut(unsigned c)
    {
        return c == 0x84 || c == 0x94 || c == 0x81 || c == 0x8E || c == 0x99 || c == 0x9A;
    }
    // A letter in both code pages (E1 is "á" in 1252, "ß" in 850), or an umlaut of 850.
    static bool wordLetter(unsigned c) { return asciiLetter(c) || c == 0xE1 || oemUmlaut(c); }
    // Letters of 1252 above 7F that 850 has not there, but "á" (E1).
    static bool ansiLetter(unsigned c)
    {
        return (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c != 0xE1) || c == 0x8A || c == 0x8C || c == 0x9C ||
               c == 0x9E || c == 0x9F;
    }
    // Each byte is judged with its neighbours, once the one after it is known:
    // an 850 umlaut inside a word (1252 has quotes and signs there; 81 it has
    // not at all, so next to a letter is enough), a 1252 letter next to one.
    void umlaut(unsigned c)
    {
        if (havePrev_) {
            const bool before = wordLetter(beforePrev_), after = wordLetter(c);
            if (oemUmlaut(prev_) && ((before && after) || (prev_ == 0x81 && (before || after))))
                ++oemLetters_;
            else if (ansiLetter(prev_) && (asciiLetter(beforePrev_) || asciiLetter(c)))
                ++ansiLetters_;
        }
        beforePrev_ = havePrev_ ? prev_ : ' ';
        prev_ = c;
        havePrev_ = true;
    }

    bool utf8Valid_ = true, sequences_ = false;
    int follow_ = 0;
    unsigned cp_ = 0, min_ = 0;
    qsizetype lines_ = 0, binary_ = 0;
    bool control_ = false, any_ = false;
    unsigned prev_ = 0, beforePrev_ = ' ';
    bool havePrev_ = false;
    qint64 oemLetters_ = 0, ansiLetters_ = 0;
};

enum class Bom { None, Utf8, Utf16LE, Utf16BE };

Bom bomOf(QByteArrayView start)
{
    if (start.startsWith("\xFF\xFE"))
        return Bom::Utf16LE;
    if (start.startsWith("\xFE\xFF"))
        return Bom::Utf16BE;
    if (start.startsWith("\xEF\xBB\xBF"))
        return Bom::Utf8;
    return Bom::None;
}

qsizetype bomSize(Bom b)
{
    return b == Bom::Utf8 ? 3 : b == Bom::None ? 0 : 2;
}

// Decodes the bytes of a file (its byte-order mark left out) by what was told of it.
class TextDecoder {
public:
    TextDecoder(const OutsideText& info, Bom bom)
    {
        if (bom == Bom::Utf16LE || bom == Bom::Utf16BE)
            decoder_.emplace(bom == Bom::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        else if (info.Utf8)
            decoder_.emplace(QStringConverter::Utf8);
        oem_ = info.Oem;
    }
    QString operator()(QByteArrayView bytes)
    {
        if (decoder_)
            return (*decoder_)(bytes);
        const QByteArray b = bytes.toByteArray();
        return oem_ ? fromOem(b) : fromAnsi(b);
    }
    bool hasError() const { return decoder_ && decoder_->hasError(); }

private:
    std::optional<QStringDecoder> decoder_;
    bool oem_ = false;
};

} // namespace

OutsideText fromOutsideBytes(const QByteArray& bytes)
{
    OutsideText out;
    const Bom bom = bomOf(bytes);
    const QByteArrayView body = QByteArrayView(bytes).sliced(bomSize(bom));
    if (bom == Bom::Utf16LE || bom == Bom::Utf16BE) {
        TextDecoder decode(out, bom);
        out.Text = decode(body);
        out.Utf16 = true;
        ByteSniffer lines;
        for (QChar c : std::as_const(out.Text))
            lines.lines(c.unicode());
        lines.finish();
        out.Binary = decode.hasError() || lines.binary();
        return out;
    }
    ByteSniffer sniff;
    sniff.feed(bytes.constData(), bytes.size());
    sniff.finish();
    out.Binary = sniff.binary();
    out.Utf8 = bom == Bom::Utf8 || sniff.utf8();
    out.Oem = !out.Utf8 && sniff.oem();
    out.Text = TextDecoder(out, bom)(body);
    return out;
}

bool readOutsideFile(const QString& path, OutsideText* text, QString* reason, filehandle::Writers* writers)
{
    *text = OutsideText();
    QByteArray bytes;
    if (const int error = filehandle::readFile(path, bytes, writers); error != 0) {
        if (reason)
            *reason = filehandle::openReason(error, path);
        return false;
    }
    *text = fromOutsideBytes(bytes);
    return true;
}

bool readOutsideLines(const QString& path, QStringList* lines, OutsideText* info, QString* reason)
{
    OutsideText text;
    if (!readOutsideFile(path, &text, reason))
        return false;
    if (lines)
        *lines = splitLines(text.Text);
    if (info) {
        text.Text.clear();
        *info = std::move(text);
    }
    return true;
}

// --- a file piece by piece ---------------------------------------------------

namespace {
constexpr qint64 kPieceBytes = 256 * 1024;
}

struct OutsideTextStream::State {
    QFile file;
    Bom bom = Bom::None;
    std::optional<TextDecoder> decode;
};

OutsideTextStream::OutsideTextStream() : state_(std::make_unique<State>()) {}
OutsideTextStream::~OutsideTextStream() = default;

bool OutsideTextStream::open(const QString& path, const std::function<bool(qint64, qint64)>& progress)
{
    return openWith(path, nullptr, progress);
}

bool OutsideTextStream::open(const QString& path, const filehandle::Writers& namedBy,
                             const std::function<bool(qint64, qint64)>& progress)
{
    return openWith(path, &namedBy, progress);
}

bool OutsideTextStream::openWith(const QString& path, const filehandle::Writers* namedBy,
                             const std::function<bool(qint64, qint64)>& progress)
{
    state_ = std::make_unique<State>();
    info_ = OutsideText();
    failed_ = false;
    stopped_ = false;
    reason_.clear();
    QFile& f = state_->file;
    if (const int error = namedBy ? filehandle::openNamedToRead(*namedBy, f, path) : filehandle::openToRead(f, path);
        error != 0) {
        reason_ = filehandle::openReason(error, path);
        failed_ = true;
        return false;
    }
    const QByteArray start = f.peek(4);
    state_->bom = bomOf(start);
    const bool utf16 = state_->bom == Bom::Utf16LE || state_->bom == Bom::Utf16BE;
    const qint64 total = f.size();
    // Each piece is told, so that a long file can be stopped while it is looked at.
    auto told = [&] {
        if (progress && !progress(f.pos(), total)) {
            stopped_ = failed_ = true;
            return false;
        }
        return true;
    };
    ByteSniffer sniff;
    if (utf16) {
        // The text itself tells whether it is one: decoded once, line by line.
        TextDecoder decode(info_, state_->bom);
        f.skip(2);
        QByteArray bytes;
        while (!(bytes = f.read(kPieceBytes)).isEmpty()) {
            for (QChar c : decode(bytes))
                sniff.lines(c.unicode());
            if (!told())
                return false;
        }
        sniff.finish();
        info_.Utf16 = true;
        info_.Binary = decode.hasError() || sniff.binary();
    } else {
        QByteArray bytes;
        while (!(bytes = f.read(kPieceBytes)).isEmpty()) {
            sniff.feed(bytes.constData(), bytes.size());
            if (!told())
                return false;
        }
        sniff.finish();
        info_.Binary = sniff.binary();
        info_.Utf8 = state_->bom == Bom::Utf8 || sniff.utf8();
        info_.Oem = !info_.Utf8 && sniff.oem();
    }
    if (f.error() != QFileDevice::NoError) {
        failed_ = true;
        return false;
    }
    return rewind();
}

qint64 OutsideTextStream::size() const
{
    return state_->file.size();
}

qint64 OutsideTextStream::position() const
{
    return state_->file.pos();
}

bool OutsideTextStream::rewind()
{
    QFile& f = state_->file;
    if (!f.isOpen() || !f.seek(bomSize(state_->bom))) {
        failed_ = true;
        return false;
    }
    state_->decode.emplace(info_, state_->bom);
    return true;
}

bool OutsideTextStream::read(QString* piece)
{
    piece->clear();
    QFile& f = state_->file;
    if (failed_ || !f.isOpen() || !state_->decode)
        return false;
    while (piece->isEmpty()) {
        const QByteArray bytes = f.read(kPieceBytes);
        if (f.error() != QFileDevice::NoError) {
            failed_ = true;
            return false;
        }
        if (bytes.isEmpty())
            return false;
        *piece = (*state_->decode)(bytes);
    }
    return true;
}

// --- records of a separated file ---------------------------------------------

SeparatedRecords::SeparatedRecords(OutsideTextStream& text, const QString& separator)
    : text_(text), separator_(separator)
{
}

bool SeparatedRecords::physicalLine(QString* line)
{
    if (!pending_.empty()) {
        *line = std::move(pending_.front());
        pending_.pop_front();
        ++line_;
        return true;
    }
    if (fault_ != Fault::None)
        return false;
    while (true) {
        // Only what came since the last look is looked at: a long line costs
        // its length once, not once per piece.
        qsizetype i = std::max(scan_, at_);
        bool found = false;
        for (; i < buffer_.size(); ++i) {
            const QChar c = buffer_.at(i);
            if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
                continue;
            // A CR at the end of a piece may be the first half of CR LF.
            found = !(c == QLatin1Char('\r') && i + 1 == buffer_.size() && !end_);
            break;
        }
        scan_ = i;
        // A line longer than any order list holds ends the records.
        if (i - at_ > MaxLine) {
            fault_ = Fault::LineTooLong;
            faultLine_ = line_ + 1;
            buffer_.clear();
            at_ = scan_ = 0;
            return false;
        }
        if (found) {
            *line = buffer_.mid(at_, i - at_);
            at_ = i + 1;
            if (buffer_.at(i) == QLatin1Char('\r') && at_ < buffer_.size() && buffer_.at(at_) == QLatin1Char('\n'))
                ++at_;
            scan_ = at_;
            ++line_;
            return true;
        }
        if (end_) {
            if (at_ >= buffer_.size())
                return false;
            *line = buffer_.mid(at_);
            at_ = scan_ = buffer_.size();
            ++line_;
            return true;
        }
        QString piece;
        if (!text_.read(&piece)) {
            end_ = true;
            continue;
        }
        // What was given is dropped before the piece is added: the buffer
        // holds the unfinished line and one piece at most.
        if (at_ > 0) {
            buffer_.remove(0, at_);
            scan_ -= at_;
            at_ = 0;
        }
        buffer_ += piece;
    }
}

void SeparatedRecords::giveBack(std::deque<QString>& lines)
{
    line_ -= int(lines.size());
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        pending_.push_front(std::move(*it));
    lines.clear();
}

bool SeparatedRecords::next(QStringList* fields)
{
    fields->clear();
    QString text;
    if (!physicalLine(&text))
        return false;
    ++record_;
    firstLine_ = lastLine_ = line_;
    const bool quotes = !separator_.isEmpty();
    auto separatorAt = [&](qsizetype i) {
        return !separator_.isEmpty() && QStringView(text).mid(i).startsWith(separator_, Qt::CaseInsensitive);
    };
    QString current;
    bool fieldStart = true, quoted = false;
    qsizetype i = 0;
    while (i < text.size()) {
        if (separatorAt(i)) {
            *fields << current;
            current.clear();
            fieldStart = true;
            quoted = false;
            i += separator_.size();
            continue;
        }
        if (quotes && fieldStart) {
            qsizetype q = i;
            while (q < text.size() && text.at(q) == QLatin1Char(' '))
                ++q;
            if (q < text.size() && text.at(q) == QLatin1Char('"')) {
                // Looks for the quote that closes the field: one that a
                // separator or the line's end follows, blanks between them
                // aside; on later lines when this one has none.
                const qsizetype lineLength = text.size();
                const int lastBefore = lastLine_;
                std::deque<QString> taken;
                QString content;
                qsizetype j = q + 1;
                bool closed = false;
                // A quote inside the field that neither closes it nor is
                // doubled: when a line ends after such a quote, the opening
                // quote was a character of its text, not the start of a field
                // over several lines (a list whose texts hold inch marks).
                bool lone = false;
                while (!closed) {
                    if (j >= text.size()) {
                        QString more;
                        if (lone || text.size() - q > MaxQuotedField || !physicalLine(&more))
                            break;
                        text += QLatin1Char('\n');
                        text += more;
                        taken.push_back(std::move(more));
                        lastLine_ = line_;
                        continue;
                    }
                    const QChar c = text.at(j);
                    if (c == QLatin1Char('\n')) {
                        content += QLatin1Char(' ');   // the line break inside the text
                        ++j;
                        continue;
                    }
                    if (c != QLatin1Char('"')) {
                        content += c;
                        ++j;
                        continue;
                    }
                    if (j + 1 < text.size() && text.at(j + 1) == QLatin1Char('"')) {
                        content += c;
                        j += 2;
                        lone = false;
                        continue;
                    }
                    qsizetype k = j + 1;
                    while (k < text.size() && text.at(k) == QLatin1Char(' '))
                        ++k;
                    if (k == text.size() || separatorAt(k)) {
                        content += QStringView(text).mid(j + 1, k - j - 1);
                        j = k;
                        closed = true;
                    } else {
                        content += c;   // a quote inside the field
                        ++j;
                        lone = true;
                    }
                }
                if (closed) {
                    current = content;
                    fieldStart = false;
                    quoted = true;
                    i = j;
                    continue;
                }
                // No close: the quote is a character, and the lines looked
                // at are records of their own.
                text.truncate(lineLength);
                lastLine_ = lastBefore;
                giveBack(taken);
            }
        }
        current += text.at(i);
        fieldStart = false;
        ++i;
    }
    // The empty text after a last separator is no field.
    if (!fieldStart || quoted || !current.isEmpty())
        *fields << current;
    return true;
}

} // namespace codepage
