// RTF reader and writer over QTextDocument.

#include "platform/RichText.h"

#include "platform/Codepage.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>
#include <QtEndian>

#include <cmath>

namespace rtf {

namespace {

// RTF measures in twips, 1440 to the inch; dividing by 15 gives 96 pixels to the inch, so 720
// twips become 48 pixels.
constexpr double TwipsPerPixel = 15.0;

// ------------------------------------------------------------ pictures

// A device independent bitmap (header, colours, bits) as a BMP file.
QImage imageFromDib(const QByteArray& dib)
{
    // Data under 40 bytes is refused, and so is a header size below 12 or beyond the data.
    if (dib.size() < 40)
        return {};
    const auto* p = reinterpret_cast<const uchar*>(dib.constData());
    const quint32 headerSize = qFromLittleEndian<quint32>(p);
    if (headerSize < 12 || headerSize > quint32(dib.size()))
        return {};
    quint32 colours = 0;
    quint32 masks = 0;
    // colours ends up as the palette size in bytes, so the file header can point past it to the
    // pixels. An 8-bit image with a 40-byte header and no colour count gets 256 entries of 4
    // bytes, 1024 bytes; a 40-byte header with compression 3 is followed by 12 bytes of masks.
    if (headerSize >= 40) {
        const quint16 bits = qFromLittleEndian<quint16>(p + 14);
        const quint32 compression = qFromLittleEndian<quint32>(p + 16);
        colours = qFromLittleEndian<quint32>(p + 32);
        if (colours == 0 && bits <= 8)
            colours = 1u << bits;
        if (compression == 3 && headerSize == 40)
            masks = 12;
        colours *= 4;
    } else {
        const quint16 bits = qFromLittleEndian<quint16>(p + 10);
        // The 12-byte header has 3-byte palette entries, so 8 bits give 768 bytes; above 8 bits
        // there is no palette.
        colours = bits <= 8 ? (1u << bits) * 3 : 0;
    }
    // The 14-byte file header holds "BM", the file size, two zero words and the offset of the
    // pixels. For an 8-bit DIB with a 40-byte header that offset is 14 + 40 + 1024 = 1078.
    QByteArray bmp("BM");
    QByteArray head(12, '\0');
    qToLittleEndian<quint32>(quint32(14 + dib.size()), head.data());
    qToLittleEndian<quint32>(14 + headerSize + colours + masks, head.data() + 8);
    bmp += head + dib;
    return QImage::fromData(bmp, "BMP");
}

// The first bitmap a Windows metafile draws (pictures pasted into a rich edit
// are kept as a metafile holding one bitmap).
QImage imageFromWmf(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    int pos = 0;
    // Data starting with this 32-bit value carries 22 extra bytes before the metafile header, and
    // they are skipped.
    if (data.size() >= 22 && qFromLittleEndian<quint32>(p) == 0x9AC6CDD7u)
        pos = 22;
    if (pos + 18 > data.size())
        return {};
    // The header gives its own size in 16-bit words at offset 2; 9 words move pos 18 bytes
    // forward, to the first record.
    pos += int(qFromLittleEndian<quint16>(p + pos + 2)) * 2;
    while (pos + 6 <= data.size()) {
        // Each record gives its size in 16-bit words at offset 0 and its function at offset 4. A
        // size under the 6-byte record head, or one that runs past the end, stops the walk.
        const qint64 size = qint64(qFromLittleEndian<quint32>(p + pos)) * 2;
        const quint16 function = qFromLittleEndian<quint16>(p + pos + 4);
        if (size < 6 || pos + size > data.size())
            break;
        // params counts the parameter bytes that come before the DIB in these three bitmap
        // records; the DIB then runs to the record's end. Other records are stepped over.
        int params = -1;
        if (function == 0x0F43)        // StretchDIB
            params = 22;
        else if (function == 0x0B41)   // DIBStretchBlt
            params = 20;
        else if (function == 0x0940)   // DIBBitBlt
            params = 16;
        if (params > 0 && size > 6 + params) {
            const QImage image = imageFromDib(data.mid(pos + 6 + params, int(size) - 6 - params));
            if (!image.isNull())
                return image;
        }
        // A record with function 0 ends the metafile.
        if (function == 0)
            break;
        pos += int(size);
    }
    return {};
}

// The first bitmap an enhanced metafile draws.
QImage imageFromEmf(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    int pos = 0;
    // Records carry their type at offset 0 and their byte size at offset 4; a size under 8 or one
    // past the data ends the walk.
    while (pos + 8 <= data.size()) {
        const quint32 type = qFromLittleEndian<quint32>(p + pos);
        const quint32 size = qFromLittleEndian<quint32>(p + pos + 4);
        if (size < 8 || pos + qint64(size) > data.size())
            break;
        if (type == 81 && size >= 80) {   // StretchDIBits
            const quint32 offBmi = qFromLittleEndian<quint32>(p + pos + 48);
            const quint32 cbBmi = qFromLittleEndian<quint32>(p + pos + 52);
            const quint32 offBits = qFromLittleEndian<quint32>(p + pos + 56);
            const quint32 cbBits = qFromLittleEndian<quint32>(p + pos + 60);
            // The bitmap header and the bits sit at offsets inside the record; when both fit in
            // the record, they are joined into one DIB for imageFromDib.
            if (offBmi + cbBmi <= size && offBits + cbBits <= size) {
                const QImage image = imageFromDib(data.mid(pos + int(offBmi), int(cbBmi)) +
                                                  data.mid(pos + int(offBits), int(cbBits)));
                if (!image.isNull())
                    return image;
            }
        }
        if (type == 14)   // end of file
            break;
        pos += int(size);
    }
    return {};
}

enum class PictKind { Unknown, Png, Jpeg, Dib, Bitmap, Wmf, Emf };

// Gathers what a \pict group says: the kind, the data as hex text or, after \bin, as raw bytes,
// the size in pixels, the wanted size in twips, the scale in percent and, for \wbitmap, the row
// layout.
struct Picture {
    PictKind kind = PictKind::Unknown;
    QByteArray hex;
    QByteArray binary;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    int bitmapWidth = 0, bitmapHeight = 0, bitmapBits = 0, bitmapStride = 0;

