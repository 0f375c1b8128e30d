/*
 * Translates fixed print texts through a table per language that is read from a
 * semicolon-separated file on first use and kept until ClearPrintLanguageTables.
 * PrintLanguageTable finds or builds the table for PrintLanguage, and TranslatePrintText looks a
 * text up in it without regard to case. A text not found is appended to the file by
 * AppendUnknownText, and every "$" in the result is replaced by the argument. Entries are stored
 * as "key" or "key=translation", which keyOf splits. A missing file clears PrintLanguage, and a
 * failed read throws FileError, which TranslatePrintText catches to print the text unchanged.
 */
#include "reports/PrintTextTranslation.h"

#include "reports/DocumentFrame.h"

#include "platform/Codepage.h"
#include "foundation/LibFiles.h"
#include "foundation/SharedFile.h"
#include "platform/SystemInfo.h"

#include <QFile>
#include <QList>
#include <memory>
#include <unistd.h>

namespace {

// One cached language; Texts holds one entry per file line, in file order.
struct LanguageTable {
    QString Language;
    QStringList Texts;
};

// Tables are held through shared_ptr, so the QStringList pointer that PrintLanguageTable hands out
// stays valid when the list grows.
QList<std::shared_ptr<LanguageTable>>& tables()
{
    static QList<std::shared_ptr<LanguageTable>> list;
    return list;
}

// The translation file on disk: a relative name is taken in the folder of
// the document begun last (before any, the current folder).
QString translationPath()
{
    QString name = TranslationFileName();
    if (IsRelativePath(name))
        name = JoinPath(PdfFrame().Folder.isEmpty() ? platform::currentFolder() : PdfFrame().Folder, name);
    return ToDiskPath(name);
}

// The part before the first "=" (the whole text without one).
QString keyOf(const QString& entry)
{
    // For example "Rechnung=Invoice" gives "Rechnung".
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? entry : entry.left(eq);
}

// Thrown only when the file exists but cannot be read; TranslatePrintText catches it.
struct FileError {};

} // namespace

QString& PrintLanguage()
{
    static QString language;
    return language;
}

QString& TranslationFileName()
{
    static QString name = QStringLiteral("Languages.CSV");
    return name;
}

void ClearPrintLanguageTables() { tables().clear(); }

QStringList* PrintLanguageTable()
{
    const QString language = PrintLanguage();
    if (language.isEmpty())
        return nullptr;
    for (const auto& t : tables())
        if (t->Language == language)
            return &t->Texts;
    const QString path = translationPath();
    if (!QFile::exists(path)) {
        PrintLanguage().clear();
        return nullptr;
    }
    // The table is listed before the file is read and removed again if the read fails, so a
    // failure caches nothing.
    auto table = std::make_shared<LanguageTable>();
    table->Language = language;
    tables().append(table);
    QStringList lines;
    if (!codepage::readAnsiLines(path, &lines)) {
        tables().removeLast();
        throw FileError{};
    }
    // An empty file leaves an empty cached table, so every text counts as unknown and gets
    // appended.
    if (lines.isEmpty())
        return &table->Texts;
    // The language's column; the first field is the key itself.
    const QStringList header = lines.first().split(QLatin1Char(';'));
    // Finds the language's column, e.g. header "Deutsch;EN;FR" with "FR" gives 2; a language not
    // in the header stops at the last column.
    int column = 0;
    while (column < header.size() - 1 && header.at(column) != language)
        ++column;
    // The header line passes through this loop too, so its first field becomes an entry like any
    // other.
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(';'));
        QString key = fields.value(0);
        if (column > 0)
            key = keyOf(key);
        const QString translation = column > 0 ? fields.value(column) : QString();
        if (key.isEmpty())
            continue;
        // Example with column 1: "Rechnung;Invoice" is stored as "Rechnung=Invoice", and
        // "Rechnung;" as "Rechnung".
        table->Texts.append(translation.isEmpty() ? key : key + QLatin1Char('=') + translation);
    }
    return &table->Texts;
}

bool AppendUnknownText(const QString& text)
{
    SharedFileHandle file;
    if (OpenSharedFile(translationPath(), file, false) != SharedOk)
        return false;
    // The old content is read for its size, which is the write offset, and for its last byte.
    const QByteArray old = file.readAll();
    QByteArray bytes;
    if (!old.isEmpty() && !old.endsWith('\n') && !old.endsWith('\r'))
        bytes += "\r\n";
    bytes += codepage::toAnsi(text) + "\r\n";
    // Appended behind the old content: a failed write never shortens the file.
    qsizetype done = 0;
    // pwrite at an absolute offset resumes after a partial write; on a failed write the file is
    // truncated back to its old size.
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(file.handle(), bytes.constData() + done, size_t(bytes.size() - done), off_t(old.size() + done));
        if (n <= 0) {
            if (::ftruncate(file.handle(), off_t(old.size())) != 0) {
                // The partial line stays; the next append starts a new line.
            }
            return false;
        }
        done += n;
    }
    // The text is added as "text=" so that the same text is found, and not appended again, for the
    // rest of the run.
    if (QStringList* table = PrintLanguageTable())
        table->append(text + QLatin1Char('='));
    return true;
}

QString TranslatePrintText(const QString& text, const QString& argument)
{
    QString result;
    try {
        // Asked first: the call may clear PrintLanguage or throw FileError.
        QStringList* table = PrintLanguageTable();
        if (PrintLanguage().isEmpty() || !table) {
            result = text;
        } else if (text.trimmed().isEmpty()) {
            // A blank text returns empty, without "$" replacement.
            return QString();
        } else {
            const QString* found = nullptr;
            // The first entry matching without regard to case wins.
            for (const QString& entry : *table) {
                if (keyOf(entry).compare(text, Qt::CaseInsensitive) == 0) {
                    found = &entry;
                    break;
                }
            }
            if (!found) {
                // A text with the file's separators would be cut when read back
                // and so appended again at every print: it stays out of the file.
                if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('=')))
                    AppendUnknownText(text);
                result = text;
            } else {
                const qsizetype eq = found->indexOf(QLatin1Char('='));
                const QString key = eq < 0 ? *found : found->left(eq);
                const QString value = eq < 0 ? QString() : found->mid(eq + 1);
                // Values containing "http" are returned whole, so an "=" inside a link is not cut.
                if (value.contains(QLatin1String("http"), Qt::CaseInsensitive)) {
                    result = value;
                } else {
                    // A value with a second "=" gives its tail, e.g. "a=b" gives "b", while "a="
                    // gives "a"; an empty result falls back to the key.
                    const qsizetype next = value.indexOf(QLatin1Char('='));
                    result = next < 0 ? value : value.left(next);
                    if (next >= 0 && next + 1 < value.size())
                        result = value.mid(next + 1);
                    if (result.isEmpty())
                        result = key;
                }
            }
        }
    } catch (const FileError&) {
        result = text;
    }
    return result.replace(QLatin1Char('$'), argument);
}
