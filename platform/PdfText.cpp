#include "platform/PdfText.h"

#include <fribidi.h>

#include <vector>

namespace platform {

void PdfTextBox(PdfCanvas& canvas, const PdfRect& rect, const QString& text)
{
    canvas.TextOut(rect.Left + 2, rect.Top - 2 - 0.85 * canvas.FontSize(), text);
}

QString NextPdfWord(const QString& text, int& pos)
{
    const int start = pos;
    int i = pos;
    const int length = int(text.size());
    while (i < length) {
        const QChar c = text[i];
        if (c == '<' && i > start)
            break;
        if (c == ' ') {
            ++i;
            break;
        }
        if (c == '\r' && i + 1 < length && text[i + 1] == '\n') {
            i += 2;
            break;
        }
        ++i;
    }
    pos = i;
    return text.mid(start, i - start);
}

void PdfTextBlockLine(PdfCanvas& canvas, QString line, double left, double right, double y, PdfAlignment alignment)
{
    const int n = canvas.MeasureText(line, right - left);
    if (n < line.size()) {
        switch (alignment) {
        case PdfAlignment::Left: line = line.left(n); break;
        case PdfAlignment::Right: line = line.right(n); break;
        case PdfAlignment::Center: line = line.mid((line.size() - n) / 2, n); break;
        }
    }
    double x = left;
    if (alignment == PdfAlignment::Right)
        x = right - 4 - canvas.TextWidth(line);
    else if (alignment == PdfAlignment::Center)
        x = (left + right - 4 - canvas.TextWidth(line)) / 2;
    canvas.TextOut(x, y, line);
}

void PdfTextBlock(PdfCanvas& canvas, PdfRect rect, const QString& text, PdfAlignment alignment, bool wordWrap)
{
    const double leading = canvas.Leading();
    double y = rect.Top - 0.85 * canvas.FontSize();
    const double blank = canvas.TextWidth(" ");
    auto endsWithBlank = [](const QString& w) { return w.endsWith(' '); };
    // Moves down one line; false when no further line fits.
    auto nextLine = [&]() {
        y -= leading;
        rect.Top -= leading;
        return !(rect.Bottom + leading > rect.Top);
    };

    int pos = 0;
    QString line = NextPdfWord(text, pos);
    double x = rect.Left + canvas.TextWidth(line) + (endsWithBlank(line) ? canvas.WordSpace() : 0);
    while (pos < text.size()) {
        bool forced = false;
        if (line.endsWith("\r\n")) {
            line.chop(2);
            forced = true;
        }
        const QString word = NextPdfWord(text, pos);
        const double width = canvas.TextWidth(word);
        const double e = x + width - (endsWithBlank(word) ? blank : 0);
        if ((wordWrap && e > rect.Right) || forced) {
            if (!line.isEmpty())
                PdfTextBlockLine(canvas, line, rect.Left, rect.Right, y, alignment);
            line.clear();
            if (!nextLine())
                return;
            x = rect.Left;
        }
        x += width + (endsWithBlank(word) ? canvas.WordSpace() : 0);
        line += word;
    }
    if (line.endsWith("\r\n"))
        line.chop(2);
    if (line.isEmpty())
        return;
    if (!wordWrap) {
        PdfTextBlockLine(canvas, line, rect.Left, rect.Right, y, alignment);
        return;
    }
    x = rect.Left;
    while (!line.isEmpty()) {
        const int n = qMax(1, canvas.MeasureText(line, rect.Right - x));
        PdfTextBlockLine(canvas, line.left(n), rect.Left, rect.Right, y, alignment);
        line.remove(0, n);
        if (!line.isEmpty() && !nextLine())
            return;
    }
}

void ReorderRightToLeft(QString& text)
{
    if (text.isEmpty())
        return;
    const QList<uint> logical = text.toUcs4();
    std::vector<FriBidiChar> in(logical.begin(), logical.end());
    std::vector<FriBidiChar> out(in.size() + 1, 0);
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (!fribidi_log2vis(in.data(), FriBidiStrIndex(in.size()), &direction, out.data(), nullptr, nullptr, nullptr))
        return;
    const QString visual = QString::fromUcs4(reinterpret_cast<const char32_t*>(out.data()), qsizetype(in.size()));
    text = visual.left(text.size());
}

} // namespace platform