    // Raw bytes win over hex. Only 1-bit \wbitmap data is drawn, and that QImage is copied because
    // it was built over data's buffer, which is freed on return. An unknown kind lets Qt guess the
    // format from the bytes.
    QImage decode() const
    {
        QByteArray data = binary.isEmpty() ? QByteArray::fromHex(hex) : binary;
        switch (kind) {
        case PictKind::Png: return QImage::fromData(data, "PNG");
        case PictKind::Jpeg: return QImage::fromData(data, "JPEG");
        case PictKind::Dib: return imageFromDib(data);
        case PictKind::Wmf: return imageFromWmf(data);
        case PictKind::Emf: return imageFromEmf(data);
        case PictKind::Bitmap: {
            if (bitmapWidth <= 0 || bitmapHeight <= 0 || bitmapStride <= 0 ||
                data.size() < qint64(bitmapStride) * bitmapHeight)
                return {};
            if (bitmapBits == 1) {
                QImage image(reinterpret_cast<const uchar*>(data.constData()), bitmapWidth, bitmapHeight,
                             bitmapStride, QImage::Format_Mono);
                return image.copy();
            }
            return {};
        }
        case PictKind::Unknown: break;
        }
        return QImage::fromData(data);
    }
};

// ------------------------------------------------------------ reader

struct CharState {
    int font = -1;        // index of the font table; -1: the document's font
    int halfPoints = 0;   // 0: the document's size
    bool bold = false, italic = false, underline = false, strike = false;
    int fore = 0, back = 0;   // colour table entries; 0 automatic
    int vertical = 0;         // 1 superscript, -1 subscript
};

// A tab stop as RTF gives it, in twips; blockFormat makes it relative to the left indent.
struct Tab {
    int twips = 0;
    QTextOption::TabType type = QTextOption::LeftTab;
};

// Paragraph properties as read, in twips. They last until \pard and are set on each paragraph that
// \par or \row ends, and on the last one.
struct ParaState {
    int li = 0, fi = 0, ri = 0, sb = 0, sa = 0;
    Qt::Alignment align = Qt::AlignLeft;
    QList<Tab> tabs;
    // The type that \tqr, \tqc or \tqdec sets holds for the next \tx or \tb only.
    QTextOption::TabType nextTab = QTextOption::LeftTab;
    bool inTable = false;
    int sl = 0;
    bool slmult = false;
    bool bullet = false;
};

// Where a group's plain characters go: into the text, nowhere, the font or colour table, the
// picture's hex data, or the bullet definition, where only \pnlvlblt counts.
enum class Dest { Text, Skip, FontTable, ColorTable, Picture, Bullet };

// One entry per open brace. A new group starts as a copy of the enclosing one, so it inherits
// formats and destination, and they vanish again at its closing brace.
struct Group {
    CharState chr;
    Dest dest = Dest::Text;
    int uc = 1;
};

// Parses RTF in one pass into the cursor's document. Plain characters collect in pending_ and go
// in with the current group's character format whenever that format, the group or the block is
// about to change. Paragraph properties collect in para_ and are set on the cursor's block at each
// \par or \row and at the end. The font table, colour table and pictures are gathered in their own
// destinations first.
class Reader {
public:
    Reader(QTextCursor& cursor) : cursor_(cursor), doc_(cursor.document()) {}

    void run(const QString& text, bool wholeDocument)
    {
        text_ = text;
        pos_ = 0;
        groups_.clear();
        groups_.push_back(Group{});
        const int n = int(text_.size());
        while (pos_ < n) {
            const QChar c = text_[pos_];
            if (c == '{') {
                ++pos_;
                // The pending text has to go in with the enclosing group's format before the new
                // group can change it.
                flush();
                groups_.push_back(groups_.back());
                continue;
            }
            if (c == '}') {
                ++pos_;
                closeGroup();
                // Closing the outermost group ends the reading; anything after it is ignored.
                if (groups_.size() <= 1)
                    break;   // end of the RTF
                continue;
            }
            if (c == '\\') {
                controlWord();
                continue;
            }
            ++pos_;
            // CR and LF in the source are layout, not text.
            if (c == '\r' || c == '\n')
                continue;
            character(c);
        }
        // Example: "{\rtf1 a\par}" read as a whole document leaves an empty block after "a", and
        // that block is deleted so the document gains no empty last line. Otherwise the text after
        // the last break is a paragraph of its own and gets the current paragraph format.
        flush();
        // The paragraph mark that ends the text belongs to the document's end.
        if (wholeDocument && lastWasBreak_ && cursor_.block().text().isEmpty() &&
            cursor_.block().previous().isValid()) {
            cursor_.deletePreviousChar();
        } else {
            applyParagraph(false);
        }
    }

private:
    Group& g() { return groups_.back(); }

    // The group is popped after flushing, and only then can it be seen what ended. A \pict group
    // closing into a non-picture group inserts its picture, and a font entry closing back into the
    // font table stores its name even without a ";". The root group is never popped.
    void closeGroup()
    {
        flush();
        const Group closed = groups_.back();
        if (groups_.size() > 1)
            groups_.pop_back();
        if (closed.dest == Dest::Picture && g().dest != Dest::Picture)
            insertPicture();
        if (closed.dest == Dest::FontTable && g().dest == Dest::FontTable)
            storeFontName();
    }

    // The first name given for a font number wins. A trailing ";" and spaces are cut, and
    // fontName_ is emptied either way.
    void storeFontName()
    {
        QString name = fontName_.trimmed();
        if (name.endsWith(';'))
            name.chop(1);
        if (!name.isEmpty() && currentFont_ >= 0 && !fonts_.contains(currentFont_))
            fonts_.insert(currentFont_, name.trimmed());
        fontName_.clear();
    }

