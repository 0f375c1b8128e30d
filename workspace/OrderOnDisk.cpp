/*
 * Keeps one process-wide record of the order file last read or written (absolute path, whether a
 * file stood there, a SHA-256 of its bytes and its booking mark) and compares the file now on disk
 * against it, giving an OrderDiskChange whose Text() builds the German message. TellOrderChanged
 * routes such a change to the batch error log, to the innermost live OrderChangeTelling, to a
 * reopen offer or to a plain notice. OfferOrderAgain rereads the file after keeping this program's
 * differing version beside it, then offers the rows the file lacks. Read and save code must call
 * KeepOrderOnDisk or KeepOrderMissing first; until then CompareOrderWithDisk reports no change.
 */
#include "workspace/OrderOnDisk.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "foundation/LibFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/Dialogs.h"
#include "platform/Digest.h"
#include "platform/FileHandle.h"
#include "platform/ProgramState.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QVector>

#include <cerrno>
#include <sys/stat.h>

namespace {

// What this program read from the order's file, or wrote to it, last.
struct Kept {
    // While false, nothing is kept: every lookup and comparison answers as if no record existed.
    bool known = false;
    QString path;       // absolute, cleaned
    bool there = false; // a file stood there
    QByteArray digest;
    // The booking mark of the kept bytes, compared with the mark read now so Text() can tell
    // "booked" apart from "returned".
    bool booked = false;
};

// A function-local static, so there is one record per process and only one order file is tracked;
// each Keep call replaces it.
Kept& kept()
{
    static Kept k;
    return k;
}

// Kept and asked paths both pass through this form, so "dir/../a.WOP" and "a.WOP" relative to the
// same current directory match; cleanPath works on the text only.
QString absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

const QString ItemsMark = QStringLiteral("\"---\"");

QString shortName(const QString& path) { return QFileInfo(path).fileName(); }

QString sentence(const OrderDiskChange& change, const QString& consequence)
{
    return change.Text() + QStringLiteral("\r\n") + consequence;
}

} // namespace

// Decodes the bytes as ANSI, splits them into lines and counts whole lines equal to the items
// mark. For example, with lines [head, mark, row, mark, "V..."] the result is true; with only one
// mark, or with the second mark as the last line, it is false.
bool OrderBytesMarkedBooked(const QByteArray& bytes)
{
    const QStringList lines = codepage::splitLines(codepage::fromAnsi(bytes));
    // The booking mark is the line after the second items mark.
    int marks = 0;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i) == ItemsMark && ++marks == 2)
            return i + 1 < lines.size() && lines.at(i + 1).startsWith(QLatin1Char('V'));
    return false;
}

// The digest covers the exact bytes, so any later byte difference, even in line endings, counts as
// a change.
void KeepOrderOnDisk(const QString& path, const QByteArray& bytes)
{
    Kept& k = kept();
    k.known = true;
    k.path = absolute(path);
    k.there = true;
    k.digest = digest::sha256(bytes);
    k.booked = OrderBytesMarkedBooked(bytes);
}

void KeepOrderMissing(const QString& path)
{
    Kept& k = kept();
    // Reset first so that a digest or booked flag from an earlier file cannot linger; `there`
    // stays false, and a file appearing later at this name is reported as appeared.
    k = Kept();
    k.known = true;
    k.path = absolute(path);
}

void ForgetOrderOnDisk() { kept() = Kept(); }

// Answers false for an empty path even when a record exists, and false for any name other than the
// kept one.
bool OrderOnDiskKept(const QString& path, QByteArray* digest)
{
    const Kept& k = kept();
    if (!k.known || path.isEmpty() || k.path != absolute(path))
        return false;
    if (digest)
        *digest = k.there ? k.digest : QByteArray();
    return true;
}

