/*
 * Builds PDF files in memory with libqpdf. Each page's canvas writes content-stream operators as
 * text and notes the fonts and pictures it uses, while the fonts, the Unicode font's glyphs, the
 * pictures and the viewer settings live in the document's shared Impl. writeTo turns all of that
 * into page objects, catalog entries, outlines and an info dictionary, then hands the file to a
 * pipeline, either a byte array or an atomic file. Positions and sizes in layout units are halved
 * into points as they are written. A picture of at most 256 colours becomes palette indexes, and
 * pictures are compressed in fixed pieces across threads into one zlib stream. The Unicode font is
 * subset from the glyphs used so far each time the file is written.
 */
#include "platform/PdfWriter.h"
#include "platform/ThreadPool.h"

#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/PdfFontWidths.h"
#include "platform/PdfOutput.h"
#include "platform/TrueTypeFont.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QMap>
#include <QPainter>
#include <QSet>
#include <QTimeZone>

// The qpdf headers ask which smart pointer their API hands out: the standard one.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <thread>
#include <vector>
#include <zlib.h>

namespace platform {

// A single static shared by every caller; it starts false and callers change it by assigning
// through the returned reference.
bool& RightToLeftText()
{
    static bool on = false;
    return on;
}

// Assignable through the returned reference; unicodeFont compares this path on each call and loads
// the file again when it has changed.
QString& UnicodeFontFile()
{
    static QString path = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return path;
}

// Resolves a name in three steps: the table of application names, then any name the width tables
// already know (passed on as it is), then Courier. For example "Arial-Bold" gives
// "Helvetica-Bold", "Times-Bold" is kept if StandardFontWidths knows it, and an unknown "Foo"
// gives "Courier".
QString StandardFontName(const QString& name)
{
    static const QHash<QString, QString> map = {
        {"Arial", "Helvetica"},
        {"Arial-Bold", "Helvetica-Bold"},
        {"Arial-Italic", "Helvetica-Oblique"},
        {"Arial-BoldItalic", "Helvetica-BoldOblique"},
        {"FixedWidth", "Courier"},
        {"FixedWidth-Bold", "Courier-Bold"},
        {"FixedWidth-Italic", "Courier-Oblique"},
        {"FixedWidth-BoldItalic", "Courier-BoldOblique"},
        {"Times", "Times-Roman"},
        // A handwriting face is none of the standard fonts; the italic serif
        // comes closest on every viewer.
        {"Script", "Times-Italic"},
    };
    const auto it = map.constFind(name);
    if (it != map.constEnd())
        return *it;
    if (StandardFontWidths(name.toLatin1().constData()))
        return name;
    return "Courier";
}

// Gives a Qt font whose faces stand in for a standard PDF font, so that text can be laid out with
// Qt at the widths the PDF will show.
QFont StandardFontLayoutFont(const QString& baseFont)
{
    struct Twin {
        const char* prefix;
        const char* family;
        const char* file;
        const char* alias;   // what the font configuration gives the same widths for
    };
    static const Twin twins[] = {
        {"Times", "Liberation Serif", "LiberationSerif", "Times"},
        {"Courier", "Liberation Mono", "LiberationMono", "Courier"},
        {"Helvetica", "Liberation Sans", "LiberationSans", "Helvetica"},
    };
    const QString base = StandardFontName(baseFont);
    // Helvetica's twin is the default for any name none of the prefixes matches.
    const Twin* twin = &twins[2];
    for (const Twin& t : twins)
        if (base.startsWith(QLatin1String(t.prefix)))
            twin = &t;
    // The faces are added to the application's fonts once, from their files.
    static bool added = false;
    // Fonts can be registered only once a GUI application exists; until then added stays false and
    // a later call tries again.
    if (!added && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        added = true;
        for (const Twin& t : twins)
            for (const char* style : {"Regular", "Bold", "Italic", "BoldItalic"})
                QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/liberation/")
                                                  + QLatin1String(t.file) + QLatin1Char('-') + QLatin1String(style)
                                                  + QStringLiteral(".ttf"));
    }
    QFont font;
    // The Liberation family is asked for first, and the alias serves when the files could not be
    // added.
    font.setFamilies({QLatin1String(twin->family), QLatin1String(twin->alias)});
    font.setBold(base.contains(QLatin1String("Bold")));
    font.setItalic(base.contains(QLatin1String("Italic")) || base.contains(QLatin1String("Oblique")));
    // No kerning and no hinting, so that Qt's advances follow the plain design widths the PDF text
    // is drawn with.
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferOutline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

namespace {

// Formats a number for the content stream: values within 0.00005 of zero become "0", multiples of
// 1/16 are written exactly, and anything else gets four decimals with trailing zeros dropped.
// Example: 12.5 gives 200 sixteenths, m % 16 = 8, 8 x 625 = 5000, which shrinks to "5" with one
// place, so the result is "12.5".
QByteArray num(double v)
{
    if (std::fabs(v) < 0.00005)
        return "0";
    // Sixteenths (every whole and half layout unit) have at most four
    // decimals: written exactly without the general conversion.
    if (const double sixteenths = v * 16; std::fabs(v) < 1e12 && sixteenths == std::floor(sixteenths)) {
        const qint64 n = qint64(sixteenths);
        const quint64 m = quint64(n < 0 ? -n : n);
        char digits[32];
        char* end = digits + sizeof digits;
        char* p = end;
        // A remainder of k sixteenths is exactly k x 625 ten-thousandths. For example 1/16 gives
        // 625, written as ".0625", and 8/16 gives 5000, written as ".5".
        if (quint64 tenThousandths = (m % 16) * 625) {
            int places = 4;
            while (tenThousandths % 10 == 0) {
                tenThousandths /= 10;
                --places;
            }
            for (; places > 0; --places, tenThousandths /= 10)
                *--p = char('0' + tenThousandths % 10);
            *--p = '.';
        }
        quint64 whole = m / 16;
        do {
            *--p = char('0' + whole % 10);
            whole /= 10;
        } while (whole);
        if (n < 0)
            *--p = '-';
        return QByteArray(p, end - p);
    }
    // The general path, for example 1/3 gives "0.3333" and 2.1 gives "2.1000" trimmed to "2.1".
    QByteArray s = QByteArray::number(v, 'f', 4);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s;
}

// Builds a PDF literal string. Parentheses and backslashes are escaped, CR and LF become \r and \n
// so that the operator stays on its own content line, and every other byte, 8-bit codes included,
// passes through unchanged.
QByteArray pdfString(const QByteArray& bytes)
{
    QByteArray out = "(";
    for (char c : bytes) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += ')';
    return out;
}

// A PDF name of letters, digits and a few signs: anything else becomes "_".
QByteArray resourceName(const QString& name)
{
    // Different names can map to the same result (for example "a b" and "a/b" both give "a_b");
    // newImageResource numbers such duplicates apart.
    QByteArray out;
    for (QChar c : name) {
        const ushort u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-' || u == '.')
            out += char(u);
        else
            out += '_';
    }
    return out;
}

// Compresses the whole buffer as one zlib stream at the default level into a buffer of
// compressBound's worst-case size, trimmed afterwards. Gives an empty string when compress2 fails.
std::string flate(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                  uLong(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// Pictures are compressed in pieces of a fixed size, side by side: each
// piece is a deflate stream of its own, ended on a byte boundary (the last
// one finished), so the pieces in their order make one zlib stream, and the
// bytes do not depend on how many threads compressed them. The run-length
// strategy suits plan pictures (large areas of one colour, thin lines) and
// needs no window into the piece before; on a plan picture of 1128 x 700
// pixels (2.4 MB) it took a third of the time of the default strategy for
// 24 % more bytes (15.6 instead of 12.6 KB), and the fastest levels of the
// default strategy were no faster and 85 % larger.
constexpr qsizetype PicturePiece = 256 * 1024;
// Every core by default: the pieces of a picture go to the threads of the
// program's pool that are idle, the thread that made the picture takes its
// share (no thread is started for a picture: starting threads for each one
// cost more than it saved).
std::atomic<int> pictureThreads{0};

// A thread's compressor, kept for the next piece (reset, not made anew:
// making one costs about 300 KB of fresh memory each time), with room for the
// worst case of a piece.
class PieceCompressor {
public:
    PieceCompressor()
    {
        // The negative window bits ask for raw deflate, without a zlib header or trailer;
        // flatePicture writes both once around all the pieces.
        ready_ = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_RLE) == Z_OK;
        if (ready_)
            room_.resize(deflateBound(&z_, uLong(PicturePiece)) + 16);
    }
    ~PieceCompressor()
    {
        if (ready_)
            deflateEnd(&z_);
    }
    PieceCompressor(const PieceCompressor&) = delete;
    PieceCompressor& operator=(const PieceCompressor&) = delete;

    // One piece of at most PicturePiece bytes as a deflate stream ended on a
    // byte boundary (finished when last); false when zlib failed.
    bool pack(const Bytef* in, qsizetype length, bool last, std::string& packed)
    {
        // A reset starts a new stream, so no piece refers back into the one before it, and
        // total_out counts from zero again.
        if (!ready_ || deflateReset(&z_) != Z_OK)
            return false;
        z_.next_in = const_cast<Bytef*>(in);
        z_.avail_in = uInt(length);
        z_.next_out = reinterpret_cast<Bytef*>(room_.data());
        z_.avail_out = uInt(room_.size());
        // A sync flush ends a middle piece on a byte boundary without the final-block bit, so the
        // next piece's blocks can follow it directly; Z_FINISH marks the last piece as the end of
        // the stream.
        const int r = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
        // Kept at its real size (a plan's piece shrinks to a few KB).
        packed.assign(room_.data(), z_.total_out);
        // Failure also covers input left over, which would mean the room was too small.
        return (last ? r == Z_STREAM_END : r == Z_OK) && z_.avail_in == 0;
    }

private:
    z_stream z_{};
    bool ready_ = false;
    std::vector<char> room_;
};

// Adler-32 of data as it is written, a byte or a run of one byte at a time
// (a run costs no more than a byte: plan pictures are mostly runs).
class RunningAdler {
public:
    void add(uchar value, qsizetype count)
    {
        // Each byte adds its value to a and the new a to b.
        const quint64 n = quint64(count);
        // For a run of n bytes of value v, a grows by n·v and b by n·a + v·n(n+1)/2, all modulo
        // 65521. Example: from a = 1, b = 0, add(5, 3) gives b = 3 + 30 = 33 and a = 16, the same
        // as adding 5 three times (a: 6, 11, 16; b: 6, 17, 33).
        b_ = (b_ + n % Base * a_ + quint64(value) * ((n * (n + 1) / 2) % Base)) % Base;
        a_ = (a_ + n % Base * value) % Base;
    }
    // The zlib layout: b in the high 16 bits, a in the low ones.
    uLong sum() const { return uLong(b_ << 16 | a_); }

private:
    static constexpr quint64 Base = 65521;
    quint64 a_ = 1, b_ = 0;
};

// `sum`: the data's Adler-32 when the caller knows it.
std::string flatePicture(const uchar* data, qsizetype total, const uLong* sum = nullptr)
{
    // At least one piece, so an empty picture still gets a finished stream. For example 614400
    // bytes give 3 pieces of 262144, 262144 and 90112 bytes.
    const int pieces = int(std::max<qsizetype>(1, (total + PicturePiece - 1) / PicturePiece));
    std::vector<std::string> packed(static_cast<size_t>(pieces));
    std::vector<uLong> sums(static_cast<size_t>(pieces));
    std::vector<char> ok(static_cast<size_t>(pieces), 0);
    // Each call writes only the slots of its own index in packed, sums and ok, so the pieces do
    // not share any slot however they are spread over threads.
    RunPieces(pieces, pictureThreads.load(), [&](int i) {
        // One compressor per thread, kept for every later piece and picture that thread packs.
        thread_local PieceCompressor compressor;
        const qsizetype from = qsizetype(i) * PicturePiece;
        const qsizetype length = std::min(PicturePiece, total - from);
        const Bytef* in = data + from;
        ok[size_t(i)] = compressor.pack(in, length, i == pieces - 1, packed[size_t(i)]);
        // Each piece's own checksum, joined in order below with adler32_combine; this is skipped
        // when the caller already supplied the sum.
        if (!sum)
            sums[size_t(i)] = adler32(adler32(0, nullptr, 0), in, uInt(length));
    });
    // zlib header (deflate, 32 KB window, FCHECK so that the pair is a
    // multiple of 31), the pieces, the Adler-32 of all data.
    size_t size = 2 + 4;
    // A single failed piece makes the whole result empty.
    for (int i = 0; i < pieces; ++i) {
        if (!ok[size_t(i)])
            return {};
        size += packed[size_t(i)].size();
    }
    std::string out;
    out.reserve(size);
    out.append("\x78\x01", 2);
    uLong all = adler32(0, nullptr, 0);
    for (int i = 0; i < pieces; ++i) {
        out += packed[size_t(i)];
        // Each piece's memory is released as soon as it is appended, so the packed data is not
        // held twice.
        std::string().swap(packed[size_t(i)]);
        const qsizetype length = std::min(PicturePiece, total - qsizetype(i) * PicturePiece);
        // adler32_combine needs the length of the piece being added. When a sum was passed in, the
        // sums stay zero and this result is replaced right after.
        all = adler32_combine(all, sums[size_t(i)], z_off_t(length));
    }
    if (sum)
        all = *sum;
    // The Adler-32 trailer, most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((all >> shift) & 0xff);
    return out;
}

// Formats a PDF date. UTC gets "Z" and any other offset gets +HH'mm' or -HH'mm'. For example an
// offset of -12600 s is 210 minutes, which gives "-03'30'".
QByteArray pdfDate(const QDateTime& when)
{
    QByteArray s = "D:" + when.toString("yyyyMMddHHmmss").toLatin1();
    const int offset = when.offsetFromUtc();
    if (offset == 0)
        return s + "Z";
    const int minutes = std::abs(offset) / 60;
    s += offset > 0 ? '+' : '-';
    s += QString("%1'%2'").arg(minutes / 60, 2, 10, QChar('0')).arg(minutes % 60, 2, 10, QChar('0')).toLatin1();
    return s;
}

// The Unicode font of the file named now, read once.
const TrueTypeFont* unicodeFont()
{
    // The state is static: the font is loaded again only when the path changes, so a path that
    // failed once is not retried, and a null result means no usable Unicode font.
    static QString loadedPath;
    static TrueTypeFont font;
    static bool tried = false;
    if (!tried || loadedPath != UnicodeFontFile()) {
        tried = true;
        loadedPath = UnicodeFontFile();
        font.load(loadedPath);
    }
    return font.isValid() ? &font : nullptr;
}

// At least four upper-case hex digits, for example 65 gives "0041"; a value above 0xFFFF gives
// more.
QByteArray hex4(uint value) { return QByteArray::number(value, 16).toUpper().rightJustified(4, '0'); }

// A map from the glyph numbers of the text back to its characters.
QByteArray toUnicodeCMap(const QMap<int, QString>& characters)
{
    // Fixed header of an Identity-to-Unicode CMap with a two-byte code space, matching the
    // two-byte glyph codes ShowText writes.
    QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    QList<int> glyphs = characters.keys();
    // Entries go in blocks of at most 100, the most one bfchar block may hold; for example 250
    // glyphs give blocks of 100, 100 and 50.
    for (qsizetype from = 0; from < glyphs.size(); from += 100) {
        const qsizetype n = std::min<qsizetype>(100, glyphs.size() - from);
        map += QByteArray::number(n) + " beginbfchar\n";
        for (qsizetype i = from; i < from + n; ++i) {
            QByteArray text;
            // The text is written as UTF-16 units, so a character outside the BMP appears as its
            // two surrogates in one entry.
            for (QChar c : characters.value(glyphs[i]))
                text += hex4(c.unicode());
            map += "<" + hex4(uint(glyphs[i])) + "> <" + text + ">\n";
        }
        map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return map;
}

// UseNone, and any value not listed, gives /UseNone.
const char* pageModeName(PdfPageMode mode)
{
    switch (mode) {
    case PdfPageMode::UseOutlines: return "/UseOutlines";
    case PdfPageMode::UseThumbs: return "/UseThumbs";
    case PdfPageMode::FullScreen: return "/FullScreen";
    case PdfPageMode::UseNone: break;
    }
    return "/UseNone";
}

// mgr must stay the first member: libjpeg holds only a pointer to it, and jpegErrorExit casts that
// pointer back to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's error exit, which would end the process. The message is kept, and control
// jumps back to the setjmp in AddJpegImage.
void jpegErrorExit(j_common_ptr info)
{
    auto* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

} // namespace

// ------------------------------------------------------------------ document

struct PdfDocument::Impl {
    // Holds every object of the file. Pages are removed and built again from the canvases each
    // time writeTo runs.
    QPDF pdf;
    bool useOutlines = false;
    bool compress = true;
    std::vector<std::unique_ptr<PdfCanvas>> pages;
    // Filled together with fontObject by fontFor; the keys are base font names after
    // StandardFontName.
    QHash<QString, QByteArray> fontResource;      // standard font -> /F name
    QHash<QString, QPDFObjectHandle> fontObject;  // standard font -> font dictionary
    // The Unicode font: its dictionary (filled when the file is written) and
    // the glyphs used, each with the text it stands for.
    QPDFObjectHandle unicodeFontObject;
    // Ordered by glyph number, so the subset's glyph list, the widths and the CMap all come out in
    // ascending order.
    QMap<int, QString> unicodeGlyphs;
    struct Image {
        QByteArray resource;
        QPDFObjectHandle object;
        int width = 0;
        int height = 0;
    };
    QHash<QString, Image> images;
    // Every resource name given out so far, so that no two images share one.
    QSet<QByteArray> imageResources;
    QMap<QString, QPDFObjectHandle> info;
    PdfPageMode pageMode = PdfPageMode::UseNone;
    // Never FullScreen: the setter turns that into UseNone.
    PdfPageMode nonFullScreenMode = PdfPageMode::UseNone;
    PdfPageLayout layout = PdfPageLayout::SinglePage;
    bool layoutSet = false;
    int viewerPreferences = 0;
    bool hasOpenAction = false;
    int openPage = 0;
    // Coordinates in layout units; a zoom of 0 or less is written as null.
    double openLeft = 0, openTop = 0, openZoom = 1;
    struct Outline {
        QString title;
        int page = 0;
        double top = 0;
    };
    QList<Outline> outlines;

    // Gives the page resource name of a standard font, creating one indirect Type1 font dictionary
    // the first time the font is used in the whole document. Names are F1, F2, ... in order of
    // first use, so every page calls the same font by the same name.
    QByteArray fontFor(const QString& baseFont)
    {
        auto it = fontResource.constFind(baseFont);
        if (it != fontResource.constEnd())
            return *it;
        QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
        font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
        font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
        font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + baseFont.toStdString()));
        // Symbol and ZapfDingbats keep their built-in encoding; every other font gets
        // WinAnsiEncoding.
        if (baseFont != "Symbol" && baseFont != "ZapfDingbats")
            font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
        // Counted before the insert, so the first font is F1.
        const QByteArray name = "F" + QByteArray::number(fontResource.size() + 1);
        fontResource.insert(baseFont, name);
        fontObject.insert(baseFont, pdf.makeIndirectObject(font));
        return name;
    }

    // Created empty on first use, so that pages can refer to /FU before its contents exist;
    // finishUnicodeFont later fills this same object.
    QPDFObjectHandle unicodeFontHandle()
    {
        if (!unicodeFontObject.isInitialized())
            unicodeFontObject = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        return unicodeFontObject;
    }

    // Writes the Unicode font's dictionaries with a subset of the glyphs used.
    void finishUnicodeFont()
    {
        // Text in the font has loaded it already: a document written on
        // another thread only reads it.
        if (unicodeGlyphs.isEmpty())
            return;
        const TrueTypeFont* font = unicodeFont();
        if (!font)
            return;
        // The glyphs in ascending order from the map's keys; number receives each one's number in
        // the subset.
        const QVector<int> glyphs(unicodeGlyphs.keyBegin(), unicodeGlyphs.keyEnd());
        QMap<int, int> number;
        const QByteArray subset = font->subset(glyphs, &number);
        // The subset's name: six capitals drawn from the glyphs it holds.
        QByteArray list;
        for (int g : glyphs)
            list += QByteArray::number(g) + ' ';
        // Derived from the glyph list alone, so the same glyphs give the same subset name and the
        // output stays reproducible.
        const QByteArray digest = QCryptographicHash::hash(list, QCryptographicHash::Md5);
        QByteArray tag;
        for (int i = 0; i < 6; ++i)
            tag += char('A' + quint8(digest[i]) % 26);
        const std::string name = "/" + (tag + "+" + font->postScriptName().toLatin1()).toStdString();

        QPDFObjectHandle file = pdf.newStream();
        file.replaceStreamData(flate(subset), QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
        // The length of the font program before compression, which a FontFile2 stream needs.
        file.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(subset.size()));

        QPDFObjectHandle descriptor = QPDFObjectHandle::newDictionary();
        descriptor.replaceKey("/Type", QPDFObjectHandle::newName("/FontDescriptor"));
        descriptor.replaceKey("/FontName", QPDFObjectHandle::newName(name));
        // 32 is the Nonsymbolic flag bit.
        descriptor.replaceKey("/Flags", QPDFObjectHandle::newInteger(32));
        const QRect box = font->boundingBox();
        QPDFObjectHandle bbox = QPDFObjectHandle::newArray();
        for (int v : {box.x(), box.y(), box.x() + box.width(), box.y() + box.height()})
            bbox.appendItem(QPDFObjectHandle::newInteger(v));
        descriptor.replaceKey("/FontBBox", bbox);
        descriptor.replaceKey("/ItalicAngle", QPDFObjectHandle::newInteger(0));
        descriptor.replaceKey("/Ascent", QPDFObjectHandle::newInteger(font->ascent()));
        descriptor.replaceKey("/Descent", QPDFObjectHandle::newInteger(font->descent()));
        descriptor.replaceKey("/CapHeight", QPDFObjectHandle::newInteger(font->capHeight()));
        descriptor.replaceKey("/StemV", QPDFObjectHandle::newInteger(80));
        descriptor.replaceKey("/FontFile2", file);

        // The text holds the glyph numbers of the whole font; the map leads
        // each to its number in the subset.
        QByteArray toSubset(2 * (glyphs.last() + 1), '\0');
        QPDFObjectHandle widths = QPDFObjectHandle::newArray();
        for (int g : glyphs) {
            const int n = number.value(g);
            toSubset[2 * g] = char(n >> 8);
            toSubset[2 * g + 1] = char(n & 0xFF);
            // /W entries of the form g [width], one for each glyph used.
            widths.appendItem(QPDFObjectHandle::newInteger(g));
            QPDFObjectHandle w = QPDFObjectHandle::newArray();
            w.appendItem(QPDFObjectHandle::newInteger(font->advance(g)));
            widths.appendItem(w);
        }
        QPDFObjectHandle cidToGid = pdf.newStream();
        cidToGid.replaceStreamData(flate(toSubset), QPDFObjectHandle::newName("/FlateDecode"),
                                   QPDFObjectHandle::newNull());

        QPDFObjectHandle cidFont = QPDFObjectHandle::newDictionary();
        cidFont.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
        cidFont.replaceKey("/Subtype", QPDFObjectHandle::newName("/CIDFontType2"));
        cidFont.replaceKey("/BaseFont", QPDFObjectHandle::newName(name));
        cidFont.replaceKey("/CIDSystemInfo",
                           QPDFObjectHandle::parse("<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"));
        cidFont.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
        cidFont.replaceKey("/W", widths);
        cidFont.replaceKey("/CIDToGIDMap", cidToGid);
        QPDFObjectHandle descendants = QPDFObjectHandle::newArray();
        descendants.appendItem(pdf.makeIndirectObject(cidFont));

        QPDFObjectHandle toUnicode = pdf.newStream();
        toUnicode.replaceStreamData(flate(toUnicodeCMap(unicodeGlyphs)), QPDFObjectHandle::newName("/FlateDecode"),
                                    QPDFObjectHandle::newNull());

        // The object the pages already name as /FU receives the finished keys here.
        QPDFObjectHandle type0 = unicodeFontHandle();
        type0.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
        type0.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type0"));
        type0.replaceKey("/BaseFont", QPDFObjectHandle::newName(name));
        type0.replaceKey("/Encoding", QPDFObjectHandle::newName("/Identity-H"));
        type0.replaceKey("/DescendantFonts", descendants);
        type0.replaceKey("/ToUnicode", toUnicode);
    }

    // Example: two images named "plan" get "Im_plan" and then "Im_plan_2".
    QByteArray newImageResource(const QString& name)
    {
        const QByteArray base = "Im_" + resourceName(name);
        QByteArray candidate = base;
        for (int n = 2; imageResources.contains(candidate); ++n)
            candidate = base + "_" + QByteArray::number(n);
        imageResources.insert(candidate);
        return candidate;
    }
};

PdfDocument::PdfDocument(bool useOutlines, bool compress) : d(std::make_unique<Impl>())
{
    // Starts with an empty catalog and an empty page tree; pages are added only when the file is
    // written.
    d->pdf.emptyPDF();
    d->useOutlines = useOutlines;
    d->compress = compress;
}

PdfDocument::~PdfDocument() = default;

// Negative counts become 0, the value the pool is given for every core.
void SetPictureCompressionThreads(int threads) { pictureThreads = std::max(0, threads); }

void PdfDocument::SetInfo(const QString& key, const QString& value)
{
    // A key given again replaces its value. The key becomes a PDF name exactly as it is written,
    // without escaping.
    d->info.insert(key, QPDFObjectHandle::newUnicodeString(value.toStdString()));
}

void PdfDocument::SetInfoDate(const QString& key, const QDateTime& when)
{
    // An invalid date is ignored, and any earlier value for the key is kept.
    if (!when.isValid())
        return;
    d->info.insert(key, QPDFObjectHandle::newString(pdfDate(when).toStdString()));
}

void PdfDocument::SetPageMode(PdfPageMode mode) { d->pageMode = mode; }
void PdfDocument::SetNonFullScreenPageMode(PdfPageMode mode)
{
    // A FullScreen value here is stored as UseNone.
    d->nonFullScreenMode = mode == PdfPageMode::FullScreen ? PdfPageMode::UseNone : mode;
}
void PdfDocument::SetPageLayout(PdfPageLayout layout)
{
    d->layout = layout;
    // PageLayout goes into the catalog only after this has been called once.
    d->layoutSet = true;
}
void PdfDocument::SetViewerPreference(int flags) { d->viewerPreferences = flags; }

PdfCanvas& PdfDocument::AddPage(int width, int height)
{
    // Each canvas is owned by the document through a unique_ptr, so a returned reference stays
    // valid as more pages are added.
    d->pages.push_back(std::unique_ptr<PdfCanvas>(new PdfCanvas(this, width, height)));
    return *d->pages.back();
}

int PdfDocument::PageCount() const { return int(d->pages.size()); }

// The page added last, or null before the first page.
PdfCanvas* PdfDocument::Canvas() { return d->pages.empty() ? nullptr : d->pages.back().get(); }

PdfCanvas* PdfDocument::Page(int index)
{
    return index >= 0 && index < int(d->pages.size()) ? d->pages[size_t(index)].get() : nullptr;
}

bool PdfDocument::HasImage(const QString& name) const { return d->images.contains(name); }
// An unknown name gives 0 from the default Image.
int PdfDocument::ImageWidth(const QString& name) const { return d->images.value(name).width; }
int PdfDocument::ImageHeight(const QString& name) const { return d->images.value(name).height; }
int PdfDocument::ImageCount() const { return d->images.size(); }

namespace {

// Writes the number of each pixel of an RGB32 picture (lines of `stride`
// bytes) in its list of colours, the colours in the order they first appear,
// one byte a pixel without gaps into `out`. `out` may be the picture itself
// when its lines have no gaps: the number of a pixel is never written past
// the pixel, and no pixel is read after its bytes were written over. Gives
// the number of pixels numbered: all of them, or those before the first
// pixel of a 257th colour.
qsizetype pictureIndexes(const uchar* in, qsizetype stride, int width, int height, uchar* out, QList<QRgb>& colours,
                         RunningAdler& sum)
{
    // Open addressing over 1024 slots; 0 marks a free slot, so every colour
    // is stored with its alpha bits set.
    std::array<QRgb, 1024> seen{};
    std::array<uchar, 1024> numbers{};
    colours.clear();
    QRgb last = 0;
    uchar lastNumber = 0;
    qsizetype done = 0;
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(in + y * stride);
        for (int x = 0; x < width;) {
            // Alpha bits are forced on, so 0, which marks a free slot and is the starting value of
            // last, never equals a real colour; the first pixel therefore always goes through the
            // lookup.
            const QRgb colour = line[x] | 0xff000000u;
            if (colour != last) {
                // Multiplicative hashing: the 32-bit product wraps, and its top 10 bits choose one
                // of the 1024 slots. Collisions probe linearly. At most 256 colours are ever
                // stored, so the table is never more than a quarter full and a probe always ends.
                size_t slot = (colour * 2654435761u) >> 22;
                while (seen[slot] != 0 && seen[slot] != colour)
                    slot = (slot + 1) & 1023;
                if (seen[slot] == 0) {
                    // A 257th colour stops the numbering: done pixels have been numbered, and the
                    // caller falls back to RGB.
                    if (colours.size() == 256)
                        return done;
                    seen[slot] = colour;
                    numbers[slot] = uchar(colours.size());
                    colours.append(colour);
                }
                last = colour;
                lastNumber = numbers[slot];
                out[done++] = lastNumber;
                sum.add(lastNumber, 1);
                ++x;
                continue;
            }
            // A run of the last colour (most of a plan), two pixels at a
            // time; its numbers are written after its pixels were read.
            constexpr quint64 opaque = 0xff000000ff000000ull;
            // The last colour twice in one 64-bit word; the opaque mask sets both pixels' alpha
            // before the compare, as for single pixels.
            const quint64 two = quint64(last) << 32 | last;
            int end = x + 1;
            for (quint64 pair; end + 2 <= width; end += 2) {
                // memcpy reads the two pixels without depending on 8-byte alignment.
                std::memcpy(&pair, line + end, sizeof pair);
                if ((pair | opaque) != two)
                    break;
            }
            // The pixels left when fewer than two remain, or after the pair that broke the run.
            while (end < width && (line[end] | 0xff000000u) == last)
                ++end;
            std::memset(out + done, lastNumber, size_t(end - x));
            sum.add(lastNumber, end - x);
            done += end - x;
            x = end;
        }
    }
    return done;
}

// Feeds a picture's compressed data to the file when it is written; the
// document holds the picture itself, not a copy of it.
class PictureData : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit PictureData(std::shared_ptr<const PdfPicture> picture) : picture_(std::move(picture)) {}
    // The bytes are already compressed; writeTo tells the writer to neither decode nor compress
    // streams, so they reach the file unchanged under /FlateDecode.
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override
    {
        pipeline->write(reinterpret_cast<const unsigned char*>(picture_->data.data()), picture_->data.size());
        pipeline->finish();
    }

private:
    std::shared_ptr<const PdfPicture> picture_;
};

} // namespace