    void character(QChar c)
    {
        if (skipChars_ > 0) {
            --skipChars_;
            return;
        }
        switch (g().dest) {
        case Dest::Text:
            // \cell only leaves pendingCell_ set, and its tab is written when more text of the row
            // follows, so the last cell of a row gets no trailing tab.
            if (pendingCell_) {
                pending_ += '\t';
                pendingCell_ = false;
            }
            pending_ += c;
            lastWasBreak_ = false;
            break;
        case Dest::FontTable:
            if (c == ';')
                storeFontName();
            else
                fontName_ += c;
            break;
        case Dest::ColorTable:
            if (c == ';') {
                // Each ";" closes an entry. An entry with no \red, \green or \blue, such as the
                // table's leading ";", is stored as an invalid colour, so index 0 stays automatic.
                colours_.append(colourSet_ ? QColor(red_, green_, blue_) : QColor());
                red_ = green_ = blue_ = 0;
                colourSet_ = false;
            }
            break;
        case Dest::Picture:
            // Picture data comes as hex digits; whitespace and anything else between them is
            // skipped.
            if (c.isLetterOrNumber())
                picture_.hex += char(c.toLatin1());
            break;
        case Dest::Skip:
        case Dest::Bullet: break;
        }
    }

    // Reads a letter word, an optional signed number and one space that only ends the word.
    // Example: "\fs24 Text" gives word "fs" and param 24, and leaves pos_ on "T". The number is
    // clamped to int, and a "-" with no digits gives hasParam false.
    void controlWord()
    {
        const int n = int(text_.size());
        ++pos_;   // the backslash
        if (pos_ >= n)
            return;
        const QChar c = text_[pos_];
        // A backslash before a non-letter, or before a non-ASCII letter, is a one-character
        // control symbol.
        if (!c.isLetter() || c.unicode() > 127) {
            ++pos_;
            controlSymbol(c);
            return;
        }
        const int start = pos_;
        while (pos_ < n && text_[pos_].unicode() < 128 && text_[pos_].isLetter())
            ++pos_;
        const QString word = text_.mid(start, pos_ - start);
        bool hasParam = false;
        int param = 0;
        if (pos_ < n && (text_[pos_] == '-' || text_[pos_].isDigit())) {
            const int numStart = pos_;
            if (text_[pos_] == '-')
                ++pos_;
            while (pos_ < n && text_[pos_].isDigit())
                ++pos_;
            bool ok = false;
            const qlonglong v = text_.mid(numStart, pos_ - numStart).toLongLong(&ok);
            hasParam = ok;
            param = int(std::clamp<qlonglong>(v, -2147483647LL, 2147483647LL));
        }
        if (pos_ < n && text_[pos_] == ' ')
            ++pos_;
        // \* applies only to the very next control word, so the flag is taken and cleared here.
        const bool starred = starred_;
        starred_ = false;
        handleWord(word, hasParam, param, starred);
    }

    void controlSymbol(QChar c)
    {
        switch (c.unicode()) {
        case '\\':
        case '{':
        case '}': character(c); break;
        case '*': starred_ = true; break;
        case '~': character(QChar(0x00A0)); break;
        case '_': character(QChar(0x2011)); break;
        // An optional hyphen is not shown.
        case '-': break;
        case '\r':
        // A backslash before a line end is a paragraph break.
        case '\n': paragraphBreak(false); break;
        case '\'': {
            // \'hh is one byte of the ANSI code page. Bad hex drops it, and inside a picture it is
            // ignored because only the hex digits count there.
            const QString hex = text_.mid(pos_, 2);
            pos_ += int(hex.size());
            bool ok = false;
            const int byte = hex.toInt(&ok, 16);
            if (!ok)
                return;
            if (g().dest == Dest::Picture)
                return;
            const QString decoded = codepage::fromAnsi(QByteArray(1, char(byte)));
            character(decoded.isEmpty() ? QChar('?') : decoded[0]);
            break;
        }
        default: break;
        }
    }

    // Decides by destination. Destination words come first, then the font table, colour table,
    // picture words and Unicode, and only after those the text and formatting words.
    void handleWord(const QString& w, bool hasParam, int param, bool starred)
    {
        Group& gr = g();
        // Destinations.
        if (starred || isSkippedDestination(w)) {
            // Inside \*\pn only the bullet word is read. {\*\shppict} holds the picture to use and
            // is read like text unless it is already skipped, while its \nonshppict twin is
            // skipped. Any other starred or listed word skips its group, except that an unstarred
            // listed word inside \pict keeps the picture going.
            if (w == "pn")
                gr.dest = Dest::Bullet;
            else if (w == "shppict")
                gr.dest = gr.dest == Dest::Skip ? Dest::Skip : Dest::Text;
            else if (starred || gr.dest != Dest::Picture)
                gr.dest = Dest::Skip;
            return;
        }
        if (gr.dest == Dest::Skip)
            return;
        if (gr.dest == Dest::Bullet) {
            if (w == "pnlvlblt")
                para_.bullet = true;
            return;
        }
        if (w == "fonttbl") {
            gr.dest = Dest::FontTable;
            return;
        }
        if (w == "colortbl") {
            gr.dest = Dest::ColorTable;
            return;
        }
        if (gr.dest == Dest::FontTable) {
            // \fN starts a new entry, and a name still pending for the previous number is stored
            // first.
            if (w == "f") {
                if (!fontName_.trimmed().isEmpty())
                    storeFontName();
                currentFont_ = param;
            }
            return;
        }
        if (gr.dest == Dest::ColorTable) {
            if (w == "red")
                red_ = param, colourSet_ = true;
            else if (w == "green")
                green_ = param, colourSet_ = true;
            else if (w == "blue")
                blue_ = param, colourSet_ = true;
            return;
        }
        if (w == "pict") {
            flush();
            // Text before the picture goes in first, and picture_ is reset so nothing of an
            // earlier \pict carries over.
            gr.dest = Dest::Picture;
            picture_ = Picture{};
            return;
        }
        if (gr.dest == Dest::Picture) {
            pictureWord(w, hasParam, param);
            return;
        }
        // Unicode.
        if (w == "uc") {
            gr.uc = std::max(0, param);
            return;
        }
        if (w == "u") {
            int v = param;
            if (v < 0)
                v += 65536;
            character(QChar(char16_t(v)));
            // The count starts after the character itself has been stored.
            skipChars_ = gr.uc;
            return;
        }
        textWord(w, hasParam, param);
    }

