#include "platform/PdfText.h"

#include <fribidi.h>

#include <QRegularExpression>

#include <vector>

namespace platform {

void PdfTextBox(PdfCanvas& canvas, const PdfRect& rect, const QString& text)
{
    canvas.TextOut(rect.Left + 2, rect.Top - 2 - 0.85 * canvas.FontSize(), text);
}

namespace {

QString withoutTrailingBlanks(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// A word that reads as a number: digits with their separators and a sign.
bool numberText(const QString& word)
{
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9][0-9.,]*$"));
    return number.match(word).hasMatch();
}

// A unit after a number: a short word without digits ("€", "%", "m²",
// "mm", "lfm", "Std", "Sek"), a punctuation mark after it included.
bool unitText(const QString& word)
{
    if (word.isEmpty() || word.size() > 4)
        return false;
    for (QChar c : word)
        if (c.isDigit() || c.isSpace())
            return false;
    return true;
}

// A currency sign before a number ("€ 12,00").
bool currencySign(const QString& word)
{
    return word.size() == 1 && word.at(0).category() == QChar::Symbol_Currency;
}

// The plain word starting at pos: up to and including the next blank or
// CR LF, or to the end. pos then stands after the word.
QString plainWord(const QString& text, int& pos)
{
    const int start = pos;
    int i = pos;
    const int length = int(text.size());
    while (i < length) {
        const QChar c = text[i];
        if (c == QLatin1Char(' ')) {
            ++i;
            break;
        }
        if (c == QLatin1Char('\r') && i + 1 < length && text[i + 1] == QLatin1Char('\n')) {
            i += 2;
            break;
        }
        ++i;
    }
    pos = i;
    return text.mid(start, i - start);
}

// The word starting at pos as a line may end after it: a plain word, or a
// number with the unit after it (or the currency sign before it) joined by
// one blank. pos then stands after it; glued tells whether two were joined.
QString nextWord(const QString& text, int& pos, bool* glued = nullptr)
{
    QString word = plainWord(text, pos);
    if (glued)
        *glued = false;
    if (!word.endsWith(QLatin1Char(' ')) || word.size() < 2 || word.at(word.size() - 2) == QLatin1Char(' '))
        return word;
    int after = pos;
    const QString next = plainWord(text, after);
    QString bare = next;
    if (bare.endsWith(QLatin1String("\r\n")))
        bare.chop(2);
    else if (bare.endsWith(QLatin1Char(' ')))
        bare.chop(1);
    const QString first = word.left(word.size() - 1);
    if ((numberText(first) && unitText(bare)) || (currencySign(first) && numberText(bare))) {
        pos = after;
        if (glued)
            *glued = true;
        return word + next;
    }
    return word;
}

} // namespace

QStringList PdfTextWords(const QString& text)
{
    QStringList words;
    int pos = 0;
    while (pos < text.size()) {
        QString word = nextWord(text, pos);
        if (word.endsWith(QLatin1String("\r\n")))
            word.chop(2);
        word = withoutTrailingBlanks(word);
        if (!word.isEmpty())
            words << word;
    }
    return words;
}

bool PdfNumberWord(const QString& word)
{
    const int blank = int(word.indexOf(QLatin1Char(' ')));
    if (blank < 0)
        return numberText(word);
    const QString first = word.left(blank), second = word.mid(blank + 1);
    return (numberText(first) && unitText(second)) || (currencySign(first) && numberText(second));
}

namespace {

// How many leading characters of a text fit in a width: at least one, and
// never half of a surrogate pair.
int piecePrefix(const PdfCanvas& canvas, const QString& text, double width)
{
    int n = qMax(1, canvas.MeasureText(text, width));
    if (n < text.size() && text[n - 1].isHighSurrogate())
        n = n > 1 ? n - 1 : n + 1;
    return qMin(n, int(text.size()));
}

} // namespace

QStringList PdfTextLines(const PdfCanvas& canvas, const QString& text, double width)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    const double blank = canvas.TextWidth(QStringLiteral(" "));
    QString line;
    double x = 0;
    auto endLine = [&] {
        lines << line;
        line.clear();
        x = 0;
    };
    int pos = 0;
    while (pos < text.size()) {
        const int start = pos;
        bool glued = false;
        QString word = nextWord(text, pos, &glued);
        if (glued && canvas.TextWidth(withoutTrailingBlanks(word).remove(QStringLiteral("\r\n"))) > width) {
            // A number with its unit wider than the whole box: they part at
            // their blank before either is broken.
            pos = start;
            word = plainWord(text, pos);
        }
        const bool lineBreak = word.endsWith(QLatin1String("\r\n"));
        if (lineBreak)
            word.chop(2);
        const bool trailingBlank = word.endsWith(QLatin1Char(' '));
        const double d = canvas.TextWidth(word);
        const double visible = d - (trailingBlank ? blank : 0);
        if (x + visible > width && !line.isEmpty()) {
            // Blanks alone before a word that does not fit take no line of
            // their own: the word starts the line.
            if (withoutTrailingBlanks(line).isEmpty()) {
                line.clear();
                x = 0;
            } else {
                endLine();
            }
        }
        if (line.isEmpty() && visible > width) {
            // A word wider than the whole box: pieces that fit, each on a
            // line of its own; the last piece goes on with the next words.
            QString rest = word;
            while (!withoutTrailingBlanks(rest).isEmpty() && canvas.TextWidth(withoutTrailingBlanks(rest)) > width) {
                const int n = piecePrefix(canvas, rest, width);
                lines << rest.left(n);
                rest.remove(0, n);
            }
            line = rest;
            x = canvas.TextWidth(rest) + (rest.endsWith(QLatin1Char(' ')) ? canvas.WordSpace() : 0);
        } else {
            line += word;
            x += d + (trailingBlank ? canvas.WordSpace() : 0);
        }
        if (lineBreak)
            endLine();
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

void PdfTextBlockLines(PdfCanvas& canvas, PdfRect rect, const QStringList& lines, PdfAlignment alignment)
{
    const double leading = canvas.Leading();
    const double width = rect.Right - rect.Left;
    double y = rect.Top - 0.85 * canvas.FontSize();
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            // A line is begun only while a full leading fits above the bottom.
            y -= leading;
            rect.Top -= leading;
            if (rect.Bottom + leading > rect.Top)
                return;
        }
        QString line = lines[i];
        if (line.isEmpty())
            continue;
        // The lines fit the box by their visible characters; a blank at the
        // end that would pass the edge is left out.
        if (canvas.TextWidth(line) > width)
            line = withoutTrailingBlanks(line);
        double x = rect.Left;
        if (alignment == PdfAlignment::Right)
            x = rect.Right - 4 - canvas.TextWidth(line);
        else if (alignment == PdfAlignment::Center)
            x = (rect.Left + rect.Right - 4 - canvas.TextWidth(line)) / 2;
        canvas.TextOut(x, y, line);
    }
}

void PdfTextBlock(PdfCanvas& canvas, const PdfRect& rect, const QString& text, PdfAlignment alignment)
{
    PdfTextBlockLines(canvas, rect, PdfTextLines(canvas, text, rect.Right - rect.Left), alignment);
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