// Chooses among three texts in order: already that way, changed as the database says, and
// otherwise a file change with how and by whom.
QString OrderDiskChange::Text() const
{
    const QString name = shortName(path);
    if (alreadyThatWay) {
        if (!databaseBooking.isEmpty())
            return QStringLiteral("Der Auftrag %1 ist laut Datenbank bereits %2 (%3).")
                .arg(name, bookedNow ? QStringLiteral("verbucht") : QStringLiteral("zurückgebucht"), databaseBooking);
        return QStringLiteral("Der Auftrag %1 ist laut seiner Datei bereits %2.")
            .arg(name, bookedNow ? QStringLiteral("verbucht") : QStringLiteral("zurückgebucht (nicht verbucht)"));
    }
    if (!databaseBooking.isEmpty())
        return QStringLiteral("Der Auftrag %1 wurde, seit er hier geöffnet oder gespeichert wurde, von einem anderen "
                              "Programm %2 (laut Datenbank: %3).")
            .arg(name, bookedNow ? QStringLiteral("verbucht") : QStringLiteral("zurückgebucht"), databaseBooking);
    QString how;
    // Checked in order: gone, then appeared, then a change of the booking mark; same mark with
    // different bytes reads as a new save.
    if (gone)
        how = QStringLiteral("seine Datei ist nicht mehr vorhanden (gelöscht oder umbenannt)");
    else if (appeared)
        how = QStringLiteral("an seinem Namen steht jetzt eine Datei, die hier nicht gelesen wurde");
    else if (bookedNow && !bookedBefore)
        how = QStringLiteral("er ist jetzt verbucht");
    else if (!bookedNow && bookedBefore)
        how = QStringLiteral("er ist jetzt zurückgebucht (nicht mehr verbucht)");
    else
        how = QStringLiteral("seine Datei wurde neu gespeichert");
    QString who;
    // The owner part needs a file and a successful stat in describeFile; with an empty owner it is
    // left out.
    if (!gone && !owner.isEmpty())
        who = QStringLiteral(" (gespeichert von Benutzer %1 am %2 um %3)")
                  .arg(owner, modified.toString(QStringLiteral("dd.MM.yyyy")),
                       modified.toString(QStringLiteral("HH:mm:ss")));
    return QStringLiteral("Der Auftrag %1 wurde von einem anderen Programm geändert, seit er hier geöffnet oder "
                          "gespeichert wurde: %2%3.")
        .arg(name, how, who);
}

namespace {

// The file at the name, as it is now: its owner and time of change.
void describeFile(OrderDiskChange& change)
{
    // On failure owner and modified stay empty, so Text() leaves out who saved it.
    struct stat st {};
    if (::stat(QFile::encodeName(change.path).constData(), &st) != 0)
        return;
    change.owner = filehandle::userName(unsigned(st.st_uid));
    change.modified = QDateTime::fromSecsSinceEpoch(qint64(st.st_mtim.tv_sec));
}

} // namespace

// Cases: nothing kept, or another name, gives unchanged; an unreadable file gives changed; a
// missing file is changed only if one stood when kept; a new file where none stood is appeared;
// otherwise the digests decide.
OrderDiskChange CompareOrderWithDisk(const QString& path)
{
    OrderDiskChange change;
    change.path = absolute(path);
    const Kept& k = kept();
    if (!k.known || path.isEmpty() || k.path != change.path)
        return change;
    change.bookedBefore = k.booked;
    QByteArray bytes;
    atomicfile::FileIdentity now;
    QString reason;
    if (!atomicfile::readIdentified(change.path, bytes, now, &reason)) {
        // What cannot be read cannot be told from another program's save.
        change.changed = true;
        describeFile(change);
        return change;
    }
    // Kept as missing and still missing: unchanged, and both flags stay false.
    if (!now.exists) {
        change.changed = k.there;
        change.gone = k.there;
        return change;
    }
    change.bookedNow = OrderBytesMarkedBooked(bytes);
    // Any file where none was kept counts, whatever its content.
    if (!k.there) {
        change.changed = true;
        change.appeared = true;
    } else {
        change.changed = now.digest != k.digest;
    }
    if (change.changed)
        describeFile(change);
    return change;
}

// Ignores the kept record and reads only the file now. With unbook false and a file marked booked,
// or unbook true and a file not marked, alreadyThatWay is true; an unreadable or missing file
// gives the default, unchanged.
OrderDiskChange OrderAlreadyThatWay(const QString& path, bool unbook)
{
    OrderDiskChange change;
    change.path = absolute(path);
    QByteArray bytes;
    atomicfile::FileIdentity now;
    if (!atomicfile::readIdentified(change.path, bytes, now) || !now.exists)
        return change;
    change.bookedNow = OrderBytesMarkedBooked(bytes);
    change.bookedBefore = change.bookedNow;
    change.alreadyThatWay = change.bookedNow == !unbook;
    // Callers that stop on `changed` thus also stop when the order is already that way.
    change.changed = change.alreadyThatWay;
    return change;
}

// ---- telling ---------------------------------------------------------------------------