    // Destinations whose content is not document text; their group is skipped even when \* is
    // missing.
    static bool isSkippedDestination(const QString& w)
    {
        static const QStringList skipped = {
            "info", "stylesheet", "header", "footer", "headerl", "headerr", "headerf", "footerl",
            "footerr", "footerf", "pntext", "listtext", "fldinst", "nonshppict", "objdata", "objclass",
            "filetbl", "revtbl", "listtable", "listoverridetable", "generator", "themedata", "latentstyles",
            "datastore", "xmlnstbl", "rsidtbl", "colorschememapping", "pgdsctbl", "footnote", "annotation",
            "bkmkstart", "bkmkend", "template", "userprops", "xe", "tc", "shpinst", "blipuid"};
        return skipped.contains(w);
    }

    void pictureWord(const QString& w, bool hasParam, int param)
    {
        if (w == "pngblip")
            picture_.kind = PictKind::Png;
        else if (w == "jpegblip")
            picture_.kind = PictKind::Jpeg;
        else if (w == "dibitmap")
            picture_.kind = PictKind::Dib;
        else if (w == "wbitmap")
            picture_.kind = PictKind::Bitmap;
        else if (w == "wmetafile")
            picture_.kind = PictKind::Wmf;
        else if (w == "emfblip")
            picture_.kind = PictKind::Emf;
        else if (w == "picw")
            picture_.picw = param;
        else if (w == "pich")
            picture_.pich = param;
        else if (w == "picwgoal")
            picture_.goalw = param;
        else if (w == "pichgoal")
            picture_.goalh = param;
        else if (w == "picscalex")
            picture_.scalex = param;
        else if (w == "picscaley")
            picture_.scaley = param;
        else if (w == "wbmwidthbytes")
            picture_.bitmapStride = param;
        else if (w == "wbmbitspixel")
            picture_.bitmapBits = param;
        else if (w == "bin" && hasParam && param > 0) {
            // \binN takes the next N characters as raw bytes, and toAnsi turns them back into the
            // bytes that Read(QByteArray) decoded. pos_ moves past them so they are not parsed.
            picture_.binary = codepage::toAnsi(text_.mid(pos_, param));
            pos_ += param;
        }
        // A \wbitmap's picw and pich are its size in pixels. They are copied on every word, so
        // whether they come before or after \wbitmap does not matter.
        if (picture_.kind == PictKind::Bitmap) {
            picture_.bitmapWidth = picture_.picw;
            picture_.bitmapHeight = picture_.pich;
        }
    }

