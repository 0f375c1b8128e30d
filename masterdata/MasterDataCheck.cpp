/*
 * Checks the materials and edges of order-grid rows against the master tables Platten, Stangen,
 * Artikel and Kanten. Missing records are created with defaults, after asking the user, or
 * reported in unattended runs. CheckRowMasterData sorts a row into article, board or bar and asks
 * only at the first row naming a material; FirstMaterialRows learns those rows as it goes. Board
 * and bar rows go on to CreateMissingBoard and CreateMissingBar. The board question is one shared
 * dialog whose fifth answer sets SkipAllMissingBoards until ClearBoardQuestionAnswer resets it.
 * The importers' writers create or update records directly and post them. CncTextNeedsMachining
 * scans a CNC text for tokens that need machining.
 */
#include "masterdata/MasterDataCheck.h"
#include "masterdata/RecordForm.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/OrderReading.h"
#include "workspace/ToolDialogRunner.h"
#include "foundation/CutSize.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "foundation/LibDialogs.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/BoardProperties.h"
#include "platform/Dialogs.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

QString cleanKey(const QString& name) { return CleanText(name, 2 | 4); }

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

QString missingText(const QString& what, const QString& name)
{
    return what + QLatin1Char(' ') + quoted(name) + QStringLiteral(" nicht vorhanden!");
}

const OrderGrid& parts() { return Order().SG_Quorix; }

// Drops a record that could not be written: the pending insert of a
// database table is cancelled, an appended text-table row removed.
void discardCurrent(TDatenBank* table)
{
    // A database record without a pending change is left as it is; only a text table has its
    // current row deleted.
    if (SqlTable* t = table->Table()) {
        if (t->HasPendingChange())
            t->Cancel();
        return;
    }
    table->Delete();
}

// Posts at once; a failure discards the record and shows the error.
bool postOrDiscard(TDatenBank* table, const QString& errorText, const QString& key)
{
    // Only SqlError is caught; any other exception passes to the caller with the record still
    // pending.
    try {
        table->Post();
        return true;
    } catch (const SqlError&) {
        discardCurrent(table);
        ShowError(errorText + key);
        return false;
    }
}

struct SizeItem {
    int slot = 0;
    QStringList values;
};

// Items are split at blanks and their values at ";". "1=2800;2070;10;4 3=4100" gives slot 1 with
// four values and slot 3 with the single value "4100".
QList<SizeItem> sizeItems(const QString& list)
{
    QList<SizeItem> items;
    const QStringList parts = list.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        SizeItem item;
        item.slot = ParseInt(eq < 0 ? part : part.left(eq), 0);
        item.values = eq < 0 ? QStringList() : part.mid(eq + 1).split(QLatin1Char(';'));
        items.append(item);
    }
    return items;
}

// A value past the end of the list reads as "", so a short item sets the missing fields to empty
// text.
QString valueAt(const QStringList& values, int i) { return i < values.size() ? values.at(i).trimmed() : QString(); }

double pointValue(const QString& text) { return ParseFloat(text.trimmed(), 0); }

struct Point {
    double x = 0, y = 0;
};

// "12.5;40" gives x 12.5 and y 40; a token without ";" gives y 0.
Point parsePoint(const QString& token)
{
    const qsizetype semi = token.indexOf(QLatin1Char(';'));
    Point p;
    p.x = pointValue(semi < 0 ? token : token.left(semi));
    p.y = semi < 0 ? 0 : pointValue(token.mid(semi + 1));
    return p;
}

} // namespace

// The flag is static, so "keine weitere Abfrage" also holds for later rows and imports until
// ClearBoardQuestionAnswer.
bool& SkipAllMissingBoards()
{
    static bool skip = false;
    return skip;
}

void ClearBoardQuestionAnswer() { SkipAllMissingBoards() = false; }

// ---------------------------------------------------------------- slots

TBoardSlotColumns BoardSlotColumns(int slot)
{
    const TBoardSizeRow r = BoardSizeRow(slot);
    return {r.Length, r.Width, r.Stock};
}

