/*
 * Collects an import's messages in the outermost open ImportReport, which a static pointer holds.
 * A report opened inside it only keeps it in outer_; it neither collects nor tells. The static
 * functions add to the held report and do nothing when none is open. Repeated notes, characters
 * and places are kept once, and rows and places past their maximums are only counted. text() puts
 * the notice together in a fixed order: file name, cameIn line, notes, control characters, rows,
 * then number doubts. tell() shows the notice once, or writes it to the batch log.
 */
#include "masterdata/ImportReport.h"

#include "foundation/LibFiles.h"
#include "platform/Dialogs.h"
#include "platform/ProgramState.h"
#include "workspace/OrderErrors.h"
#include "platform/Codepage.h"
#include "platform/OutsideText.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The report of the file being imported: the outermost one open.
ImportReport*& fileReport()
{
    static ImportReport* report = nullptr;
    return report;
}

} // namespace

ImportReport::ImportReport(const QString& fileName) : file_(fileName)
{
    // A nested report does not replace the current one, so its reader's messages go to the outer
    // file's notice.
    if (fileReport())
        outer_ = fileReport();
    else
        fileReport() = this;
}

ImportReport::~ImportReport()
{
    // Only the outermost report tells and clears the pointer. Clearing it lets the next import
    // open a fresh report.
    if (outer_)
        return;
    tell();
    fileReport() = nullptr;
}

ImportReport* ImportReport::current()
{
    return fileReport();
}

void ImportReport::nameFile(const QString& fileName)
{
    if (ImportReport* r = fileReport())
        r->file_ = fileName;
}

void ImportReport::cameIn(const QString& line)
{
    if (ImportReport* r = fileReport())
        r->cameIn_ = line;
}

void ImportReport::note(const QString& line, bool first)
{
    // A line already noted is ignored. With first it goes in front: notes ["a"] followed by
    // note("b", true) gives ["b", "a"].
    if (ImportReport* r = fileReport(); r && !r->notes_.contains(line))
        r->notes_.insert(first ? 0 : r->notes_.size(), line);
}

void ImportReport::row(const QString& where, const QString& what)
{
    ImportReport* r = fileReport();
    if (!r)
        return;
    // From the 31st row on, rows are only counted. For example, 35 rows list 30 and end with "...
    // und 5 weitere Zeilen."
    if (r->rows_.size() < MaxRows)
        r->rows_ << where + QStringLiteral(": ") + what;
    else
        ++r->moreRows_;
}

void ImportReport::number(NumberDoubt doubt, const QString& text, const QString& readAs, const QString& where)
{
    if (ImportReport* r = fileReport())
        r->numbers_.add(doubt, text, readAs, where);
}

void NumberDoubts::add(NumberDoubt doubt, const QString& text, const QString& readAs, const QString& where)
{
    if (doubt == NumberDoubt::None)
        return;
    // An entry is identified by doubt, text and reading together. The same text read two ways gets
    // two entries.
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.doubt == doubt && e.text == text && e.readAs == readAs;
    });
    if (it == entries_.end()) {
        entries_.append({doubt, text, readAs, {}, 0});
        it = entries_.end() - 1;
    }
    // An empty or repeated place adds nothing. Past MaxPlaces, places are only counted in
    // morePlaces.
    if (where.isEmpty() || it->places.contains(where))
        return;
    if (it->places.size() < MaxPlaces)
        it->places << where;
    else
        ++it->morePlaces;
}

namespace {

// The places of a number: "Zeile 2, Zeile 5" as "Zeilen 2, 5", and how many
// more there are.
QString placesText(const QStringList& places, int more)
{
    // Places merge only when every place ends in "Zeile <n>" with the same prefix. ["Zeile 2",
    // "Zeile 5"] gives "Zeilen 2, 5". ["Blatt A, Zeile 3", "Blatt B, Zeile 4"] has differing
    // prefixes, so the list is cleared and the places are joined as they are.
    static const QRegularExpression numbered(QStringLiteral("^(.*Zeile) (\\d+)$"));
    QString prefix;
    QStringList numbers;
    for (const QString& p : places) {
        const QRegularExpressionMatch m = numbered.match(p);
        if (!m.hasMatch() || (!prefix.isEmpty() && m.captured(1) != prefix)) {
            numbers.clear();
            break;
        }
        prefix = m.captured(1);
        numbers << m.captured(2);
    }
    // A single place stays as written ("Zeile 2") unless more are counted. One place with 3 more
    // becomes "Zeilen 2 und 3 weiteren".
    QString text = numbers.size() > 1 || (numbers.size() == 1 && more > 0)
                       ? prefix + QStringLiteral("n ") + numbers.join(QStringLiteral(", "))
                       : places.join(QStringLiteral(", "));
    if (more > 0)
        text += QStringLiteral(" und %1 weiteren").arg(more);
    return text;
}

} // namespace