    // Sizes in twips become pixels and are then scaled: \picwgoal1440\picscalex50 gives 1440 / 15
    // = 96 pixels, then 48.
    void insertPicture()
    {
        QImage image = picture_.decode();
        double w = picture_.goalw > 0 ? picture_.goalw / TwipsPerPixel : 0;
        double h = picture_.goalh > 0 ? picture_.goalh / TwipsPerPixel : 0;
        // Without a decoded image but with a goal size, a white box of that size keeps the space.
        // With neither, the picture is dropped.
        if (image.isNull()) {
            // A picture we cannot draw keeps its place as a white box.
            if (w <= 0 || h <= 0)
                return;
            image = QImage(std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h))), QImage::Format_RGB32);
            image.fill(Qt::white);
        }
        // Without a goal size, the image's own pixel size is used.
        if (w <= 0)
            w = image.width();
        if (h <= 0)
            h = image.height();
        w = w * picture_.scalex / 100.0;
        h = h * picture_.scaley / 100.0;
        int n = 1;
        QString name;
        // The first free name among rtfpict1, rtfpict2 and so on is taken, so pictures already in
        // the document keep theirs, for example after an earlier Insert.
        do {
            name = QString("rtfpict%1").arg(n++);
        } while (doc_->resource(QTextDocument::ImageResource, QUrl(name)).isValid());
        doc_->addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat format;
        // The image takes the surrounding character format.
        format.merge(charFormat());
        format.setName(name);
        format.setWidth(w);
        format.setHeight(h);
        // A cell ended before the picture gets its tab here, as character() gives it to text.
        if (pendingCell_) {
            cursor_.insertText("\t", charFormat());
            pendingCell_ = false;
        }
        cursor_.insertImage(format);
        lastWasBreak_ = false;
    }

    void textWord(const QString& w, bool hasParam, int param)
    {
        CharState& ch = g().chr;
        // A word with no number or with a nonzero one turns a switch on: \b and \b1 mean bold, \b0
        // means not bold.
        const bool on = !hasParam || param != 0;
        // setChar flushes only on a real change, so a repeated word does not split the pending
        // text into runs.
        auto setChar = [&](auto& field, auto value) {
            if (field != value) {
                flush();
                field = value;
            }
        };
        // Characters.
        if (w == "par") {
            paragraphBreak(false);
        } else if (w == "row") {
            paragraphBreak(true);
        } else if (w == "cell") {
            // Each further \cell with no text in between adds the tab for an empty cell:
            // "a\cell\cell b" reads as "a", two tabs, "b".
            flush();
            if (pendingCell_)
                pending_ += '\t';
            pendingCell_ = true;
        } else if (w == "tab") {
            character('\t');
        } else if (w == "line") {
            character(QChar(0x2028));
        } else if (w == "emdash") {
            character(QChar(0x2014));
        } else if (w == "endash") {
            character(QChar(0x2013));
        } else if (w == "bullet") {
            character(QChar(0x2022));
        } else if (w == "lquote") {
            character(QChar(0x2018));
        } else if (w == "rquote") {
            character(QChar(0x2019));
        } else if (w == "ldblquote") {
            character(QChar(0x201C));
        } else if (w == "rdblquote") {
            character(QChar(0x201D));
        }
        // Character formats.
        else if (w == "plain") {
            flush();
            ch = CharState{};
            // \plain falls back to the \deff font when the font table knows it.
            if (fonts_.contains(defaultFont_))
                ch.font = defaultFont_;
        } else if (w == "f") {
            setChar(ch.font, param);
        } else if (w == "fs") {
            setChar(ch.halfPoints, std::max(0, param));
        } else if (w == "b") {
            setChar(ch.bold, on);
        } else if (w == "i") {
            setChar(ch.italic, on);
        } else if (w == "ulnone") {
            setChar(ch.underline, false);
        } else if (w.startsWith("ul") && w != "ulc") {
            setChar(ch.underline, on);
        } else if (w == "strike") {
            setChar(ch.strike, on);
        } else if (w == "cf") {
            setChar(ch.fore, param);
        } else if (w == "highlight" || w == "cb" || w == "chcbpat") {
            setChar(ch.back, param);
        } else if (w == "super") {
            setChar(ch.vertical, 1);
        } else if (w == "sub") {
            setChar(ch.vertical, -1);
        } else if (w == "nosupersub") {
            setChar(ch.vertical, 0);
        } else if (w == "deff") {
            // The font number used wherever a group names no font.
            defaultFont_ = param;
        }
        // Paragraph formats.
        else if (w == "pard") {
            // \pard resets every paragraph property, including the bullet and the table flag.
            para_ = ParaState{};
        } else if (w == "li") {
            para_.li = param;
        } else if (w == "fi") {
            para_.fi = param;
        } else if (w == "ri") {
            para_.ri = param;
        } else if (w == "sb") {
            para_.sb = param;
        } else if (w == "sa") {
            para_.sa = param;
        } else if (w == "ql") {
            para_.align = Qt::AlignLeft;
        } else if (w == "qc") {
            para_.align = Qt::AlignHCenter;
        } else if (w == "qr") {
            para_.align = Qt::AlignRight;
        } else if (w == "qj") {
            para_.align = Qt::AlignJustify;
        } else if (w == "tqr") {
            para_.nextTab = QTextOption::RightTab;
        } else if (w == "tqc") {
            para_.nextTab = QTextOption::CenterTab;
        } else if (w == "tqdec") {
            para_.nextTab = QTextOption::DelimiterTab;
        } else if (w == "tx" || w == "tb") {
            // The stop keeps the type set just before it, then the type goes back to left.
            para_.tabs.append({param, para_.nextTab});
            para_.nextTab = QTextOption::LeftTab;
        } else if (w == "sl") {
            para_.sl = param;
        } else if (w == "slmult") {
            para_.slmult = param != 0;
        } else if (w == "intbl") {
            para_.inTable = true;
        }
        // Table rows.
        else if (w == "trowd") {
            // Starts a new row definition, made of cell right edges (\cellx, in twips) and the gap
            // (\trgaph).
            cells_.clear();
            gap_ = 0;
        } else if (w == "trgaph") {
            gap_ = param;
        } else if (w == "cellx") {
            cells_.append(param);
        }
    }

    // Builds the Qt format from the current group alone. Fields left at their defaults set
    // nothing, so the document's defaults stay in force; \fs24 gives 12 points.
    QTextCharFormat charFormat() const
    {
        const CharState& ch = groups_.back().chr;
        QTextCharFormat f;
        int font = ch.font;
        if (font < 0 && fonts_.contains(defaultFont_))
            font = defaultFont_;
        if (fonts_.contains(font))
            f.setFontFamilies(QStringList{fonts_.value(font)});
        if (ch.halfPoints > 0)
            f.setFontPointSize(ch.halfPoints / 2.0);
        if (ch.bold)
            f.setFontWeight(QFont::Bold);
        if (ch.italic)
            f.setFontItalic(true);
        if (ch.underline)
            f.setFontUnderline(true);
        if (ch.strike)
            f.setFontStrikeOut(true);
        // A colour index outside the table, or one that points at an entry without values, is
        // ignored.
        if (ch.fore > 0 && ch.fore < colours_.size() && colours_[ch.fore].isValid())
            f.setForeground(colours_[ch.fore]);
        if (ch.back > 0 && ch.back < colours_.size() && colours_[ch.back].isValid())
            f.setBackground(colours_[ch.back]);
        if (ch.vertical > 0)
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (ch.vertical < 0)
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        return f;
    }

    // Inserts the collected text as one run. Callers call this before every change of format,
    // group or block, so each run keeps the format it was written in.
    void flush()
    {
        if (pending_.isEmpty())
            return;
        cursor_.insertText(pending_, charFormat());
        pending_.clear();
    }

    // Turns para_ into a Qt block format, converting twips into pixels: \li720 gives a 48-pixel
    // left margin.
    QTextBlockFormat blockFormat(bool tableRow) const
    {
        QTextBlockFormat f;
        f.setAlignment(para_.align);
        const double left = para_.li / TwipsPerPixel;
        if (para_.li != 0)
            f.setLeftMargin(left);
        // A table row is one block whose cells are tab-separated, and the gap moves the first
        // cell's text: \trgaph108 gives 108 / 15 + 3 = 10.2 pixels.
        if (tableRow)
            f.setTextIndent(gap_ / TwipsPerPixel + 3);   // the first cell's text right of the row's left side
        else if (para_.fi != 0)
            f.setTextIndent(para_.fi / TwipsPerPixel);
        if (para_.ri != 0)
            f.setRightMargin(para_.ri / TwipsPerPixel);
        if (para_.sb != 0)
            f.setTopMargin(para_.sb / TwipsPerPixel);
        if (para_.sa != 0)
            f.setBottomMargin(para_.sa / TwipsPerPixel);
        if (para_.sl != 0) {
            // \sl360\slmult1 gives 360 / 2.4 = 150 percent. A positive \sl without \slmult is a
            // minimum height and a negative one an exact height, both in twips.
            if (para_.slmult)
                f.setLineHeight(para_.sl / 2.4, QTextBlockFormat::ProportionalHeight);
            else if (para_.sl > 0)
                f.setLineHeight(para_.sl / TwipsPerPixel, QTextBlockFormat::MinimumHeight);
            else
                f.setLineHeight(-para_.sl / TwipsPerPixel, QTextBlockFormat::FixedHeight);
        }
        // A table row gets one stop per boundary except the last, which is the row's right edge:
        // boundaries 2000 and 4000 with \trgaph108 and no indent give one stop at (2000 + 108) /
        // 15 + 3 = 143.5 pixels. Other paragraphs' stops become relative to the left indent, as Qt
        // counts them.
        QList<QTextOption::Tab> tabs;
        if (tableRow) {
            // The row's boundaries and gap are kept on the block so that Write can give them back.
            f.setProperty(TableRowProperty, true);
            QList<int> cells = cells_;
            f.setProperty(CellBoundariesProperty, QVariant::fromValue(cells));
            f.setProperty(CellGapProperty, gap_);
            // Each cell's text starts right of the boundary before it.
            for (int i = 0; i + 1 < cells.size(); ++i)
                tabs.append(QTextOption::Tab((cells[i] + gap_ - para_.li) / TwipsPerPixel + 3, QTextOption::LeftTab));
        } else {
            for (const Tab& t : para_.tabs)
                tabs.append(QTextOption::Tab((t.twips - para_.li) / TwipsPerPixel, t.type));
        }
        if (!tabs.isEmpty())
            f.setTabPositions(tabs);
        return f;
    }

    // Sets the format on the block the cursor is in; paragraphBreak calls this before it starts
    // the next block.
    void applyParagraph(bool tableRow)
    {
        cursor_.setBlockFormat(blockFormat(tableRow));
        if (para_.bullet && !tableRow) {
            QTextBlock previous = cursor_.block().previous();
            // A bullet paragraph joins the disc list of the paragraph before it, so consecutive
            // bullets form one list; otherwise it starts a new list.
            if (previous.isValid() && previous.textList() && previous.textList()->format().style() == QTextListFormat::ListDisc)
                previous.textList()->add(cursor_.block());
            else
                cursor_.createList(QTextListFormat::ListDisc);
        }
    }

    void paragraphBreak(bool tableRow)
    {
        // A line-end control symbol inside a table, bullet or picture group is no paragraph.
        if (g().dest != Dest::Text)
            return;
        flush();
        pendingCell_ = false;
        applyParagraph(tableRow);
        // The new block starts with a default block format, which the next applyParagraph
        // replaces, and with the current character format.
        cursor_.insertBlock(QTextBlockFormat(), charFormat());
        // run uses this flag to tell whether the text ended on a break.
        lastWasBreak_ = true;
    }

    QTextCursor& cursor_;
    QTextDocument* doc_;
    QString text_;
    int pos_ = 0;
    // The stack of open groups.
    std::vector<Group> groups_;
    QString pending_;
    // Set by \cell: a tab is owed before the next text or picture of the row.
    bool pendingCell_ = false;
    bool starred_ = false;
    bool lastWasBreak_ = false;
    int skipChars_ = 0;
    // Maps a font number to its family name from the font table.
    QMap<int, QString> fonts_;
    // The font number of the table entry being read.
    int currentFont_ = -1;
    int defaultFont_ = 0;
    QString fontName_;
    // The colour table; index 0 is its leading empty entry.
    QList<QColor> colours_;
    // Components of the colour entry being read; colourSet_ tells whether any of them was given.
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colourSet_ = false;
    Picture picture_;
    ParaState para_;
    // The right edges of the current row's cells, in twips.
    QList<int> cells_;
    int gap_ = 0;
};