TBarSlotColumns BarSlotColumns(int slot)
{
    // Slots 4 and above are counted from 21 and 38. Slot 4 gives {21, 38} and slot 10 gives {27,
    // 44}.
    switch (slot) {
    case 1: return {2, 10};
    case 2: return {5, 11};
    case 3: return {6, 12};
    default: {
        const int i = slot - 4;
        return {21 + i, 38 + i};
    }
    }
}

// ---------------------------------------------------------- the row check

namespace {

// The first row of each material text of the order grid, learnt row by row
// as the check asks: an import checks its rows one after another, so each
// row is read once and the check stays linear, however many rows and
// materials there are. A change of the material column in a row already
// learnt, and rows inserted, removed, moved or sorted, make it start again.
class FirstMaterialRows {
public:
    // Returns true when no earlier row holds the same text. With "X" in rows 2 and 5, isFirst("X",
    // 2) learns row 1 and gives true. isFirst("X", 5) then learns rows 2 to 4, finds row 2 and
    // gives false.
    bool isFirst(const QString& material, int row)
    {
        attach();
        // Learning stops at the row before the one asked about, and at the grid's last row. Rows
        // are read only once, as learnt_ moves forward.
        const int upTo = std::min(row, parts().RowCount()) - 1;
        for (int r = learnt_ + 1; r <= upTo; ++r) {
            const QString m = parts().Cell(ColMaterial, r);
            if (!first_.contains(m))
                first_.insert(m, r);
        }
        learnt_ = std::max(learnt_, upTo);
        const auto it = first_.constFind(material);
        // A first row learnt earlier still counts as first when it is asked about again, since its
        // stored row is not below the row asked about.
        return it == first_.constEnd() || *it >= row;
    }

private:
    void forget()
    {
        first_.clear();
        learnt_ = 0;
    }
    void attach()
    {
        // The grid can be another object on the next call. In that case the old connections are
        // dropped and everything learnt is forgotten before the new grid is watched.
        const OrderGrid* grid = &parts();
        if (grid == grid_)
            return;
        for (const QMetaObject::Connection& c : connections_)
            QObject::disconnect(c);
        connections_.clear();
        forget();
        grid_ = grid;
        auto all = [this] { forget(); };
        connections_ << QObject::connect(grid, &QAbstractItemModel::dataChanged, grid,
                                         [this](const QModelIndex& from, const QModelIndex& to) { changed(from, to); });
        // Rows added or removed after those learnt (an import's rows) change nothing learnt.
        auto rows = [this](const QModelIndex&, int first, int) {
            // With rows 1 to 10 learnt, an insert at model row 12 keeps them, while one at model
            // row 4 shifts them and forgets all.
            if (first + 1 <= learnt_)
                forget();
        };
        connections_ << QObject::connect(grid, &QAbstractItemModel::rowsInserted, grid, rows);
        connections_ << QObject::connect(grid, &QAbstractItemModel::rowsRemoved, grid, rows);
        connections_ << QObject::connect(grid, &QAbstractItemModel::rowsMoved, grid, all);
        connections_ << QObject::connect(grid, &QAbstractItemModel::layoutChanged, grid, all);
        connections_ << QObject::connect(grid, &QAbstractItemModel::modelReset, grid, all);
        // A destroyed grid takes its connections with it, so they are only dropped from the list,
        // not disconnected.
        connections_ << QObject::connect(grid, &QObject::destroyed, grid, [this] {
            grid_ = nullptr;
            connections_.clear();
            forget();
        });
    }
    // Cells written below the rows learnt (an import's next row) change nothing learnt.
    void changed(const QModelIndex& from, const QModelIndex& to)
    {
        if (learnt_ == 0 || !grid_)
            return;
        // A change spanning more than 65 rows forgets everything at once instead of checking each
        // row.
        if (to.row() - from.row() > 64) {
            forget();
            return;
        }
        bool material = false;
        for (int c = from.column(); c <= to.column() && !material; ++c)
            material = grid_->dataColOfIndex(c) - 1 == ColMaterial;
        if (!material)
            return;
        for (int r = from.row(); r <= to.row(); ++r)
            if (grid_->dataRowOfIndex(r) <= learnt_) {
                forget();
                return;
            }
    }

