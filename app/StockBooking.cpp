#include "app/StockBooking.h"
#include "app/Batch.h"
#include "foundation/CutSize.h"

#include "workspace/Booking.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/OrderOnDisk.h"
#include "workspace/OrderReading.h"
#include "workspace/Translation.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/Clock.h"
#include "platform/Digest.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "foundation/BookedLists.h"
#include "foundation/BookingJournal.h"
#include "foundation/DataModule.h"
#include "foundation/SharedDatabase.h"
#include "foundation/MasterTableFile.h"
#include "foundation/TableMerge.h"
#include "masterdata/Services.h"
#include "workspace/ResultLine.h"
#include "platform/Dialogs.h"

#include <QAbstractItemDelegate>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QThread>
#include <QFileInfo>
#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

QStringList& skips()
{
    static QStringList list;
    return list;
}

bool checkedSetting(const char* name) { return settings::checked(QString::fromLatin1(name)); }

void skipped(const QString& what, const QString& reason)
{
    const QString text = QStringLiteral("Nicht verbucht: ") + what + QStringLiteral(" (") + reason + QLatin1Char(')');
    skips().append(text);
    if (Program().BatchRunning)
        WriteBatchLogLine(text);
}

// The first write the database refused during the booking under way; it
// fails the whole booking.
QString& refusal()
{
    static QString text;
    return text;
}

bool refused() { return !refusal().isEmpty(); }

void refuse(TDatenBank* table, const QString& reason)
{
    if (refusal().isEmpty())
        refusal() = QStringLiteral("Tabelle ") + table->TableName() + QStringLiteral(": ") + reason;
}

// Posts the pending change of the current record. False when the database
// refused it (the change is dropped, the booking fails) or an earlier write
// was refused.
bool post(TDatenBank* table)
{
    SqlTable* t = table->Table();
    if (refused()) {
        if (t)
            t->Cancel();
        return false;
    }
    try {
        table->Post();
        return true;
    } catch (const SqlError& e) {
        refuse(table, e.text);
        if (t)
            t->Cancel();
        return false;
    }
}

// Adds delta to the count in a column of the current record and returns the
// change made. In the database it is written as a difference, so that what
// another program booked meanwhile stays counted, and the record takes the
// value the database now holds. With floor, a decrease takes at most what
// there is above it. A refused write changes nothing and fails the booking.
double addToCount(TDatenBank* table, int column, double delta, std::optional<double> floor, bool whole)
{
    if (refused())
        return 0;
    if (SqlTable* t = table->Table()) {
        const int position = table->MapColumn(column, false);
        if (position <= 0) {
            refuse(table, QStringLiteral("Spalte %1 ist keinem Datenbankfeld zugeordnet").arg(column));
            return 0;
        }
        try {
            return t->AddToField(position - 1, delta, floor);
        } catch (const SqlError& e) {
            refuse(table, e.text);
            t->Cancel();
            return 0;
        }
    }
    const QString text = table->GetField(column);
    const double current = whole ? double(ParseInt(text, 0)) : ParseFloat(text, 0);
    const double applied = floor ? SqlTable::DifferenceAboveFloor(current, delta, *floor) : delta;
    table->Edit();
    table->SetField(column, whole ? QString::number(std::llround(current + applied)) : FloatToStrGeneral(current + applied));
    return applied;
}

// Booking wanted more than the stock held: what there was is booked.
void shortage(const QString& what, double wanted, double taken)
{
    const QString text = QStringLiteral("Bestand reicht nicht: ") + what +
                         QStringLiteral(": %1 gebraucht, %2 vorhanden und verbucht")
                             .arg(FloatToStrGeneral(wanted), FloatToStrGeneral(taken));
    skips().append(text);
    if (Program().BatchRunning)
        WriteBatchLogLine(text);
}

