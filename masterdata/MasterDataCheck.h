#pragma once
// The master-data check of order rows and the record writers the importers
// share.
//
// A loaded or imported order may name boards, bars, articles and edge
// bandings the master tables do not hold yet. CheckRowMasterData looks at one
// row of the order grid and creates what is missing: a board after the board
// question (TPlattenAbfrageForm), a bar or an article with defaults, an edge
// after asking for its thickness. When no one can answer (a batch run, no
// display) nothing is asked and nothing is created: each missing record is
// reported through ReportOrderError as 'Platte "…" nicht vorhanden!' (and
// likewise Stange, Artikel, Kante).

#include "masterdata/Services.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

// The answer "Platte nicht erfassen und keine weitere Abfrage" of the board
// question; it lasts until an import or the order-file reader clears it.
bool& SkipAllMissingBoards();

// Row of the order grid; askArticle: a missing article is asked for;
// create: missing boards and bars are created. planLines: the result lines
// a new board may be copied from (empty: none). True for rows that need no
// look-up and for found articles and services; false for every board and
// bar row that reaches the look-up and for missing articles.
bool CheckRowMasterData(int row, bool askArticle, bool create, const QStringList& planLines);

// False when any row 1 to row-1 holds exactly this material (column 4).
bool IsFirstMaterialRow(const QString& material, int row);

// True when the record existed before the call.
bool CreateMissingBoard(const QString& name, const QStringList& planLines, bool create);
bool CreateMissingBar(const QString& name, const QStringList& planLines, bool create);

// The board question: 1 with grain, 2 without grain, 3 from the cutting
// plan, 4 do not create, 5 do not create and ask no more (sets
// SkipAllMissingBoards). Without anyone to answer: 4.
int AskMissingBoard(const QString& name);

// A default size list ("n=L;W;T;K ..." for boards, "n=L;T;K ..." for bars)
// applied to the current record of Platten or Stangen.
void ApplyDefaultBoardSizes(const QString& sizeList);
void ApplyDefaultBarSizes(const QString& sizeList);

// Fills the current board record from the plan lines ("P|...") of the
// material (case ignored); later lines overwrite earlier ones.
void CopyBoardFromPlanLines(const QStringList& planLines, const QString& material);

// Edges of columns 7 to 10 missing from Kanten are asked for ("Kante neu
// anlegen") and created; an empty default thickness is "2".
void CheckRowEdges(int row, const QString& defaultThickness);

// The importers' record writers. A failed write discards the record and
// shows the error; the import goes on.
void CreateBoardOnRequest(const QString& name, const QString& thickness, const QString& price);
void EnsureArticle(const QString& name);
void EnsureBar(const QString& name);
void StoreEdge(const QString& name, const QString& thickness, const QString& price);
// A missing article is appended with its text (Bezeichnung), order number
// (Bestellnr) and, when given, supplier and unit, and posted; an existing
// one is left as it is. True when the article was created.
bool EnsureArticleWithText(const QString& key, const QString& text, const QString& orderNumber,
                           const QString& supplier = QString(), const QString& unit = QString());
// A missing edge banding is appended with its name only; an existing one is
// left as it is.
void EnsureEdge(const QString& name);
// A missing edge banding is appended with its oversize (Übermaß), order
// number and supplier and posted. True when it was created.
bool EnsureEdgeWithSupplier(const QString& name, const QString& oversize, const QString& orderNumber,
                            const QString& supplier);

// StoreMaterialSizeSlot: masterdata/Services.h; TMaterialSizeSlot: workspace/OrderFile.h.

// True when the CNC annotation of the row (column 24) needs a machining
// centre: a catalogue machining ("CAT..."), a contour ("DXF ...") with an
// arc, an oblique segment or more than five points, or a point list ("H=...")
// spanning more than 100 in x or y.
bool NeedsCncMachining(int row);
bool CncTextNeedsMachining(const QString& annotation);

// The size slots of the board and bar tables (slot 1 to 10).
struct TBoardSlotColumns {
    int Length, Width, Stock;
};
TBoardSlotColumns BoardSlotColumns(int slot);
struct TBarSlotColumns {
    int Length, Stock;
};
TBarSlotColumns BarSlotColumns(int slot);

// The board question dialog.
class TPlattenAbfrageForm : public QDialog {
public:
    explicit TPlattenAbfrageForm(QWidget* parent = nullptr);
    // Sets the question text and the enabled state of Button2.
    void Prepare(const QString& question, bool planLinesThere);

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
};
TPlattenAbfrageForm& PlattenAbfrageForm();