    const OrderGrid* grid_ = nullptr;
    QList<QMetaObject::Connection> connections_;
    QHash<QString, int> first_;
    int learnt_ = 0;
};

FirstMaterialRows& firstMaterialRows()
{
    static FirstMaterialRows rows;
    return rows;
}

} // namespace

bool IsFirstMaterialRow(const QString& material, int row)
{
    return firstMaterialRows().isFirst(material, row);
}

bool CheckRowMasterData(int row, bool askArticle, bool create, const QStringList& planLines)
{
    // Outside a batch run, the check runs only when the setting StammdatenAutomatischAbfragen is
    // on; otherwise every row passes.
    if (!Program().BatchRunning && !settings::checked(QStringLiteral("StammdatenAutomatischAbfragen")))
        return true;
    // Row 0 and rows past the grid pass unchecked.
    if (row < 1 || row >= parts().RowCount())
        return true;
    const QString material = parts().Cell(ColMaterial, row).trimmed();
    // Empty materials and those starting with "<" or a quote are not looked up.
    if (material.isEmpty() || material.startsWith(QLatin1Char('<')) || material.startsWith(QLatin1Char('"')))
        return true;
    const QString length = parts().Cell(ColLaenge, row).trimmed();
    const QString width = parts().Cell(ColBreite, row).trimmed();
    // The kind as the engines read the sizes: no length (or 0 without a
    // width) an article, unless the material is a board's and a width stands
    // beside it (a board part without a length, which the run names); a
    // width of 0 or none beside a length a bar, unless the material is a
    // board's (a board part without a width, which the run names).
    QChar kind = QLatin1Char('A');
    if (!cutsize::IsArticleRow(material, length, width, orderreading::Lookup())) {
        // Only a width read as exactly 0 tenths counts as none here. A width that cannot be read
        // falls back to -1, so the row is a board.
        const bool noWidth = cutsize::OrderSizeTenths(width).value_or(-1) == 0;
        kind = noWidth && !orderreading::Lookup().isBoardMaterial(material) ? QLatin1Char('S') : QLatin1Char('P');
    }
    const QString upper = UpperText(material);
    // A name starting with PFG or POST, in any case, is a bar whatever its sizes are.
    if (upper.startsWith(QLatin1String("PFG")) || upper.startsWith(QLatin1String("POST")))
        kind = QLatin1Char('S');
    // The raw cell decides whether an earlier row named the material.
    const QString cell = parts().Cell(ColMaterial, row);
    if (kind == QLatin1Char('P')) {
        if (IsFirstMaterialRow(cell, row))
            CreateMissingBoard(material, planLines, create);
        // Board and bar rows always return false. Only article rows tell whether a record exists.
        return false;
    }
    if (kind == QLatin1Char('S')) {
        if (IsFirstMaterialRow(cell, row))
            CreateMissingBar(material, planLines, create);
        return false;
    }
    const bool article = LocateKey(material, Artikel);
    // Without askArticle, the answer is just whether the article exists; Service entries are
    // looked at only when asking.
    if (article || !askArticle)
        return article;
    if (LocateKey(material, Service))
        return true;
    if (!IsFirstMaterialRow(cell, row))
        return false;
    if (RefuseKeyNotHeld(Artikel, material))
        return false;
    const QString text = missingText(QStringLiteral("Artikel"), material);
    // Unattended runs report the missing article instead of asking.
    if (Unattended()) {
        ReportOrderError(text, QString());
        return false;
    }
    if (platform::confirmMasterDataChange(text + QStringLiteral("\r\nSoll der Artikel neu erfasst werden?"))) {
        // The new article is appended and keyed; no Post follows here.
        Artikel->Append();
        SetGivenText(Artikel, 1, cleanKey(material));
    }
    return false;
}