// The order file's name without folder and extension: the origin of the
// remnants an order books in.
QString orderName(const QString& path)
{
    const QString name = FileNameOnly(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.left(dot) : name;
}

QString field(const QStringList& f, int n) { return n >= 1 && n <= f.size() ? f.at(n - 1) : QString(); }

double mm(const QString& text) { return double(resultline::parseTenths(text)) / 10.0; }

// Fields 10 and 11 of an R line: whole numbers of 0 to 65535; anything else
// counts as 0 pieces.
int pieceCount(const QString& text)
{
    const int n = resultline::parseCount(text, -1);
    return n >= 0 && n <= 65535 ? n : 0;
}

void writeField(TDatenBank* table, int column, const QString& text)
{
    table->Edit();
    table->SetField(column, text);
}

QString sizeText(const QString& material, double length, double width)
{
    QString text = material + QStringLiteral("  ") + FormatMm(length, true);
    if (width > 0)
        text += QStringLiteral("x") + FormatMm(width, true);
    return text;
}

QString translated(const QString& text)
{
    return TranslateText(text);
}

// One P line on stock boards or bars.
void bookStockBoards(const QString& line, const QString& material, double length, double width, int q)
{
    const bool bar = width <= 1;
    TDatenBank* table = bar ? Stangen : Platten;
    if (!table || !LocateKey(material, table)) {
        skipped(line, QStringLiteral("Material ") + material + QStringLiteral(" nicht im Bestand"));
        return;
    }
    if (!BookSlot(table, bar, length, width, q)) {
        skipped(line, QStringLiteral("keine passende Größe bei ") + material);
        return;
    }
    post(table);
}

// The warnings of remnant boards the stock did not bear, one for each
// remnant however many lines name it: told once the try that met them is
// over, when its transaction and its tables' locks are given back.
QStringList& remnantShortages()
{
    static QStringList notes;
    return notes;
}

void remnantShortage(const QString& material)
{
    const QString text =
        QStringLiteral("Achtung! Von der Restplatte ") + material + QStringLiteral(" sind nicht genügend Platten auf Lager.");
    if (remnantShortages().contains(text))
        return;
    remnantShortages() << text;
    // A batch run logs it as it comes.
    if (Program().BatchRunning)
        WriteBatchLogLine(text);
}

// The storage places of the new remnants, by the index of their R line in
// the result: asked before the booking begins, never while it holds its
// tables or its transaction.
std::map<int, QString>& storagePlaces()
{
    static std::map<int, QString> places;
    return places;
}

// One P line on a remnant board of the remnant table.
void bookRemnantBoard(const QString& remnantId, const QString& material, double length, double width, int q)
{
    if (!FindOrAddRemnant(remnantId, material, length, width))
        return;
    writeField(Rest, 2, material);
    writeField(Rest, 3, FloatToStrGeneral(length));
    writeField(Rest, 4, FloatToStrGeneral(width));
    if (!post(Rest))
        return;
    // The remnant may have been used up by another program since the plan
    // was made: what there is is taken, the count never goes below 0.
    const double taken = -addToCount(Rest, 5, -q, 0.0, true);
    if (q > 0 && taken < q && !refused())
        remnantShortage(material);
}

struct RunState {
    bool unbook = false;
    QString material;
    int boards = 0;
    QString storagePlace = QStringLiteral(" ");
    QString origin;
    QStringList touched; // remnant records this run has counted
};

// The pieces an R line books (0: the line books nothing), and its sizes.
int offcutPieces(const QStringList& f, const RunState& s, double& length, double& width)
{
    length = mm(field(f, 12));
    width = mm(field(f, 13));
    if (!(length > 0) || width < 0)
        return 0;
    const int pieces = pieceCount(field(f, 10)) * pieceCount(field(f, 11)) * s.boards;
    if (!s.unbook && checkedSetting("NeueResteManuellErfassen"))
        return 0;
    return pieces;
}

// With "LagerortAbfrage", where a person can answer: the storage place of
// every offcut the booking of `result` books in, asked line by line with the
// last answer as the default (cancel keeps it), before the booking begins.
void askStoragePlaces(const QStringList& result, bool remnants)
{
    storagePlaces().clear();
    if (!remnants || !checkedSetting("LagerortAbfrage") || Program().BatchRunning)
        return;
    RunState s;
    for (int i = 0; i < result.size(); ++i) {
        const QStringList f = result.at(i).split(QLatin1Char('|'));
        if (result.at(i).startsWith(QLatin1String("P|"))) {
            s.material = UpperText(field(f, 2));
            s.boards = resultline::parseCount(field(f, 9), 0);
            continue;
        }
        double length = 0, width = 0;
        if (!result.at(i).startsWith(QLatin1String("R|")) || offcutPieces(f, s, length, width) == 0)
            continue;
        const std::optional<QString> place = platform::inputText(
            translated(QStringLiteral("Lagerort für Reste")), sizeText(s.material, length, width), s.storagePlace);
        if (place)
            s.storagePlace = *place;
        storagePlaces()[i] = s.storagePlace;
    }
}

// One R line (the `index`th of the result); returns the line as it is to
// stand in the result.
QString bookOffcut(const QString& line, int index, RunState& s)
{
    const QStringList f = line.split(QLatin1Char('|'));
    const QString id = field(f, 3);
    double length = 0, width = 0;
    int pieces = offcutPieces(f, s, length, width);
    if (s.unbook) {
        // An offcut that was never booked in (entered by hand) has no record
        // of its own; taking any remnant of that size would touch another
        // order's stock.
        if (id.trimmed() == QLatin1String("0")) {
            if (pieces != 0)
                skipped(line, QStringLiteral("Rest ohne ID"));
            return line;
        }
        pieces = -pieces;
    }
    if (pieces == 0)
        return line;
    if (!FindOrAddRemnant(id, s.material, length, width))
        return line;
    s.touched << Rest->GetField(1);
    if (!s.unbook) {
        writeField(Rest, 6, s.origin);
        if (checkedSetting("LagerortAbfrage")) {
            // Asked before the booking began; a batch run takes the
            // remembered place, nobody is there to ask.
            if (const auto asked = storagePlaces().find(index); asked != storagePlaces().end())
                s.storagePlace = asked->second;
            writeField(Rest, 7, s.storagePlace);
        }
    }
    // A new record gets its ID from the table as it is now (another program
    // may have added remnants) when it is inserted.
    if (!post(Rest))
        return line;
    addToCount(Rest, 5, pieces, 0.0, true);
    if (refused())
        return line;
    const int count = ParseInt(Rest->GetField(5), 0);
    if (count >= 1) {
        if (checkedSetting("NeueResteSperren"))
            writeField(Rest, 8, QStringLiteral("J"));
        if (checkedSetting("EigeneResteID"))
            SplitRemnantIntoSingles(count);
    }
    if (!post(Rest))
        return line;
    QString result = line;
    if (id == QLatin1String("0")) {
        // The booked offcut keeps the ID of its record, so that un-booking
        // finds the same record again.
        QStringList g = f;
        g[1] = QStringLiteral("Rest");
        g[2] = Rest->GetField(1);
        result = g.join(QLatin1Char('|'));
    }
    return result;
}

// A service of the extra items (kind "S") is no article, so it is not
// reported when the article table does not know it.
void bookArticle(const QString& key, double quantity, bool unbook, bool service = false)
{
    if (key.trimmed().isEmpty() || quantity == 0)
        return;
    if (!Artikel || !LocateKey(key, Artikel)) {
        if (!service)
            skipped(QStringLiteral("Artikel ") + key, QStringLiteral("nicht im Bestand"));
        return;
    }
    const double taken = -addToCount(Artikel, 4, unbook ? quantity : -quantity,
                                     unbook ? std::nullopt : std::optional<double>(0.0), false);
    if (!unbook && taken < quantity && !refused())
        shortage(QStringLiteral("Artikel ") + key, quantity, taken);
}

void bookArticles(bool unbook)
{
    OrderModel& order = Order();
    const OrderGrid& g = order.SG_Quorix;
    const cutsize::Lookup& lookup = orderreading::Lookup();
    for (int r = 1; r < g.RowCount(); ++r) {
        // An article row is told by the rule the run cuts by: a length the
        // run refused ("abc") makes no article, and neither does a board
        // material's width without a length. Such a part was not cut.
        const QString material = g.Cell(ColMaterial, r), length = g.Cell(ColLaenge, r);
        if (cutsize::IsArticleRow(material, length, g.Cell(ColBreite, r), lookup)) {
            bookArticle(material, ParseFloat(g.Cell(ColMenge, r), 0), unbook);
            continue;
        }
        // Without a length (or with 0) the row looks like an article: it is
        // named with what the run says of it, so no one looks for its stock.
        if (!cutsize::IsArticleLength(length) || PartNotOptimised(g.Cell(ColNichtOptimieren, r)))
            continue;
        const QStringList problems =
            cutsize::OrderRowPartProblems(orderreading::Rows(), r, lookup, cutsize::Options::fromSettings());
        if (!problems.isEmpty())
            skipped(QStringLiteral("Zeile ") + QString::number(r) + QStringLiteral(", ") + material,
                    problems.join(QLatin1Char(' ')) + QStringLiteral(" Das Teil wird nicht optimiert."));
    }
    const OrderGrid& z = order.SG_Zusatz;
    for (int r = 1; r < z.RowCount(); ++r)
        bookArticle(z.Cell(1, r), ParseFloat(z.Cell(2, r), 0), unbook,
                    z.Cell(5, r).trimmed().compare(QLatin1String("S"), Qt::CaseInsensitive) == 0);
}

void setBooked(bool booked) { Order().Header.set(QStringLiteral("Verbucht"), booked); }

// A booking the database refused (or could not start): nothing of it is
// kept, and the user learns which table and why; in a batch the line fails
// with the reason in the log and the error file.
// A booking the database ended because it met another client (the two
// waited for each other, or the server could not order their changes), and
// one on text tables that took itself back whole because another program
// (one that takes no lock, a text editor) kept saving a table during its
// switch, is tried again whole after a pause, up to kBookingTries times; only
// the last refusal is told, saying how often it was tried.
constexpr int kBookingTries = 4;
// The pause before a booking looks at its tables once more after writing
// them (see runStockBookingOnce): long enough for an editor's read and save
// that began before a table's switch, short enough to cost a booking little.
// A look that had to write a table again is followed by another, this many
// at most.
constexpr unsigned long kLookAfterSwitchMs = 200;
constexpr int kLooksAfterSwitch = 3;
struct BookingTry {
    int attempt = 0;         // 0: outside a booking
    bool again = false;      // this try's refusal is to be tried again
    bool savedElsewhere = false; // this try was taken back for another program's saves
};
BookingTry& bookingTry()
{
    static BookingTry t;
    return t;
}

void tellFailedBooking(bool unbook, const QString& refusal)
{
    QString reason = refusal;
    if ((DatabaseConflictMet() || bookingTry().savedElsewhere) && bookingTry().attempt > 0) {
        if (bookingTry().attempt < kBookingTries) {
            bookingTry().again = true;
            return;
        }
        reason += QStringLiteral(" Die Buchung wurde %1-mal versucht.").arg(bookingTry().attempt);
    }
    const QString what = unbook ? QStringLiteral("Der Lagerbestand wurde nicht zurückgebucht.")
                                : QStringLiteral("Der Lagerbestand wurde nicht verbucht.");
    if (Program().BatchRunning) {
        ReportOrderError(what, reason);
        return;
    }
    platform::showNotice(what + QStringLiteral("\r\n") + reason + QStringLiteral("\r\n") +
                             QStringLiteral("Die Buchung wurde vollständig zurückgenommen."),
                         platform::Icon::Error, translated(QStringLiteral("Lagerbestand verbuchen")));
}

} // namespace

// ---- slots -----------------------------------------------------------------------

const QList<StockSlot>& BoardSlots()
{
    static const QList<StockSlot> table = [] {
        QList<StockSlot> s{{2, 3, 15}, {8, 9, 16}, {10, 11, 17}};
        for (int k = 4; k <= 10; ++k)
            s.append({2 * k + 14, 2 * k + 15, k + 32});
        return s;
    }();
    return table;
}

const QList<StockSlot>& BarSlots()
{
    static const QList<StockSlot> table = [] {
        QList<StockSlot> s{{2, 0, 10}, {5, 0, 11}, {6, 0, 12}};
        for (int k = 4; k <= 10; ++k)
            s.append({k + 17, 0, k + 34});
        return s;
    }();
    return table;
}

