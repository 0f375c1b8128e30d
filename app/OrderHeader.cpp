#include "app/OrderHeader.h"

#include "workspace/ExtraItems.h"
#include "app/SettingsDialog.h"
#include "app/SettingsDialogBehaviour.h"
#include "workspace/OrderFile.h"
#include "workspace/NewOrder.h"
#include "workspace/OrderModel.h"
#include "foundation/MasterTable.h"
#include "foundation/Grid.h"
#include "masterdata/Services.h"
#include "platform/Dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

// ------------------------------------------------------------ calculation

namespace {

QString rateText(int rate) { return QString::number(rate) + QStringLiteral(" %"); }

} // namespace

void KalkAuswahlChanged()
{
    const TKalkulation k = CurrentCalculation();
    Order().Header.set(QStringLiteral("Kalkulation_R"), rateText(k.Values[0]));
    Order().Header.set(QStringLiteral("Kalkulation_V"), rateText(k.Values[1]));
}

void UpdateCalculationItems(QComboBox* combo)
{
    if (!combo)
        return;
    const QStringList names = CalculationNames();
    const QSignalBlocker block(combo);
    const int chosen = combo->currentIndex();
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names.at(i).isEmpty() ? QStringLiteral("Kalku%1").arg(i + 1) : names.at(i);
        if (i < combo->count())
            combo->setItemText(i, name);
        else
            combo->addItem(name);
    }
    combo->setCurrentIndex(chosen);
}

// ---------------------------------------------------------------- customer

namespace {

// Keeps the cursor of a master table where it was.
class KeepPosition {
public:
    explicit KeepPosition(TDatenBank* t) : t_(t), mark_(t ? t->GetBookmark() : QString()) {}
    ~KeepPosition()
    {
        if (t_)
            t_->SetBookmark(mark_);
    }

private:
    TDatenBank* t_;
    QString mark_;
};

void appendAddressLine(QString& address, const QString& line)
{
    if (line.isEmpty())
        return;
    if (!address.isEmpty())
        address += QStringLiteral("\r\n");
    address += line;
}

} // namespace

QString CustomerAddressText(const QString& key)
{
    if (!Kunden || !LocateKey(key, Kunden))
        return {};
    QString address;
    appendAddressLine(address, Kunden->GetField(1) + QLatin1Char(' ') + Kunden->GetField(4));
    appendAddressLine(address, Kunden->GetField(10));
    appendAddressLine(address, Kunden->GetField(2));
    appendAddressLine(address, Kunden->GetField(3));
    if (const QString phone = Kunden->GetField(6); !phone.isEmpty())
        appendAddressLine(address, QStringLiteral("Telefon: ") + phone);
    if (const QString fax = Kunden->GetField(7); !fax.isEmpty())
        appendAddressLine(address, QStringLiteral("Telefax: ") + fax);
    return address;
}

void FillAddressFromCustomer()
{
    OrderHeader& h = Order().Header;
    h.set(QStringLiteral("Adresse"), CustomerAddressText(h.text(QStringLiteral("Kunde"))));
}