// Plain text goes in as it is, with CR LF and lone CR turned into line breaks, and the result is
// false. RTF is parsed from its first brace as one undo step, and the result is true.
bool readInto(const QString& text, QTextCursor& cursor, bool wholeDocument)
{
    if (!IsRtf(text)) {
        cursor.insertText(QString(text).replace("\r\n", "\n").replace('\r', '\n'));
        return false;
    }
    cursor.beginEditBlock();
    Reader reader(cursor);
    reader.run(text.mid(text.indexOf('{')), wholeDocument);
    cursor.endEditBlock();
    return true;
}

// ------------------------------------------------------------ writer

struct RunState {
    // The run format written out last. Font and size start at -1, meaning none yet, so the first
    // run always states both.
    int font = -1;
    int halfPoints = -1;
    bool bold = false, italic = false, underline = false, strike = false;
    int fore = 0, back = 0;
    int vertical = 0;
};

// Walks the document's blocks and fragments once, building the body while it collects the fonts
// and colours used. The header with the font and colour tables goes in front at the end, when both
// tables are complete. Control words wait in control_ and reach the body just before the text or
// picture they apply to, or at the end of the paragraph.
class Writer {
public:
    explicit Writer(const QTextDocument* doc) : doc_(doc) {}

    QString run()
    {
        QString lastPara;
        for (QTextBlock block = doc_->begin(); block.isValid(); block = block.next()) {
            const QTextBlockFormat bf = block.blockFormat();
            // A block that Read marked as a table row is written as a row again: its definition
            // first, then its text with the tabs turned back into \cell.
            const bool tableRow = bf.boolProperty(TableRowProperty);
            QString para = paragraph(bf, tableRow, block.textList() != nullptr);
            if (tableRow) {
                QString row = "\\trowd\\trgaph" + QString::number(bf.intProperty(CellGapProperty));
                for (int x : bf.property(CellBoundariesProperty).value<QList<int>>())
                    row += "\\cellx" + QString::number(x);
                body_ += row + "\r\n";
                // After a row definition the paragraph properties have to be stated again.
                lastPara.clear();
            }
            // Paragraph properties carry over across \par, so a paragraph formatted like the one
            // before writes none. List paragraphs always write theirs with the bullet definition,
            // which the reader picks up through \pnlvlblt while it skips \pntext.
            if (para != lastPara || block.textList()) {
                control_ += para;
                if (block.textList())
                    control_ += "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'b7}}";
                lastPara = block.textList() ? QString() : para;
            }
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.isValid())
                    continue;
                const QTextCharFormat cf = fragment.charFormat();
                state(cf);
                if (cf.isImageFormat()) {
                    // A fragment of images holds one object character per image, so each character
                    // gets its own picture.
                    for (int i = 0; i < fragment.length(); ++i)
                        picture(cf.toImageFormat());
                    continue;
                }
                text(fragment.text(), tableRow);
            }
            if (tableRow) {
                control_ += "\\cell\\row";
            } else {
                control_ += "\\par";
            }
            // Each paragraph ends its line. Control words with no text after them, such as a
            // format change on an empty paragraph, go out here.
            body_ += control_ + "\r\n";
            control_.clear();
        }
        // The fonts in the order of their first use; the first is the default.
        if (fonts_.isEmpty())
            fonts_.append(doc_->defaultFont().family());
        // \deff0 makes the first font used the default, which is what the reader falls back to.
        QString out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl";
        for (int i = 0; i < fonts_.size(); ++i)
            out += QString("{\\f%1\\fnil\\fcharset0 %2;}").arg(i).arg(escapedName(fonts_[i]));
        out += "}\r\n";
        // The colour table starts with an empty entry, so colourIndex numbers from 1 and 0 means
        // automatic.
        if (!colours_.isEmpty()) {
            out += "{\\colortbl ;";
            for (const QColor& c : colours_)
                out += QString("\\red%1\\green%2\\blue%3;").arg(c.red()).arg(c.green()).arg(c.blue());
            out += "}\r\n";
        }
        out += "\\viewkind4\\uc1" + body_ + "}\r\n";
        return out;
    }