bool BookSlot(TDatenBank* table, bool bar, double length, double width, int q)
{
    for (const StockSlot& slot : bar ? BarSlots() : BoardSlots()) {
        const int slotLength = ParseInt(table->GetField(slot.lengthCol), 0);
        if (slotLength <= 0 || double(slotLength) != length)
            continue;
        if (!bar && double(ParseInt(table->GetField(slot.widthCol), 0)) != width)
            continue;
        // Boards another program has taken since the plan was made are not
        // there: the stock does not go below 0.
        const double taken = -addToCount(table, slot.stockCol, -q, q > 0 ? std::optional<double>(0.0) : std::nullopt, true);
        if (q > 0 && taken < q && !refused())
            shortage(sizeText(table->GetField(1), length, bar ? 0 : width), q, taken);
        return true;
    }
    return false;
}

// ---- remnants ----------------------------------------------------------------------

void ClearOrderRemnantStock(const QString& orderName, const QStringList& keepIds)
{
    if (!Rest || !Rest->Last())
        return;
    do {
        if (Rest->GetField(6) == orderName && !keepIds.contains(Rest->GetField(1))) {
            writeField(Rest, 5, QStringLiteral("0"));
            if (!post(Rest))
                return;
        }
    } while (Rest->Prior());
}

void SplitRemnantIntoSingles(int count)
{
    if (count <= 1 || !Rest)
        return;
    const bool lock = checkedSetting("NeueResteSperren");
    QStringList fields;
    const int n = std::min(Rest->FieldCount(), 40);
    for (int i = 1; i <= n; ++i)
        fields << Rest->GetFieldByIndex(i);
    for (int i = 1; i < count; ++i) {
        writeField(Rest, 5, QStringLiteral("1"));
        if (lock)
            writeField(Rest, 8, QStringLiteral("J"));
        if (!post(Rest))
            return;
        const QString id = NewRemnantId();
        Rest->Append();
        for (int c = 1; c <= fields.size(); ++c)
            Rest->SetFieldByIndex(c, fields.at(c - 1));
        Rest->SetField(1, id);
        Rest->SetField(5, QStringLiteral("1"));
        if (lock)
            Rest->SetField(8, QStringLiteral("J"));
        FillRemnantFromBoard();
        if (!post(Rest))
            return;
    }
}

// ---- the booking -------------------------------------------------------------------

const QStringList& LastBookingSkips() { return skips(); }

QStringList BookedResultAsFileHoldsIt(const QStringList& booked, const QStringList& result)
{
    if (booked.size() != result.size() || booked == result)
        return {};
    for (qsizetype i = 0; i < booked.size(); ++i)
        if (codepage::ansiForm(booked.at(i)) != result.at(i))
            return {};
    return booked;
}

