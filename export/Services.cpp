#include "export/Services.h"

#include "app/OrderErrors.h"
#include "platform/Dialogs.h"

void RunOrderExport(bool) { ReportNotAvailable(QStringLiteral("Export Auftrag")); }


QString& CreatedCpoutFiles()
{
    static QString files;
    return files;
}

TExportDialogState& export_dialog()
{
    static TExportDialogState state;
    return state;
}

TExportDialogState& MaschinenExportDialog()
{
    static TExportDialogState state;
    return state;
}

void ExportCutList(const QString&, const QString&) { ReportNotAvailable(QStringLiteral("Zuschnittliste")); }

void ExportOrderList(int, const QString&, const QString&) { ReportNotAvailable(QStringLiteral("Auftragsliste")); }

void ExportMasterData(int, const QString&) { ReportNotAvailable(QStringLiteral("Stammdaten exportieren")); }

bool ExportMaterialDemand(QString&, const QStringList& result)
{
    if (result.isEmpty()) {
        platform::showMessage(QStringLiteral("Der Auftrag ist noch nicht optimiert"));
        return false;
    }
    ReportNotAvailable(QStringLiteral("Materialbedarf"));
    return false;
}

void BuildExportFileName(const QString&, const QString&, const QString&, QString&, const QString&)
{
    ReportNotAvailable(QStringLiteral("Exportdateiname"));
}

void ExportPurchaseListCsv(const QString&) { ReportNotAvailable(QStringLiteral("Bestellliste")); }
void ExportRawMaterialListCsv(const QString&) { ReportNotAvailable(QStringLiteral("Rohmaterialliste")); }
void ExportPartsListCsv(const QString&) { ReportNotAvailable(QStringLiteral("Teileliste")); }
void ExportBoardFeedbackList(const QString&) { ReportNotAvailable(QStringLiteral("Plattenrückmeldung")); }
void ExportAltendorf(const QString&, bool, bool, bool) { ReportNotAvailable(QStringLiteral("Sägeprogramm")); }
void ExportPtxOrScm(const QString&, const QString& format, bool) { ReportNotAvailable(format); }