private:
    static QString escapedName(const QString& name)
    {
        QString out;
        for (QChar c : name)
            out += escapedChar(c);
        return out;
    }

    static QString escapedChar(QChar c)
    {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}')
            return QString("\\") + c;
        if (u == '\t')
            return "\\tab ";
        if (u == 0x2028)
            return "\\line ";
        if (u == 0x00A0)
            return "\\~";
        if (u < 0x20)
            return {};
        if (u < 0x80)
            return QString(c);
        if (codepage::isAnsiChar(c)) {
            const QByteArray b = codepage::toAnsi(QString(c));
            return QString("\\'%1").arg(uchar(b.at(0)), 2, 16, QChar('0'));
        }
        return QString("\\u%1?").arg(int(qint16(u)));
    }

    // Always starts with \pard so nothing of the paragraph before is kept. Pixels become twips,
    // and values that round to 0 twips are left out.
    QString paragraph(const QTextBlockFormat& bf, bool tableRow, bool bullet) const
    {
        auto twips = [](double px) { return QString::number(std::lround(px * TwipsPerPixel)); };
        QString p = "\\pard";
        if (tableRow)
            p += "\\intbl";
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        // Centre is checked first, so a format carrying several horizontal flags writes only one
        // of them.
        if (a & Qt::AlignHCenter)
            p += "\\qc";
        else if (a & Qt::AlignRight)
            p += "\\qr";
        else if (a & Qt::AlignJustify)
            p += "\\qj";
        // List paragraphs get a fixed hanging indent in place of their own indent and left margin.
        if (bullet)
            p += "\\fi-360\\li720";
        else {
            // A table row's indent comes from \trgaph when it is read, so it is not written as
            // \fi.
            if (!tableRow && std::lround(bf.textIndent() * TwipsPerPixel) != 0)
                p += "\\fi" + twips(bf.textIndent());
            if (std::lround(bf.leftMargin() * TwipsPerPixel) != 0)
                p += "\\li" + twips(bf.leftMargin());
        }
        if (std::lround(bf.rightMargin() * TwipsPerPixel) != 0)
            p += "\\ri" + twips(bf.rightMargin());
        if (std::lround(bf.topMargin() * TwipsPerPixel) != 0)
            p += "\\sb" + twips(bf.topMargin());
        if (std::lround(bf.bottomMargin() * TwipsPerPixel) != 0)
            p += "\\sa" + twips(bf.bottomMargin());
        if (bf.hasProperty(QTextFormat::LineHeightType)) {
            switch (bf.lineHeightType()) {
            case QTextBlockFormat::ProportionalHeight:
                // 150 percent becomes \sl360\slmult1, which the reader turns back into 150; 100
                // percent is single spacing and is left out.
                if (std::lround(bf.lineHeight()) != 100)
                    p += "\\sl" + QString::number(std::lround(bf.lineHeight() * 2.4)) + "\\slmult1";
                break;
            case QTextBlockFormat::MinimumHeight:
                p += "\\sl" + twips(bf.lineHeight()) + "\\slmult0";
                break;
            case QTextBlockFormat::FixedHeight:
                // An exact height is written as a negative \sl, which is how the reader expects
                // it.
                p += "\\sl-" + twips(bf.lineHeight()) + "\\slmult0";
                break;
            default: break;
            }
        }
        if (!tableRow) {
            for (const QTextOption::Tab& t : bf.tabPositions()) {
                if (t.type == QTextOption::RightTab)
                    p += "\\tqr";
                else if (t.type == QTextOption::CenterTab)
                    p += "\\tqc";
                else if (t.type == QTextOption::DelimiterTab)
                    p += "\\tqdec";
                // Qt's stops are relative to the left margin and RTF's are not: a stop at 144
                // pixels with a 48-pixel margin becomes \tx2880.
                p += "\\tx" + twips(t.position + bf.leftMargin());
            }
        }
        return p;
    }

    // Fonts are numbered in the order of their first use.
    int fontIndex(const QString& family)
    {
        int i = int(fonts_.indexOf(family));
        if (i < 0) {
            fonts_.append(family);
            i = int(fonts_.size()) - 1;
        }
        return i;
    }

    // No brush gives 0, meaning automatic. Equal RGB values share one entry, and new colours are
    // numbered from 1.
    int colourIndex(const QBrush& brush)
    {
        if (brush.style() == Qt::NoBrush)
            return 0;
        const QColor c = brush.color().toRgb();
        for (int i = 0; i < colours_.size(); ++i)
            if (colours_[i].rgb() == c.rgb())
                return i + 1;
        colours_.append(c);
        return int(colours_.size());
    }

    // Works out the fragment's full run format and writes control words only for what differs from
    // the previous run, then remembers the new format.
    void state(const QTextCharFormat& cf)
    {
        // Properties the fragment does not set are taken from the document's default font.
        const QFont f = cf.font().resolve(doc_->defaultFont());
        RunState s;
        QString family = f.families().value(0);
        if (family.isEmpty())
            family = f.family();
        s.font = fontIndex(family);
        // A size given in pixels, or no size at all, falls back to the document's size and then to
        // 12 points; 10.5 points becomes \fs21.
        double points = f.pointSizeF();
        if (points <= 0)
            points = doc_->defaultFont().pointSizeF();
        if (points <= 0)
            points = 12;
        s.halfPoints = int(std::lround(points * 2));
        s.bold = f.bold();
        s.italic = f.italic();
        s.underline = f.underline();
        s.strike = f.strikeOut();
        s.fore = colourIndex(cf.foreground());
        s.back = colourIndex(cf.background());
        if (cf.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            s.vertical = 1;
        else if (cf.verticalAlignment() == QTextCharFormat::AlignSubScript)
            s.vertical = -1;
        RunState& c = current_;
        if (s.font != c.font)
            control_ += "\\f" + QString::number(s.font);
        if (s.halfPoints != c.halfPoints)
            control_ += "\\fs" + QString::number(s.halfPoints);
        if (s.bold != c.bold)
            control_ += s.bold ? "\\b" : "\\b0";
        if (s.italic != c.italic)
            control_ += s.italic ? "\\i" : "\\i0";
        if (s.underline != c.underline)
            control_ += s.underline ? "\\ul" : "\\ulnone";
        if (s.strike != c.strike)
            control_ += s.strike ? "\\strike" : "\\strike0";
        if (s.fore != c.fore)
            control_ += "\\cf" + QString::number(s.fore);
        if (s.back != c.back)
            control_ += "\\highlight" + QString::number(s.back);
        if (s.vertical != c.vertical)
            control_ += s.vertical > 0 ? "\\super" : s.vertical < 0 ? "\\sub" : "\\nosupersub";
        c = s;
    }

    // Tabs in a table row are cell ends. Pending control words go first, followed by a space that
    // ends the last word, but only when there is text to write.
    void text(const QString& t, bool tableRow)
    {
        QString out;
        for (QChar c : t) {
            // Image characters are written by picture, not as text.
            if (c == QChar::ObjectReplacementCharacter)
                continue;
            if (tableRow && c == '\t')
                out += "\\cell ";
            else
                out += escapedChar(c);
        }
        if (out.isEmpty())
            return;
        if (!control_.isEmpty()) {
            body_ += control_ + " ";
            control_.clear();
        }
        body_ += out;
    }

    // Every picture is written as PNG, whatever format it was read in. The wanted size is the
    // format's width and height, else the image's own size, converted to twips.
    void picture(const QTextImageFormat& format)
    {
        const QVariant resource = doc_->resource(QTextDocument::ImageResource, QUrl(format.name()));
        QImage image = resource.value<QImage>();
        if (image.isNull())
            image = resource.value<QPixmap>().toImage();
        if (image.isNull())
            return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const double w = format.width() > 0 ? format.width() : image.width();
        const double h = format.height() > 0 ? format.height() : image.height();
        // Pending control words go straight before the group, whose brace ends them.
        body_ += control_;
        control_.clear();
        body_ += QString("{\\pict\\pngblip\\picw%1\\pich%2\\picwgoal%3\\pichgoal%4\r\n")
                     .arg(image.width())
                     .arg(image.height())
                     .arg(std::lround(w * TwipsPerPixel))
                     .arg(std::lround(h * TwipsPerPixel));
        const QByteArray hex = png.toHex();
        // The hex data goes out in lines of 128 characters.
        for (int i = 0; i < hex.size(); i += 128)
            body_ += QString::fromLatin1(hex.mid(i, 128)) + "\r\n";
        body_ += "}";
    }

    const QTextDocument* doc_;
    QStringList fonts_;
    QList<QColor> colours_;
    // The paragraphs written so far, without the header.
    QString body_;
    // Control words not yet followed by text.
    QString control_;
    RunState current_;
};

} // namespace