PdfPicture EncodePicture(QImage image)
{
    // The image is taken by value, so an image the caller no longer shares can be turned into its
    // data in its own buffer.
    return EncodePictureOver(image);
}

PdfPicture EncodePictureOver(QImage& image)
{
    // Both branches leave a new RGB32 image of its own, which the inPlace test can reuse.
    if (image.hasAlphaChannel()) {
        // Transparent parts show the white of the paper.
        QImage rgb(image.size(), QImage::Format_RGB32);
        rgb.fill(Qt::white);
        QPainter painter(&rgb);
        painter.drawImage(0, 0, image);
        painter.end();
        image = std::move(rgb);
    } else if (image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    PdfPicture picture;
    const int width = image.width();
    const int height = image.height();
    picture.width = width;
    picture.height = height;
    const qsizetype pixels = qsizetype(width) * height;
    const qsizetype stride = image.bytesPerLine();
    // A picture no one else holds is turned into its data where it lies: a
    // plan picture of 300 dpi is 13.7 MB, its numbers a quarter of that.
    const bool inPlace = image.isDetached() && stride == qsizetype(width) * 4;
    QByteArray separate;
    uchar* out = nullptr;
    if (inPlace) {
        // Taken before constBits, so in and out point at the same buffer; an image that is not
        // detached goes to the separate buffer instead.
        out = image.bits();
    } else {
        separate.resize(pixels);
        out = reinterpret_cast<uchar*>(separate.data());
    }
    const uchar* in = image.constBits();
    // A picture of few colours (a plan: white, lines, texts, a few fills) is
    // written as numbers into its list of colours, a third of the data; the
    // pixels are the same.
    QList<QRgb> colours;
    RunningAdler numbersSum;
    const qsizetype numbered = pictureIndexes(in, stride, width, height, out, colours, numbersSum);
    qsizetype size = pixels;
    // Every pixel was numbered: the palette is at most 256 entries of three bytes, in order of
    // first appearance, so number n in the data is palette entry n.
    if (numbered == pixels) {
        picture.palette.reserve(colours.size() * 3);
        for (const QRgb colour : colours) {
            picture.palette.append(char(qRed(colour)));
            picture.palette.append(char(qGreen(colour)));
            picture.palette.append(char(qBlue(colour)));
        }
    } else {
        // More colours: RGB, three bytes a pixel.
        size = pixels * 3;
        if (inPlace) {
            // The pixels numbered so far get their colours back, from the
            // last: pixel p's number lies below every byte written back.
            QRgb* rgb = reinterpret_cast<QRgb*>(out);
            // Example with numbered = 3: pixel 2 is written back to bytes 8 to 11 first, while
            // numbers 0 and 1 still lie at bytes 0 and 1.
            for (qsizetype p = numbered; p-- > 0;)
                rgb[p] = colours.at(out[p]);
            // Three bytes of each pixel, written where the pixels before it lay.
            for (qsizetype p = 0; p < pixels; ++p) {
                const QRgb colour = rgb[p];
                out[3 * p] = uchar(qRed(colour));
                out[3 * p + 1] = uchar(qGreen(colour));
                out[3 * p + 2] = uchar(qBlue(colour));
            }
        } else {
            // The numbers are dropped, and all colours are read again from the picture into a
            // buffer three times the pixel count.
            separate.resize(size);
            out = reinterpret_cast<uchar*>(separate.data());
            for (int y = 0; y < height; ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(in + y * stride);
                uchar* to = out + qsizetype(y) * width * 3;
                for (int x = 0; x < width; ++x) {
                    to[3 * x] = uchar(qRed(line[x]));
                    to[3 * x + 1] = uchar(qGreen(line[x]));
                    to[3 * x + 2] = uchar(qBlue(line[x]));
                }
            }
        }
    }
    const uLong known = numbersSum.sum();
    // The running sum fits only the palette numbers; RGB data is summed piece by piece inside
    // flatePicture.
    picture.data = flatePicture(out, size, numbered == pixels ? &known : nullptr);
    return picture;
}

void PdfDocument::AddImage(const QString& name, const QImage& image)
{
    // The picture is encoded and compressed right here, before it is added.
    AddPicture(name, std::make_shared<const PdfPicture>(EncodePicture(image)));
}

void PdfDocument::AddPicture(const QString& name, const PdfPicture& picture)
{
    AddPicture(name, std::make_shared<const PdfPicture>(picture));
}

void PdfDocument::AddPicture(const QString& name, std::shared_ptr<const PdfPicture> picture)
{
    QPDFObjectHandle colourSpace;
    if (!picture->palette.isEmpty()) {
        colourSpace = QPDFObjectHandle::newArray();
        colourSpace.appendItem(QPDFObjectHandle::newName("/Indexed"));
        colourSpace.appendItem(QPDFObjectHandle::newName("/DeviceRGB"));
        // The highest palette index, for example 5 colours in 15 bytes give 4.
        colourSpace.appendItem(QPDFObjectHandle::newInteger(picture->palette.size() / 3 - 1));
        colourSpace.appendItem(QPDFObjectHandle::newString(picture->palette.toStdString()));
    } else {
        colourSpace = QPDFObjectHandle::newName("/DeviceRGB");
    }
    const int width = picture->width;
    const int height = picture->height;
    QPDFObjectHandle stream = d->pdf.newStream();
    // The document shares the picture instead of copying its data; PictureData hands the bytes
    // over only when the file is written.
    stream.replaceStreamData(std::make_shared<PictureData>(std::move(picture)),
                             QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/ColorSpace", colourSpace);
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    // The same name given again replaces the earlier entry, with a new resource name for it.
    d->images.insert(name, {d->newImageResource(name), stream, width, height});
}

bool PdfDocument::AddJpegImage(const QString& name, const QByteArray& jpeg, QString* error)
{
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    // setjmp returns 1 when jpegErrorExit jumps back from any libjpeg call below; the decompressor
    // is destroyed there and the message is returned.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        if (error)
            *error = QString("Kein lesbares JPEG-Bild: %1").arg(QString::fromLocal8Bit(err.message));
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    // Only the header is read, for the size and the number of components. The JPEG bytes
    // themselves go into the file unchanged under /DCTDecode.
    jpeg_read_header(&info, TRUE);
    const int width = int(info.image_width);
    const int height = int(info.image_height);
    const int components = info.num_components;
    // CMYK JPEGs with an Adobe marker hold inverted values, which the Decode array below turns
    // back.
    const bool adobeInverted = info.saw_Adobe_marker && components == 4;
    jpeg_destroy_decompress(&info);

    QPDFObjectHandle stream = d->pdf.newStream();
    stream.replaceStreamData(jpeg.toStdString(), QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    // 1 component gives grey, 4 give CMYK, and any other count is taken as RGB.
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(components == 1   ? "/DeviceGray"
                                                             : components == 4 ? "/DeviceCMYK"
                                                                               : "/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    if (adobeInverted)
        dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    d->images.insert(name, {d->newImageResource(name), stream, width, height});
    return true;
}

void PdfDocument::SetOpenActionXYZ(int pageIndex, double left, double top, double zoom)
{
    d->hasOpenAction = true;
    // The page index is checked only when the file is written; an index out of range then writes
    // no open action.
    d->openPage = pageIndex;
    d->openLeft = left;
    d->openTop = top;
    d->openZoom = zoom;
}

bool PdfDocument::HasOpenAction() const { return d->hasOpenAction; }
void PdfDocument::ClearOpenAction() { d->hasOpenAction = false; }

void PdfDocument::AddOutline(const QString& title, int pageIndex, double top)
{
    // Ignored unless the document was made with outlines.
    if (d->useOutlines)
        d->outlines.append({title, pageIndex, top});
}

bool PdfDocument::UseOutlines() const { return d->useOutlines; }

namespace {

// The file as it is made, into a byte array.
class ToBytes : public Pipeline {
public:
    explicit ToBytes(QByteArray& bytes) : Pipeline("pdf bytes", nullptr), bytes_(bytes) {}
    void write(unsigned char const* data, size_t length) override
    {
        // Collects the whole file in memory as libqpdf writes it.
        bytes_.append(reinterpret_cast<const char*>(data), qsizetype(length));
    }
    void finish() override {}

private:
    QByteArray& bytes_;
};

} // namespace

QByteArray PdfDocument::SaveToBytes(QString* error)
{
    QByteArray bytes;
    ToBytes out(bytes);
    // A failed write gives an empty array, and any bytes already collected are discarded.
    if (!writeTo(out, error))
        return {};
    return bytes;
}

bool PdfDocument::writeTo(Pipeline& out, QString* error)
{
    try {
        QPDF& pdf = d->pdf;
        QPDFPageDocumentHelper pageHelper(pdf);
        // Pages are put into the file once, when it is written; later saves
        // of the same document rebuild only what changed.
        for (QPDFPageObjectHelper& page : pageHelper.getAllPages())
            pageHelper.removePage(page);
        // Fills /FU from every glyph the canvases have used so far; text drawn after a save
        // reaches the file only at the next save.
        d->finishUnicodeFont();
        std::vector<QPDFObjectHandle> pageObjects;
        for (const auto& canvas : d->pages) {
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            QPDFObjectHandle box = QPDFObjectHandle::newArray();
            box.appendItem(QPDFObjectHandle::newInteger(0));
            box.appendItem(QPDFObjectHandle::newInteger(0));
            // The MediaBox in points, half the layout size: a canvas of 1190 x 1684 units gives
            // 595 x 842.
            box.appendItem(QPDFObjectHandle::newReal(num(canvas->width_ / 2.0).toStdString()));
            box.appendItem(QPDFObjectHandle::newReal(num(canvas->height_ / 2.0).toStdString()));
            page.replaceKey("/MediaBox", box);
            QPDFObjectHandle contents = pdf.newStream();
            if (d->compress)
                contents.replaceStreamData(flate(canvas->content_), QPDFObjectHandle::newName("/FlateDecode"),
                                           QPDFObjectHandle::newNull());
            else
                contents.replaceStreamData(canvas->content_.toStdString(), QPDFObjectHandle::newNull(),
                                           QPDFObjectHandle::newNull());
            page.replaceKey("/Contents", contents);
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            QPDFObjectHandle procSet = QPDFObjectHandle::parse("[/PDF /Text /ImageB /ImageC /ImageI]");
            resources.replaceKey("/ProcSet", procSet);
            if (!canvas->usedFonts_.isEmpty() || canvas->usesUnicodeFont_) {
                QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
                for (const QString& base : canvas->usedFonts_)
                    fonts.replaceKey("/" + d->fontResource.value(base).toStdString(), d->fontObject.value(base));
                if (canvas->usesUnicodeFont_)
                    fonts.replaceKey("/FU", d->unicodeFontHandle());
                resources.replaceKey("/Font", fonts);
            }
            if (!canvas->usedImages_.isEmpty()) {
                QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
                for (const QString& name : canvas->usedImages_) {
                    // DrawImage lists only names that exist at the time of drawing; the resource
                    // and object are looked up here, when the file is written.
                    const Impl::Image image = d->images.value(name);
                    xobjects.replaceKey("/" + image.resource.toStdString(), image.object);
                }
                resources.replaceKey("/XObject", xobjects);
            }
            page.replaceKey("/Resources", resources);
            QPDFPageObjectHelper helper(pdf.makeIndirectObject(page));
            pageHelper.addPage(helper, false);
            // Index i here is canvas i, which is how destinations find their page.
            pageObjects.push_back(helper.getObjectHandle());
        }

        QPDFObjectHandle root = pdf.getRoot();
        root.replaceKey("/PageMode", QPDFObjectHandle::newName(pageModeName(d->pageMode)));
        if (d->layoutSet) {
            static const char* names[] = {"/SinglePage", "/OneColumn", "/TwoColumnLeft", "/TwoColumnRight"};
            // The enum's value indexes the list of names.
            root.replaceKey("/PageLayout", QPDFObjectHandle::newName(names[int(d->layout)]));
        }
        if (d->viewerPreferences != 0 || d->nonFullScreenMode != PdfPageMode::UseNone) {
            QPDFObjectHandle prefs = QPDFObjectHandle::newDictionary();
            static const std::pair<int, const char*> flags[] = {{vpHideToolbar, "/HideToolbar"},
                                                                {vpHideMenubar, "/HideMenubar"},
                                                                {vpHideWindowUI, "/HideWindowUI"},
                                                                {vpFitWindow, "/FitWindow"},
                                                                {vpCenterWindow, "/CenterWindow"}};
            for (const auto& [flag, name] : flags)
                if (d->viewerPreferences & flag)
                    prefs.replaceKey(name, QPDFObjectHandle::newBool(true));
            if (d->nonFullScreenMode != PdfPageMode::UseNone)
                prefs.replaceKey("/NonFullScreenPageMode",
                                 QPDFObjectHandle::newName(pageModeName(d->nonFullScreenMode)));
            root.replaceKey("/ViewerPreferences", prefs);
        } else {
            // Removed when nothing is set, so a later save drops an entry an earlier save wrote.
            root.removeKey("/ViewerPreferences");
        }
        // A /XYZ destination with left and top halved into points. A zoom of 0 or less becomes
        // null, which keeps the viewer's current zoom.
        auto destination = [&](int pageIndex, double left, double top, double zoom) {
            QPDFObjectHandle dest = QPDFObjectHandle::newArray();
            dest.appendItem(pageObjects.at(size_t(pageIndex)));
            dest.appendItem(QPDFObjectHandle::newName("/XYZ"));
            dest.appendItem(QPDFObjectHandle::newReal(num(left / 2).toStdString()));
            dest.appendItem(QPDFObjectHandle::newReal(num(top / 2).toStdString()));
            dest.appendItem(zoom > 0 ? QPDFObjectHandle::newReal(num(zoom).toStdString()) : QPDFObjectHandle::newNull());
            return dest;
        };
        if (d->hasOpenAction && d->openPage >= 0 && d->openPage < int(pageObjects.size()))
            root.replaceKey("/OpenAction", destination(d->openPage, d->openLeft, d->openTop, d->openZoom));
        else
            root.removeKey("/OpenAction");
        if (d->useOutlines) {
            QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
            std::vector<QPDFObjectHandle> items;
            // Outlines are built again on each save as one flat list linked by /Prev and /Next.
            // Entries for pages out of range are skipped, and each one jumps to the left edge at
            // its top without a zoom.
            for (const Impl::Outline& o : d->outlines) {
                if (o.page < 0 || o.page >= int(pageObjects.size()))
                    continue;
                QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
                item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(o.title.toStdString()));
                item.replaceKey("/Parent", outlines);
                item.replaceKey("/Dest", destination(o.page, 0, o.top, 0));
                if (!items.empty()) {
                    item.replaceKey("/Prev", items.back());
                    items.back().replaceKey("/Next", item);
                }
                items.push_back(item);
            }
            if (!items.empty()) {
                outlines.replaceKey("/First", items.front());
                outlines.replaceKey("/Last", items.back());
            }
            outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(int(items.size())));
            root.replaceKey("/Outlines", outlines);
        }
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        for (auto it = d->info.cbegin(); it != d->info.cend(); ++it)
            info.replaceKey("/" + it.key().toStdString(), it.value());
        // A new info dictionary on each save, holding every key set so far.
        pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));

        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&out);
        // Streams go out as they are already filtered (flate content, compressed picture pieces,
        // JPEG bytes), and the ID is computed from the content, so the same document gives the
        // same bytes.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.setDeterministicID(true);
        writer.setMinimumPDFVersion("1.4");
        writer.write();
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
}