// ------------------------------------------------------- boards and bars

bool CreateMissingBoard(const QString& name, const QStringList& planLines, bool create)
{
    if (name.isEmpty() || !Platten)
        return false;
    const bool found = LocateKey(name, Platten);
    // The result is true only for a board that was found. A board that is missing is created only
    // with create, and only when RefuseKeyNotHeld allows the key.
    if (found || !create || RefuseKeyNotHeld(Platten, name))
        return found;
    if (Unattended()) {
        ReportOrderError(missingText(QStringLiteral("Platte"), name), QString());
        return false;
    }
    const int answer = AskMissingBoard(name);
    // Answers 4 and 5, and anything outside 1 to 3, create nothing.
    if (answer < 1 || answer > 3)
        return false;
    Platten->Append();
    SetGivenText(Platten, 1, cleanKey(name));
    // These values are set for every answer. Answer 3 without plan lines keeps only them.
    Platten->SetField(2, QStringLiteral("3000"));
    Platten->SetField(3, QStringLiteral("2000"));
    Platten->SetField(15, QStringLiteral("1000"));
    // Answers 1 and 2 differ in the value of field 7 and in which size-list setting fills the
    // slots.
    if (answer == 1) {
        Platten->SetField(7, QStringLiteral("J"));
        ApplyDefaultBoardSizes(settings::text(QStringLiteral("StandardMitStruktur")));
    } else if (answer == 2) {
        Platten->SetField(7, QStringLiteral("N"));
        ApplyDefaultBoardSizes(settings::text(QStringLiteral("StandardOhneStruktur")));
    } else if (!planLines.isEmpty()) {
        CopyBoardFromPlanLines(planLines, name);
    }
    // The properties window follows, and the result stays false even for a board created here.
    ShowBoardProperties();
    return false;
}

bool CreateMissingBar(const QString& name, const QStringList&, bool create)
{
    if (name.isEmpty() || !Stangen)
        return false;
    const bool found = LocateKey(name, Stangen);
    if (found || !create || RefuseKeyNotHeld(Stangen, name))
        return found;
    if (Unattended()) {
        ReportOrderError(missingText(QStringLiteral("Stange"), name), QString());
        return false;
    }
    Stangen->Append();
    SetGivenText(Stangen, 1, cleanKey(name));
    ApplyDefaultBarSizes(settings::text(QStringLiteral("StandardStangen")));
    // Unlike the board, a new bar is posted at once, with no dialog.
    Stangen->TryPost();
    return false;
}

// ------------------------------------------------------ the board question

TPlattenAbfrageForm::TPlattenAbfrageForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PlattenAbfrageForm"));
    setWindowTitle(QStringLiteral("Platte neu erfassen"));
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(16);
    setFont(f);
    auto* v = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    v->addWidget(Memo1);
    // Each button closes the dialog with its own answer. autoDefault is off, so Enter presses none
    // of them.
    auto button = [this, v](const char* name, const QString& caption, int answer) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, answer] { done(answer); });
        v->addWidget(b);
        return b;
    };
    Button1 = button("Button1", QStringLiteral("Platten mit Struktur übernehmen"), 1);
    BitBtn3 = button("BitBtn3", QStringLiteral("Platten ohne Struktur übernehmen"), 2);
    Button2 = button("Button2", QStringLiteral("Plattendaten aus Schnittplan übernehmen"), 3);
    BitBtn1 = button("BitBtn1", QStringLiteral("Platte nicht erfassen"), 4);
    BitBtn2 = button("BitBtn2", QStringLiteral("Platte nicht erfassen und keine weitere Abfrage"), 5);
}

void TPlattenAbfrageForm::Prepare(const QString& question, bool planLinesThere)
{
    Memo1->setPlainText(question + QStringLiteral("\nSoll die Platte neu erfasst werden?"));
    // Copying from the cutting plan is offered only when the order holds an optimisation result.
    Button2->setEnabled(planLinesThere);
}

