#pragma once
// The commands that create, open, save and extend the current order: a new
// order (optionally for a customer chosen in the customer dialog), opening an
// order file, saving and saving under a new name, inserting the rows of
// another order file, and the due date.

#include "workspace/NewOrder.h"

#include <QDateTime>
#include <QTime>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Menu "Öffnen...": file dialog, then OrderFileRead and WriteLastFileName.
void OpenOrderCommand();
// Menu "Speichern": false when the order could not be saved.
bool Speichern1Click();
// Menu "Speichern unter...".
bool SaveOrderAs();

// Inserts the rows and extra items of another order file into the current
// order: file dialog, then the import dialog ("Übernahme" inserts again).
void InsertOrderFile();
// One insertion of a file with a quantity multiplier; with replaceRows the
// rows of both grids give way when the file's first row comes in. False, the
// order unchanged, with the message, when the file cannot be opened, has no
// "|" line before its parts or gives no row at all (an assembly's rows left
// out are named each).
bool InsertOrderFileRows(const QString& fileName, double multiplier, bool replaceRows = false);

// "DDD DD.MM.YYYY HH:NN" with the German short day names.
QString DueDateFormat(const QDateTime& value);
// The date-time picker of the due-date cell closed with a value.
void TerminEingabeDateTimeRollUp(const QDateTime& value);
// The date and time a due-date text names ("Fr 18.12.2026 14:05", also
// without the day name or the time); invalid when it names none.
QDateTime DueDateValue(const QString& text);
// The date-time picker of the due date ("TerminEingabeDateTime"): a calendar
// and a time below the anchor, preset from the due date (else today, 08:00).
// "Übernehmen", Enter or a double-click on a day rolls the choice up into the
// due date; Escape or a click elsewhere leaves it as it is.
QWidget* ShowDueDatePicker(QWidget* anchor);
// The time of the day typed into a time field: "07:30", "7.30", "0730" or
// "730" (hour and minutes), "7" (the hour), blanks around it aside; invalid
// for what names none ("25", "7:75", "12 Uhr").
QTime TypedTime(const QString& typed);
// What typed into a time field names no time of the day ("25", "7:75",
// ":30", "zwölf"): the message that says why, in German; empty for a time
// (and for nothing typed).
QString TypedTimeFault(const QString& typed);
// The day typed into a date field: "14.12.2026" or "14.12.26" (the years
// 2000 to 2099), with a short day name before it ("Mo 14.12.2026", the day
// the digits name counts) or without, blanks around it aside; invalid for
// what names none ("23", "Mo 2314.12.2026", "31.02.2026", "morgen").
QDate TypedDay(const QString& typed);
// What typed into a date field names no day ("23", "31.02.2026"): the
// message that says why, in German; empty for a day (and for nothing typed).
QString TypedDayFault(const QString& typed);