bool PdfDocument::SaveToFile(const QString& path, QString* error)
{
    // Written into the file as it is made: a document of many pictures is
    // never held a second time as a whole.
    const atomicfile::WriteResult written = atomicfile::writeStreamed(path, [&](QIODevice& device, QString& reason) {
        PdfDeviceOutput out(device);
        const bool made = writeTo(out, &reason);
        // When the device refused a write, the exception's text is cleared so that it does not
        // stand in for the device's own error.
        if (out.failed())
            reason.clear();
        return made && !out.failed();
    });
    if (!written && error)
        *error = written.reason;
    return written.ok;
}

// -------------------------------------------------------------------- canvas

void PdfCanvas::op(const QByteArray& text)
{
    // One operator per line of the content stream.
    content_ += text;
    content_ += '\n';
}

void PdfCanvas::record(const QString& name, QVector<double> args, const QString& text)
{
    // Records are kept only while Recording is set, each with the font name and size current at
    // the time and its arguments in layout units.
    if (!Recording)
        return;
    PdfCanvasRecord r;
    r.Op = name;
    r.Args = std::move(args);
    r.Text = text;
    r.Font = fontName_;
    r.Size = fontSize_;
    Records.append(r);
}

void PdfCanvas::SetPageSize(int width, int height)
{
    width_ = width;
    height_ = height;
}