TPlattenAbfrageForm& PlattenAbfrageForm()
{
    // The dialog is made once and reused. When it is destroyed, the pointer is reset, so the next
    // call builds it again.
    static TPlattenAbfrageForm* form = nullptr;
    if (!form) {
        form = new TPlattenAbfrageForm(ToolWindowParent());
        QObject::connect(form, &QObject::destroyed, [] { form = nullptr; });
    }
    return *form;
}

int AskMissingBoard(const QString& name)
{
    // Once answer 5 has been given, every later board counts as answer 4 without a dialog.
    if (SkipAllMissingBoards())
        return 4;
    TPlattenAbfrageForm& form = PlattenAbfrageForm();
    form.Prepare(missingText(QStringLiteral("Platte"), name), !Order().OptimisationResult.isEmpty());
    const int result = RunToolDialog(form);
    // Escape and every other way of closing answer 4.
    const int answer = result >= 1 && result <= 5 ? result : 4;
    if (answer == 5)
        SkipAllMissingBoards() = true;
    return answer;
}

// ------------------------------------------------------ default sizes

void ApplyDefaultBoardSizes(const QString& sizeList)
{
    // For "1=2800;2070;10;4", slot 1's columns get 2800 and 2070 with stock "1000", and the third
    // and fourth values go to fields 5 and 6. Items with slots outside 1 to 10 set only those two
    // fields, and a later item overwrites an earlier one.
    for (const SizeItem& item : sizeItems(sizeList)) {
        if (item.slot >= 1 && item.slot <= 10) {
            const TBoardSlotColumns c = BoardSlotColumns(item.slot);
            Platten->SetField(c.Length, valueAt(item.values, 0));
            Platten->SetField(c.Width, valueAt(item.values, 1));
            Platten->SetField(c.Stock, QStringLiteral("1000"));
        }
        if (const QString t = valueAt(item.values, 2); !t.isEmpty())
            Platten->SetField(5, t);
        if (const QString k = valueAt(item.values, 3); !k.isEmpty())
            Platten->SetField(6, k);
    }
}

void ApplyDefaultBarSizes(const QString& sizeList)
{
    // Bars take one size per slot. The second and third values go to fields 17 and 4.
    for (const SizeItem& item : sizeItems(sizeList)) {
        if (item.slot >= 1 && item.slot <= 10) {
            const TBarSlotColumns c = BarSlotColumns(item.slot);
            Stangen->SetField(c.Length, valueAt(item.values, 0));
            Stangen->SetField(c.Stock, QStringLiteral("1000"));
        }
        if (const QString t = valueAt(item.values, 1); !t.isEmpty())
            Stangen->SetField(17, t);
        if (const QString k = valueAt(item.values, 2); !k.isEmpty())
            Stangen->SetField(4, k);
    }
}

void CopyBoardFromPlanLines(const QStringList& planLines, const QString& material)
{
    for (const QString& line : planLines) {
        // Only "P" lines with at least 8 "|" fields and the material in field 1, in any case, are
        // used. Every match is applied, so the last one wins.
        if (!line.startsWith(QLatin1Char('P')))
            continue;
        const QStringList f = line.split(QLatin1Char('|'));
        if (f.size() < 8 || f.at(1).compare(material, Qt::CaseInsensitive) != 0)
            continue;
        Platten->SetField(4, f.at(2));
        Platten->SetField(2, f.at(3));
        Platten->SetField(3, f.at(4));
        Platten->SetField(6, f.at(5));
        const QString trims = f.at(6);
        // A text with ";" is split into four values for four separate fields, and field 5 is
        // cleared. Otherwise the whole text goes to field 5.
        if (trims.contains(QLatin1Char(';'))) {
            const QStringList t = trims.split(QLatin1Char(';'));
            Platten->SetField(59, valueAt(t, 0));
            Platten->SetField(60, valueAt(t, 1));
            Platten->SetField(62, valueAt(t, 2));
            Platten->SetField(61, valueAt(t, 3));
            Platten->SetField(5, QString());
        } else {
            Platten->SetField(5, trims);
        }
        Platten->SetField(7, f.at(7) == QLatin1String("T") ? QStringLiteral("N") : QStringLiteral("J"));
    }
}

