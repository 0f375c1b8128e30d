#pragma once
// The master-data editor: one window for every master table (articles,
// boards, bars, edge bandings, services, customers, remnants), as a grid on
// the page "Tabelle" or one record at a time on the page "Datensatz".
//
// Text tables are shown in OldDBTabelle, filled from the table and written
// back cell by cell; its hidden last column holds each row's record bookmark.
// A database table is shown in DBTabelle, filled from the table in its sort
// order, with a column per extra field and, for the remnants, the computed
// area columns "EFlaeche" and "GFlaeche" when the table has them.
//
// While the editor is open its table runs SaveEditorRecord before every move
// and SyncEditorView after it, so both pages always show the current record.

#include "masterdata/RecordForm.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class GridModel;
struct GridCellPut;
class QAction;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QResizeEvent;
class QShowEvent;
class QTabWidget;
class QToolButton;
class TDatenBank;
class TMyGrid;

// The stock prompt "Zugang / Abgang eingeben": "+n"/"-n"/"n" change the stock
// by n, "*n" and "=n" set it (0 when no number); nullopt: ask again ("0" and
// texts that are no number).
struct TStockChange {
    bool Set = false;
    int Value = 0;
};
std::optional<TStockChange> ParseStockInput(const QString& input);
// The widths the first columns of the grid are shown with: those they want
// (a restored layout's, else as wide as their heading and longest text),
// fitted into the width available: when they do not fit, the widest gives
// way (to no less than kNarrowestColumn), so that one column stored wide
// never pushes the others out of the window; in a wider window they show
// as wide as they want again.
constexpr int kColumnsInView = 5;
constexpr int kNarrowestColumn = 80;
constexpr int kGridMargin = 60;   // row bar, scroll bar and frames
constexpr int kWidestFittedColumn = 320; // a column fitted to its texts
QList<int> ColumnWidthsInView(QList<int> widths, int available);
// The size the editor opens with when no place of its own was kept: as
// wide as the columns want (the first kColumnsShownAtOpening of them), at
// least 760 x 520, at most the screen's space less a margin.
constexpr int kColumnsShownAtOpening = 8;
QSize EditorOpeningSize(const QList<int>& columnWidths, const QSize& screenSpace);
// The order of two cells of the file-mode grid: texts of digits, "-", "."
// and "," compare as numbers, anything else as texts.
int CompareTableCells(const QString& a, const QString& b);
// The message when "Speichern" could not write the table: why (reason:
// "<file>: <why>"), and that the changes stay.
QString SaveDataFailedMessage(const QString& reason);
// The question when the editor is to leave a record it added that cannot be
// saved yet (`problem` says why): "Ja" drops the record.
QString DiscardNewRecordQuestion(const QString& problem);
// The question before records are deleted: the record's key ("Soll der
// Datensatz "MDF 19" gelöscht werden?"), or how many and their keys (the
// first eight of them) when there are more than one.
QString DeleteRecordsQuestion(const QStringList& keys);
// The question before the cells of a block are cleared: how many cells in
// how many records, that the records stay, and the cells that stay as they
// are (one line each, why).
QString ClearCellsQuestion(int cells, int records, const QStringList& refused);
// The question before the remnants without stock are deleted: how many, and
// their IDs (the first eight of them).
QString ZeroStockQuestion(const QStringList& ids);


class TStammdatenForm : public QDialog {
public:
    TStammdatenForm();
    ~TStammdatenForm() override;

    // Opening steps; false when the password was refused.
    bool Prepare(TDatenBank* table, int mode, const QString& key);
    // Closing steps of the modal editor.
    void CloseEditor();
    // The editor shown is to be left (its window closes, the program ends,
    // another table is shown in its place): a running cell edit ends, the
    // record shown is stored after its checks, a record added and left
    // empty goes, one that cannot be kept yet is offered to be dropped.
    // False (nothing lost, the editor stays as it was) when a field was
    // refused or the record added is kept. An editor not shown is left.
    bool LeaveEditor();

    TDatenBank* Table() const { return table_; }
    bool DatabaseGrid() const { return database_; }
    bool RecordPageActive() const;
    void ShowTablePage();
    void ShowRecordPage();

    // Layout of the visible grid: "pos|width|field¶" per column.
    QString EditorLayoutText() const;
    void ApplyEditorLayout(const QString& text);

