/*
 * Keeps the flaw-board list or the truck list in memory and parses one line of it into a FlawBoard
 * with its flaws for the packing constraints. The flaw list is read through a shared file handle
 * that stays open after the read, so the writes later go through the same handle; the truck list
 * is read plainly and is never written. While a list is present, each Load call returns at once;
 * reset drops the list. ProgramFlawData gives the program its single instance, and
 * InstallFlawHooks lets the booking code load, read and write it.
 */
#include "optimiser/FlawData.h"

#include "optimiser/FlawList.h"
#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "foundation/IniReader.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/FileHandle.h"

#include <QDateTime>
#include <QFile>

namespace flaw {

namespace {

// Separates the extra fields before it from the flaw records after it.
const QChar kPilcrow(0x00B6);

// Uses the current directory when no home is set; when no file matches in any letter case, the
// path is still returned, in disk form.
QString homeFile(const QString& name)
{
    QString home = Program().HomeDirectory;
    if (home.isEmpty())
        home = QStringLiteral(".");
    if (!home.endsWith(QLatin1Char('/')) && !home.endsWith(QLatin1Char('\\')))
        home += QLatin1Char('/');
    const QString found = FindFileNoCase(home + name);
    return found.isEmpty() ? ToDiskPath(home + name) : found;
}

int32_t tenths(double mm) { return int32_t(RoundHalfAway(mm * 10.0)); }

// Each call takes the next '|' field off rest, so the fields must be read in their order.
QString field(QString& rest) { return FetchField(rest, QLatin1Char('|')); }

} // namespace

// ---- one board --------------------------------------------------------------------

bool FlawBoard::offeredFor(const QString& m) const
{
    // m must already be upper case, since only the board's material is converted here.
    return index >= 0 && UpperText(material) == m && !locked && !marked && !cut;
}

FlawBoard ParseFlawBoardLine(const QString& line, int index, const FlawSettings& settings)
{
    FlawBoard b;
    b.index = index;
    QString rest = line;
    b.id = field(rest);
    b.material = field(rest);
    b.locked = UpperText(field(rest).trimmed()) == QLatin1String("J");
    b.lengthMm = ParseFloat(field(rest), 0);
    b.widthMm = ParseFloat(field(rest), 0);
    const int given = int(ParseInt(field(rest), 0));
    b.cutNote = field(rest);
    QString records = rest;
    // Lines without a pilcrow have no marked, time-stamp or cut fields, and all of the rest is
    // records.
    const int p = int(rest.indexOf(kPilcrow));
    if (p >= 0) {
        QString extra = rest.left(p);
        records = rest.mid(p + 1);
        b.marked = UpperText(field(extra).trimmed()) == QLatin1String("J");
        field(extra); // an integer, read and not used
        b.timeStamp = ParseFloat(field(extra), 0);
        b.cut = UpperText(field(extra).trimmed()) == QLatin1String("J");
    }
    const int32_t L = tenths(b.lengthMm), W = tenths(b.widthMm);
    int computed = settings.utilisation;
    for (const QString& rec : records.split(QLatin1Char('|'))) {
        if (rec.trimmed().isEmpty())
            continue;
        const QStringList n = rec.split(QLatin1Char(';'));
        auto num = [&n](int i) { return i < n.size() ? tenths(ParseFloat(n[i], 0)) : 0; };
        const int32_t a = num(0), bb = num(1), c = num(2), d = num(3);
        TFehlstellen f;
        f.x1 = a;
        // The y values are mirrored by W, and a far end of 0 means the board's end. Example: W
        // 10000 with c 100 mm and d 300 mm gives y1 7000 and y2 9000; d 0 gives y1 0.
        f.x2 = bb == 0 ? L : bb;
        f.y1 = W - (d == 0 ? W : d);
        f.y2 = W - c;
        f.name = QStringLiteral("Fehler");
        // A flaw clear of every edge costs the inner deduction, any other flaw the edge deduction:
        // with the defaults 80, 5 and 3, one of each leaves 72.
        const bool inside = f.x1 > 0 && f.y1 > 0 && f.x2 < L && f.y2 < W;
        computed -= inside ? settings.innerDeduction : settings.edgeDeduction;
        b.flaws.append(f);
    }
    // A given value other than 0 overrides the computed one.
    b.minUtilisation = given == 0 ? computed : given;
    return b;
}

FlawBoard ParseTruckLine(const QString& line, int index, const cutsize::OrderRows& order, double nowDays)
{
    FlawBoard b;
    b.index = index;
    QString rest = line;
    const QString number = field(rest);
    b.id = field(rest);
    b.material = QStringLiteral("LKW");
    b.lengthMm = ParseFloat(field(rest), 0);
    b.widthMm = ParseFloat(field(rest), 0);
    for (double& n : b.truckNumbers)
        n = ParseFloat(field(rest), 0);
    b.locked = field(rest).trimmed() == QLatin1String("1");
    field(rest); // not used
    b.largestPartMm = ParseFloat(field(rest), 0);
    b.minUtilisation = 0;
    b.timeStamp = nowDays;
    // Column 9 holds '#'-separated 'truck/x/y/turned' records, with x and y the part's centre in
    // millimetres; a turned part swaps the length and width of columns 5 and 6. Example: 800 x 400
    // centred at 1000, 500 covers 6000 to 14000 by 3000 to 7000 tenths.
    const int32_t truck = ParseInt(number, 0);
    for (int row = 1; row <= order.lastRow(); ++row) {
        const QString placed = order.cell(row, 9);
        if (placed.trimmed().isEmpty())
            continue;
        const double length = ParseFloat(order.cell(row, 5), 0);
        const double width = ParseFloat(order.cell(row, 6), 0);
        for (const QString& rec : placed.split(QLatin1Char('#'))) {
            const QStringList f = rec.split(QLatin1Char('/'));
            if (f.isEmpty() || f[0].trimmed().isEmpty() || ParseInt(f[0], 0) != truck)
                continue;
            const double x = ParseFloat(f.value(1), 0), y = ParseFloat(f.value(2), 0);
            const bool turned = UpperText(f.value(3).trimmed()) == QLatin1String("J");
            const double l = turned ? width : length, w = turned ? length : width;
            TFehlstellen a;
            a.x1 = tenths(x - l / 2);
            a.y1 = tenths(y - w / 2);
            a.x2 = tenths(x + l / 2);
            a.y2 = tenths(y + w / 2);
            a.name = QString::number(row);
            b.flaws.append(a);
        }
    }
    return b;
}

// Lever rule: each axle takes the share set by the weight's distance from the other axle, and
// total always grows by the weight. Example: axles at 0 and 4000 and a weight of 100 at 1000 give
// 75 front and 25 rear.
bool AddAxleLoad(double& front, double& rear, double& total, double weight, double position, double frontAxle,
                 double rearAxle)
{
    total += weight;
    const double span = rearAxle - frontAxle;
    if (span == 0) {
        front += weight / 2;
        rear += weight / 2;
        return false;
    }
    front += weight * (rearAxle - position) / span;
    rear += weight * (position - frontAxle) / span;
    return true;
}

// The message for the case where AddAxleLoad returns false.
QString EqualAxlesText()
{
    return QStringLiteral("Vorder- und Hinterachse liegen an derselben Stelle; das Gewicht wird zu gleichen Teilen "
                          "auf beide Achsen verteilt.");
}

double DayNumberNow()
{
    // 25569 days lie between 30 December 1899 and 1 January 1970.
    const QDateTime now = wallclock::Now();
    // Adding the UTC offset makes the day fraction local time; one day is 86400000 ms.
    const qint64 localMs = now.toMSecsSinceEpoch() + qint64(now.offsetFromUtc()) * 1000;
    return 25569.0 + double(localMs) / 86400000.0;
}

// ---- the list -----------------------------------------------------------------------

QStringList& FlawData::lines()
{
    // Making an empty list here makes it present, so a later LoadFlawData or LoadTruckData returns
    // true without reading a file.
    if (!list_)
        list_.emplace();
    return *list_;
}

const QStringList& FlawData::lines() const
{
    static const QStringList none;
    return list_ ? *list_ : none;
}

void FlawData::setLines(const QStringList& l, bool truck)
{
    // The file is not taken here; writeThroughLock takes it when the list is written.
    list_ = l;
    truck_ = truck;
}

void FlawData::reset()
{
    // The file is released first, and the next Load call reads the file again.
    CloseFlawLock();
    list_.reset();
    truck_ = false;
    settings = FlawSettings();
    ClearFlawBoard();
}

QString FlawData::flawFilePath() { return homeFile(QStringLiteral("Fehlstellen.DAT")); }
QString FlawData::flawSettingsPath() { return homeFile(QStringLiteral("Fehlstellen.INI")); }
QString FlawData::truckFilePath() { return homeFile(QStringLiteral("LKW_Daten.DAT")); }

bool FlawData::OpenFlawLock(const QString& fileName)
{
    // Retries while the file is held elsewhere, until it opens or Retry is not chosen; a missing
    // file or path gives up at once.
    for (;;) {
        const int code = OpenSharedHandle(fileName, SharedRead | SharedWrite, 0, false, lock_);
        if (code == SharedOk)
            return true;
        if (code == SharedNotFound || code == SharedPathNotFound) {
            platform::showNotice(QStringLiteral("Die Datei ") + fileName + QStringLiteral(" wurde nicht gefunden!"),
                                 platform::Icon::Error);
            return false;
        }
        // Nobody to wait for in an unattended run: the question then gives up.
        const platform::Button b = platform::confirm(fileName + QStringLiteral(" wird von einem anderen Benutzer bearbeitet"),
                                                     platform::Icon::Error,
                                                     {platform::Button::Abort, platform::Button::Retry},
                                                     Unattended() ? platform::Button::Abort : platform::Button::Retry);
        if (b != platform::Button::Retry)
            return false;
    }
}

void FlawData::CloseFlawLock() { lock_.close(); }

bool FlawData::LoadFlawData()
{
    // A list already present is kept, whatever its kind. After the read, the file stays held until
    // CloseFlawLock, SaveFlawData or reset.
    if (list_)
        return true;
    if (!OpenFlawLock(flawFilePath()))
        return false;
    // Read through the handle that holds the file: nobody can change it
    // between the check and the read.
    list_ = codepage::splitLines(codepage::fromAnsi(lock_.readAll()));
    truck_ = false;
    return true;
}

bool FlawData::LoadTruckData()
{
    if (list_)
        return true;
    // Read without holding the file; WriteFlawData and SaveFlawData refuse a truck list.
    const QString path = truckFilePath();
    QFile f;
    if (const int opened = filehandle::openToRead(f, path); opened != 0) {
        // The list stays unloaded: once the file is mended the next run reads it.
        platform::showNotice(QStringLiteral("Die Datei ") + path + QStringLiteral(" kann nicht gelesen werden!") +
                                 QStringLiteral("\r\n") + filehandle::openReason(opened, path),
                             platform::Icon::Error);
        return false;
    }
    list_ = codepage::splitLines(codepage::fromAnsi(f.readAll()));
    truck_ = true;
    return true;
}

bool FlawData::writeThroughLock()
{
    QByteArray bytes;
    // Every line, the last included, ends with CR LF in the ANSI code page.
    for (const QString& l : *list_) {
        bytes += codepage::toAnsi(l);
        bytes += "\r\n";
    }
    if (!lock_.isOpen()) {
        // Not held (the list was put in place without the file): take the
        // file now, without waiting.
        if (OpenSharedHandle(flawFilePath(), SharedRead | SharedWrite, 0, true, lock_) != SharedOk) {
            platform::showNotice(QStringLiteral("Fehler beim Speichern von ") + flawFilePath() +
                                     QStringLiteral("\r\nDie Datei wird von einem anderen Benutzer bearbeitet"),
                                 platform::Icon::Error);
            return false;
        }
    }
    if (!lock_.rewrite(bytes)) {
        platform::showNotice(QStringLiteral("Fehler beim Speichern von ") + lock_.fileName(), platform::Icon::Error);
        return false;
    }
    return true;
}

bool FlawData::WriteFlawData()
{
    // The file stays held afterwards.
    if (!list_ || truck_)
        return false;
    return writeThroughLock();
}

bool FlawData::SaveFlawData()
{
    if (!list_ || truck_)
        return false;
    // The file is released even after a failed write.
    const bool ok = writeThroughLock();
    CloseFlawLock();
    return ok;
}

void FlawData::ReadFlawSettings()
{
    TIniFile ini(flawSettingsPath());
    // Missing keys take the defaults shown; the settings are then replaced as a whole.
    FlawSettings s;
    s.utilisation = ini.ReadInteger(QStringLiteral("Prozent"), QStringLiteral("Ausnutzung"), 80);
    s.edgeDeduction = ini.ReadInteger(QStringLiteral("Prozent"), QStringLiteral("FehlstellenRand"), 3);
    s.innerDeduction = ini.ReadInteger(QStringLiteral("Prozent"), QStringLiteral("FehlstellenMitte"), 5);
    s.level = ini.ReadInteger(QStringLiteral("OptimierStufe"), QStringLiteral("Stufe"), 10);
    s.level1 = ini.ReadInteger(QStringLiteral("OptimierStufe"), QStringLiteral("1"), 0);
    s.level2 = ParseFloat(ini.ReadString(QStringLiteral("OptimierStufe"), QStringLiteral("2"), QStringLiteral("0")), 0);
    settings = s;
}

void FlawData::SelectFlawBoard(int index)
{
    if (index < 0 || index >= lines().size()) {
        ClearFlawBoard();
        return;
    }
    // The line is parsed afresh on each call, with the settings in force.
    board = ParseFlawBoardLine(lines()[index], index, settings);
}

void FlawData::SelectTruck(int index, const cutsize::OrderRows& order)
{
    if (index < 0 || index >= lines().size()) {
        ClearFlawBoard();
        return;
    }
    // The flaws come from the order as it stands, and the time stamp is the current day number.
    board = ParseTruckLine(lines()[index], index, order, DayNumberNow());
}

void FlawData::ClearFlawBoard() { board = FlawBoard(); }

FlawData& ProgramFlawData()
{
    static FlawData d;
    return d;
}

void InstallFlawHooks()
{
    FlawListAccess& booking = FlawListHooks();
    // The loader follows the program's truck mode, and the list is offered only while loaded; for
    // a truck list, FlawListChanged writes nothing.
    booking.LoadFlawData = [] {
        FlawData& d = ProgramFlawData();
        return Program().TruckMode ? d.LoadTruckData() : d.LoadFlawData();
    };
    booking.FlawList = []() -> QStringList* {
        FlawData& d = ProgramFlawData();
        return d.loaded() ? &d.lines() : nullptr;
    };
    // Cut marks and new offcut boards reach the file when the booking makes
    // them, not only at the end of the program.
    booking.FlawListChanged = [] { ProgramFlawData().WriteFlawData(); };
}

} // namespace flaw
