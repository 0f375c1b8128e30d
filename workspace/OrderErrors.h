#pragma once
// Row errors of the order, reported by the optimisation, the imports and the
// master-data checks. Nothing here opens a dialog: a batch run collects the
// lines and writes them to its log; an interactive caller shows them itself.

#include <QString>
#include <functional>

// Set by ReportOrderError; the caller clears it before a check.
extern bool OrderErrorFlag;
// The error lines of a batch run, each followed by CR LF, each line once.
extern QString BatchErrors;

// Sets OrderErrorFlag; the line is Text, a blank and Detail. While a batch
// runs, "FEHLER: " and the line go to the batch log, a line of several lines
// line by line. A line of an earlier error of several lines that BatchErrors
// still holds (ignoring case and blanks around it), named again on its own,
// is neither logged nor listed again. The line and CR LF are appended to
// BatchErrors unless an equal line (ignoring case) is there.
void ReportOrderError(const QString& text, const QString& detail);
// The line ReportOrderError makes of an error, and its rule for adding a
// line to an error list (not when the list has an equal line).
QString OrderErrorLine(const QString& text, const QString& detail);
void AddOrderErrorLine(QString& errors, const QString& line);

// Where batch log lines go; the batch runner installs its log here.
using BatchLogWriter = std::function<void(const QString& line)>;
void SetBatchLogWriter(BatchLogWriter writer);
void WriteBatchLogLine(const QString& line);
// A warning shown even where a step is quiet; while a batch runs nobody is
// there to read it, so it goes to the batch log.
void TellOrLog(const QString& text);

// Texts a Windows-1252 file cannot hold. TextNotKeptLine names one with its
// place ("Zeile 2, Material: \"Łódź\" wird als \"Lódz\" gespeichert": a
// character with a close Latin form is written in that form, any other as
// "?"); "" when the file holds the text. TellTextsNotKept tells the lines
// of a file (fileText: "Die Auftragsdatei Kueche.WOP") once, before it is
// written: a notice, or in a batch the log with the characters by code.
QString TextNotKeptLine(const QString& where, const QString& text);
void TellTextsNotKept(const QString& fileText, const QStringList& lost);
// The lines of that notice: what holds the texts and how, then the first
// twenty texts and how many more there are.
QStringList TextsNotKeptLines(const QString& fileText, const QStringList& lost);

// A function whose part of the program is not built yet says so: a notice
// when a person is there, an error line (as ReportOrderError) in a batch.
void ReportNotAvailable(const QString& function);
QString NotAvailableText(const QString& function);
