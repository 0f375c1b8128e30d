#pragma once
// The current order: the cells of the order grid SG_Quorix and the
// extra-items grid SG_Zusatz, the header values, and the order's globals
// (CurrentOrderFile, OrderModified, OptimisationResult, OrderFileOpen).
//
// Code reads and writes these models; the main window only shows them.
// Grid cells are texts addressed by data column and data row; row 0 is the
// heading row and RowCount is the number of data rows plus one; column 0 is
// the running number. The columns come from the [Spalten] layout: a column
// outside the layout reads "" and ignores writes.

#include "foundation/StringGrid.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>
#include <functional>

// Column numbers of SG_Quorix.
enum OrderColumn {
    ColLfd = 0, ColKennung = 1, ColMenge = 2, ColBemerkung = 3, ColMaterial = 4,
    ColLaenge = 5, ColBreite = 6, ColKanteVorne = 7, ColKanteLinks = 8, ColKanteHinten = 9,
    ColKanteRechts = 10, ColBelagOben = 11, ColBelagUnten = 12, ColVorrang = 13, ColFuge = 14,
    ColNichtOptimieren = 15, ColKantencode = 16, ColSchnitte = 19, ColGefertigt = 20,
    ColAnzahlGesamt = 21, ColPosition = 22, ColInfo = 23, ColCnc = 24, ColAbstand = 25,
    ColRegel = 27, ColFlags = 28, ColDrehung = 29, ColUebermassLaenge = 30, ColUebermassBreite = 31,
};
constexpr int OrderColumnCount = 32;
constexpr int ExtraItemsColumnCount = 6;
// Colour of a price typed by hand in SG_Zusatz (0xD1B499, red in the low byte).
QColor HandPriceColour();
// Whether a part row stays out of the optimisation: its cell of "Teil nicht
// Optimieren" (ColNichtOptimieren) holds "J" in either case, blanks around it
// aside. An empty cell, "N" or any other text is optimised. The runs, the
// imports' checks and the order grid's check box all decide by this.
bool PartNotOptimised(const QString& cell);

// An order grid: a string grid (column 0 the running number, row 0 the
// headings) whose columns come from its layout in [Spalten] under its layout
// name ("Auftrag", "Zusatz").
class OrderGrid : public TMyStringGrid {
    Q_OBJECT
public:
    OrderGrid(const QString& name, const QString& layoutName, QObject* parent = nullptr);

    QString name() const { return objectName(); }
    QString layoutName() const { return layoutName_; }
    int DesignedColCount() const { return int(designed_.size()); }

    // The designed columns used when no layout entry exists.
    void SetDefaultLayout(const QStringList& headings);
    // A stored layout that names fewer columns than the program writes
    // (an older settings file) gets the missing designed columns at its end,
    // so that no value written by the program is lost.
    void AddMissingDesignedColumns();

    // Empties the grid: only the heading row stays.
    void ClearData() { SetRowCount(1); }
    // Replaces every data row at once (one model reset): the texts of data
    // row i + 1 from data column firstCol on; texts beyond the last column
    // are dropped. Colours are gone.
    void ReplaceRows(const QVector<QStringList>& rows, int firstCol = 1);

    // Short names used throughout the program, all in string-grid terms
    // (0-based column, row 0 the headings). Cell and SetCell deliberately
    // replace the grid model's 1-based variant access for order grids.
    // SetCell stores the text exactly as given (files, imports, code) and
    // Cell gives it back unchanged; SetCells treats a text as typed by the
    // user (format of the column).
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    QString Heading(int col) const { return GetCells(col, 0); }
    void SetHeading(int col, const QString& text) { GridModel::SetHeading(col + 1, text); }
    // Layout of a data column: format code, width, colour (invalid: none).
    int FormatCode(int col) const { return GetColumnFormat(DisplayColOf(col)); }
    int ColumnWidth(int col) const { return GetColumnWidth(DisplayColOf(col)); }
    QColor ColumnColour(int col) const;
    QString ColumnOrder() const { return GetColumnOrder(); }
    int RowCount() const { return GetRowCount(); }
    int ColCount() const { return GetColCount(); }
    int DataRowCount() const { return GetRowCount() - 1; }
    QColor CellColour(int col, int row) const;   // invalid: none set
    void SetCellColour(int col, int row, const QColor& colour);
    // Inserts empty data rows before a data row (1..RowCount).
    void InsertDataRows(int beforeRow, int count);
    void RemoveDataRow(int row) { DeleteDataRow(row); }
    int CurrentRow() const { return GetRow(); }
    int CurrentCol() const { return DataColOf(GetCol()); }
    // Makes a cell current (data column, data row); row 0 keeps the row.
    void SetCurrent(int col, int row);