void PdfCanvas::SetFont(const QString& name, double size)
{
    fontName_ = name;
    baseFont_ = StandardFontName(name);
    // Nothing is written yet: both in-stream flags are reset, so the next text writes a Tf for the
    // new font.
    widths_ = StandardFontWidths(baseFont_.toLatin1().constData());
    fontSize_ = size;
    fontInStream_ = false;
    unicodeInStream_ = false;
}

void PdfCanvas::selectFontInStream()
{
    if (fontInStream_)
        return;
    const QByteArray resource = doc_->d->fontFor(baseFont_);
    if (!usedFonts_.contains(baseFont_))
        usedFonts_.append(baseFont_);
    // The font size is halved into points.
    op("/" + resource + " " + num(fontSize_ / 2) + " Tf");
    fontInStream_ = true;
    unicodeInStream_ = false;
}

void PdfCanvas::selectUnicodeFontInStream()
{
    if (unicodeInStream_)
        return;
    usesUnicodeFont_ = true;
    op("/FU " + num(fontSize_ / 2) + " Tf");
    unicodeInStream_ = true;
    fontInStream_ = false;
}

int PdfCanvas::unicodeGlyph(QChar c) const
{
    // 0 means the character is drawn in the standard font. That is the case for ANSI characters,
    // for any character while Symbol or ZapfDingbats is set, when no Unicode font is loaded, and
    // when the font has no glyph for it.
    if (codepage::isAnsiChar(c) || baseFont_ == "Symbol" || baseFont_ == "ZapfDingbats")
        return 0;
    const TrueTypeFont* font = unicodeFont();
    return font ? font->glyphIndex(c.unicode()) : 0;
}