// ------------------------------------------------------------- edges

void CheckRowEdges(int row, const QString& defaultThickness)
{
    if (!Kanten || row < 1 || row >= parts().RowCount())
        return;
    // The thickness offered starts as "2" when no default is given. After each edge, the value
    // entered becomes the offer for the next one.
    QString thickness = defaultThickness.isEmpty() ? QStringLiteral("2") : defaultThickness;
    // The loop relies on the four edge columns lying next to each other, from ColKanteVorne to
    // ColKanteRechts.
    for (int c = ColKanteVorne; c <= ColKanteRechts; ++c) {
        const QString name = parts().Cell(c, row).trimmed();
        if (name.isEmpty() || name.startsWith(QLatin1Char('<')) || name.startsWith(QLatin1Char('"')))
            continue;
        if (LocateKey(name, Kanten) || RefuseKeyNotHeld(Kanten, name))
            continue;
        if (Unattended()) {
            ReportOrderError(missingText(QStringLiteral("Kante"), name), QString());
            continue;
        }
        std::optional<QString> answer;
        for (;;) {
            answer = platform::inputText(QStringLiteral("Kante neu anlegen"), QStringLiteral("Stärke der Kante ") + name,
                                         thickness);
            if (!answer)
                break;
            // A thickness that is no number is asked again; nothing is stored.
            if (!std::isnan(ParseFloat(answer->trimmed(), NAN)))
                break;
            platform::showNotice(QStringLiteral("\"%1\" ist keine gültige Stärke.").arg(*answer), platform::Icon::Error);
            // The invalid entry is offered again, so the user can correct it instead of retyping
            // it.
            thickness = *answer;
        }
        // Cancelling skips only this edge; the remaining edge columns are still checked.
        if (!answer)
            continue;
        thickness = answer->trimmed();
        // The new edge is appended and filled but not posted here.
        Kanten->Append();
        SetGivenText(Kanten, 1, cleanKey(name));
        Kanten->SetField(2, thickness);
    }
}

// ----------------------------------------------------- importers' writers

void CreateBoardOnRequest(const QString& name, const QString& thickness, const QString& price)
{
    if (name.isEmpty() || !Platten || LocateKey(name, Platten) || RefuseKeyNotHeld(Platten, name))
        return;
    if (Unattended()) {
        ReportOrderError(missingText(QStringLiteral("Platte"), name), QString());
        return;
    }
    const int answer = AskMissingBoard(name);
    // Only answers 1 and 2 create a board; answer 3, copying from the plan, creates nothing on
    // this path.
    if (answer != 1 && answer != 2)
        return;
    const QString key = cleanKey(name);
    Platten->Append();
    SetGivenText(Platten, 1, key);
    ApplyDefaultBoardSizes(settings::text(answer == 1 ? QStringLiteral("StandardMitStruktur")
                                                      : QStringLiteral("StandardOhneStruktur")));
    Platten->SetField(7, answer == 1 ? QStringLiteral("J") : QStringLiteral("N"));
    if (!thickness.isEmpty())
        Platten->SetField(4, thickness);
    if (!price.isEmpty())
        Platten->SetField(12, price);
    ShowBoardProperties();
    // The cleaned key is written again after the properties window, so the post uses it whatever
    // that field holds at that point.
    SetGivenText(Platten, 1, key);
    postOrDiscard(Platten, QStringLiteral("Fehler beim Speichern der Platte "), key);
}

void EnsureArticle(const QString& name)
{
    // The article is created silently, holding only its key.
    if (name.isEmpty() || !Artikel || LocateKey(name, Artikel) || RefuseKeyNotHeld(Artikel, name))
        return;
    const QString key = cleanKey(name);
    Artikel->Append();
    SetGivenText(Artikel, 1, key);
    postOrDiscard(Artikel, QStringLiteral("Fehler beim Speichern des Artikels "), key);
}

