#pragma once
// Small routines that know the order, the master tables and the settings: the
// field reader of result lines, the running number of PDF documents, a
// material's short code and more.

#include <QString>
#include <functional>

// --- Fields of result lines -------------------------------------------------

// The text before Separator (found without regard to case); it and the whole
// separator leave Source. Without Separator all of Source is returned and
// Source becomes empty.
QString TakeField(QString& source, const QString& separator);
// TakeField with "|": the reader of every result line.
QString TakeBarField(QString& source);

// The first character of the material key upper-cased, then the second
// upper-cased when it is a letter A to Z; "" for an empty key.
QString MaterialShortCode(const QString& material);

// --- PDF numbering ----------------------------------------------------------

// Reads the running number of PDF documents from "PDF.LFD" in the folder of
// the setting PDF_Pfad (the current folder when it is empty) and keeps the file
// open, held against other writers, for the writer (WriteSharedFile with the
// next number, then CloseSharedFile). While another user holds the file the
// self-closing notice "PDF.LFD wird von einem anderen Benutzer gesperrt" is
// shown and the file read again, after the wait, at most 101 reads in all.
// 0 (after "Fehler beim Lesen der PDF.LFD: Error <n>") when it cannot be read.
int ReadPdfRunningNumber();
// The wait between two reads of a held file (the notice's 10 seconds);
// tests shorten it.
void SetPdfRetryWaitMs(int ms);
int PdfRetryWaitMs();

// Folder settings pass through the path macros ("$IMPORT", "$OPENDIR",
// "$USER") before use; the settings dialog installs the resolver.
using PathMacroResolver = std::function<QString(const QString&)>;
void SetPathMacroResolver(const PathMacroResolver& resolver);
QString ResolveFolderSetting(const QString& text);
