/*
 * Fills the pick lists of the order grids. sourcesOf turns kind letters into master tables with
 * their group columns, and forEachRecord walks each table and then puts its cursor back. The
 * fillers gather entries, dropping repeats through a set, before adding them to the list.
 * FillCellPickList chooses the filler from the current grid, column and row, and remembers the
 * row's kind for LastPickKind. AcceptPick acts on F2 with the cell's text.
 */
#include "workspace/PickLists.h"

#include "workspace/ExtraItems.h"
#include "workspace/HeaderValues.h"
#include "workspace/OrderModel.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"

#include <QListWidget>
#include <QSet>
#include <algorithm>

namespace {

// A master table and the column of its group field.
struct Source {
    TDatenBank* table;
    int groupCol;
};

// The master tables a kinds text names, in the order boards, bars, articles,
// services, services alone, edge bandings.
QList<Source> sourcesOf(const QString& kinds)
{
    // With both "A" and "s" the services table is listed twice; the fillers' sets keep its keys
    // single.
    QList<Source> s;
    if (kinds.contains(QLatin1Char('P'), Qt::CaseInsensitive))
        s.append({Platten, 18});
    if (kinds.contains(QLatin1Char('S')))
        s.append({Stangen, 13});
    if (kinds.contains(QLatin1Char('A'), Qt::CaseInsensitive)) {
        s.append({Artikel, 7});
        s.append({Service, 5});
    }
    if (kinds.contains(QLatin1Char('s')))
        s.append({Service, 5});
    if (kinds.contains(QLatin1Char('K'), Qt::CaseInsensitive))
        s.append({Kanten, 6});
    return s;
}

// Walks the records of a table, keeping its cursor where it was. The visitor
// returns false to stop.
bool forEachRecord(TDatenBank* table, const std::function<bool(TDatenBank*)>& visit)
{
    // A missing table counts as walked to its end, so the callers go on with the next table.
    if (!table)
        return true;
    // The bookmark is put back so that a row made current elsewhere is still current after the
    // walk.
    const QString mark = table->GetBookmark();
    bool go = true;
    if (table->First()) {
        do
            go = visit(table);
        while (go && table->Next());
    }
    table->SetBookmark(mark);
    return go;
}

// ">" and the group field (no second ">" when the field has one).
QString groupEntryOf(const QString& group)
{
    // Example: "Holz" gives ">Holz", ">Holz" stays as it is, and an empty field gives ">".
    return group.startsWith(QLatin1Char('>')) ? group : QStringLiteral(">") + group;
}

// Entries compare without regard to case; the byte 0xA0 counts as a blank,
// so the entry that takes a whole group comes first.
QString sortKey(const QString& entry)
{
    QString s = UpperText(entry);
    // The blank sorts below letters and digits, so a GroupTakeEntry entry, which begins with 0xA0,
    // comes before the keys.
    s.replace(QChar(0xA0), QLatin1Char(' '));
    return s;
}

void sortEntries(QStringList& entries)
{
    // The sort is stable, so entries that are equal apart from case keep the order of the tables.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QString& a, const QString& b) { return sortKey(a) < sortKey(b); });
}

void selectEntry(QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text) {
            list->setCurrentRow(i);
            return;
        }
    }
    list->setCurrentRow(-1);
    list->clearSelection();
}

QString currentCellText(const OrderGrid& grid)
{
    return grid.Cell(grid.CurrentCol(), grid.CurrentRow());
}

QChar& lastKind()
{
    static QChar kind = QLatin1Char('A');
    return kind;
}

bool isExtraItems(const OrderGrid& grid) { return &grid == &Order().SG_Zusatz; }

} // namespace

QString GroupTakeEntry(const QString& group)
{
    return QChar(0xA0) + QStringLiteral("\"") + group + QStringLiteral("\" komplett übernehmen");
}

QString PickListMoreEntry() { return QStringLiteral("[ ... ]"); }

void FillGroupedLookupList(QListWidget* list, const QString& group, const QString&, const QString& kinds,
                           const std::optional<QString>& selectText)
{
    if (!list)
        return;
    QString wanted = UpperText(group);
    if (!wanted.startsWith(QLatin1Char('>')))
        wanted.prepend(QLatin1Char('>'));
    const bool groups = wanted == QLatin1String(">");
    list->clear();
    list->setToolTip(kinds);
    QStringList entries;
    QSet<QString> seen;
    for (const Source& src : sourcesOf(kinds)) {
        forEachRecord(src.table, [&](TDatenBank* t) {
            const QString entry = groupEntryOf(t->GetField(src.groupCol));
            QString add;
            // A record whose group entry equals the wanted one gives its key (field 1). A record
            // without a group gives ">", so its key is listed among the groups. In group mode
            // every other record gives its group entry; otherwise it gives nothing, and the null
            // text skips it.
            if (UpperText(entry) == wanted)
                add = t->GetField(1);
            else if (groups)
                add = entry;
            if (!add.isNull() && !seen.contains(add)) {
                seen.insert(add);
                entries.append(add);
            }
            return true;
        });
    }
    list->addItems(entries);
    // A single entry is selected and gets no ">" entry to lead back.
    if (list->count() == 1) {
        list->setCurrentRow(0);
        return;
    }
    if (!groups)
        list->addItem(QStringLiteral(">"));
    selectEntry(list, selectText ? *selectText : currentCellText(Order().SG_Quorix));
}