// True when the text starts with "{\rtf" after any leading whitespace.
bool IsRtf(const QString& text)
{
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.mid(i, 5) == "{\\rtf";
}

// Replaces the whole document. The result is false when the text was not RTF and went in as plain
// text.
bool Read(const QString& rtf, QTextDocument* doc)
{
    doc->clear();
    QTextCursor cursor(doc);
    return readInto(rtf, cursor, true);
}

// The bytes are decoded through codepage::fromAnsi first.
bool Read(const QByteArray& rtf, QTextDocument* doc)
{
    return Read(codepage::fromAnsi(rtf), doc);
}

// Pastes at the cursor, replacing any selection. A final paragraph break is kept, because this is
// not the document's end.
bool Insert(const QString& rtf, QTextCursor& cursor)
{
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    return readInto(rtf, cursor, false);
}

QString Write(const QTextDocument* doc)
{
    return Writer(doc).run();
}

// Qt keeps tab stops relative to the left margin, and this adds the margin back: a stop at 96 with
// a 48-pixel margin gives 144.
QList<double> AbsoluteTabs(const QTextBlockFormat& format)
{
    QList<double> out;
    for (const QTextOption::Tab& t : format.tabPositions())
        out.append(t.position + format.leftMargin());
    return out;
}

// Works the other way, and every stop becomes a left tab.
void SetAbsoluteTabs(QTextBlockFormat& format, const QList<double>& pixels)
{
    QList<QTextOption::Tab> tabs;
    for (double p : pixels)
        tabs.append(QTextOption::Tab(p - format.leftMargin(), QTextOption::LeftTab));
    format.setTabPositions(tabs);
}

// No line height or single height gives {0, 0}, and any non-proportional height gives {5, 20}.
// 100, 150 and 200 percent give rules 0, 1 and 2 with spacing 20, 30 and 40. Any other percentage
// gives rule 5 with percent / 5, so 120 percent is {5, 24}.
LineSpacing ParagraphLineSpacing(const QTextBlockFormat& format)
{
    if (!format.hasProperty(QTextFormat::LineHeightType) ||
        format.lineHeightType() == QTextBlockFormat::SingleHeight)
        return {0, 0};
    if (format.lineHeightType() != QTextBlockFormat::ProportionalHeight)
        return {5, 20};
    const long percent = std::lround(format.lineHeight());
    if (percent == 100)
        return {0, 20};
    if (percent == 150)
        return {1, 30};
    if (percent == 200)
        return {2, 40};
    return {5, int(std::lround(format.lineHeight() / 5))};
}

// Works the other way and is always proportional. Rules 0 to 2 give 100, 150 and 200 percent
// whatever the spacing. Any other rule gives spacing × 5 percent, so {5, 24} gives 120 and {5, 20}
// gives 100.
void SetParagraphLineSpacing(QTextBlockFormat& format, const LineSpacing& spacing)
{
    switch (spacing.Rule) {
    case 0: format.setLineHeight(100, QTextBlockFormat::ProportionalHeight); break;
    case 1: format.setLineHeight(150, QTextBlockFormat::ProportionalHeight); break;
    case 2: format.setLineHeight(200, QTextBlockFormat::ProportionalHeight); break;
    default: format.setLineHeight(spacing.Spacing * 5.0, QTextBlockFormat::ProportionalHeight); break;
    }
}

} // namespace rtf
