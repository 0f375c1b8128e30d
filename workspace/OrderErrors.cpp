#include "workspace/OrderErrors.h"

#include "platform/ProgramState.h"
#include "platform/Codepage.h"
#include "platform/Dialogs.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <cstdio>

bool OrderErrorFlag = false;
QString BatchErrors;

namespace {
BatchLogWriter& writer()
{
    static BatchLogWriter w = [](const QString& line) {
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    };
    return w;
}

// The lines of an error list, case folded, kept beside the list so that a
// new line is looked up instead of compared with every line collected so
// far. Lines are the pieces between CR LF, as a reader of the list sees
// them (a text of several lines never equals one of them). One index per
// thread, for the list last added to; it is read again from the list when
// another list comes, or when the list was changed elsewhere (cleared,
// assigned, appended to), which moves its text or changes its length.
struct LineIndex {
    const QString* list = nullptr;
    const QChar* text = nullptr;
    qsizetype size = -1;
    QSet<QString> lines;
    // The same without blanks around them: a line named again with a blank
    // more or less ("Teil zu groß" and "Teil zu groß ") is no other line.
    QSet<QString> trimmedLines;

    bool follows(const QString& errors) const
    {
        return list == &errors && text == errors.constData() && size == errors.size();
    }
    void read(const QString& errors)
    {
        lines.clear();
        trimmedLines.clear();
        for (const QString& l : errors.split(QStringLiteral("\r\n"))) {
            lines.insert(l.toCaseFolded());
            trimmedLines.insert(l.trimmed().toCaseFolded());
        }
        remember(errors);
    }
    void remember(const QString& errors)
    {
        list = &errors;
        text = errors.constData();
        size = errors.size();
    }
};

thread_local LineIndex lineIndex;
} // namespace

void SetBatchLogWriter(BatchLogWriter w) { writer() = std::move(w); }

void WriteBatchLogLine(const QString& line)
{
    if (writer())
        writer()(line);
}

void TellOrLog(const QString& text)
{
    if (Program().BatchRunning) {
        WriteBatchLogLine(text);
        return;
    }
    platform::showNotice(text, platform::Icon::Warning);
}

QString OrderErrorLine(const QString& text, const QString& detail) { return text + QLatin1Char(' ') + detail; }

void AddOrderErrorLine(QString& errors, const QString& line)
{
    LineIndex& index = lineIndex;
    if (!index.follows(errors))
        index.read(errors);
    const QString key = line.toCaseFolded();
    if (index.lines.contains(key))
        return;
    // Appended after a whole line, the new line's pieces are the list's new
    // lines; after a line without its CR LF the last line changes.
    const bool afterWholeLine = errors.isEmpty() || errors.endsWith(QStringLiteral("\r\n"));
    errors += line + QStringLiteral("\r\n");
    if (!afterWholeLine) {
        index.read(errors);
        return;
    }
    for (const QString& l : key.split(QStringLiteral("\r\n"))) {
        index.lines.insert(l);
        index.trimmedLines.insert(l.trimmed());
    }
    index.remember(errors);
}

void ReportOrderError(const QString& text, const QString& detail)
{
    OrderErrorFlag = true;
    const QString line = OrderErrorLine(text, detail);
    // An error of several lines goes to the log line by line, never with
    // its line breaks. A run that names such an error again line by line
    // (as the classic engine hands on what a material's run reported) names
    // nothing twice: a line of an earlier error of several lines that the
    // run's errors still hold (blanks around it aside) is neither logged
    // nor listed again. Any other error is logged at every call.
    LineIndex& index = lineIndex;
    if (!index.follows(BatchErrors))
        index.read(BatchErrors);
    static thread_local QSet<QString> severalLinePieces;
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    const QStringList pieces = line.split(lineBreak);
    if (pieces.size() == 1) {
        const QString key = line.trimmed().toCaseFolded();
        if (severalLinePieces.contains(key) && index.trimmedLines.contains(key))
            return;
    } else {
        for (const QString& piece : pieces)
            severalLinePieces.insert(piece.trimmed().toCaseFolded());
    }
    if (Program().BatchRunning)
        for (const QString& piece : pieces)
            if (pieces.size() == 1 || !piece.trimmed().isEmpty())
                WriteBatchLogLine(QStringLiteral("FEHLER: ") + piece);
    AddOrderErrorLine(BatchErrors, line);
}

QString NotAvailableText(const QString& function)
{
    return QStringLiteral("Die Funktion \"%1\" ist noch nicht verfügbar.").arg(function);
}

void ReportNotAvailable(const QString& function)
{
    if (Unattended()) {
        ReportOrderError(QStringLiteral("Funktion nicht verfügbar:"), function);
        return;
    }
    platform::showNotice(NotAvailableText(function), platform::Icon::Information);
}

QString TextNotKeptLine(const QString& where, const QString& text)
{
    if (codepage::ansiHolds(text))
        return {};
    return QStringLiteral("%1: \"%2\" wird als \"%3\" gespeichert").arg(where, text, codepage::ansiForm(text));
}

QStringList TextsNotKeptLines(const QString& fileText, const QStringList& lost)
{
    if (lost.isEmpty())
        return {};
    constexpr int shown = 20;
    QStringList lines{QStringLiteral("%1 hält ihre Texte in der Codepage Windows-1252; "
                                     "diese Zeichen kann sie nicht halten. Ein Zeichen mit einer nahen lateinischen "
                                     "Form wird in dieser gespeichert, jedes andere als \"?\":")
                          .arg(fileText)};
    lines << lost.mid(0, shown);
    if (lost.size() > shown)
        lines << QStringLiteral("... und %1 weitere Felder").arg(lost.size() - shown);
    return lines;
}

void TellTextsNotKept(const QString& fileText, const QStringList& lost)
{
    const QStringList lines = TextsNotKeptLines(fileText, lost);
    if (lines.isEmpty())
        return;
    if (Program().BatchRunning) {
        // The log is Windows-1252 as well: it names the characters by their codes.
        for (const QString& l : lines)
            WriteBatchLogLine(codepage::ansiWithCodes(l));
        return;
    }
    platform::showNotice(lines.join(QStringLiteral("\r\n")), platform::Icon::Warning);
}