namespace {

// The order file this program's order is saved to, absolute.
QString orderSavePath()
{
    return QDir::cleanPath(QFileInfo(OrderFileSavePath(Order().CurrentOrderFile)).absoluteFilePath());
}

// What a booking that did not happen left undone, as its first words say it.
QString notDone(bool unbook)
{
    return unbook ? QStringLiteral("Der Lagerbestand wurde nicht zurückgebucht.")
                  : QStringLiteral("Der Lagerbestand wurde nicht verbucht.");
}

// The order file is still the one this program read or saved last, and it
// does not say that the order is booked (returned) already. Asked once the
// booking's tables are locked and the bookings cut off there are finished -
// one of them may have been this program's own and saved the order: a
// booking or save of another program that came before the locks is seen
// here. What is found is told when the booking has let go of its locks.
bool orderOnDiskAllows(bool unbook)
{
    const QString path = orderSavePath();
    OrderDiskChange change = CompareOrderWithDisk(path);
    if (!change.changed)
        change = OrderAlreadyThatWay(path, unbook);
    if (!change.changed)
        return true;
    TellOrderChanged(change, notDone(unbook));
    setBooked(unbook);
    return false;
}

// On a database: the order's last booking there (`last`, when `found`) was
// made by another program from the very order file this program read, and
// changed it - while the file does not show it (that program was cut off
// after its COMMIT, and its order went beside the file or waits): the order
// this program read is booked (returned) all the same.
bool databaseAgreesWithOrder(const DatabaseBooking& last, bool found, bool unbook)
{
    if (!found || (last.kind != DatabaseBooking::Book && last.kind != DatabaseBooking::Unbook))
        return true;
    QByteArray read;
    if (!OrderOnDiskKept(orderSavePath(), &read) || read.isEmpty())
        return true;
    if (last.orderBeforeHash != read || (last.hasOrderAfter && digest::sha256(last.orderAfter) == read))
        return true;
    OrderDiskChange change;
    change.changed = true;
    change.path = orderSavePath();
    change.bookedNow = last.kind == DatabaseBooking::Book;
    change.alreadyThatWay = change.bookedNow == !unbook;
    change.databaseBooking = QStringLiteral("Buchung %1 vom %2").arg(last.id, last.time);
    TellOrderChanged(change, notDone(unbook));
    setBooked(unbook);
    return false;
}

void tellNote(const QString& text)
{
    // A record that stays is named once a run.
    if (!booking::FirstTelling(text))
        return;
    if (Program().BatchRunning)
        WriteBatchLogLine(text);
    else if (booking::RecoveryNoticeSink())
        booking::RecoveryNoticeSink()(text);
}

// A booking record that holds another order than the one booked now: in a
// batch a note of the run (named once, at its end, failing the run but not
// the line), else a notice.
void tellHeld(const booking::Finished& held)
{
    if (held.note.isEmpty())
        return;
    if (Program().BatchRunning) {
        QList<booking::Finished>& run = BatchHeldBookings();
        const bool known = std::any_of(run.begin(), run.end(), [&](const booking::Finished& f) {
            return f.note == held.note || (!held.journal.path.isEmpty() && f.journal.path == held.journal.path);
        });
        if (known)
            return;
        run << held;
        if (booking::FirstTelling(held.note))
            WriteBatchLogLine(QStringLiteral("FEHLER: ") +
                              OrderErrorLine(QStringLiteral("Unterbrochene Buchung:"), held.note));
    } else if (booking::RecoveryNoticeSink() && booking::FirstTelling(held.note)) {
        // The window names it once, as its start does.
        booking::RecoveryNoticeSink()(held.note);
    }
}

// What went wrong with a booking: in a batch an error line (log and error
// file), else a notice.
void tellBookingProblem(const QString& what, const QString& how)
{
    if (Program().BatchRunning) {
        ReportOrderError(what, how);
        return;
    }
    platform::showNotice(what + QStringLiteral("\r\n") + how, platform::Icon::Error,
                         translated(QStringLiteral("Lagerbestand verbuchen")));
}

// Stock booked, order not saved: what happened, and that it is finished
// without booking twice.
void tellOrderNotSaved(bool unbook)
{
    const QString what = unbook ? QStringLiteral("Der Lagerbestand wurde zurückgebucht, der Auftrag konnte aber nicht "
                                                 "als zurückgebucht gespeichert werden.")
                                : QStringLiteral("Der Lagerbestand wurde verbucht, der Auftrag konnte aber nicht "
                                                 "als verbucht gespeichert werden.");
    const QString how = QStringLiteral("Die Buchung wird abgeschlossen, wenn der Auftrag wieder gebucht oder "
                                       "zurückgebucht wird oder ein automatischer Ablauf startet; der Bestand wird "
                                       "dabei nicht ein zweites Mal gebucht.");
    tellBookingProblem(what, how);
}

// The database did not answer the COMMIT and cannot say whether it took
// it: the record stays and holds the order until it can.
void tellCommitUnknown(bool unbook, const QString& error, const QString& reason, const QString& orderFile)
{
    const QString what = unbook ? QStringLiteral("Ob der Lagerbestand zurückgebucht wurde, kann nicht gesagt werden.")
                                : QStringLiteral("Ob der Lagerbestand verbucht wurde, kann nicht gesagt werden.");
    const QString how = QStringLiteral("Die Datenbank hat das Abschließen der Buchung nicht bestätigt (%1); %2. "
                                       "Das Buchungsprotokoll bleibt, und der Auftrag %3 wird nicht gebucht oder "
                                       "zurückgebucht, bis die Datenbank es sagen kann; dann wird die Buchung "
                                       "abgeschlossen oder verworfen, nie zweimal gebucht.")
                            .arg(error, reason, QFileInfo(orderFile).fileName());
    tellBookingProblem(what, how);
}

// After a COMMIT without an answer: a connection the database dropped is
// opened again (which the run's log, or the window, is told once).
void reopenLostConnection()
{
    QString error;
    switch (ReopenLostDatabaseConnection(&error)) {
    case DatabaseConnection::Answered:
    case DatabaseConnection::Reopened:
        break;
    case DatabaseConnection::Lost:
        tellNote(QStringLiteral("Die Verbindung zur Datenbank war unterbrochen und kann nicht neu geöffnet werden: ") +
                 error);
        break;
    }
}

// Tables written in part, and the booking could not be taken out of
// `notUndone` again (each named with the reason in `undoErrors`).
void tellPartlyBooked(bool unbook, const QStringList& notUndone, const QString& reason, const QStringList& undoErrors)
{
    const QString what =
        QStringLiteral("Der Lagerbestand wurde nur zum Teil %1: die Buchung kann aus %2 nicht wieder herausgenommen "
                       "werden, %3 nicht geschrieben werden.")
            .arg(unbook ? QStringLiteral("zurückgebucht") : QStringLiteral("verbucht"),
                 notUndone.join(QStringLiteral(", ")),
                 notUndone.size() == 1 ? QStringLiteral("die Tabelle kann") : QStringLiteral("die Tabellen können"));
    const QString how = reason + QStringLiteral("\r\n") + undoErrors.join(QStringLiteral("\r\n")) +
                        QStringLiteral("\r\nDie Buchung wird abgeschlossen, sobald die Tabellen wieder "
                                       "geschrieben werden können; sie wird nicht zweimal gebucht.");
    tellBookingProblem(what, how);
}

// ---- a booking on text tables and other programs' saves ----------------------------

// The records each booking table held when the booking began, before its
// first try read the tables again: a table read again without records it
// held then was read while another program wrote it (or that program
// removed them), and is no base of a booking.
QMap<QString, QStringList>& keysAtStart()
{
    static QMap<QString, QStringList> keys;
    return keys;
}

QStringList keysOfTable(TDatenBank& table)
{
    if (!table.Memory())
        return {};
    const QStringList lines = mastertable::tableLines(*table.Memory(), table.TableName() == QLatin1String("Rest"));
    return tablemerge::keysOf({lines, {}}, tablemerge::columnsOf(table.TableName()));
}

void noteKeysAtStart()
{
    keysAtStart().clear();
    if (Program().DatabaseMode)
        return;
    for (TDatenBank* t : {Artikel, Platten, Rest, Stangen})
        if (t)
            keysAtStart().insert(t->TableName(), keysOfTable(*t));
}

// The records a booking table lost since the booking began, in words;
// empty when none.
QString recordsLost()
{
    for (TDatenBank* t : {Artikel, Platten, Rest, Stangen}) {
        if (!t)
            continue;
        const QStringList now = keysOfTable(*t);
        QStringList lost;
        for (const QString& key : keysAtStart().value(t->TableName()))
            if (!now.contains(key))
                lost << key;
        if (lost.isEmpty())
            continue;
        const int shown = 5;
        QString named = QStringList(lost.mid(0, shown)).join(QStringLiteral(", "));
        if (lost.size() > shown)
            named += QStringLiteral(" und %1 weitere").arg(lost.size() - shown);
        const QString which = lost.size() == 1
                                  ? QStringLiteral("den Datensatz %1 nicht mehr, den").arg(named)
                                  : QStringLiteral("%1 Datensätze nicht mehr (%2), die").arg(lost.size()).arg(named);
        return QStringLiteral("Die Tabelle %1 enthält %2 sie vor dieser Buchung enthielt; sie wurde wohl gerade von "
                              "einem anderen Programm geschrieben. Wurde das mit Absicht gelöscht, wird der Auftrag "
                              "beim nächsten Buchen verbucht.")
            .arg(t->FileName(), which);
    }
    return {};
}

// Reads the tables again for a booking. Text tables: the booking's tables
// are read until each is a table at rest (TableNotAtRest) and none of them
// lacks a record it held when the booking began - a table another program
// is writing into is waited for a moment (kTableRestWaitMs). Otherwise the
// booking does not start, and is tried again (error says why). A table
// that cannot be read (one ending inside a line, as a file another program
// is still writing does) is read again for that moment too; still so then,
// it is refused for what it is (error says why).
bool readTablesForBooking(QString* error)
{
    if (Program().DatabaseMode)
        return RefreshMasterTablesFromDatabase(error);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (!RefreshMasterTablesFromDatabase(error)) {
            if (waited.elapsed() < kTableRestWaitMs) {
                QThread::msleep(10);
                continue;
            }
            QStringList busy;
            for (TDatenBank* t : {Artikel, Platten, Rest, Stangen})
                if (t)
                    if (const QString why = TableBeingWritten(*t); !why.isEmpty())
                        busy << why;
            if (!busy.isEmpty()) {
                if (error)
                    *error = busy.join(QStringLiteral("; ")) + QStringLiteral("; es wurde nichts verbucht.");
                bookingTry().savedElsewhere = true;
            }
            return false;
        }
        QStringList busy;
        for (TDatenBank* t : {Artikel, Platten, Rest, Stangen})
            if (t)
                if (const QString why = TableNotAtRest(*t); !why.isEmpty())
                    busy << why;
        const QString lost = busy.isEmpty() ? recordsLost() : QString();
        if (busy.isEmpty() && lost.isEmpty())
            return true;
        if (waited.elapsed() >= kTableRestWaitMs) {
            if (error)
                *error = busy.isEmpty() ? lost : busy.join(QStringLiteral("; ")) + QStringLiteral("; es wurde nichts verbucht.");
            bookingTry().savedElsewhere = true;
            return false;
        }
        QThread::msleep(10);
    }
}

// What became of a table of a booking that meets other programs' saves.
enum class TableEnd {
    Pending,   // not written (yet)
    Done,      // written, or found holding the booking
    Unsure,    // a save of another program that nothing tells of stands there
    Undone,    // the booking was taken out again
    NotUndone, // holds the booking: the file could not be written to take it out
};

// Why a booking's table may have been read in part: another program wrote
// into the file it read (it had that file open for writing), also after
// the switch. Empty when none was written into.
QString baseWrittenInto(const std::vector<MasterTableWrite>& writes)
{
    for (const MasterTableWrite& w : writes)
        if (w.BaseWrittenInto())
            return QStringLiteral("In die Tabelle %1 hat ein anderes Programm während der Buchung geschrieben; die "
                                  "Buchung wurde wieder herausgenommen")
                .arg(w.Table()->FileName());
    return {};
}

enum class TakenBack { Whole, NotWritten, CannotTell };

// Takes the booking back from the first `written` tables, the last first.
// Each is asked first whether the booking can be taken out of it for sure:
// where a save of another program stands that nothing tells of, nothing is
// taken back (CannotTell; the table is Unsure). A table whose file cannot
// be written keeps the booking (NotUndone, named with the reason in
// notUndone and undoErrors). A save that comes between the question and
// the taking out and cannot be told of stops the taking back there
// (CannotTell): the tables taken back already are Undone.
TakenBack takeBackWhole(std::vector<MasterTableWrite>& writes, size_t written, std::vector<TableEnd>& ends,
                        QStringList& notUndone, QStringList& undoErrors)
{
    bool sure = true;
    for (size_t k = 0; k < written; ++k)
        if (!writes[k].UndoWouldBeSure()) {
            ends[k] = TableEnd::Unsure;
            sure = false;
        }
    if (!sure)
        return TakenBack::CannotTell;
    for (size_t k = written; k-- > 0;) {
        QString undoError;
        if (!writes[k].Undo(&undoError)) {
            ends[k] = TableEnd::NotUndone;
            notUndone << writes[k].Table()->FileName();
            undoErrors << undoError;
            continue;
        }
        if (!writes[k].Unsure().isEmpty()) {
            ends[k] = TableEnd::Unsure;
            return TakenBack::CannotTell;
        }
        ends[k] = TableEnd::Undone;
    }
    return notUndone.isEmpty() ? TakenBack::Whole : TakenBack::NotWritten;
}

