#include "masterdata/ImportReport.h"

#include "foundation/LibFiles.h"
#include "platform/Dialogs.h"
#include "platform/ProgramState.h"
#include "workspace/OrderErrors.h"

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
    if (fileReport())
        outer_ = fileReport();
    else
        fileReport() = this;
}

ImportReport::~ImportReport()
{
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
    if (ImportReport* r = fileReport(); r && !r->notes_.contains(line))
        r->notes_.insert(first ? 0 : r->notes_.size(), line);
}

void ImportReport::row(const QString& where, const QString& what)
{
    ImportReport* r = fileReport();
    if (!r)
        return;
    if (r->rows_.size() < MaxRows)
        r->rows_ << where + QStringLiteral(": ") + what;
    else
        ++r->moreRows_;
}

void ImportReport::ambiguous(const QString& text, const QString& readAs, const QString& where)
{
    ImportReport* r = fileReport();
    if (!r || r->numberTexts_.contains(text))
        return;
    r->numberTexts_.insert(text);
    if (r->numbers_.size() < MaxNumbers)
        r->numbers_ << ambiguousItem(text, readAs, where);
    else
        ++r->moreNumbers_;
}

QString ImportReport::ambiguousItem(const QString& text, const QString& readAs, const QString& where)
{
    return QStringLiteral("\"%1\" als %2 (%3)").arg(text, readAs, where);
}

QString ImportReport::ambiguousLine(QStringList items, int more)
{
    if (more > 0)
        items << QStringLiteral("und %1 weitere").arg(more);
    return QStringLiteral("Bei diesen Zahlen zeigt die Datei nicht, ob \".\" oder \",\" das Dezimalzeichen ist; "
                          "sie wurden so gelesen: ")
           + items.join(QStringLiteral(", ")) + QLatin1Char('.');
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
    const char16_t u = c.unicode();
    const QString name = u == 0 ? QStringLiteral("NUL")
                         : u == '\t' ? QStringLiteral("Tabulator")
                                     : QStringLiteral("U+%1").arg(int(u), 4, 16, QLatin1Char('0')).toUpper();
    if (!r->controls_.contains(name))
        r->controls_ << name;
    if (r->place_.isEmpty() || r->controlPlaces_.contains(r->place_))
        return;
    if (r->controlPlaces_.size() < MaxPlaces)
        r->controlPlaces_ << r->place_;
    else
        ++r->moreControlPlaces_;
}

QString ImportReport::text() const
{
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
    if (!numbers_.isEmpty())
        lines << ambiguousLine(numbers_, moreNumbers_);
    return lines.join(QLatin1Char('\n'));
}

bool ImportReport::tell()
{
    if (outer_ || told_)
        return false;
    told_ = true;
    const QString t = text();
    if (t.isEmpty())
        return false;
    if (Program().BatchRunning) {
        for (const QString& line : t.split(QLatin1Char('\n')))
            WriteBatchLogLine(line);
        return true;
    }
    const bool onlyCameIn = notes_.isEmpty() && rows_.isEmpty() && numbers_.isEmpty() && controls_.isEmpty();
    platform::showNotice(t, onlyCameIn ? platform::Icon::Information : platform::Icon::Warning);
    return true;
}
