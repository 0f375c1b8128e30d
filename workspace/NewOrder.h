#pragma once
// Starting a new, empty order, optionally for a customer chosen in the
// customer dialog "Kunde auswählen" (kunden_form). The dialog and the customer
// table are reached through CommandHooks(), which the program's windows fill.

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
};

struct OrderCommandHooks {
    // Shows the customer dialog modally.
    std::function<CustomerDialogResult()> ShowCustomerDialog;
    // Field n (1-based) of the customer with that key; nullopt when the key
    // is not in the customer table.
    std::function<std::optional<QString>(const QString& key, int field)> CustomerField;
    // "Neuer Kunde": creates a customer from the text of Kunde.
    std::function<void()> NeuerKundeClick;
};
OrderCommandHooks& CommandHooks();

// The customer chosen last in the customer dialog (kept between new orders).
QString& LastCustomerChoice();

// Starts a new, empty order. Returns false when nothing changed because the
// modified order could not be saved.
bool NewOrder(bool withCustomerDialog);