    // The check box of "Teil nicht Optimieren" in the parts grid shows what
    // the run does with the row (PartNotOptimised), whatever the cell holds
    // (empty for a typed row, "J"/"N" for a read or imported one).
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // A cell was changed through the view (typing, a check box clicked or
    // toggled with Space), not by code; string-grid column and row.
    void cellEdited(int col, int row);

private:
    QStringList designed_;
    QString layoutName_;
};

// The header of the order: values of the main window's header controls by
// control name (Kunde, Adresse, Betreff, auftragstext, Kante1..Kante10,
// Belag1..Belag5, KalkAuswahl, Kalkulation_R, Kalkulation_V, Preisauswahl,
// Verbucht, ExportStatus, TerminEingabe, Auftragsdatei), plus a hint per
// control (ExportStatus keeps the export note there). Names compare without
// regard to case. The main window's controls show these values and write
// edits back.
class OrderHeader : public QObject {
    Q_OBJECT
public:
    explicit OrderHeader(QObject* parent = nullptr);
    static const QStringList& ControlNames();

    QVariant value(const QString& control) const;
    QString text(const QString& control) const;
    bool checked(const QString& control) const;
    int index(const QString& control) const; // -1 when none
    void set(const QString& control, const QVariant& value);
    QString hint(const QString& control) const;
    void setHint(const QString& control, const QString& hint);
    void clear(); // every control back to its empty state

signals:
    void changed(const QString& control);

private:
    QHash<QString, QVariant> values_;
    QHash<QString, QString> hints_;
};

class OrderModel : public QObject {
    Q_OBJECT
public:
    explicit OrderModel(QObject* parent = nullptr);

    OrderGrid SG_Quorix;
    OrderGrid SG_Zusatz;
    OrderGrid Notiz1; // notes, one per row, the note in column 1
    OrderGrid Notiz2;
    OrderHeader Header;

    QString CurrentOrderFile;       // empty for an unnamed order
    bool OrderModified = false;
    QStringList OptimisationResult; // empty: not optimised
    // Grows with every change that discards a result (an edit marked with
    // DiscardResult, a reset of the order), also while no result exists: a
    // run that sees it grow while it works throws its result away.
    quint64 DiscardCount = 0;
    bool OrderFileOpen = false;
    // Board list of the pallet window, kept as text.
    QString PalletBoardList;

    // The notice panel shown when a result is discarded, and its timer.
    bool HinweisPanelVisible() const { return hinweisVisible_; }
    QTimer HinweisTimer;
    static QString HinweisText();

    // Sets OrderModified; with DiscardResult and a result present: the exported
    // notice (ExportStatus ticked) or the hint panel with its timer, then the
    // result, CreatedCpoutFiles, ExportStatus and its hint are cleared.
    void MarkOrderModified(bool discardResult);
    // Colours data columns 1 to the last of a data row of SG_Quorix.
    void ColourOrderRow(int row, const QColor& colour);
    // Kind of a row of SG_Quorix (OrderRowKind).
    QChar RowKind(int row) const;

    // Back to the empty state of a fresh program (grids emptied, header
    // cleared, globals reset); the column layout stays.
    void Reset();

signals:
    void hinweisPanelChanged(bool visible);
    void modifiedChanged(bool modified);

private:
    void setHinweisVisible(bool visible);
    bool hinweisVisible_ = false;
};

// The one order of the program.
OrderModel& Order();

// Kind of a row of an order grid: "A" article when the length (column 5) is
// empty, else "S" bar when the width (column 6) is empty, else "P" board. A
// board material's width without a length is a board part the run does not
// optimise ("Länge fehlt."), no article (cutsize::IsBoardPartWithoutLength,
// the material looked up in the master tables).
QChar OrderRowKind(const OrderGrid& grid, int row);
// The saw program files written by the last CPOUT export of the order's
// result; empty when none.
QString& CreatedCpoutFiles();

// True when Sender is SG_Zusatz or its pop-up menu ZusatzPopupMenu (also
// through one of that menu's items).
bool IsExtraItemsGrid(const QObject* sender);

// The images folder of the home folder.
QString ImagesDirectory();