// What the booking's record says of each table before it is handed to the
// finishing: a table written (or holding the booking) is decided as found,
// one that cannot be told of as open with its records named - decided once,
// never looked at again for this booking -, and one taken back is to be
// brought in again, as differences, like a table whose switch never began.
void recordTableEnds(booking::Journal& journal, const std::vector<MasterTableWrite>& writes,
                     const std::vector<TableEnd>& ends)
{
    for (size_t k = 0; k < writes.size(); ++k) {
        booking::TableChange& t = journal.tables[int(k)];
        switch (ends[k]) {
        case TableEnd::Pending:
            break;
        case TableEnd::Done:
        case TableEnd::NotUndone:
            t.decided = true;
            t.booked.clear();
            t.found = tablemerge::keysOf({t.before, t.after}, tablemerge::columnsOf(t.table));
            t.open.clear();
            break;
        case TableEnd::Unsure:
            t.decided = true;
            t.booked.clear();
            t.found.clear();
            t.open = writes[k].Unsure();
            break;
        case TableEnd::Undone:
            t = writes[k].AsMade();
            break;
        }
    }
}

// A booking part of which may stand in a save of another program that
// nothing tells of: it is held for the user exactly as a booking cut off
// there is. Its record says what became of each table and is handed to the
// finishing of bookings cut off (BookingJournal.h), which brings the rest
// of the booking in, marks the order as booked (or returned), sets the
// record aside as "Buchung-<id>.JNL.pruefen" and names the records with
// their values as read, booked and found; the order is neither booked nor
// returned again until the user has checked them and removed the record.
// The run fails, never saying that nothing was booked. `givenUp` puts the
// order back as it was where the finishing could not take it. True when the
// order was saved as booked (or returned), as a booking whose finishing
// after a kill holds it for the user is.
bool holdForTheUser(bool unbook, booking::Journal& journal, booking::JournalFile& record,
                    const std::vector<MasterTableWrite>& writes, const std::vector<TableEnd>& ends,
                    const QString& reason, const std::function<void()>& givenUp)
{
    QStringList tables;
    for (size_t k = 0; k < writes.size(); ++k)
        if (ends[k] == TableEnd::Unsure)
            tables << writes[k].Table()->FileName();
    const QString what =
        (unbook ? QStringLiteral("Der Lagerbestand ist nicht sicher zurückgebucht: ")
                : QStringLiteral("Der Lagerbestand ist nicht sicher verbucht: ")) +
        QStringLiteral("Ein anderes Programm hat %1 während der Buchung gespeichert, und ob die Buchung in dieser "
                       "Fassung steht, ist nicht zu erkennen.")
            .arg(tables.join(QStringLiteral(", ")));
    recordTableEnds(journal, writes, ends);
    journal.heldRunning = true;
    QString error;
    if (!record.Write(journal, &error)) {
        // Its record as last written stays: the next run finishes it.
        record.Release();
        givenUp();
        tellBookingProblem(what, reason + QStringLiteral("\r\n") + error);
        return false;
    }
    booking::DurableStep();
    record.Release();
    bool current = false;
    bool currentUnbook = false;
    QList<booking::Finished> blocked;
    const QStringList notes = FinishInterruptedBookings(&current, &currentUnbook, &blocked);
    QString note;
    for (const booking::Finished& f : std::as_const(blocked))
        if (f.journal.id == journal.id)
            note = f.note;
    for (const QString& n : notes)
        if (n != note)
            tellNote(n);
    if (!current)
        givenUp();
    // Named here, under the booking; the run names it no second time.
    booking::FirstTelling(note);
    tellBookingProblem(what, note.isEmpty() ? reason : note);
    return current && currentUnbook == unbook;
}

} // namespace

namespace {

// The same lists, the same bytes each.
bool sameLists(const QList<booking::BookedList>& a, const QList<booking::BookedList>& b)
{
    const auto contains = [](const QList<booking::BookedList>& in, const booking::BookedList& l) {
        return std::any_of(in.begin(), in.end(), [&](const booking::BookedList& x) {
            return QDir::cleanPath(x.file) == QDir::cleanPath(l.file) && x.digest == l.digest;
        });
    };
    return a.size() == b.size() && std::all_of(a.begin(), a.end(), [&](const booking::BookedList& l) { return contains(b, l); });
}

} // namespace

bool IsOrderOfBooking(const booking::Journal& journal)
{
    const OrderModel& order = Order();
    // This program still holds what the booking made of its order (a
    // booking whose order could not be saved).
    if (!order.OptimisationResult.isEmpty() && order.OptimisationResult == journal.resultAfter &&
        order.Header.checked(QStringLiteral("Verbucht")) == !journal.unbook)
        return true;
    // An order a batch run imported is the one imported from the lists the
    // booking booked, and from no others.
    const QList<booking::BookedList>& lists = bookedlists::ListsOfThisBooking();
    if (!lists.isEmpty() && !sameLists(lists, journal.lists))
        return false;
    return OrderFileHead(OrderFileLines(true)) ==
           OrderFileHead(codepage::splitLines(codepage::fromAnsi(journal.orderAfter)));
}

booking::OpenOrder TakeInterruptedBookingIntoOrder(const booking::Journal& journal)
{
    OrderModel& order = Order();
    if (order.CurrentOrderFile.isEmpty() || journal.orderFile != orderSavePath())
        return booking::OpenOrder::None;
    // The name means another order now: the booking's own order is saved
    // aside by the finishing, and this one stays as it is. So it does where
    // the file was saved by another program after the booking read it, and
    // not as the booking meant: the booking never goes over that save.
    if (!IsOrderOfBooking(journal) || booking::OrderFileSavedSinceBooking(journal))
        return booking::OpenOrder::Another;
    order.OptimisationResult = journal.resultAfter;
    Order().Header.set(QStringLiteral("Verbucht"), !journal.unbook);
    order.OrderModified = true;
    return OrderFileWrite(false, false, false) && !order.OrderModified ? booking::OpenOrder::Taken
                                                                        : booking::OpenOrder::None;
}

QStringList FinishInterruptedBookings(bool* current, bool* currentUnbook, QList<booking::Finished>* blocked)
{
    QStringList notes;
    for (const booking::Finished& f :
         booking::RecoverInterruptedBookings(true, [&](const booking::Journal& j) {
             const booking::OpenOrder open = TakeInterruptedBookingIntoOrder(j);
             const bool mine = open == booking::OpenOrder::Taken;
             if (mine && current) {
                 *current = true;
                 if (currentUnbook)
                     *currentUnbook = j.unbook;
             }
             return open;
         })) {
        if (!f.note.isEmpty())
            notes << f.note;
        if (f.blocked && blocked)
            *blocked << f;
    }
    return notes;
}