void PdfCanvas::SetCharSpace(double value)
{
    charSpace_ = value;
    op(num(value) + " Tc");
}

void PdfCanvas::SetWordSpace(double value)
{
    wordSpace_ = value;
    // Kept in layout units for advance, and halved for Tw.
    op(num(value / 2) + " Tw");
}

void PdfCanvas::SetLeading(double value)
{
    leading_ = value;
    op(num(value / 2) + " TL");
}

void PdfCanvas::SetHorizontalScaling(double percent)
{
    scaling_ = percent;
    // A percentage, 100 for normal width; advance scales glyph widths by it.
    op(num(percent) + " Tz");
}

void PdfCanvas::SetRGBFillColor(const QColor& colour)
{
    // Components from 0 to 1, for example a full red channel is written as "1".
    op(num(colour.redF()) + " " + num(colour.greenF()) + " " + num(colour.blueF()) + " rg");
}

void PdfCanvas::SetRGBStrokeColor(const QColor& colour)
{
    op(num(colour.redF()) + " " + num(colour.greenF()) + " " + num(colour.blueF()) + " RG");
}

void PdfCanvas::SetLineWidth(double points)
{
    lineWidth_ = points;
    op(num(points) + " w");
}

void PdfCanvas::SetDash(const QVector<double>& pattern, double phase)
{
    QByteArray list = "[";
    for (int i = 0; i < pattern.size(); ++i)
        list += (i ? " " : "") + num(pattern[i]);
    op(list + "] " + num(phase) + " d");
    record("dash", pattern);
}

