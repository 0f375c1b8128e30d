#pragma once
// The header of the current order on the page "Auftrag": the customer with
// the address built from the customer table, the order's ten edge bandings
// (Kante1..Kante10) and five coatings (Belag1..Belag5) that the digit codes
// of the part rows name, and the calculation scheme (KalkAuswahl).
//
// The values live in Order().Header; the functions here work on it and on
// the master tables, the main window's controls only call them.

#include "workspace/HeaderValues.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

// --- Calculation scheme ---------------------------------------------------------

// (the scheme itself: workspace/HeaderValues.h)
// Change of KalkAuswahl: Kalkulation_R and Kalkulation_V show the first and
// second rate of the chosen scheme followed by " %".
void KalkAuswahlChanged();
// Gives the items of the KalkAuswahl combo the scheme names, keeping the
// chosen item.
void UpdateCalculationItems(QComboBox* combo);

// --- Customer and address ---------------------------------------------------------

// The address lines of a customer ("" when the key is not in the customer
// table): name and first name, contact person, street, town, "Telefon: "
// and "Telefax: " when filled; empty lines are left out, CR LF between lines.
QString CustomerAddressText(const QString& key);
// Adresse := the address of the customer Kunde (empty for a customer that is
// not in the table).
void FillAddressFromCustomer();
// The user changed the text of Kunde: the address is rebuilt and the order
// counts as modified (the result stays). Leaving the field without a change
// does nothing, so an address loaded with the order stays. A text the order
// file could not keep ("|", a line break) is refused with a message and the
// offending characters are taken out; false then.
bool CustomerEdited(const QString& text);
// Opens the master-data editor on the customer's record, or on a new
// customer record for a key the table lacks. Afterwards Key is the key of
// the record the editor left current; when no record was found or made the
// key stays as it was.
void EditCustomerRecord(QString& key);
// "Neuen Kunden anlegen": EditCustomerRecord with Kunde, the result back
// into Kunde, then the address is rebuilt.
void NeuerKundeClick();
// The items of the Kunde drop-down: the key list of the customer table.
QStringList CustomerItems();

// --- Edge and coating combos ---------------------------------------------------------

// Items of an edge combo from the edge table, of a coating combo from the
// board table: without a group the group entries (">" and the group) and the
// keys without a group; with a group ">" and the keys of that group.
QStringList EdgeItems(const QString& group);
QStringList CoatingItems(const QString& group);
void FillEdgeItems(QComboBox* combo, const QString& group);
void FillCoatingItems(QComboBox* combo, const QString& group);
// A combo of Kante1..Kante10 or Belag1..Belag5 got a text: a group entry
// (">" and a group; ">" alone for the list of groups) empties the combo and
// fills it with that group. True when the text was a group entry; the
// caller then opens the list again.
bool HeaderComboTextChosen(QComboBox* combo, const QString& text);

// The user typed into an edge or coating combo: the order counts as
// modified and its result is discarded (the rows' digit codes name these
// entries). A text the order file could not keep ("|", a line break) is
// refused with a message and the offending characters are taken out of it;
// false then.
bool HeaderEntryEdited(QComboBox* combo, const QString& text);

// --- Installation ---------------------------------------------------------------------

// Installs the header's calls for the order file and the settings dialog
// (address from the customer table, the current calculation, the change of
// KalkAuswahl).
void InstallOrderHeaderHooks();
// Connects the header controls found below the page (by control name), the
// extra items and the price choice, and installs the hooks.
void ConnectOrderHeader(QWidget* page);
