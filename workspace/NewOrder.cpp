#include "workspace/NewOrder.h"
#include "workspace/OrderOnDisk.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "foundation/MasterTable.h"

OrderCommandHooks& CommandHooks()
{
    static OrderCommandHooks hooks;
    return hooks;
}

QString& LastCustomerChoice()
{
    static QString customer;
    return customer;
}

namespace {

void kalkAuswahl(int index)
{
    Order().Header.set(QStringLiteral("KalkAuswahl"), index);
    if (OrderHooks().KalkAuswahlChanged)
        OrderHooks().KalkAuswahlChanged();
}

// A customer's name as a file name: characters that would lead into another
// folder or are not allowed in file names become "_".
QString customerFileName(const QString& name)
{
    QString s = name.trimmed();
    for (QChar& c : s)
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    while (s.startsWith(QLatin1Char('.')))
        s.remove(0, 1);
    return s;
}

} // namespace

bool NewOrder(bool withCustomerDialog)
{
    OrderModel& order = Order();
    OrderHeader& h = order.Header;
    // 1. A modified order is offered for saving; when it could not be saved
    //    the order stays as it is.
    if (order.OrderModified && !OrderFileWrite(true, false, false))
        return false;
    // 2.
    CloseOrderFile();
    ForgetOrderOnDisk();
    kalkAuswahl(0);
    // 3./4. The customer dialog.
    if (withCustomerDialog && CommandHooks().ShowCustomerDialog) {
        const CustomerDialogResult r = CommandHooks().ShowCustomerDialog();
        LastCustomerChoice() = r.Kundenauswahl;
        if (r.DueDate)
            SetDueDate(*r.DueDate);
        if (r.result == CustomerDialogResult::Abort)
            return true;
        order.CurrentOrderFile.clear();
        OrderNameFromCustomer() = false;
        if (r.result == CustomerDialogResult::NewCustomer) {
            h.set(QStringLiteral("Kunde"), r.Kundenauswahl);
            if (CommandHooks().NeuerKundeClick)
                CommandHooks().NeuerKundeClick();
            // The order is for the customer just entered, also when the
            // editor gave the record another key than the one typed; when
            // no customer was kept, for none.
            const QString entered = h.text(QStringLiteral("Kunde"));
            LastCustomerChoice() = Kunden && LocateKey(entered, Kunden) ? entered : QString();
        } else if (Kunden && LocateKey(r.Kundenauswahl, Kunden)) {
            // A known customer names the order and may choose the second
            // calculation scheme.
            order.CurrentOrderFile = customerFileName(Kunden->GetField(1));
            OrderNameFromCustomer() = !order.CurrentOrderFile.isEmpty();
            if (Kunden->GetField(11).trimmed() == QLatin1String("2"))
                kalkAuswahl(1);
        }
    } else {
        if (withCustomerDialog)
            ReportNotAvailable(QStringLiteral("Kunde auswählen"));
        order.CurrentOrderFile.clear();
        OrderNameFromCustomer() = false;
    }
    // 5. Header.
    h.set(QStringLiteral("Kunde"), LastCustomerChoice());
    h.set(QStringLiteral("Adresse"), QString());
    if (OrderHooks().FillAddressFromCustomer)
        OrderHooks().FillAddressFromCustomer();
    h.set(QStringLiteral("Betreff"), QString());
    // 6.
    ShowOrderFileName();
    // 7. Grids and result; the notes stay.
    h.set(QStringLiteral("Preisauswahl"), 0);
    h.set(QStringLiteral("Verbucht"), false);
    order.SG_Quorix.ClearData();
    order.SG_Quorix.SetCurrent(1, 1);
    order.SG_Zusatz.ClearData();
    order.SG_Zusatz.SetCurrent(1, 0);
    order.OptimisationResult.clear();
    h.set(QStringLiteral("auftragstext"), QString());
    if (order.OrderModified) {
        order.OrderModified = false;
        emit order.modifiedChanged(false);
    }
    // 8.
    if (OrderHooks().ShowOrderPage)
        OrderHooks().ShowOrderPage();
    SetOversizeRows({});
    if (OrderHooks().ClearAssemblyList)
        OrderHooks().ClearAssemblyList();
    h.set(QStringLiteral("ExportStatus"), false);
    h.setHint(QStringLiteral("ExportStatus"), QString());
    for (int i = 1; i <= 10; ++i)
        h.set(QStringLiteral("Kante%1").arg(i), QString());
    for (int i = 1; i <= 5; ++i)
        h.set(QStringLiteral("Belag%1").arg(i), QString());
    if (OrderHooks().UpdateOrderListStatus)
        OrderHooks().UpdateOrderListStatus();
    order.PalletBoardList.clear();
    CreatedCpoutFiles().clear();
    return true;
}
