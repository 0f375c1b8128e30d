#pragma once
// The stock-retrieval list for the storage system (customer Dorna): which
// stock articles to take out for the order, boards and bars from the
// optimisation result matched to a stock slot of their master row, articles
// and edge bandings from the order's quantity lists. The user confirms the
// lines in "STI-Mengenliste"; the list is a tab-separated .TXT file.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class GridModel;
class QPushButton;
class TMyGrid;

namespace sti {

struct StiEntry {
    bool bar = false;
    QString name;            // material key in upper case
    double length = 0, width = 0;
    double count = 0;        // boards or bars; scaled by the slot choice
    double offcut = 0;       // boards: mm² of offcut; bars: mm
    QString article, place, x, y, z; // the chosen slot
};

// Board entries (P lines at least 1 mm wide) and then bar entries, each with
// the offcut of its R lines.
QList<StiEntry> CollectStiEntries(const QStringList& result);

// Chooses the slot from the master row (field by column) and scales the count
// when no slot has the entry's size.
void ChooseSlot(StiEntry& e, const std::function<QString(int column)>& field);

// The numbers behind a grid row (the grid shows them formatted).
struct StiRow {
    double quantity = 0;     // boards, or metres of bar
    double rest = 0;         // boards of offcut, or metres
};

using NameValues = QList<QPair<QString, double>>;
struct StiCustomer {
    QString customer, field1, field2;
};

// Lines of the list file (without line ends).
QStringList StiListLines(const GridModel& grid, const QList<StiRow>& rows, const NameValues& articles,
                         const NameValues& edges, const StiCustomer& customer,
                         const std::function<bool(const QString& key, QStringList& fields)>& articleFields,
                         const std::function<bool(const QString& key, QStringList& fields)>& edgeFields);

} // namespace sti

class TSTIForm : public QDialog {
    Q_OBJECT
public:
    explicit TSTIForm(QWidget* parent = nullptr);
    void Clear();
    void AddRow(const sti::StiEntry& e);
    // A click on the heading "Aktiv" or "mit Rest" inverts that column.
    void GridHeadingClick(int dataCol);

    TMyGrid* Grid = nullptr;
    GridModel* Model = nullptr;
    QList<sti::StiRow> Rows;
    QPushButton* BitBtn1 = nullptr; // OK
    QPushButton* BitBtn2 = nullptr; // &Abbrechen
};
TSTIForm& STIForm();

void ExportStiQuantityList(const QString& baseName, const QString& customerText);