    // Stores the record page when it is active and posts the record; false
    // (nothing posted, the page stays on its record) when a field was
    // refused, or when the record the editor added still lacks its key (a
    // customer its name): such a record is kept only complete.
    bool SaveEditorRecord();
    // Whether a record the editor added waits for its key.
    bool NewRecordPending() const { return newRecord_; }
    // Text tables: the table shown is read again where another program
    // changed its file since this program read it (this program's changes
    // kept, SyncTableFile), and the grid shows it so; where it cannot be
    // read again, the user is told that what is shown may be older than the
    // file. The record page is stored first: false (nothing read) when a
    // field of it is refused. Called when the table or its stock panel is
    // shown.
    bool ReadTableAgain();
    void SyncEditorView();
    void ShowRecord();

    // File-mode grid.
    void DefineTableGridColumns();
    void FillTableGrid();
    void OldDBTabelleInsertRow();
    void OldDBTabelleRowChanged(int oldRow, int newRow);
    void OldDBTabelleEndCellEdit(int col, int row);
    // Cells pasted or dropped into the grid: each checked and written as a
    // typed cell is, one after the other; the refused ones keep what they
    // showed and are named in one message. Cells of rows the paste would
    // add, or right of the last column, are refused too (a new record is
    // added with "+").
    void OldDBTabellePutCells(const QList<GridCellPut>& cells, bool insertsRows);
    // The cells of the selected block (display positions, the hidden
    // bookmark column left out) with an empty text: what clearing it puts.
    // Exactly the cells highlighted: cells clicked with Ctrl one apart are
    // those cells, not the block around them.
    QList<GridCellPut> BlockCells() const;
    void OldDBTabelleHeadingClick(int col);
    void OldDBTabelleDblClickCell();
    void TabelleDuplizieren();
    int BookmarkColumn() const { return bookmarkColumn_; }
    int RowOfBookmark(const QString& bookmark) const;

    // Database grid.
    void FillDatabaseGrid();
    void DBTabelleEndCellEdit(int col, int row);
    void DBTabelleRowChanged(int newRow);
    void DBTabelleHeadingClick(int col);
    // The record page of the current record, the double-clicked field's
    // control with the keys.
    void DBTabelleDblClickCell();
    // The field shown in a database-grid column ("" for none).
    QString DatabaseColumnField(int col) const;
    QString DatabaseRowBookmark(int row) const { return dbBookmarks_.value(row - 1); }

    // The remnant material pick list of column 2: the list for a cell text.
    QStringList RemnantMaterialList(const QString& text);

    // Commands.
    void SpeedButton1Click(); // next
    void SpeedButton2Click(); // prior
    void SpeedButton5Click(); // first
    void SpeedButton6Click(); // last
    void SpeedButton4Click(); // new record
    void SpeedButton3Click(); // delete after asking
    void SpeedButton7Click(); // search
    void SpeedButtonSaveClick();
    void Datensatzduplizieren1Click();
    void Datensatzlschen1Click();
    void ZugangAbgangeingeben1Click();
    void NullBestandLoeschenClick();
    void RestetikettDruckenClick();
    void FormEditClick();
    void ImportButtonClick();
    void RestbestandEinlesenClick();
    void SearchStringChange();

    QTabWidget* PageControl = nullptr;
    QWidget* TSTabelle = nullptr;
    QWidget* TSDatensatz = nullptr;
    GridModel* OldModel = nullptr;
    TMyGrid* OldDBTabelle = nullptr;
    GridModel* DbModel = nullptr;
    TMyGrid* DBTabelle = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* Datensatz = nullptr;
    QLineEdit* SearchString = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    QToolButton* SpeedButton7 = nullptr;
    QToolButton* SpeedButtonSave = nullptr;
    QPushButton* ImportButton = nullptr;
    QPushButton* FormEdit = nullptr;
    QPushButton* NullBestandLoeschen = nullptr;
    QPushButton* RestetikettDrucken = nullptr;
    QPushButton* RestbestandEinlesen = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QMenu* DBPopupMenu = nullptr;
    QAction* Datensatzeinfgen1 = nullptr;
    QAction* Datensatzduplizieren1 = nullptr;
    QAction* Datensatzlschen1 = nullptr;
    QAction* ZugangAbgangeingeben1 = nullptr;
    std::unique_ptr<TRecordPage> Record;

    bool Embedded = false;
    QString LayoutKey;
    QString LastRecordBookmark;