bool CustomerEdited(const QString& text)
{
    OrderHeader& h = Order().Header;
    QString problem = OrderEntryProblem(OrderEntryKind::Customer, text);
    // The customer line of the order file ends the name at the first "|".
    if (problem.isEmpty() && text.contains(QLatin1Char('|')))
        problem = QStringLiteral("Das Zeichen \"|\" ist im Kundenfeld nicht erlaubt.");
    QString kept = text;
    if (!problem.isEmpty()) {
        platform::showMessage(problem);
        kept.remove(QLatin1Char('|')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (!OrderEntryProblem(OrderEntryKind::Customer, kept).isEmpty())
            kept.clear();
    }
    if (h.text(QStringLiteral("Kunde")) != kept)
        h.set(QStringLiteral("Kunde"), kept);
    FillAddressFromCustomer();
    Order().MarkOrderModified(false);
    return problem.isEmpty();
}

void EditCustomerRecord(QString& key)
{
    if (!Kunden)
        return;
    if (LocateKey(key, Kunden)) {
        ShowStammdaten(Kunden, 1, key);
        // The editor may have changed the key of the record it was opened on.
        const QString now = Kunden->GetField(Kunden->KeyColumn());
        if (!now.isEmpty())
            key = now;
        return;
    }
    QStringList before;
    Kunden->GetKeyList(before);
    ShowStammdaten(Kunden, 2, key);
    // Only a record the editor made replaces the key: without one (editor
    // cancelled or not there) the current record is someone else's.
    QStringList after;
    const QString mark = Kunden->GetBookmark();
    Kunden->GetKeyList(after);
    Kunden->SetBookmark(mark);
    const QString now = Kunden->GetField(Kunden->KeyColumn());
    if (!now.isEmpty() && after.size() > before.size() && !before.contains(now))
        key = now;
}

void NeuerKundeClick()
{
    OrderHeader& h = Order().Header;
    QString key = h.text(QStringLiteral("Kunde"));
    EditCustomerRecord(key);
    h.set(QStringLiteral("Kunde"), key);
    FillAddressFromCustomer();
}

QStringList CustomerItems()
{
    QStringList keys;
    if (Kunden) {
        const KeepPosition keep(Kunden);
        Kunden->GetKeyList(keys);
    }
    return keys;
}

// ------------------------------------------------------- edges and coatings

QStringList EdgeItems(const QString& group)
{
    QStringList items;
    if (Kanten) {
        const KeepPosition keep(Kanten);
        Kanten->GetGroupList(items, group);
    }
    return items;
}

QStringList CoatingItems(const QString& group)
{
    QStringList items;
    if (Platten) {
        const KeepPosition keep(Platten);
        Platten->GetGroupList(items, group);
    }
    return items;
}

namespace {

void setItemsKeepingText(QComboBox* combo, const QStringList& items)
{
    const QString text = combo->currentText();
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    // The list opens on the entry the field names (the customer "Meier" on
    // "MEIER"), on none when it names none; the field keeps what it holds.
    combo->setCurrentIndex(text.trimmed().isEmpty() ? -1 : combo->findText(text.trimmed(), Qt::MatchFixedString));
    combo->setEditText(text);
}

bool isEdgeCombo(const QComboBox* combo) { return combo->objectName().startsWith(QLatin1String("Kante")); }

} // namespace

void FillEdgeItems(QComboBox* combo, const QString& group)
{
    if (combo)
        setItemsKeepingText(combo, EdgeItems(group));
}

void FillCoatingItems(QComboBox* combo, const QString& group)
{
    if (combo)
        setItemsKeepingText(combo, CoatingItems(group));
}

bool HeaderComboTextChosen(QComboBox* combo, const QString& text)
{
    if (!combo || !text.startsWith(QLatin1Char('>')))
        return false;
    const QString group = text.mid(1);
    if (isEdgeCombo(combo))
        FillEdgeItems(combo, group);
    else
        FillCoatingItems(combo, group);
    const QSignalBlocker block(combo);
    combo->setEditText(QString());
    Order().Header.set(combo->objectName(), QString());
    return true;
}

bool HeaderEntryEdited(QComboBox* combo, const QString& text)
{
    if (!combo)
        return true;
    // The rows' digit codes name these entries: the cut sizes change.
    Order().MarkOrderModified(true);
    const QString problem = OrderEntryProblem(OrderEntryKind::PartCell, text);
    if (problem.isEmpty())
        return true;
    platform::showMessage(problem);
    QString kept = text;
    kept.remove(QLatin1Char('|')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    combo->setEditText(kept);
    Order().Header.set(combo->objectName(), kept);
    return false;
}

// ------------------------------------------------------------ installation

void InstallOrderHeaderHooks()
{
    CommandHooks().NeuerKundeClick = [] { NeuerKundeClick(); };
    OrderHooks().FillAddressFromCustomer = [] { FillAddressFromCustomer(); };
    OrderHooks().KalkAuswahlChanged = [] { KalkAuswahlChanged(); };
    GrundwertHook().ShowCurrentCalculation = [](const QString& rate1, const QString& rate2) {
        Order().Header.set(QStringLiteral("Kalkulation_R"), rate1);
        Order().Header.set(QStringLiteral("Kalkulation_V"), rate2);
    };
}

namespace {

// Refills a combo's items just before its list opens (mouse press on the
// combo, F4 or Alt+Down).
class DropDownFiller : public QObject {
public:
    DropDownFiller(QComboBox* combo, std::function<void(QComboBox*)> fill)
        : QObject(combo), combo_(combo), fill_(std::move(fill))
    {
        combo->installEventFilter(this);
        if (combo->lineEdit())
            combo->lineEdit()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        bool opens = false;
        if (e->type() == QEvent::MouseButtonPress) {
            opens = !combo_->view()->isVisible();
        } else if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            opens = k->key() == Qt::Key_F4 || (k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier));
        }
        if (opens)
            fill_(combo_);
        return false;
    }

private:
    QComboBox* combo_;
    std::function<void(QComboBox*)> fill_;
};

// A header field keeps what the worker wrote. An editable combo box swaps
// the text of its line for a list entry that matches it in other letters'
// case as soon as the line loses the focus, and reports that as a choice
// (activated). The line loses the focus when the list opens, too: a click on
// the arrow would write "MEIER" for "Meier", rebuild the address over the
// lines the worker added or discard the plans, with nothing chosen. Here the
// line leaves the focus quietly; typing and a choice from the list (a click,
// Return, the arrow keys) go on as they did.
class TypedTextKeeper : public QObject {
public:
    explicit TypedTextKeeper(QComboBox* combo) : QObject(combo), combo_(combo) { combo->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The combo box holds the focus and hands its focus events to the line.
        QLineEdit* line = combo_->lineEdit();
        if (watched != combo_ || e->type() != QEvent::FocusOut || !line || delivering_)
            return false;
        // The combo box's own handling of the focus, the line's signals quiet.
        delivering_ = true;
        {
            const QSignalBlocker quiet(line);
            QCoreApplication::sendEvent(combo_, e);
        }
        delivering_ = false;
        return true;
    }

private:
    QComboBox* combo_;
    bool delivering_ = false;
};

void connectGroupCombo(QComboBox* combo, bool edge)
{
    new TypedTextKeeper(combo);
    new DropDownFiller(combo, [edge](QComboBox* c) {
        if (edge)
            FillEdgeItems(c, QString());
        else
            FillCoatingItems(c, QString());
    });
    if (combo->lineEdit())
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                         [combo](const QString& text) { HeaderEntryEdited(combo, text); });
    QObject::connect(combo, &QComboBox::textActivated, combo, [combo](const QString& text) {
        if (!HeaderComboTextChosen(combo, text)) {
            Order().MarkOrderModified(true);
        } else {
            const QPointer<QComboBox> guard(combo);
            QTimer::singleShot(0, combo, [guard] {
                if (guard && guard->isVisible())
                    guard->showPopup();
            });
        }
    });
}

} // namespace

