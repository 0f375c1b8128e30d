#pragma once
// Starting a new, empty order, optionally for a customer chosen in the
// customer dialog "Kunde auswählen" (kunden_form). The dialog and the entry of
// a new customer are reached through CommandHooks(), which the program's
// windows fill at start-up; the customer's fields come from the customer
// table.

#include <QString>
#include <functional>
#include <optional>

// The customer dialog "Kunde auswählen" (kunden_form) as the commands see it.
struct CustomerDialogResult {
    enum Result { Abort, Ok, NewCustomer };
    Result result = Abort;
    QString Kundenauswahl;  // the chosen customer key
    QString Datum_fertig;   // date field
    QString Uhrzeit_fertig; // time field
    // The due date the dialog sets, whatever button ended it: the day and
    // the time as the lists write them ("Mi 23.12.2026 12:00"), an empty
    // text for a new order without one; none (the due date stays as it
    // was) when the date field names no day or the time field no time of
    // the day, never what was typed.
    std::optional<QString> DueDate;
};

struct OrderCommandHooks {
    // Shows the customer dialog modally.
    std::function<CustomerDialogResult()> ShowCustomerDialog;
    // "Neuer Kunde": the master-data editor on the customer Kunde names (a
    // new record when the table lacks it); Kunde then holds the key of the
    // customer entered.
    std::function<void()> NeuerKundeClick;
};
OrderCommandHooks& CommandHooks();

// The customer chosen last in the customer dialog (kept between new orders).
QString& LastCustomerChoice();

// Starts a new, empty order. Returns false when nothing changed because the
// modified order could not be saved.
bool NewOrder(bool withCustomerDialog);