bool EnsureArticleWithText(const QString& key, const QString& text, const QString& orderNumber,
                           const QString& supplier, const QString& unit)
{
    // True only when a new article was created and posted. An existing article, a refused key or a
    // failed post gives false.
    if (key.trimmed().isEmpty() || !Artikel || LocateKey(key, Artikel) || RefuseKeyNotHeld(Artikel, key))
        return false;
    const QString clean = cleanKey(key);
    Artikel->Append();
    SetGivenText(Artikel, 1, clean);
    SetGivenText(Artikel, 2, text);
    SetGivenText(Artikel, 5, orderNumber);
    if (!supplier.isEmpty())
        SetGivenText(Artikel, 6, supplier);
    if (!unit.isEmpty())
        SetGivenText(Artikel, 8, unit);
    return postOrDiscard(Artikel, QStringLiteral("Fehler beim Speichern des Artikels "), clean);
}

void EnsureEdge(const QString& name)
{
    const QString key = name.trimmed();
    // The key check against RefuseKeyNotHeld is left to StoreEdge.
    if (key.isEmpty() || !Kanten || LocateKey(key, Kanten))
        return;
    StoreEdge(key, QString(), QString());
}

bool EnsureEdgeWithSupplier(const QString& name, const QString& oversize, const QString& orderNumber,
                            const QString& supplier)
{
    const QString key = name.trimmed();
    if (key.isEmpty() || !Kanten || LocateKey(key, Kanten) || RefuseKeyNotHeld(Kanten, key))
        return false;
    Kanten->Append();
    SetGivenText(Kanten, 1, cleanKey(key));
    Kanten->SetField(4, oversize);
    SetGivenText(Kanten, 7, supplier);
    SetGivenText(Kanten, 9, orderNumber);
    return postOrDiscard(Kanten, QStringLiteral("Fehler beim Speichern der Kante "), key);
}

void EnsureBar(const QString& name)
{
    if (name.isEmpty() || !Stangen || LocateKey(name, Stangen) || RefuseKeyNotHeld(Stangen, name))
        return;
    const QString key = cleanKey(name);
    Stangen->Append();
    ApplyDefaultBarSizes(settings::text(QStringLiteral("StandardStangen")));
    SetGivenText(Stangen, 1, key);
    postOrDiscard(Stangen, QStringLiteral("Fehler beim Speichern der Stanges "), key);
}

void StoreEdge(const QString& name, const QString& thickness, const QString& price)
{
    const QString key = name.trimmed();
    // An existing edge is updated and a missing one appended. Thickness and price are written even
    // when empty.
    if (key.isEmpty() || !Kanten || RefuseKeyNotHeld(Kanten, key))
        return;
    if (!LocateKey(key, Kanten))
        Kanten->Append();
    SetGivenText(Kanten, 1, key);
    Kanten->SetField(2, thickness);
    Kanten->SetField(3, price);
    try {
        Kanten->Post();
    } catch (const SqlError&) {
        // On failure, only a database table's pending change is cancelled; a text-table row is not
        // deleted here, unlike in postOrDiscard.
        if (SqlTable* t = Kanten->Table())
            t->Cancel();
        ShowError(QStringLiteral("Fehler beim Speichern der Kante ") + key);
    }
}

