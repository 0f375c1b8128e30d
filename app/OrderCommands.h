#pragma once
// The commands that create, open, save and extend the current order: a new
// order (optionally for a customer chosen in the customer dialog), opening an
// order file, saving and saving under a new name, inserting the rows of
// another order file, and the due date.

#include <QDateTime>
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
// Menu "Öffnen...": file dialog, then OrderFileRead and WriteLastFileName.
void OpenOrderCommand();
// Menu "Speichern": false when the order could not be saved.
bool Speichern1Click();
// Menu "Speichern unter...".
bool SaveOrderAs();

// Inserts the rows and extra items of another order file into the current
// order: file dialog, then the import dialog ("Übernahme" inserts again).
void InsertOrderFile();
// One insertion of a file with a quantity multiplier; false (with the
// message) when the file cannot be opened.
bool InsertOrderFileRows(const QString& fileName, double multiplier);

// "DDD DD.MM.YYYY HH:NN" with the German short day names.
QString DueDateFormat(const QDateTime& value);
// The date-time picker of the due-date cell closed with a value.
void TerminEingabeDateTimeRollUp(const QDateTime& value);