void PdfCanvas::MoveTo(double x, double y)
{
    pathX_ = startX_ = x;
    pathY_ = startY_ = y;
    op(num(x / 2) + " " + num(y / 2) + " m");
}

void PdfCanvas::LineTo(double x, double y)
{
    // Each line is recorded from the current point together with the current line width.
    record("line", {pathX_, pathY_, x, y, lineWidth_});
    pathX_ = x;
    pathY_ = y;
    op(num(x / 2) + " " + num(y / 2) + " l");
}

void PdfCanvas::Rectangle(double x, double y, double w, double h)
{
    record("rect", {x, y, w, h});
    op(num(x / 2) + " " + num(y / 2) + " " + num(w / 2) + " " + num(h / 2) + " re");
}

void PdfCanvas::ClosePath()
{
    op("h");
}

void PdfCanvas::Stroke()
{
    record("stroke", {});
    op("S");
}

void PdfCanvas::Fill()
{
    record("fill", {});
    op("f");
}

void PdfCanvas::ClosePathFill()
{
    record("fill", {});
    op("h f");
}

void PdfCanvas::Clip()
{
    op("W n");
}

void PdfCanvas::NewPath()
{
    op("n");
}

void PdfCanvas::GSave()
{
    op("q");
}

void PdfCanvas::GRestore()
{
    op("Q");
    // The font chosen inside is forgotten with the graphics state.
    fontInStream_ = false;
    unicodeInStream_ = false;
}

