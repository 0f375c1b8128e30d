#pragma once
// The lists the user picks from while typing into the order grids and other
// forms: keys of boards, bars, articles, services and edge bandings from the
// master data, grouped by their group field or filtered by the typed text,
// and fixed texts from the pick-list files "Kennungen.TXT",
// "Bemerkungen.TXT" and "Schnitte.TXT" of the home folder.
//
// Kind letters choose the master tables: "P" boards, "S" bars, "A" articles
// together with services, "s" services alone, "K" edge bandings. "P", "A"
// and "K" count in either case; "S" and "s" are told apart by case.
//
// Entries: ">" and a group name opens that group, ">" alone leads back to
// the groups; an entry beginning with the byte 0xA0 takes a whole group of
// articles and services (GroupTakeEntry).

#include "foundation/LookupList.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>

class OrderGrid;
class QListWidget;
class QWidget;

// 0xA0, a double quote, the group and "\" komplett übernehmen".
QString GroupTakeEntry(const QString& group);
// The entry that marks a list cut short.
QString PickListMoreEntry();

// Refills a list grouped by the group field: with the group ">" (or an empty
// group) the group entries and the keys of records without a group, with a
// group its keys and the entry ">". The entry equal to selectText is
// selected (the current cell of the order grid when none is given); a list
// of one entry has it selected. The third argument is kept for the callers'
// sake and not read.
void FillGroupedLookupList(QListWidget* list, const QString& group, const QString& spare, const QString& kinds,
                           const std::optional<QString>& selectText = std::nullopt);
// Refills a list, sorted, with the keys matching a typed text: "?" lists the
// groups, ">group" the keys of that group (after GroupTakeEntry), any other
// text the keys beginning with it or, above two characters, containing it,
// all without regard to case. More than 100 entries for texts under three
// characters (else 99999) end the list with PickListMoreEntry. The entry
// equal to the text is selected.
void FillLookupList(QListWidget* list, const QString& text, const QString& kinds);
// Refills a list from the file "<Name>.TXT" of the home folder: the lines
// containing the text (above two characters) or beginning with it, without
// regard to case. No file: an empty list. The text is the current cell of
// the order grid when none is given.
void FillListFromTextFile(QListWidget* list, const QString& name,
                          const std::optional<QString>& text = std::nullopt);

// The filler of the lookup list for the current cell of SG_Quorix or
// SG_Zusatz.
void FillCellPickList(OrderGrid& grid, QListWidget* list);
// FillCellPickList as the lookup list's fill procedure.
LookupFillProc CellPickListFiller(OrderGrid& grid);
// The kind letter of the last filled order-grid list: "P" when the row has
// a width, else "S" when it has a length, else "A".
QChar LastPickKind();

// F2 in a lookup cell, while the list is not shown: a group entry (">")
// shows that group's list under the cell; in SG_Zusatz an entry taking a
// whole group inserts its articles and services, any other text fills the
// row from the master data.
void AcceptPick(QWidget* view, OrderGrid& grid, const LookupFillProc& filler);
