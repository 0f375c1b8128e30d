#pragma once
// The order file (*.WOP; *.WOG for an assembly): the only stored form of an
// order. Plain Windows-1252 text, one record per line, CR LF after every line.
// Sections in this order:
//   customer line ("Kunde" and "|" before each address line), subject, 0xA5,
//   notes of Notiz1, 0xA5, notes of Notiz2, 0xA5, the order text, "|",
//   part rows (data columns 1.. of SG_Quorix, each field followed by "|"),
//   "\"---\"", extra items (a hand-typed price marked "+"), "\"---\"",
//   "Verbucht" or "-", the summary line (seven fields, each followed by "|"),
//   and every result line of the optimisation up to the end of the file.
// Reading never fails on content: missing sections, lines and fields read as
// empty texts.
//
// After a save or a load the file stays open for reading (OrderFileOpen)
// until the next save, a new order or CloseOrderFile.

#include "platform/FileHandle.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

// Calls into parts of the program that the order file needs but does not own
// (main window, set-up dialog, customer table, edge check ...). An empty hook
// is a step that is skipped.
struct OrderFileHooks {
    std::function<void()> ShowOrderPage;                        // page "Auftrag"
    std::function<void()> ShowPlansTab;                         // cutting-plan page (view-only mode)
    std::function<void(const QString& caption)> SetWindowCaption;
    std::function<void(bool busy)> SetBusyCursor;
    std::function<void()> FillAddressFromCustomer;             // address memo from the customer table
    std::function<void()> KalkAuswahlChanged;                   // change handler of KalkAuswahl
    std::function<void()> UpdateOrderListStatus;
    std::function<void()> MarkVeneerSizes;
    std::function<void(int row)> CheckNewEdges;
    std::function<void()> ClearBoardQuestionAnswer;             // "for all" answer of the master-data check
    std::function<QString(const QString& path)> ResolvePathMacros;
    // The set-up dialog's oversize grid: rows of the cells of columns 1 to
    // the last. Without these hooks the rows are kept by the order file itself.
    std::function<QVector<QStringList>()> ReadOversizeGrid;
    std::function<void(const QVector<QStringList>& rows)> WriteOversizeGrid;
    std::function<void()> ClearAssemblyList;                    // StuecklistenGrid
};
OrderFileHooks& OrderHooks();

// One size of a board (width > 0) or bar, as the order file's "MaterialDaten"
// lines and the cutting-service sheets give it.
struct TMaterialSizeSlot {
    QString Name;
    int Slot = 1;          // 1 to 10; other slots set no sizes
    double Kerf = 0;
    double Trim = 0;
    QString Structure;     // "J" or "N"
    double Width = 0;
    double Length = 0;
};

// What the order file asks of the master data and the exports. Their own
// installers fill it (masterdata/ and export/ Services.h), and the program's
// start-up calls them; test fixtures that reset OrderHooks() leave it alone.
// An empty call is a step that is skipped.
struct OrderFileCallTable {
    // Stores the size of a "MaterialDaten" line in the master tables.
    std::function<void(const TMaterialSizeSlot& size)> StoreMaterialSizeSlot;
    // The master-data check of one order row after a read.
    std::function<bool(int row, bool askArticle, bool create, const QStringList& planLines)> CheckRowMasterData;
    // The order export after a save with AutoExport.
    std::function<bool(bool automatic)> RunOrderExport;
};
OrderFileCallTable& OrderFileCalls();
// The open or save dialog of order files, in a folder (a stored path) with a
// file name or a mask such as "*.WOP" ("Text|mask|..." filters); the path on
// disk, nullopt when cancelled or when no one can answer.
std::optional<QString> ChooseOrderFile(bool save, const QString& folder, const QString& fileName,
                                       const QString& filter);
// The folder the order file dialogs start in: a stored folder on disk, absolute.
QString OrderDialogFolder(const QString& folder);
// The filter of the order file dialogs.
QString OrderOpenFilter();
QString OrderSaveFilter();
// The order's name was taken from the chosen customer and names no file yet.
bool& OrderNameFromCustomer();
// The due-date cell (1, 1) of TerminEingabe.
QString DueDateText();
void SetDueDate(const QString& text);

// Columns of the set-up dialog's oversize grid (data columns 1 to 12).
constexpr int OversizeGridColumns = 12;
QVector<QStringList> CurrentOversizeRows();
void SetOversizeRows(const QVector<QStringList>& rows);

// The product name in the window caption.
QString ProductName();

// --- Field codecs of the summary and header lines -------------------------
QString CustomerLineText();
void ApplyCustomerLine(const QString& line);
QString CalculationFieldText();
void ApplyCalculationField(const QString& text);
QString OversizeGridText();
void ApplyOversizeGridText(const QString& text);
QString EdgeCoatingFieldText();
void ApplyEdgeCoatingField(const QString& text);
QString RowColoursText();
void ApplyRowColours(const QString& text);
// "MaterialDaten<n>=material|length|width|unused|structure|trim|kerf": a
// board size for the master data (slots 1, 2, ... of one material in a row).
// Returns the size slot it stored.
int ApplyMaterialDataLine(const QString& line);
void ResetMaterialDataSlots();

