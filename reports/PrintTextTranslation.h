#pragma once
// Fixed texts of documents printed in a customer's language.
//
// The translations are kept in a semicolon-separated Windows-1252 file
// ("Languages.CSV"): the first line names the languages after its first
// field, every further line holds a German print text and its translations
// in the header's order. Texts the file does not know yet are appended to it,
// so the file grows into the list of everything still to translate.
//
// This is not the program's own interface translation: documents call
// TranslatePrintText for every fixed text they print.

#include <QString>
#include <QStringList>

// The language of the current print; empty: texts print as they are.
QString& PrintLanguage();
// The translation file, relative to the current folder (the folder the
// document frame entered); "..\" names its parent.
QString& TranslationFileName();

// The table of PrintLanguage (built from the file on first use and kept until
// the program ends); nullptr without a language or without the file (which
// also switches translation off until a language is set again).
QStringList* PrintLanguageTable();
// Appends Text as a new last line of the file and Text + "=" to the table in
// use. False when the file could not be written (nothing is added then).
bool AppendUnknownText(const QString& text);
// Text in PrintLanguage with every "$" replaced by argument.
QString TranslatePrintText(const QString& text, const QString& argument = {});
// Forgets every table built (tests; a changed file is read again).
void ClearPrintLanguageTables();