namespace {

bool runStockBookingOnce(bool unbook, bool quiet, bool ask)
{
    OrderModel& order = Order();
    ProgramState& program = Program();
    skips().clear();
    if (const QString hindrance = StockBookingHindrance(); !hindrance.isEmpty()) {
        if (!quiet)
            platform::showMessage(translated(hindrance));
        setBooked(unbook);
        return false;
    }
    if (!quiet && ask) {
        const QString text = unbook ? QStringLiteral("Soll der Lagerbestand zurückgebucht werden?")
                                    : QStringLiteral("Soll der Lagerbestand aktualisiert werden?");
        // Booking changes the stock: with no one there the answer is No.
        platform::DialogRequest question;
        question.kind = platform::DialogRequest::Kind::Confirm;
        question.text = translated(text);
        question.caption = translated(QStringLiteral("Lagerbestand verbuchen"));
        question.icon = platform::Icon::Question;
        question.buttons = {platform::Button::Yes, platform::Button::No};
        question.unattendedButton = platform::Button::No;
        if (platform::dialogs().exec(question).button != platform::Button::Yes) {
            setBooked(unbook);
            return false;
        }
    }
    // What the booking must ask is asked before it begins.
    if (ask && !unbook)
        askStoragePlaces(order.OptimisationResult, checkedSetting("Restbestand"));
    if (program.FlawMode) {
        FlawListAccess& flaws = FlawListHooks();
        if (!flaws.LoadFlawData || !flaws.LoadFlawData())
            return false;
    }

    // Text tables: the booking's tables are locked from reading them to
    // writing them, so no other program writes one in between and new
    // remnants take their IDs from the files as they are.
    refusal().clear();
    MasterTableLocks locks;
    if (!program.DatabaseMode) {
        QString error;
        if (!locks.Take(booking::BookingTables(), &error)) {
            tellFailedBooking(unbook, error);
            setBooked(unbook);
            return false;
        }
    }
    // A booking that was cut off is finished first; when it was this
    // order's, the order now shows it. One that cannot be finished now
    // holds up its order and the tables it has still to write.
    QList<booking::Finished> blocked;
    {
        bool current = false;
        bool currentUnbook = false;
        const QStringList notes = FinishInterruptedBookings(&current, &currentUnbook, &blocked);
        // The notes of records held up are told with what they stop.
        for (const QString& note : notes)
            if (std::none_of(blocked.begin(), blocked.end(), [&](const booking::Finished& f) { return f.note == note; }))
                tellNote(note);
        if (current && currentUnbook == unbook) {
            // Finished into this order; one held for the user is said with
            // it, every time.
            for (const booking::Finished& f : std::as_const(blocked)) {
                if (booking::BlocksOrder(f, orderSavePath()))
                    tellBookingProblem(unbook ? QStringLiteral("Der Lagerbestand ist nicht sicher zurückgebucht.")
                                              : QStringLiteral("Der Lagerbestand ist nicht sicher verbucht."),
                                       f.note);
                else
                    tellHeld(f);
            }
            return true;
        }
        for (const booking::Finished& f : std::as_const(blocked)) {
            if (booking::BlocksOrder(f, orderSavePath())) {
                tellFailedBooking(unbook, f.note);
                setBooked(unbook);
                return false;
            }
        }
        // A booking at this order's name that is still not finished (its
        // record left for the user who wrote it) holds the name: the order
        // it booked is to be saved there or beside it, and no other booking
        // of this name may come between.
        for (const QString& path : booking::JournalPaths()) {
            booking::Journal other;
            if (!booking::ReadJournal(path, other) || QDir::cleanPath(other.orderFile) != orderSavePath())
                continue;
            tellFailedBooking(unbook, QStringLiteral("Die unterbrochene %1 des Auftrags %2 (Buchungsprotokoll %3) ist "
                                                     "noch nicht abgeschlossen; bis sie abgeschlossen ist, wird unter "
                                                     "diesem Namen nichts gebucht oder zurückgebucht.")
                                          .arg(other.unbook ? QStringLiteral("Rückbuchung") : QStringLiteral("Buchung"),
                                               QDir::toNativeSeparators(other.orderFile),
                                               QFileInfo(path).fileName()));
            setBooked(unbook);
            return false;
        }
    }
    if (!orderOnDiskAllows(unbook))
        return false;

    // On a database the booking is one transaction, made against the
    // tables as they are now: other programs may have booked since they
    // were read.
    MasterDataWriteTransaction transaction;
    DatabaseBooking row;
    row.id = booking::NewBookingId();
    row.orderFile = orderSavePath();
    row.kind = unbook ? DatabaseBooking::Unbook : DatabaseBooking::Book;
    {
        QString error;
        // The booking's ID is written first: its transaction holds it to
        // its end, so no one judges the booking undone while it may still
        // commit.
        if ((program.DatabaseMode && !PrepareBookingTable(&error))
            || !transaction.Begin(&error, Rest && Rest->Table() ? Rest->Table()->TableName() : QString())
            || (program.DatabaseMode && !RecordBookingId(row, &error))
            || !readTablesForBooking(&error)) {
            transaction.Rollback();
            tellFailedBooking(unbook, (program.DatabaseMode ? QStringLiteral("Datenbank: ") : QString()) + error);
            setBooked(unbook);
            return false;
        }
    }
    // On a database a return gives back what the order's booking took, as
    // the booking's own row holds it: the order file holds its lines in
    // Windows-1252, where a letter of a material that code page lacks
    // became "?" or a close Latin form and finds no record, or another one.
    // The order's last booking there also says whether another program
    // booked or returned it since this program read it.
    QStringList bookedLines;
    if (program.DatabaseMode) {
        QString error;
        DatabaseBooking last;
        bool found = false;
        if (!LastOrderBooking(row.orderFile, row.id, last, found, &error)) {
            transaction.Rollback();
            tellFailedBooking(unbook, QStringLiteral("Datenbank: ") + error);
            setBooked(unbook);
            return false;
        }
        if (!databaseAgreesWithOrder(last, found, unbook)) {
            transaction.Rollback();
            return false;
        }
        if (unbook && found && last.kind == DatabaseBooking::Book)
            bookedLines = BookedResultAsFileHoldsIt(last.resultAfter, order.OptimisationResult);
    }
    std::vector<MasterTableSnapshot> snapshots;
    if (!program.DatabaseMode)
        for (TDatenBank* t : {Artikel, Platten, Rest, Stangen})
            if (t)
                snapshots.push_back(TakeTableSnapshot(*t));

    const bool boards = checkedSetting("Plattenbestand");
    const bool remnants = checkedSetting("Restbestand");
    RunState s;
    s.unbook = unbook;
    s.origin = orderName(order.CurrentOrderFile);
    QStringList& result = order.OptimisationResult;
    const QStringList resultBefore = result;
    const bool modifiedBefore = order.OrderModified;
    if (!bookedLines.isEmpty())
        result = bookedLines;
    for (int i = 0; i < result.size() && !refused(); ++i) {
        const QString line = result.at(i);
        if (line.startsWith(QLatin1String("P|"))) {
            const QStringList f = line.split(QLatin1Char('|'));
            s.material = UpperText(field(f, 2));
            const double length = mm(field(f, 4));
            const double width = mm(field(f, 5));
            s.boards = resultline::parseCount(field(f, 9), 0);
            if (!boards && !remnants && !program.FlawMode)
                continue;
            const int q = unbook ? -s.boards : s.boards;
            if (field(f, 10) != QLatin1String("T")) {
                if (boards)
                    bookStockBoards(line, s.material, length, width, q);
            } else if (program.FlawMode) {
                MarkFlawBoardCut(field(f, 12), q);
            } else if (remnants) {
                bookRemnantBoard(field(f, 11), s.material, length, width, q);
            }
        } else if (line.startsWith(QLatin1String("R|")) && remnants) {
            result[i] = bookOffcut(line, i, s);
        }
    }
    // Offcuts booked into a record that already held stock (same size, no own
    // IDs) took that record's origin; the un-booking has just subtracted
    // exactly what the order added there, so zeroing it would throw the
    // older stock away.
    if (unbook && !refused())
        ClearOrderRemnantStock(s.origin, s.touched);
    if (boards && !refused())
        bookArticles(unbook);

    // Nothing of a booking that does not happen stays: the tables show their
    // files (or the database) again and the result names no remnant that
    // was not kept.
    const auto nothingBooked = [&](const QString reason) {
        transaction.Rollback();
        if (program.DatabaseMode)
            RefreshMasterTablesFromDatabase();
        for (const MasterTableSnapshot& snapshot : snapshots)
            RestoreTableSnapshot(snapshot);
        result = resultBefore;
        order.OrderModified = modifiedBefore;
        refusal().clear();
        tellFailedBooking(unbook, reason);
        setBooked(unbook);
        return false;
    };
    if (refused())
        return nothingBooked(refusal());

    // The record of the booking: the order as it is to be saved and every
    // table's change, in place before any of them is written.
    order.MarkOrderModified(false);
    setBooked(!unbook);
    booking::Journal journal;
    journal.id = row.id;
    journal.orderFile = row.orderFile;
    journal.unbook = unbook;
    journal.database = program.DatabaseMode;
    // The order file as this program read it (or saved it) last: a finishing
    // of this booking never writes over a save made after that.
    if (!OrderOnDiskKept(journal.orderFile, &journal.orderBeforeHash))
        journal.orderBeforeHash = booking::FileDigest(journal.orderFile);
    journal.orderAfter = OrderFileContent();
    journal.resultAfter = result;
    if (!unbook)
        journal.lists = bookedlists::ListsOfThisBooking();
    std::vector<MasterTableWrite> writes;
    if (!program.DatabaseMode) {
        for (TDatenBank* t : {Artikel, Platten, Rest, Stangen}) {
            if (!t || !t->Modified() || (t == Platten && program.BoardDataReadOnly))
                continue;
            for (const booking::Finished& f : std::as_const(blocked))
                if (booking::BlocksTable(f, t->TableName()))
                    return nothingBooked(f.note);
            booking::TableChange change;
            QString error;
            writes.emplace_back();
            if (!writes.back().Prepare(*t, change, &error))
                return nothingBooked(error);
            journal.tables << change;
        }
    }
    // The lists it books are still the bytes imported: a list another
    // program is still writing is not booked half.
    if (const auto& changed = bookedlists::ListsChangedSinceImport(); changed && !unbook)
        if (const QString why = changed(); !why.isEmpty())
            return nothingBooked(why);
    booking::JournalFile record;
    {
        QString error;
        if (!record.Write(journal, &error))
            return nothingBooked(error);
        booking::DurableStep();
    }
    if (program.DatabaseMode) {
        // The booking's row is committed with the stock, with what the
        // order becomes: a run after a kill finds it there and knows the
        // stock is booked.
        row.orderBeforeHash = journal.orderBeforeHash;
        row.orderAfter = journal.orderAfter;
        row.resultAfter = journal.resultAfter;
        QString error;
        if (!CompleteBookingId(row, &error)) {
            record.Remove(nullptr);
            return nothingBooked(QStringLiteral("Datenbank: ") + error);
        }
        if (!transaction.Commit(&error)) {
            // A COMMIT without an answer may have been taken: the database
            // is asked, and what it cannot say holds the order.
            QString reason;
            const booking::Fate fate = DecideDatabaseBooking(row.id, row.orderFile, row.kind, nullptr, &reason);
            // The connection that lost the answer is opened again for what
            // follows (this booking's end, the rest of the run).
            reopenLostConnection();
            switch (fate) {
            case booking::Fate::NotHappened:
                record.Remove(nullptr);
                return nothingBooked(QStringLiteral("Datenbank: ") + error);
            case booking::Fate::CannotKnow:
                record.Release();
                RefreshMasterTablesFromDatabase();
                result = resultBefore;
                order.OrderModified = modifiedBefore;
                setBooked(unbook);
                tellCommitUnknown(unbook, error, reason, journal.orderFile);
                return false;
            case booking::Fate::Happened:
                break;
            }
        }
        booking::DurableStep();
    } else {
        QString error;
        // A table changed meanwhile by a program that takes no lock gets
        // the booking merged in, and the record says so first; one it
        // saves in the moment of the switch, or right after it, is seen
        // by the switch, and the booking goes into it again - record by
        // record, none taken twice. Before the switch of the table
        // begins, the record says that it may begin: a run after a kill
        // then decides the table record by record. Written: the booking's
        // file was put in place; Left: the file at the name holds the
        // booking already (the booking's own, or a save that holds it
        // whole), nothing was written; Unsure: a save made after the
        // booking's file stood at the name cannot be told of, and stays.
        enum class Wrote { Written, Left, Failed, Unsure };
        const auto writeTable = [&](size_t i) {
            bool said = false;
            for (int attempt = 1; attempt <= atomicfile::kReplaceAttempts; ++attempt) {
                switch (writes[i].RecheckFile(journal.tables[int(i)], &error)) {
                case MasterTableWrite::Recheck::Unchanged:
                    break;
                case MasterTableWrite::Recheck::Merged:
                    said = false; // the record is written anew with the merged change
                    break;
                case MasterTableWrite::Recheck::Held:
                    return Wrote::Left;
                case MasterTableWrite::Recheck::Unsure:
                    return Wrote::Unsure;
                case MasterTableWrite::Recheck::Refused:
                    return Wrote::Failed;
                }
                if (!said || journal.tables[int(i)].set != writes[i].SetId()) {
                    journal.tables[int(i)].switching = true;
                    journal.tables[int(i)].set = writes[i].SetId();
                    if (!record.Write(journal, &error))
                        return Wrote::Failed;
                    booking::DurableStep();
                    said = true;
                }
                switch (writes[i].Commit(&error)) {
                case MasterTableWrite::Committed::Done:
                    return Wrote::Written;
                case MasterTableWrite::Committed::Failed:
                    return Wrote::Failed;
                case MasterTableWrite::Committed::Changed:
                    break;
                }
            }
            error = QStringLiteral("Die Tabelle %1 wurde während der Buchung %2-mal von einem anderen Programm "
                                   "gespeichert; die Buchung wurde nicht geschrieben")
                        .arg(writes[i].Table()->FileName())
                        .arg(atomicfile::kReplaceAttempts);
            return Wrote::Failed;
        };
        // What became of each table: written (or found holding the
        // booking), left for the user (a save that cannot be told of), or
        // not written (yet).
        std::vector<TableEnd> fates(writes.size(), TableEnd::Pending);
        // The table that failed (writes.size(): none), and how many tables
        // from the first may hold the booking: those go back.
        size_t failed = writes.size();
        size_t written = 0;
        for (size_t k = 0; k < writes.size() && failed == writes.size(); ++k) {
            switch (writeTable(k)) {
            case Wrote::Failed:
                failed = k;
                written = k + 1;
                break;
            case Wrote::Unsure:
                // The rest of the booking goes on: it is held for the user,
                // never taken back while its stock may stand in that save.
                fates[k] = TableEnd::Unsure;
                break;
            case Wrote::Written:
            case Wrote::Left:
                fates[k] = TableEnd::Done;
                booking::DurableStep();
                break;
            }
        }
        // An editor may have read a table before its switch and save it
        // only after the switch was done: that save holds the table as it
        // was read, without the booking, and nothing would look at it any
        // more. So before the booking counts as done, its tables are looked
        // at once more after a pause long enough for such a save, and a
        // save found is judged as every save after a switch: holding the
        // booking, it stays; read without it, the booking goes into it
        // again; what cannot be told of holds the booking for the user. A
        // look that wrote a table again is followed by another, a few at
        // most. A save landing after the last look is not seen: the editor
        // takes no lock to wait for.
        for (int look = 1; failed == writes.size() && !writes.empty() && look <= kLooksAfterSwitch; ++look) {
            QThread::msleep(kLookAfterSwitchMs);
            bool wroteAgain = false;
            for (size_t k = 0; k < writes.size() && failed == writes.size(); ++k) {
                if (fates[k] == TableEnd::Unsure)
                    continue;
                switch (writeTable(k)) {
                case Wrote::Written:
                    wroteAgain = true;
                    booking::DurableStep();
                    break;
                case Wrote::Left:
                    break;
                case Wrote::Unsure:
                    fates[k] = TableEnd::Unsure;
                    break;
                case Wrote::Failed:
                    failed = k;
                    written = writes.size();
                    break;
                }
            }
            if (!wroteAgain)
                break;
        }
        // A table read is the base of the booking only if no program wrote
        // into that file since (one that had it open for writing before the
        // switch writes on into the file that left the name): the booking
        // is taken back whole and tried again from the table as it is then.
        if (failed == writes.size())
            if (const QString why = baseWrittenInto(writes); !why.isEmpty()) {
                error = why;
                failed = 0;
                written = writes.size();
                bookingTry().savedElsewhere = true;
            }
        const bool held = std::find(fates.begin(), fates.end(), TableEnd::Unsure) != fates.end();
        if (held || failed < writes.size()) {
            const auto givenUp = [&] {
                result = resultBefore;
                order.OrderModified = modifiedBefore;
                setBooked(unbook);
            };
            QStringList notUndone, undoErrors;
            if (!held)
                switch (takeBackWhole(writes, written, fates, notUndone, undoErrors)) {
                case TakenBack::Whole:
                    record.Remove(nullptr);
                    // Taken back whole for another program's saves: tried again.
                    if (failed < writes.size())
                        bookingTry().savedElsewhere = bookingTry().savedElsewhere || writes[failed].SavedElsewhere();
                    return nothingBooked(error);
                case TakenBack::NotWritten: {
                    // A table that cannot be written keeps the booking: its
                    // record finishes it, bringing the booking into the
                    // tables taken back again (no table is decided twice).
                    recordTableEnds(journal, writes, fates);
                    if (record.Write(journal, nullptr))
                        booking::DurableStep();
                    record.Release();
                    for (const MasterTableSnapshot& snapshot : snapshots)
                        RestoreTableSnapshot(snapshot);
                    givenUp();
                    tellPartlyBooked(unbook, notUndone, error, undoErrors);
                    return false;
                }
                case TakenBack::CannotTell:
                    break;
                }
            // Part of the booking may stand in a save of another program
            // that nothing tells of: held for the user, as a booking cut off
            // there is - finished as far as it can be told, the order marked,
            // the record set aside and named until the user decides.
            for (const MasterTableSnapshot& snapshot : snapshots)
                RestoreTableSnapshot(snapshot);
            return holdForTheUser(unbook, journal, record, writes, fates, error, givenUp);
        }
    }

    const bool saved = OrderFileWrite(false, false, false) && !order.OrderModified;
    if (!saved) {
        // The stock is booked; the record stays for the order.
        record.Release();
        tellOrderNotSaved(unbook);
        return false;
    }
    booking::DurableStep();
    // The lists it booked are recorded before its record goes; when they
    // cannot be, the record stays and names them (the next program finishes it).
    QString listError;
    if (!bookedlists::Record(journal, &listError)) {
        record.Release();
        tellNote(listError);
    } else if (record.Remove(nullptr)) {
        booking::DurableStep();
    }
    for (const booking::Finished& f : std::as_const(blocked))
        tellHeld(f);
    if (!quiet && !Program().BatchRunning && !skips().isEmpty())
        platform::showNotice(skips().join(QLatin1Char('\n')), platform::Icon::Warning,
                             translated(QStringLiteral("Lagerbestand verbuchen")));
    return true;
}

} // namespace