void ConnectOrderHeader(QWidget* page)
{
    InstallOrderHeaderHooks();
    if (!page)
        return;
    if (auto* kunde = page->findChild<QComboBox*>(QStringLiteral("Kunde"))) {
        new TypedTextKeeper(kunde);
        new DropDownFiller(kunde, [](QComboBox* c) { setItemsKeepingText(c, CustomerItems()); });
        if (kunde->lineEdit())
            QObject::connect(kunde->lineEdit(), &QLineEdit::textEdited, kunde,
                             [](const QString& text) { CustomerEdited(text); });
        QObject::connect(kunde, &QComboBox::textActivated, kunde, [](const QString& text) { CustomerEdited(text); });
    }
    for (int i = 1; i <= 10; ++i)
        if (auto* c = page->findChild<QComboBox*>(QStringLiteral("Kante%1").arg(i)))
            connectGroupCombo(c, true);
    for (int i = 1; i <= 5; ++i)
        if (auto* c = page->findChild<QComboBox*>(QStringLiteral("Belag%1").arg(i)))
            connectGroupCombo(c, false);
    if (auto* kalk = page->findChild<QComboBox*>(QStringLiteral("KalkAuswahl"))) {
        UpdateCalculationItems(kalk);
        new DropDownFiller(kalk, [](QComboBox* c) { UpdateCalculationItems(c); });
        QObject::connect(kalk, &QComboBox::activated, kalk, [](int) {
            KalkAuswahlChanged();
            Order().MarkOrderModified(false);
        });
        // The names come from the settings, which are read after the window
        // exists: a loaded or new order shows them too.
        QObject::connect(&Order().Header, &OrderHeader::changed, kalk, [kalk](const QString& name) {
            if (name.compare(QLatin1String("KalkAuswahl"), Qt::CaseInsensitive) == 0)
                UpdateCalculationItems(kalk);
        });
    }
    ConnectExtraItems(page);
}