    // The columns as shown: the first ones fitted into the window's width
    // (the model keeps the widths they want).
    void FitColumnsToWindow();

protected:
    // The window closes only when what it shows can be kept; a record added
    // and left empty goes.
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TMyGrid* visibleGrid() const;
    GridModel* visibleModel() const;
    bool isRemnants() const;
    void installHooks();
    void removeHooks();
    void releaseTable();
    void tableDestroyed();
    void writeRowFromRecord(int row);
    void orderDatabaseColumns();
    void fillDatabaseRow(int row);
    void deleteFileSelection();
    void locateRemnantByMaterial(const QString& key);
    // The width (layout units) a column needs for its heading and texts.
    int contentWidth(int col) const;
    void refreshAfterChange();
    // A cell of the file-mode grid written into its record: "" when it was,
    // else why not (the cell shows the stored value again). A text the
    // table holds in another form is shown as held and named in *notKept.
    QString storeFileCell(int col, int row, QStringList* notKept);
    // Why the record of a file-mode row does not take the text into field
    // col ("" when it does), as storeFileCell judges it; the table is moved
    // to the row's record.
    QString fileCellProblem(int col, int row, const QString& text);
    // Cells put into the file-mode grid through storeFileCell, one after the
    // other; the lines naming those refused or outside the table's rows and
    // columns. The texts held in another form are named in *notKept.
    QStringList putFileCells(const QList<GridCellPut>& cells, bool insertsRows, QStringList* notKept);
    // A key given for a new record (a copy's) that the table holds in
    // another form is named.
    void tellKeyNotKept(int keyField, const QString& given);
    // "Datensatz löschen" over a block of cells: every cell is judged first
    // (a key, a customer's name are never emptied by a block), then the
    // user is asked (ask) with "Nein" as the default, then the cells that
    // may be emptied are, through putFileCells.
    void clearBlockCells(bool ask);
    bool storeRecordPage();
    bool saveRecord(bool recordPage);
    // Saves the record shown before the editor leaves it (for another
    // record, the other page, the window closed); a new record that cannot
    // be saved yet is offered to be dropped. False: the editor stays.
    bool leaveRecord(bool recordPage);
    // The record the editor added: noted when it is added, kept once it was
    // posted complete, dropped when it goes.
    void noteNewRecord(int row);
    void keptNewRecord();
    void dropNewRecord();
    QString newRecordProblem(bool recordPage) const;
    bool newRecordBlank() const;
    // A message while no row of the table is pending: a database row not
    // yet written is set aside for it and taken up again afterwards.
    void showMessageOutOfEdit(const QString& text);
    void outOfEdit(const std::function<void()>& ask);
    // A row of the table chosen while the record added cannot be saved yet:
    // true when it may be left (it can be kept); else the user was asked
    // whether to drop it, and the grid shows the row clicked (dropped) or
    // the record added (kept) as current.
    bool leaveNewRecordRow(int newRow);
    // The data row of the visible grid becomes current and alone highlighted.
    void markCurrentRow(int row);
    // The grid goes back to the row of the record the editor added.
    void backToNewRecordRow();
    // The data rows of the file-mode grid that "Datensatz löschen" meets.
    QList<int> chosenFileRows() const;
    // The records "Datensatz löschen" meets, in the grid's order: on the
    // record page the record shown; in the file-mode grid the rows chosen
    // (chosenFileRows); in the database grid every row with a highlighted
    // cell, else the current record. Their bookmarks and keys.
    struct ChosenRecords {
        QStringList bookmarks;
        QStringList keys;
    };
    ChosenRecords chosenRecords() const;
    // Whether "Datensatz löschen" meets the record added, and only it.
    bool onlyNewRecordChosen() const;
    // The key of a copy, asked for until it is one no record holds; nullopt
    // when the user cancels.
    std::optional<QString> askCopyKey(const QString& proposed);
    // Back on the record that was current before the table was read again.
    bool returnToRecord(const QString& bookmark, const QString& key);

    TDatenBank* table_ = nullptr;
    QWidget* shownPage_ = nullptr;
    bool database_ = false;
    int bookmarkColumn_ = 0;
    bool searchRestart_ = true;
    bool timerWasActive_ = false;
    int sortColumn_ = 0;
    bool sortAscending_ = false;
    int dbSortColumn_ = 0;
    bool dbSortDescending_ = false;
    int currentRow_ = 0;
    bool filling_ = false;
    QStringList dbBookmarks_;
    QStringList dbFields_;
    bool newRecord_ = false;
    int newRecordRow_ = 0;        // its data row in the visible grid
    QString newRecordBookmark_;   // text tables: its position
    bool shownToUser_ = false;    // shown since it was opened on its table
};

// The one editor (created on first use).
TStammdatenForm& StammdatenForm();
bool StammdatenFormExists();