void PdfCanvas::BeginText()
{
    op("BT");
    inText_ = true;
    // The text point starts at the origin again, as BT sets it.
    textX_ = textY_ = 0;
}

void PdfCanvas::EndText()
{
    op("ET");
    inText_ = false;
}

void PdfCanvas::MoveTextPoint(double x, double y)
{
    textX_ += x;
    textY_ += y;
    op(num(x / 2) + " " + num(y / 2) + " Td");
}

void PdfCanvas::ShowText(const QString& text)
{
    const bool symbolic = baseFont_ == "Symbol" || baseFont_ == "ZapfDingbats";
    // Runs of characters of the standard font and of the Unicode font.
    qsizetype from = 0;
    // The from == 0 test lets an empty text still write one empty Tj in the standard font.
    // Otherwise the text is split into runs: "Ab ΩΣ c" gives "Ab " in the standard font, "ΩΣ" in
    // the Unicode font and " c" in the standard font, with a Tf switch between them.
    while (from < text.size() || from == 0) {
        const bool unicode = from < text.size() && unicodeGlyph(text[from]) != 0;
        qsizetype to = from;
        while (to < text.size() && (unicodeGlyph(text[to]) != 0) == unicode)
            ++to;
        const QString run = text.mid(from, to - from);
        if (unicode) {
            selectUnicodeFontInStream();
            QByteArray glyphs;
            for (QChar c : run) {
                const int g = unicodeGlyph(c);
                glyphs += hex4(uint(g));
                auto& characters = doc_->d->unicodeGlyphs;
                // The first character seen for a glyph is the text given for it in the ToUnicode
                // map, in NFKC form, so for example the ligature "ﬁ" is taken out as "fi".
                if (!characters.contains(g))
                    characters.insert(g, QString(c).normalized(QString::NormalizationForm_KC));
            }
            // Two bytes for each glyph, using the full font's glyph numbers, which the CIDToGIDMap
            // later leads to the subset.
            op("<" + glyphs + "> Tj");
        } else {
            selectFontInStream();
            // Symbolic fonts get Latin-1 bytes unchanged; every other font gets the bytes of
            // encode.
            op(pdfString(symbolic ? run.toLatin1() : encode(run)) + " Tj");
        }
        from = to;
        if (to >= text.size())
            break;
    }
    // One record for the whole text, at the text point current when it is shown.
    record("text", {textX_, textY_}, text);
}