QStringList NumberDoubts::lines() const
{
    QStringList lines;
    // The undecided numbers always come before those read by the file's decimal sign. Each kind
    // gets one line, and a kind without entries gets none.
    for (const NumberDoubt doubt : {NumberDoubt::Undecided, NumberDoubt::AsDecimal}) {
        QStringList items;
        int more = 0;
        for (const Entry& e : entries_) {
            if (e.doubt != doubt)
                continue;
            // Each kind lists at most MaxNumbers texts. The rest become "und N weitere".
            if (items.size() >= MaxNumbers) {
                ++more;
                continue;
            }
            items << (e.places.isEmpty() ? QStringLiteral("\"%1\" als %2").arg(e.text, e.readAs)
                                         : QStringLiteral("\"%1\" als %2 (%3)")
                                               .arg(e.text, e.readAs, placesText(e.places, e.morePlaces)));
        }
        if (items.isEmpty())
            continue;
        if (more > 0)
            items << QStringLiteral("und %1 weitere").arg(more);
        const QString head = doubt == NumberDoubt::Undecided
                                 ? QStringLiteral("Bei diesen Zahlen zeigt die Datei nicht, ob \".\" oder \",\" das "
                                                  "Dezimalzeichen ist; sie wurden so gelesen: ")
                                 : QStringLiteral("Diese Zahlen können mit einem Tausendertrennzeichen geschrieben sein; "
                                                  "nach dem Dezimalzeichen der Datei wurden sie so gelesen: ");
        lines << head + items.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    return lines;
}

void ImportReport::setPlace(const QString& where)
{
    if (ImportReport* r = fileReport())
        r->place_ = where;
}

void ImportReport::controlCharacter(QChar c)
{
    ImportReport* r = fileReport();
    if (!r)
        return;
    // Code 27, for example, is named "U+001B": padded to four hex digits, then the whole name is
    // upper-cased.
    const char16_t u = c.unicode();
    const QString name = u == 0 ? QStringLiteral("NUL")
                         : u == '\t' ? QStringLiteral("Tabulator")
                                     : QStringLiteral("U+%1").arg(int(u), 4, 16, QLatin1Char('0')).toUpper();
    if (!r->controls_.contains(name))
        r->controls_ << name;
    // Places come from setPlace. Without one, only the character's name is told.
    if (r->place_.isEmpty() || r->controlPlaces_.contains(r->place_))
        return;
    if (r->controlPlaces_.size() < MaxPlaces)
        r->controlPlaces_ << r->place_;
    else
        ++r->moreControlPlaces_;
}

QString ImportReport::text() const
{
    // With nothing collected, the text is empty, so a notice never holds the file name alone.
    if (cameIn_.isEmpty() && notes_.isEmpty() && rows_.isEmpty() && numbers_.isEmpty() && controls_.isEmpty())
        return {};
    QStringList lines;
    lines << QStringLiteral("Import aus \"%1\":").arg(FileNameOnly(file_));
    if (!cameIn_.isEmpty())
        lines << cameIn_;
    lines << notes_;
    if (!controls_.isEmpty()) {
        QString places = controlPlaces_.join(QStringLiteral(", "));
        if (moreControlPlaces_ > 0)
            places += QStringLiteral(" und %1 weiteren").arg(moreControlPlaces_);
        lines << QStringLiteral("Die Datei enthält Steuerzeichen (%1)%2; ein Tabulator wurde zu einem Leerzeichen, "
                                "die übrigen wurden entfernt.")
                     .arg(controls_.join(QStringLiteral(", ")),
                          places.isEmpty() ? QString() : QStringLiteral(" in ") + places);
    }
    lines << rows_;
    if (moreRows_ > 0)
        lines << QStringLiteral("... und %1 weitere Zeilen.").arg(moreRows_);
    lines << numbers_.lines();
    return lines.join(QLatin1Char('\n'));
}

bool ImportReport::tell()
{
    // A second call, or a call on an inner report, returns false and shows nothing.
    if (outer_ || told_)
        return false;
    told_ = true;
    const QString t = text();
    if (t.isEmpty())
        return false;
    if (Program().BatchRunning) {
        // The log is Windows-1252: a character it lacks is named by its code.
        for (const QString& line : t.split(QLatin1Char('\n')))
            WriteBatchLogLine(codepage::ansiWithCodes(line));
        return true;
    }
    // A notice that only says what came into the order gets the information icon; anything else
    // makes it a warning.
    const bool onlyCameIn = notes_.isEmpty() && rows_.isEmpty() && numbers_.isEmpty() && controls_.isEmpty();
    platform::showNotice(t, onlyCameIn ? platform::Icon::Information : platform::Icon::Warning);
    return true;
}