bool RunStockBooking(bool unbook, bool quiet)
{
    // An order another program booked, returned or saved since this program
    // read it is neither booked nor returned; looked at before anything is
    // asked, and again under the booking's locks.
    if (const OrderDiskChange change = CompareOrderWithDisk(orderSavePath()); change.changed) {
        TellOrderChanged(change, notDone(unbook), !quiet);
        return false;
    }
    // What the booking finds is told once it has let go of its locks, after
    // its notices.
    OrderChangeTelling found;
    bool ok = false;
    {
        // Nothing is told while a try holds its tables or its transaction: the
        // notices of the booking come once it is over, together.
        const platform::NoticesTogether together;
        noteKeysAtStart();
        for (int attempt = 1; attempt <= kBookingTries; ++attempt) {
            bookingTry() = BookingTry{attempt, false, false};
            DatabaseConflictMet() = false;
            remnantShortages().clear();
            ok = runStockBookingOnce(unbook, quiet, attempt == 1);
            const bool again = !ok && bookingTry().again;
            bookingTry() = BookingTry();
            DatabaseConflictMet() = false;
            if (!again) {
                // Told also when quiet; a batch run has logged them.
                if (!Program().BatchRunning)
                    for (const QString& text : std::as_const(remnantShortages()))
                        platform::showNotice(text, platform::Icon::Warning,
                                             translated(QStringLiteral("Lagerbestand verbuchen")));
                break;
            }
            // The other client gets a moment to finish first.
            QThread::msleep(50 + 100 * attempt);
        }
        storagePlaces().clear();
    }
    found.Tell(!quiet);
    return ok;
}