void FillLookupList(QListWidget* list, const QString& text, const QString& kinds)
{
    if (!list)
        return;
    list->clear();
    list->setToolTip(kinds);
    const QString upper = UpperText(text);
    const bool groups = text == QLatin1String("?");
    const bool oneGroup = text.startsWith(QLatin1Char('>'));
    // The limit is checked before an entry is added, so with a limit of 100 the list holds 101
    // entries before the cut entry. Repeated keys return early and never cause a cut.
    const int limit = text.size() < 3 ? 100 : 99999;
    QStringList entries;
    QSet<QString> seen;
    bool cut = false;
    bool takeEntryAdded = false;
    auto add = [&](const QString& entry) {
        if (seen.contains(entry))
            return true;
        if (entries.size() > limit) {
            cut = true;
            return false;
        }
        seen.insert(entry);
        entries.append(entry);
        return true;
    };
    for (const Source& src : sourcesOf(kinds)) {
        const bool go = forEachRecord(src.table, [&](TDatenBank* t) {
            const QString key = t->GetField(1);
            const QString group = t->GetField(src.groupCol);
            if (groups)
                return add(group.isEmpty() ? key : groupEntryOf(group));
            if (oneGroup) {
                // upper keeps the leading ">", so it is compared with the group entry. The take
                // entry is added once, before the first key of the group, with the group name
                // stripped of its ">".
                if (group.isEmpty() || UpperText(groupEntryOf(group)) != upper)
                    return true;
                if (!takeEntryAdded) {
                    takeEntryAdded = true;
                    const QString name = group.startsWith(QLatin1Char('>')) ? group.mid(1) : group;
                    if (!add(GroupTakeEntry(name)))
                        return false;
                }
                return add(key);
            }
            const QString k = UpperText(key);
            // Example: "EI" matches "EICHE" but not "BEIZE", while "EIC" also matches "WEICHE".
            if (k.startsWith(upper) || (text.size() > 2 && k.contains(upper)))
                return add(key);
            return true;
        });
        if (!go)
            break;
    }
    sortEntries(entries);
    // The cut entry is appended after sorting so that it stays last.
    if (cut)
        entries.append(PickListMoreEntry());
    list->addItems(entries);
    selectEntry(list, text);
}

void FillListFromTextFile(QListWidget* list, const QString& name, const std::optional<QString>& text)
{
    if (!list)
        return;
    list->clear();
    const QString wanted = JoinPath(Program().HomeDirectory, name + QStringLiteral(".TXT"));
    const QString path = FindFileNoCase(wanted);
    QStringList lines;
    // A missing or unreadable file leaves the list empty.
    if (path.isEmpty() || !codepage::readAnsiLines(path, &lines))
        return;
    const QString typed = UpperText(text ? *text : currentCellText(Order().SG_Quorix));
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        const QString l = UpperText(line);
        // An empty text begins every line, so all non-empty lines are listed.
        if (typed.size() > 2 ? l.contains(typed) : l.startsWith(typed))
            list->addItem(line);
    }
}

void FillCellPickList(OrderGrid& grid, QListWidget* list)
{
    if (!list)
        return;
    const QString text = currentCellText(grid);
    // In the extra-items grid every text looks up articles together with services.
    if (isExtraItems(grid)) {
        FillLookupList(list, text, QStringLiteral("A"));
        return;
    }
    const int row = grid.CurrentRow();
    const int col = grid.CurrentCol();
    // The row's kind is stored for LastPickKind whichever column is current.
    QChar kind = QLatin1Char('A');
    if (!grid.Cell(ColBreite, row).isEmpty())
        kind = QLatin1Char('P');
    else if (!grid.Cell(ColLaenge, row).isEmpty())
        kind = QLatin1Char('S');
    lastKind() = kind;
    if (col == ColMaterial) {
        FillLookupList(list, text, QString(kind));
    } else if (col == ColBelagOben || col == ColBelagUnten) {
        // A coating given as a digit code needs no list, so the list is emptied.
        if (IsCoatingDigitCode(text))
            list->clear();
        else
            FillLookupList(list, text, QStringLiteral("P"));
    } else if (col >= ColKanteVorne && col <= ColKanteRechts) {
        // The edge columns are the range from ColKanteVorne to ColKanteRechts; a digit code
        // empties the list, as it does for coatings.
        if (IsEdgeDigitCode(text))
            list->clear();
        else
            FillLookupList(list, text, QStringLiteral("K"));
    }
    // These columns fill the list from their pick-list files, filtered by the cell's text.
    if (col == ColKennung)
        FillListFromTextFile(list, QStringLiteral("Kennungen"), text);
    else if (col == ColBemerkung)
        FillListFromTextFile(list, QStringLiteral("Bemerkungen"), text);
    else if (col == ColSchnitte)
        FillListFromTextFile(list, QStringLiteral("Schnitte"), text);
}

LookupFillProc CellPickListFiller(OrderGrid& grid)
{
    // The grid is captured by reference, so it must outlive the returned procedure.
    return [&grid](QWidget*, QListWidget* list, const QString&) { FillCellPickList(grid, list); };
}

QChar LastPickKind() { return lastKind(); }

void AcceptPick(QWidget* view, OrderGrid& grid, const LookupFillProc& filler)
{
    if (LookupListVisible())
        return;
    const QString text = currentCellText(grid);
    // A group entry is handed to LookupListKeyUp as a Backspace key-up, and the given filler
    // refills the list.
    if (text.startsWith(QLatin1Char('>'))) {
        int key = Qt::Key_Backspace;
        LookupListKeyUp(view, key, Qt::NoModifier, filler);
        return;
    }
    if (!isExtraItems(grid) || text.isEmpty())
        return;
    // Entries from GroupTakeEntry begin with 0xA0 and insert the whole group at the current row.
    if (text.startsWith(QChar(0xA0)))
        InsertExtraItemGroup(text, grid.CurrentRow());
    else
        LookupExtraItem(text, grid.CurrentRow());
}