// --- Whole files ----------------------------------------------------------
// The current order as the lines of its file (sections 1 to 16). As typed,
// the texts are the order's own (what a caller keeps to give the order back
// later); asWritten, each text is in the form the file holds (see
// codepage::ansiForm), converted on its own before the file's guards see it.
QStringList OrderFileLines(bool asWritten = false);
// The same as the bytes of the file (1252, CR LF after every line).
QByteArray OrderFileContent();
// What an order is, of the lines of its file: those before its booking mark
// (customer, subject, notes, order text, part rows, extra items), without
// its booked state, summary line and result.
QStringList OrderFileHead(const QStringList& lines);
// Replaces the current order's content by the lines of a file (the steps of
// a load after the file was opened). fileName decides the ".WOG" rule;
// masterDataChecks runs the master-data check of every row (unless TruckMode).
void ApplyOrderFileLines(const QStringList& lines, const QString& fileName, bool masterDataChecks = true);

// Writes the current order to CurrentOrderFile. Returns false when the user
// chose Cancel in the save question, and when the order could not be saved
// (the message has been shown; the order stays modified) - also where the
// file is no longer what this program read or saved there last: nothing is
// written over another program's change (CompareOrderWithDisk, looked at
// before the question and again before the write; TellOrderChanged). True when the
// order was saved, and also when nothing was to be written (view-only mode,
// "Nein" in the question, no file name chosen). The question names the file
// ("Soll die Datei # gespeichert werden?"), or the new order for an order
// without a name; a new order that holds nothing (no cell of a row or an
// extra item, no customer, address, subject or order text) is not asked
// about and not written.
bool OrderFileWrite(bool askIfModified, bool withCancel, bool forceDialog);
// The fields of the order whose texts the order file (Windows-1252) cannot
// hold, each as 'where: "text" wird als "written" gespeichert': a character
// the code page lacks is written in its close Latin form ("Dąb" as "Dab"),
// else as "?". Saving names them first (batch: log lines) and saves.
QStringList OrderTextsNotKept();
// After a save the grids of the order (parts, extra items, notes) show their
// texts as the file holds them: a text with a character Windows-1252 lacks
// shows the form it was written in, so the window, the next run and the
// order read again name the same material. The result lines stay as the
// run made them (a booking on a database gives back what they took).
void ShowTextsAsWritten();
// Why the bytes are no order file, in German, or empty when they are one:
// an order file is text (no NUL byte, no control character but the tab and
// the field marks 0x01 and 0x02 of its summary line) and holds the line
// "|" or the byte 0xA5 alone that ends its head - without it a reader takes
// nothing but a customer and a subject from the file. An import
// definition, a list or a binary file is no order.
QString OrderFileRefusal(const QByteArray& bytes);
// Why the bytes of an order file are cut short, in German, or empty when
// its sections end as an order file's end: every line with its line end;
// after the line "---" that ends the part rows, the extra items ended by
// another, the booking mark and the line of the order's settings; and the
// result of an optimisation, when there is one, with its closing "Z|" line.
// A file of part rows without the "---" line (an outside source's) ends
// with its last row.
QString OrderFileCutShort(const QByteArray& bytes);
// Replaces the current order by a file; true when it did. The file is read
// and checked first: one that cannot be read, that is no order file
// (OrderFileRefusal) or that is cut short (OrderFileCutShort), leaves the
// open order as it was (its name too, unless that is the refused file's)
// and is named in a message with the reason: a link another user planted
// at its name is not read through, the program's own database file is
// never opened (a batch: its log and error lines). A name where nothing
// stands is said so and starts a new order of that name.
bool OrderFileRead(const QString& fileName);
// Closes the kept-open file of the current order.
void CloseOrderFile();
// Folder for order files: Datenpfad (macros resolved), else the folder of
// CurrentOrderFile, else the home folder.
QString OrderDirectory();
// Why the program does not read or write (`access`) the file `path` of the
// folder the settings name as Datenpfad: a folder named in the main settings
// file leads only as far as every user who could have written that file
// could go himself. Empty where it may (also for a path elsewhere).
QString DataFolderRefusal(const QString& path, filehandle::Access access);
// The users who could have written the file that named Datenpfad when
// `path` lies in the folder it names (a read there goes by
// filehandle::openNamedToRead), else none.
std::optional<filehandle::Writers> DataFolderNamedBy(const QString& path);
// The path on disk of an order file name (a bare name lies in OrderDirectory).
QString OrderFileDiskPath(const QString& fileName);
// The path a save of that name writes: OrderFileDiskPath, or the current
// folder when a bare name's order folder does not exist.
QString OrderFileSavePath(const QString& fileName);
// The first 30 characters of a file name without its folder.
QString OrderFileShortName(const QString& fileName);
// Sets Auftragsdatei and the window caption from CurrentOrderFile.
void ShowOrderFileName();

// The last order file, kept under the current user ("Software\Tavmark\Quorix",
// value LastFileName); failures are ignored (reading gives "").
void WriteLastFileName(const QString& fileName);
QString ReadLastFileName();

// Texts that would end their section of the order file are refused when
// entered. Returns the German message for a refused text, else "".
enum class OrderEntryKind { Note, OrderText, Subject, Customer, PartCell, PartIdentifier, ExtraItem };
QString OrderEntryProblem(OrderEntryKind kind, const QString& text);