void PdfCanvas::TextOut(double x, double y, const QString& text)
{
    BeginText();
    // BeginText resets the point to the origin, so x and y are absolute page positions.
    MoveTextPoint(x, y);
    ShowText(text);
    EndText();
}

QByteArray PdfCanvas::encode(const QString& text) const
{
    return codepage::toAnsi(text);
}

int PdfCanvas::GlyphWidth(QChar c) const
{
    // Without a width table every character counts as 0 wide, the Unicode ones included.
    if (!widths_)
        return 0;
    if (const int glyph = unicodeGlyph(c)) {
        const TrueTypeFont* font = unicodeFont();
        return font ? font->advance(glyph) : 0;
    }
    const bool symbolic = baseFont_ == "Symbol" || baseFont_ == "ZapfDingbats";
    const QByteArray bytes = symbolic ? QString(c).toLatin1() : encode(QString(c));
    // A character that encodes to no byte counts as 0 wide.
    if (bytes.isEmpty())
        return 0;
    return widths_[static_cast<unsigned char>(bytes[0])];
}

double PdfCanvas::advance(const QString& text, int i) const
{
    const int glyph = GlyphWidth(text[i]);
    // Widths are in thousandths of the font size, for example 500 at size 20 gives 10, before
    // scaling. Character spacing is added only to glyphs with a width, and word spacing to blanks
    // other than the last character.
    double w = glyph * fontSize_ / 1000.0;
    if (scaling_ != 100)
        w = w * scaling_ / 100;
    if (glyph > 0)
        w += charSpace_;
    if (text[i] == ' ' && i < text.size() - 1)
        w += wordSpace_;
    return w;
}

double PdfCanvas::TextWidth(const QString& text) const
{
    double width = 0;
    for (int i = 0; i < text.size(); ++i)
        width += advance(text, i);
    // No character spacing after the last character.
    if (!text.isEmpty())
        width -= charSpace_;
    return width;
}

int PdfCanvas::MeasureText(const QString& text, double width) const
{
    double running = 0;
    for (int i = 0; i < text.size(); ++i) {
        running += advance(text, i);
        // Gives how many leading characters fit: with advances of 10, 10 and 10 and a width of 25,
        // it gives 2. Unlike TextWidth, no character spacing is taken off the end.
        if (running > width)
            return i;
    }
    return int(text.size());
}

void PdfCanvas::DrawImage(const QString& name, double x, double y, double w, double h)
{
    // An unknown image name is ignored.
    if (!doc_->d->images.contains(name))
        return;
    if (!usedImages_.contains(name))
        usedImages_.append(name);
    const QByteArray resource = doc_->d->images.value(name).resource;
    // The cm matrix scales the image's unit square to w x h at x, y, all halved into points, and q
    // ... Q keeps that matrix from reaching later drawing.
    op("q " + num(w / 2) + " 0 0 " + num(h / 2) + " " + num(x / 2) + " " + num(y / 2) + " cm /" + resource + " Do Q");
    record("image", {x, y, w, h}, name);
}

} // namespace platform