void StoreMaterialSizeSlot(const TMaterialSizeSlot& s)
{
    // A length that is not above 0, NaN included, stores nothing. A width above 0 makes the entry
    // a board, anything else a bar.
    if (s.Name.isEmpty() || !(s.Length > 0))
        return;
    const QString key = cleanKey(s.Name);
    if (s.Width > 0) {
        if (!Platten || RefuseKeyNotHeld(Platten, s.Name))
            return;
        if (!LocateKey(s.Name, Platten))
            Platten->Append();
        SetGivenText(Platten, 1, key);
        Platten->SetField(7, s.Structure);
        Platten->SetField(5, FloatToStrGeneral(s.Trim));
        Platten->SetField(6, FloatToStrGeneral(s.Kerf));
        // Trim, kerf and structure are written for any slot; sizes only for slots 1 to 10, with
        // stock "9999".
        if (s.Slot >= 1 && s.Slot <= 10) {
            const TBoardSlotColumns c = BoardSlotColumns(s.Slot);
            Platten->SetField(c.Length, FloatToStrGeneral(s.Length));
            Platten->SetField(c.Width, FloatToStrGeneral(s.Width));
            Platten->SetField(c.Stock, QStringLiteral("9999"));
        }
        return;
    }
    if (!Stangen || RefuseKeyNotHeld(Stangen, s.Name))
        return;
    if (!LocateKey(s.Name, Stangen))
        Stangen->Append();
    SetGivenText(Stangen, 1, key);
    Stangen->SetField(17, FloatToStrGeneral(s.Trim));
    Stangen->SetField(4, FloatToStrGeneral(s.Kerf));
    if (s.Slot >= 1 && s.Slot <= 10) {
        const TBarSlotColumns c = BarSlotColumns(s.Slot);
        Stangen->SetField(c.Length, FloatToStrGeneral(s.Length));
        Stangen->SetField(c.Stock, QStringLiteral("9999"));
    }
}

// ------------------------------------------------------------ CNC test

bool CncTextNeedsMachining(const QString& annotation)
{
    QString text = annotation;
    auto nextToken = [&text]() {
        text = text.trimmed();
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        const QString token = blank < 0 ? text : text.left(blank);
        text = blank < 0 ? QString() : text.mid(blank + 1);
        return token;
    };
    // Looks at the next token without taking it, so a list end stays for the outer loop.
    auto peekToken = [&text]() {
        const QString t = text.trimmed();
        const qsizetype blank = t.indexOf(QLatin1Char(' '));
        return blank < 0 ? t : t.left(blank);
    };
    // A token starting with "/" or "H=" ends a point list.
    auto endsList = [](const QString& token) {
        return token.startsWith(QLatin1Char('/')) || token.startsWith(QLatin1String("H="));
    };
    // For example, "DXF 0;0 10;10" needs machining because the step is diagonal. "DXF 0;0 100;0
    // 100;50 /B=" does not: both steps are straight and there are only two points.
    while (!text.trimmed().isEmpty()) {
        const QString token = nextToken();
        if (token.startsWith(QLatin1String("CAT")))
            return true;
        if (token.startsWith(QLatin1String("DXF"))) {
            // The first token after DXF is the start point and is taken even if it would end a
            // list.
            Point previous = parsePoint(nextToken());
            int points = 0;
            while (!text.trimmed().isEmpty()) {
                const QString next = peekToken();
                if (endsList(next))
                    break;
                nextToken();
                if (next.startsWith(QLatin1Char('A')))
                    return true;
                const Point p = parsePoint(next);
                ++points;
                if (std::abs(p.x - previous.x) >= 0.5 && std::abs(p.y - previous.y) >= 0.5)
                    return true;
                // A fifth point after the start point counts as machining whatever the steps are.
                if (points >= 5)
                    return true;
                previous = p;
            }
            continue;
        }
        if (token.startsWith(QLatin1String("H="))) {
            // "H=0;0 50;20" spans 50 by 20 and needs nothing; "H=0;0 150;0" spans 150 in x and
            // does.
            QList<Point> list{parsePoint(token.mid(2))};
            while (!text.trimmed().isEmpty() && !endsList(peekToken()))
                list.append(parsePoint(nextToken()));
            double minX = list.first().x, maxX = minX, minY = list.first().y, maxY = minY;
            for (const Point& p : list) {
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
            if (maxX - minX > 100 || maxY - minY > 100)
                return true;
            continue;
        }
        // "/B=", "/S=1/2/3" and every other token are skipped whole.
    }
    return false;
}

bool NeedsCncMachining(int row)
{
    // Row 0 and rows past the grid never need machining.
    if (row < 1 || row >= parts().RowCount())
        return false;
    return CncTextNeedsMachining(parts().Cell(ColCnc, row));
}