namespace {

// Per telling, only the first change given is held; later ones are dropped.
struct Held {
    bool any = false;
    OrderDiskChange change;
    QString consequence;
};

// The live tellings form a stack through outer_: the constructor pushes, the destructor pops.
OrderChangeTelling*& innermost()
{
    static OrderChangeTelling* t = nullptr;
    return t;
}

// Keyed by address; the entry is removed by Tell or the destructor, so a later object at the same
// address inherits nothing.
QHash<const OrderChangeTelling*, Held>& held()
{
    static QHash<const OrderChangeTelling*, Held> h;
    return h;
}

// Batch runs are checked before anything that could ask a person.
void tellNow(const OrderDiskChange& change, const QString& consequence, bool offer)
{
    if (Program().BatchRunning) {
        ReportOrderError(consequence, change.Text());
        return;
    }
    // Read again, the order would be the same bytes: nothing to offer where
    // the file (or the database) says the order is that way already.
    if (offer && !change.gone && !change.alreadyThatWay && change.databaseBooking.isEmpty() && !Unattended()) {
        OfferOrderAgain(change, consequence);
        return;
    }
    // A gone file gets an added hint that the order stays open and can be saved under another
    // name.
    QString text = sentence(change, consequence);
    if (change.gone)
        text += QStringLiteral("\r\nDer Auftrag bleibt hier geöffnet; mit \"Speichern unter\" kann er unter einem "
                               "anderen Namen gespeichert werden.");
    platform::showNotice(text, platform::Icon::Warning, QStringLiteral("Auftrag geändert"));
}

} // namespace

// `offer` is not held; when a telling holds the change, the `offer` passed to Tell() decides
// instead.
void TellOrderChanged(const OrderDiskChange& change, const QString& consequence, bool offer)
{
    if (OrderChangeTelling* t = innermost()) {
        Held& h = held()[t];
        if (!h.any)
            h = Held{true, change, consequence};
        return;
    }
    tellNow(change, consequence, offer);
}

// Nesting relies on destruction in reverse order of construction, as with scoped locals: each
// destructor restores its own outer_.
OrderChangeTelling::OrderChangeTelling() : outer_(innermost()) { innermost() = this; }

OrderChangeTelling::~OrderChangeTelling()
{
    innermost() = outer_;
    // A held change is dropped untold if Tell() was not called.
    held().remove(this);
}

bool OrderChangeTelling::Any() const { return held().value(this).any; }

void OrderChangeTelling::Tell(bool offer)
{
    // take() removes the entry, so a second Tell() does nothing.
    const Held h = held().take(this);
    if (!h.any)
        return;
    // An outer telling takes it; the outermost tells it.
    OrderChangeTelling* const self = innermost();
    // Steps out of the stack for the call, so the change goes to the enclosing telling or is told
    // now, then restores itself.
    innermost() = outer_;
    TellOrderChanged(h.change, h.consequence, offer);
    innermost() = self;
}

// ---- opening the order again -----------------------------------------------------------------

