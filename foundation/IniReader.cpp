/*
 * Loads the file once into memory without its // lines, then answers each read by scanning every
 * line from the top. It tracks the current section and returns the first line whose section and
 * key match after normalising.
 */
#include "foundation/IniReader.h"

#include "platform/Codepage.h"
#include "platform/LibText.h"

namespace {

// Upper case and every character below code 33 removed.
QString normaliseSectionLine(const QString& line)
{
    const QString upper = UpperText(line);
    QString out;
    out.reserve(upper.size());
    for (QChar c : upper)
        if (c.unicode() >= 33)
            out += c;
    return out;
}

QString normaliseKey(const QString& text)
{
    QString upper = UpperText(text);
    // Example: " Max Hoehe = 5" gives "MAX HOEHE"; a lookup key without "=" is only upper-cased
    // and trimmed.
    const qsizetype eq = upper.indexOf(QLatin1Char('='));
    if (eq >= 0)
        upper.truncate(eq);
    return TrimText(upper);
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {}

TIniFile::~TIniFile() = default;

void TIniFile::load()
{
    if (loaded_)
        return;
    loaded_ = true;
    QStringList lines;
    if (!codepage::readAnsiLines(fileName_, &lines))
        return;
    for (const QString& line : std::as_const(lines))
        if (!line.startsWith(QLatin1String("//")))
            lines_ << line;
}

bool TIniFile::find(const QString& section, const QString& key, QString* value)
{
    load();
    // An empty section must stay a null text so it equals current before any bracket line;
    // normalising it would give "[]" and match nothing.
    const QString wantedSection =
        section.isEmpty() ? QString() : normaliseSectionLine(QLatin1Char('[') + section + QLatin1Char(']'));
    const QString wantedKey = normaliseKey(key);
    QString current;
    for (const QString& line : std::as_const(lines_)) {
        if (line.contains(QLatin1Char('['))) {
            current = normaliseSectionLine(line);
            continue;
        }
        if (current != wantedSection || normaliseKey(line) != wantedKey)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        *value = eq < 0 ? QString() : TrimText(line.mid(eq + 1));
        return true;
    }
    return false;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def)
{
    QString value;
    return find(section, key, &value) ? value : def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def)
{
    QString value;
    if (!find(section, key, &value) || value.isEmpty())
        return def;
    return ParseInt(value, 0);
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def)
{
    QString value;
    if (!find(section, key, &value) || value.isEmpty())
        return def;
    // Only the first character counts: "Ja" and "yes" give true, while "true" and "Nein" give
    // false.
    const QChar c = value.at(0);
    return c == QLatin1Char('1') || c == QLatin1Char('J') || c == QLatin1Char('Y') || c == QLatin1Char('j')
        || c == QLatin1Char('y');
}