// ---- the header's check box ------------------------------------------------------------

namespace {

bool toggleBooking()
{
    const bool booked = Order().Header.checked(QStringLiteral("Verbucht"));
    BookStock(booked, false);
    return Order().Header.checked(QStringLiteral("Verbucht"));
}

// The box never toggles itself: a click or key books, and the box shows
// the header's state afterwards.
class VerbuchtFilter : public QObject {
public:
    using QObject::QObject;
protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* box = qobject_cast<QCheckBox*>(watched);
        if (!box)
            return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
                show(box, VerbuchtMouseDown());
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab || static_cast<QKeyEvent*>(e)->key() == Qt::Key_Backtab)
                return false;
            show(box, VerbuchtKeyPress());
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyRelease:
            return true;
        default:
            return false;
        }
    }
private:
    static void show(QCheckBox* box, bool booked)
    {
        const QSignalBlocker block(box);
        box->setChecked(booked);
    }
};

} // namespace

bool VerbuchtMouseDown() { return toggleBooking(); }
bool VerbuchtKeyPress() { return toggleBooking(); }

void InstallVerbuchtEvents(QCheckBox* box)
{
    if (!box)
        return;
    box->installEventFilter(new VerbuchtFilter(box));
}

// ---- the stock panel -----------------------------------------------------------------------

QWidget* BuildStockPanel(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    auto* button = new QPushButton(QStringLiteral("Bestand verwalten"), holder);
    button->setObjectName(QStringLiteral("BestandButton"));
    row->addWidget(button);
    row->addStretch(1);
    outer->addLayout(row);

    auto* panel = new QWidget(holder);
    panel->setObjectName(QStringLiteral("BestandPanel"));
    auto* v = new QVBoxLayout(panel);
    auto* search = new QLineEdit(panel);
    search->setObjectName(QStringLiteral("Suchbegriff"));
    search->setReadOnly(true);
    v->addWidget(search);
    auto* model = new GridModel(7, 1, panel);
    const QStringList headings{QStringLiteral("Länge"),   QStringLiteral("Breite"),  QStringLiteral("Alter Bestand"),
                               QStringLiteral("Gesperrt"), QStringLiteral("Lager +"), QStringLiteral("Lager -"),
                               QStringLiteral("Neuer Bestand")};
    for (int c = 0; c < headings.size(); ++c)
        model->SetHeading(c + 1, headings.at(c));
    auto* grid = new TMyGrid(model, panel);
    grid->setObjectName(QStringLiteral("BestandGrid"));
    v->addWidget(grid);
    panel->hide();
    outer->addWidget(panel);

    QObject::connect(button, &QPushButton::clicked, button, [] { BestandButtonClick(); });
    // The end of a cell edit by the user (filling the grid from code is none).
    QObject::connect(grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, grid, [grid, model] {
        const QModelIndex at = grid->currentIndex();
        if (at.isValid())
            BestandGridEndCellEdit(model->dataColOfIndex(at.column()), model->dataRowOfIndex(at.row()));
    });
    // A tick of a check box is an edit as well.
    QObject::connect(model, &QAbstractItemModel::dataChanged, grid, [grid, model](const QModelIndex& from, const QModelIndex&, const QList<int>& roles) {
        if (roles.contains(Qt::CheckStateRole) && grid->hasFocus())
            BestandGridEndCellEdit(model->dataColOfIndex(from.column()), model->dataRowOfIndex(from.row()));
    });
    return holder;
}

void BestandButtonClick() { ShowStockPanel(); }

void BestandGridEndCellEdit(int col, int row) { UpdateStockRow(col, row); }

// ---- installation -------------------------------------------------------------------------

void InstallStockBooking(QWidget* mainWindow)
{
    SetBookStockHandler(RunStockBooking);
    if (!mainWindow)
        return;
    InstallVerbuchtEvents(mainWindow->findChild<QCheckBox*>(QStringLiteral("Verbucht")));
    if (QWidget* page = mainWindow->findChild<QWidget*>(QStringLiteral("TabSheet2"))) {
        if (auto* layout = qobject_cast<QBoxLayout*>(page->layout()))
            if (!page->findChild<QWidget*>(QStringLiteral("BestandButton")))
                layout->insertWidget(layout->count() - 1, BuildStockPanel(page));
    }
}