namespace {

// The rows of a grid that hold anything, each as its cells from data
// column 1 on.
QVector<QStringList> filledRows(const OrderGrid& grid)
{
    QVector<QStringList> rows;
    // Rows 1 to DataRowCount inclusive, columns 1 to ColCount - 1; cells are kept untrimmed, and
    // rows holding only whitespace are skipped.
    for (int r = 1; r <= grid.DataRowCount(); ++r) {
        QStringList cells;
        bool any = false;
        for (int c = 1; c < grid.ColCount(); ++c) {
            cells << grid.Cell(c, r);
            any = any || !cells.last().trimmed().isEmpty();
        }
        if (any)
            rows << cells;
    }
    return rows;
}

// The rows of `mine` that `theirs` lacks, each as often as it lacks it;
// texts compared as the order file holds them.
QVector<QStringList> rowsLacking(const QVector<QStringList>& mine, const QVector<QStringList>& theirs)
{
    // Key: each cell in its ANSI form and trimmed, trailing empty cells dropped, joined by 0x1F;
    // ["A ", "2", ""] and ["A", "2"] give the same key.
    const auto key = [](const QStringList& cells) {
        QStringList held;
        for (const QString& c : cells)
            held << codepage::ansiForm(c).trimmed();
        while (!held.isEmpty() && held.last().isEmpty())
            held.removeLast();
        return held.join(QChar(0x1F));
    };
    // A counted multiset: if mine holds row X twice and theirs once, X is lacking once.
    QHash<QString, int> there;
    for (const QStringList& row : theirs)
        ++there[key(row)];
    QVector<QStringList> lacking;
    for (const QStringList& row : mine) {
        int& n = there[key(row)];
        if (n > 0)
            --n;
        else
            lacking << row;
    }
    return lacking;
}

QString rowText(const QStringList& cells)
{
    QStringList shown;
    for (const QString& c : cells)
        if (!c.trimmed().isEmpty())
            shown << c.trimmed();
    return shown.join(QStringLiteral(" | "));
}

void appendRows(OrderGrid& grid, const QVector<QStringList>& rows)
{
    if (rows.isEmpty())
        return;
    // New rows go in at RowCount(); cell c of a row goes to column c + 1, and cells beyond the
    // grid's last column are dropped.
    const int first = grid.RowCount();
    grid.InsertDataRows(first, int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < rows.at(i).size() && c + 1 < grid.ColCount(); ++c)
            grid.SetCell(c + 1, first + i, rows.at(i).at(c));
}

// This program's order as its file would hold it, without its booking and
// result: what the worker typed, kept beside the order.
QByteArray unbookedContent(const QStringList& lines)
{
    // Keeps the head lines, puts "-" where `lines` has index head.size(), and keeps only the next
    // line; all later lines are dropped, and value() gives an empty line when `lines` is too
    // short.
    const QStringList head = OrderFileHead(lines);
    QStringList out = head;
    out << QStringLiteral("-") << lines.value(head.size() + 1);
    return codepage::toAnsi(out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

constexpr int kFreeNames = 999;

// Writes `bytes` as a new file under the first free name beside `path`
// ("Kueche (2).WOP"); the name written, or empty with `why`.
QString keepBeside(const QString& path, const QByteArray& bytes, QString* why)
{
    const QFileInfo info(path);
    // Tries numbers 2 to 999; lstat skips any taken name, even a dangling link, and writeNew's
    // EEXIST covers a name taken between the check and the write, so the loop continues; any other
    // error stops it.
    for (int n = 2; n <= kFreeNames; ++n) {
        const QString candidate = QDir::cleanPath(info.dir().filePath(NumberedFileName(info.fileName(), n)));
        struct stat st {};
        if (::lstat(QFile::encodeName(candidate).constData(), &st) == 0)
            continue;
        const atomicfile::WriteResult written = atomicfile::writeNew(candidate, bytes);
        if (written)
            return candidate;
        if (written.error != EEXIST) {
            *why = written.message;
            return {};
        }
    }
    *why = QStringLiteral("neben %1 ist kein freier Name (bis \"%2\")")
               .arg(QDir::toNativeSeparators(path), NumberedFileName(info.fileName(), kFreeNames));
    return {};
}

} // namespace

bool OfferOrderAgain(const OrderDiskChange& change, const QString& consequence)
{
    OrderModel& order = Order();
    platform::DialogRequest question;
    question.kind = platform::DialogRequest::Kind::Confirm;
    question.caption = QStringLiteral("Auftrag geändert");
    question.icon = platform::Icon::Warning;
    question.text = sentence(change, consequence) +
                    QStringLiteral("\r\n\r\nSoll der Auftrag neu aus seiner Datei geöffnet werden? Was Sie hier "
                                   "eingegeben haben und in der Datei fehlt, wird Ihnen dann zum Anfügen angeboten "
                                   "oder neben dem Auftrag gespeichert; es geht nichts verloren.");
    question.buttons = {platform::Button::Yes, platform::Button::No};
    question.defaultButton = platform::Button::No;
    question.unattendedButton = platform::Button::No;
    // Only Yes proceeds; No is the default and the answer when no one can answer.
    if (platform::dialogs().exec(question).button != platform::Button::Yes)
        return false;
    // The file may have gone since the question: nothing is read then, and
    // the order stays as it is.
    if (!QFileInfo::exists(change.path)) {
        platform::showNotice(QStringLiteral("Die Datei %1 ist nicht mehr vorhanden; der Auftrag bleibt hier geöffnet.")
                                 .arg(QDir::toNativeSeparators(change.path)),
                             platform::Icon::Warning, question.caption);
        return false;
    }
    // This program's order, before it gives way: whatever of it the file
    // lacks is kept beside the file first, so that nothing of it can be lost
    // on the way.
    const QStringList mineLines = OrderFileLines(true);
    const QVector<QStringList> mineParts = filledRows(order.SG_Quorix);
    const QVector<QStringList> mineItems = filledRows(order.SG_Zusatz);
    const QString name = shortName(change.path);
    QByteArray bytes;
    atomicfile::FileIdentity identity;
    QString why;
    if (!atomicfile::readIdentified(change.path, bytes, identity, &why) || !identity.exists) {
        platform::showNotice(QStringLiteral("Die Datei %1 kann nicht gelesen werden%2; der Auftrag bleibt hier "
                                            "geöffnet.")
                                 .arg(QDir::toNativeSeparators(change.path),
                                      why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')),
                             platform::Icon::Warning, question.caption);
        return false;
    }
    QString beside;
    // Only the head lines are compared; with equal heads nothing is kept beside the file.
    if (OrderFileHead(codepage::splitLines(codepage::fromAnsi(bytes))) != OrderFileHead(mineLines)) {
        beside = keepBeside(change.path, unbookedContent(mineLines), &why);
        // When the copy cannot be written, nothing is read, so this program's order cannot be
        // lost.
        if (beside.isEmpty()) {
            platform::showNotice(QStringLiteral("Ihre Fassung des Auftrags %1 kann nicht neben ihm gespeichert "
                                                "werden: %2\r\nDer Auftrag wird nicht neu geöffnet; er bleibt hier, "
                                                "wie er ist.")
                                     .arg(name, why),
                                 platform::Icon::Error, question.caption);
            return false;
        }
    }
    const QString keptText = beside.isEmpty() ? QString()
                                              : QStringLiteral("Ihre Fassung des Auftrags %1 wurde als %2 gespeichert "
                                                               "(nicht verbucht, ohne Optimierung).")
                                                    .arg(name, QDir::toNativeSeparators(beside));
    // Read anew without the save question: this program's order is kept.
    const bool wasModified = order.OrderModified;
    if (order.OrderModified) {
        order.OrderModified = false;
        emit order.modifiedChanged(false);
    }
    const QString fileName = order.CurrentOrderFile;
    // Reads the order's current file name when set, otherwise the changed path.
    if (!OrderFileRead(fileName.isEmpty() ? change.path : fileName)) {
        // The order stays as it was (the read says why).
        if (wasModified && !order.OrderModified)
            order.MarkOrderModified(false);
        if (!keptText.isEmpty())
            platform::showNotice(keptText, platform::Icon::Information, question.caption);
        return false;
    }
    const QVector<QStringList> parts = rowsLacking(mineParts, filledRows(order.SG_Quorix));
    const QVector<QStringList> items = rowsLacking(mineItems, filledRows(order.SG_Zusatz));
    // Offered only when the reread order is not marked booked; at most 20 lines are listed, so 25
    // lacking rows show 20 plus "... und 5 weitere".
    if ((!parts.isEmpty() || !items.isEmpty()) && !order.Header.checked(QStringLiteral("Verbucht"))) {
        QStringList listed;
        for (const QStringList& row : parts)
            listed << QStringLiteral("Teil: ") + rowText(row);
        for (const QStringList& row : items)
            listed << QStringLiteral("Zusatzartikel: ") + rowText(row);
        constexpr int kListed = 20;
        QString shown = listed.mid(0, kListed).join(QStringLiteral("\r\n"));
        if (listed.size() > kListed)
            shown += QStringLiteral("\r\n... und %1 weitere").arg(listed.size() - kListed);
        platform::DialogRequest add;
        add.kind = platform::DialogRequest::Kind::Confirm;
        add.caption = question.caption;
        add.icon = platform::Icon::Question;
        add.text = keptText + QStringLiteral("\r\n\r\nDiese Zeilen Ihrer Fassung fehlen im Auftrag %1, wie er jetzt "
                                             "gespeichert ist:\r\n%2\r\n\r\nSollen sie dem Auftrag angefügt werden?")
                                  .arg(name, shown);
        add.buttons = {platform::Button::Yes, platform::Button::No};
        add.defaultButton = platform::Button::No;
        add.unattendedButton = platform::Button::No;
        if (platform::dialogs().exec(add).button == platform::Button::Yes) {
            appendRows(order.SG_Quorix, parts);
            appendRows(order.SG_Zusatz, items);
            // Marked modified because the appended rows are not yet in the file.
            order.MarkOrderModified(true);
        }
    } else if (!keptText.isEmpty()) {
        platform::showNotice(keptText, platform::Icon::Information, question.caption);
    }
    // True once the file was read again, whether or not rows were added.
    return true;
}
