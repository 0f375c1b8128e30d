#include "reports/Services.h"

#include "app/OrderErrors.h"
#include "app/OrderModel.h"

#include <QHash>

void ShowPrintSelection() { ReportNotAvailable(QStringLiteral("Drucken")); }

void CopyPrintSelection() { ReportNotAvailable(QStringLiteral("Druckauswahl")); }

QStringList& PrintOrderList()
{
    static QStringList list;
    return list;
}

TPrintOutputSettings& PrintOutputSettings()
{
    static TPrintOutputSettings s;
    return s;
}

QString& LastReportFileName()
{
    static QString name;
    return name;
}

int DocumentCodeOfName(const QString& name)
{
    const int colon = name.indexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const int n = name.left(colon).toInt(&ok);
        if (ok && n > 0)
            return n;
    }
    static const QHash<QString, int> codes = {
        {"KALK", 3},           {"Kalkulation", 3},  {"PREISLISTE", 103},  {"Preisliste", 103},
        {"MAT", 4},            {"Mengenliste", 4},  {"ETIKETT", 5},      {"ETIKETT-TEST", 5},
        {"RESTETIKETT", 5},    {"Kunden", 200},     {"Artikel", 201},    {"Platten", 202},
        {"Stangen", 203},      {"Kanten", 204},     {"Service", 205},    {"Reste", 206},
        {"Auftragsliste", 0},  {"A-Statistik", 10}, {"Schnittplan", 1},  {"Planung", 110},
        {"Checkliste", 111},   {"Packliste", 112},  {"Rest_CP", 113},    {"Kanten_Belagliste", 100},
        {"Lieferschein", 102},
    };
    return codes.value(name, -1);
}

void PrintDocumentsByName(const QString&, const QString& name)
{
    ReportNotAvailable(name.isEmpty() ? QStringLiteral("Drucken") : name);
}

void PrintCuttingPlans(int, const QString&) { ReportNotAvailable(QStringLiteral("Schnittplan")); }
void PrintBarCuttingPlan(int, const QString&) { ReportNotAvailable(QStringLiteral("Schnittplan Stangen")); }

bool OrderHasPartKind(const QString& kind)
{
    const OrderModel& order = Order();
    for (int row = 1; row < order.SG_Quorix.GetRowCount(); ++row) {
        if (!order.SG_Quorix.GetCells(ColMaterial, row).isEmpty() && kind == QString(order.RowKind(row)))
            return true;
    }
    return false;
}

void PrintQuantityList(int, const QString&, int, bool) { ReportNotAvailable(QStringLiteral("Mengenliste")); }
void PrintQuantityListAs(int, const QString&, const QString&) { ReportNotAvailable(QStringLiteral("Plattenbedarf")); }
void PrintStatistics(int, const QString&, int, bool) { ReportNotAvailable(QStringLiteral("Statistik")); }
void PrintCheckList(const QString&) { ReportNotAvailable(QStringLiteral("Checkliste")); }
void PrintPackingList(const QString&) { ReportNotAvailable(QStringLiteral("Packliste")); }
void PrintWorkInProgressSheet(const QString&) { ReportNotAvailable(QStringLiteral("Ware in Arbeit")); }
void ShowLabelPrintDialog() { ReportNotAvailable(QStringLiteral("Etiketten drucken")); }

void ShowPrinterChoiceDialog(const QString&, TPrinterChoice& choice)
{
    ReportNotAvailable(QStringLiteral("Druckerauswahl"));
    choice.Action = QStringLiteral("Abbruch");
}

void PrintAssemblyFormulaSheet(int, const QString&) { ReportNotAvailable(QStringLiteral("Formelblatt")); }
