#include "platform/QtBuiltDialogs.h"
#include "platform/ListRows.h"
#include "platform/QtDialogs.h"
#include "platform/QtTranslations.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UmlautDots.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QScreen>
#include <gtest/gtest.h>
#include <tuple>

using namespace platform;

namespace {
// Runs Act on the dialog once it is shown (polling for it, so the test does
// not depend on the order of events).
void whenShown(const std::function<void(QWidget*)>& act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible() && qobject_cast<QMessageBox*>(t))
                    w = t;
        }
        if (!w)
            return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

// The file dialog's detail view, once the folder it reads in the background
// is `ready` (at most five seconds later).
QTreeView* detailView(QFileDialog* d, const std::function<bool(QTreeView*)>& ready)
{
    d->setViewMode(QFileDialog::Detail);
    auto* view = d->findChild<QTreeView*>("treeView");
    if (!view)
        return nullptr;
    QElapsedTimer waited;
    waited.start();
    while (!ready(view) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return view;
}

// A shown window that stands for the program's main window, for the
// messages to open over.
struct ShownMainWindow {
    QWidget window;
    explicit ShownMainWindow(const QSize& size)
    {
        window.setWindowTitle("Hauptfenster");
        window.resize(size);
        window.show();
    }
};

// Runs Act on the file dialog once it is shown.
void whenFileDialogShown(const std::function<void(QFileDialog*)>& act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* t : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(t); d && d->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(d);
                return;
            }
        }
    });
    timer->start();
}

QPushButton* button(QWidget* dlg, const QString& name)
{
    return dlg->findChild<QPushButton*>(name);
}
} // namespace

TEST(QtBuiltDialogs, RadioListLooksAndAnswers)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::RadioList;
    r.caption = "Wer bist du?";
    r.items = {"Meister", "Zuschnitt", "(Sonstige)"};
    r.initialIndex = 0;
    int buttonWidth = 0;
    QString font;
    whenShown([&](QWidget* dlg) {
        font = dlg->font().family();
        buttonWidth = button(dlg, "OK")->width();
        dlg->findChildren<QRadioButton*>().at(1)->click();
        button(dlg, "OK")->click();
    });
    DialogAnswer a;
    ASSERT_TRUE(execBuiltDialog(r, a));
    EXPECT_EQ(a.button, Button::Ok);
    EXPECT_EQ(a.index, 1);
    EXPECT_EQ(buttonWidth, 120);
    EXPECT_EQ(font, "Arial");
}

TEST(QtBuiltDialogs, ComboAndCheckListAnswer)
{
    DialogRequest c;
    c.kind = DialogRequest::Kind::ComboEdit;
    c.items = {"a", "b"};
    c.initialText = "vorher";
    c.width = 250;
    whenShown([](QWidget* dlg) {
        dlg->findChild<QComboBox*>()->setEditText("getippt");
        button(dlg, "OK")->click();
    });
    DialogAnswer a;
    ASSERT_TRUE(execBuiltDialog(c, a));
    EXPECT_EQ(a.button, Button::Ok);
    EXPECT_EQ(a.text, "getippt");

    DialogRequest k;
    k.kind = DialogRequest::Kind::CheckList;
    k.items = {"a", "b", "c"};
    k.checked = {0};
    whenShown([](QWidget* dlg) {
        auto* list = dlg->findChild<QListWidget*>();
        list->item(0)->setCheckState(Qt::Unchecked);
        list->item(2)->setCheckState(Qt::Checked);
        button(dlg, "OK")->click();
    });
    ASSERT_TRUE(execBuiltDialog(k, a));
    EXPECT_EQ(a.checked, QList<int>({2}));
    whenShown([](QWidget* dlg) { button(dlg, "Cancel")->click(); });
    ASSERT_TRUE(execBuiltDialog(k, a));
    EXPECT_EQ(a.button, Button::Cancel);
    EXPECT_EQ(a.checked, QList<int>({0}));
}

// A row stands its text line in its middle, with room above and below for
// what reaches past the font's ascent (the dots of "Ü", the ring of "Å") or
// descent; a font without such letters keeps its line's height.
TEST(ListRows, RowHeightLeavesRoomForWhatSticksOutOfTheLine)
{
    const struct {
        int ascent, descent, rise, drop, height;
    } cases[] = {
        {11, 3, 13, 3, 18}, // dots 2 pixels above the ascent: 2 above and 2 below
        {11, 3, 11, 3, 14}, // nothing sticks out
        {14, 3, 15, 5, 21}, // the cedilla reaches further below than the dots above
        {14, 4, 10, 2, 18}, // letters well inside the line
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowHeightForGlyphs(c.ascent, c.descent, c.rise, c.drop), c.height)
            << c.ascent << " " << c.descent << " " << c.rise << " " << c.drop;
    // Whatever the font, its umlauts fit.
    for (const QFont& font : {QApplication::font(), QFont("Arial", 12), QFont("Sans Serif", 9), QFont("Serif", 30)}) {
        const QFontMetrics m(font);
        const int height = RowHeightForAccents(font);
        const int top = (height - m.ascent() - m.descent()) / 2;
        EXPECT_GE(top + m.ascent() + m.tightBoundingRect("ÄÖÜÅÉ").top(), 0) << font.toString().toStdString();
        EXPECT_GE(height, m.height());
    }
}

// The check list built in code: rows 22 pixels high, higher where the
// font's accents need it; "RÜCKWAND" keeps its dots.
TEST(QtBuiltDialogs, CheckListDrawsTheDotsOfUmlautsWhole)
{
    DialogRequest k;
    k.kind = DialogRequest::Kind::CheckList;
    k.caption = "Material-Auswahl";
    k.items = {"ARBEITSPLATTE 38 BUCHE", "HDF 8 RÜCKWAND WEISS", "MDF 19", "MELAMIN 19 ANTHRAZIT"};
    k.checked = {1};
    testsupport::DotsDrawn dots;
    int rowHeight = 0;
    whenShown([&](QWidget* dlg) {
        auto* list = dlg->findChild<QListWidget*>();
        rowHeight = list->visualItemRect(list->item(1)).height();
        dots = testsupport::UmlautDotsDrawn(*list, 1);
        button(dlg, "OK")->click();
    });
    DialogAnswer a;
    ASSERT_TRUE(execBuiltDialog(k, a));
    EXPECT_EQ(a.checked, QList<int>({1}));
    EXPECT_GE(rowHeight, 22);
    EXPECT_GT(dots.whole, 0);
    EXPECT_EQ(dots.inRow, dots.whole);
}

// The drop-down list of an editable combo box: its rows were the font's line
// (14 pixels in the program font, DejaVu Sans 9) and cut the dots of "Ü" off.
TEST(ListRows, ComboBoxListsDrawTheDotsOfUmlautsWhole)
{
    QWidget window;
    auto* combo = new QComboBox(&window);
    combo->setEditable(true);
    FitRowsToAccents(*combo->view());
    combo->addItems({"ABS 2 BUCHE", "ABS 2 RÜSTER", "ABS 2 WEISS", "MELAMIN 0,4 AHORN", "MELAMIN 0,4 KIRSCHE",
                     "MELAMIN 0,4 NUSSBAUM", "PVC 1 GRAU", "PVC 2 GRAU"});
    combo->setGeometry(10, 10, 250, 25);
    window.resize(300, 100);
    window.show();
    combo->showPopup();
    const testsupport::DotsDrawn dots = testsupport::UmlautDotsDrawn(*combo->view(), 1);
    combo->hidePopup();
    EXPECT_GT(dots.whole, 0);
    EXPECT_EQ(dots.inRow, dots.whole);
    EXPECT_EQ(combo->itemText(1), "ABS 2 RÜSTER");
}

// A combo box's list is as wide as its widest entry, however narrow the box
// ("SCHREINEREI HOLZWURM GMBH" whole, not "SCHR…MBH"), and stays on the
// screen at its right edge; a list that drops down in no popup (a list of a
// dialog) keeps its width. Many entries: room for the scroll bar too.
TEST(ListRows, ADropDownListShowsItsWidestEntryWhole)
{
    QWidget window;
    window.resize(300, 100);
    const QRect screen = window.screen()->availableGeometry();
    for (const bool many : {false, true}) {
        SCOPED_TRACE(many ? "many entries" : "a few entries");
        auto* combo = new QComboBox(&window);
        combo->setEditable(true);
        FitRowsToAccents(*combo->view());
        combo->addItems({"BAR", "MEIER", "SCHREINEREI HOLZWURM GMBH UND CO KG", "LANGE"});
        if (many)
            for (int i = 0; i < 40; ++i)
                combo->addItem(QStringLiteral("K%1").arg(i));
        combo->setGeometry(10, 10, 40, 25);
        // At the right edge of the screen.
        window.move(screen.right() - window.width(), screen.top() + 50);
        window.show();
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(list->isVisible());
        const int widest = list->fontMetrics().horizontalAdvance(combo->itemText(2));
        EXPECT_GE(list->viewport()->width(), widest);
        EXPECT_LE(list->window()->geometry().right(), screen.right());
        EXPECT_GE(list->window()->geometry().left(), screen.left());
        combo->hidePopup();
        delete combo;
    }
    // A list in a dialog keeps its width.
    QListWidget plain(&window);
    plain.addItems({"SCHREINEREI HOLZWURM GMBH UND CO KG"});
    plain.setGeometry(10, 40, 50, 40);
    FitRowsToAccents(plain);
    plain.show();
    EXPECT_EQ(plain.width(), 50);
}

// Fitted rows keep what the view's own items do: a combo box's list drawn
// as a menu keeps its rows, a check list still ticks by a click on its box,
// and a list whose font needs more room gets it.
TEST(ListRows, FittedRowsKeepTheViewsOwnDrawingAndClicks)
{
    for (const bool editable : {false, true}) {
        QComboBox combo;
        combo.setEditable(editable);
        combo.addItems({"HDF 8 RÜCKWAND WEISS", "MDF 19"});
        const int own = combo.view()->sizeHintForRow(0);
        FitRowsToAccents(*combo.view());
        FitRowsToAccents(*combo.view()); // once is enough; again changes nothing
        const int fitted = combo.view()->sizeHintForRow(0);
        EXPECT_EQ(fitted, std::max(own, RowHeightForAccents(combo.view()->font()))) << editable;
        combo.setEditable(!editable); // the rows stay fitted
        EXPECT_GE(combo.view()->sizeHintForRow(0), RowHeightForAccents(combo.view()->font())) << editable;
    }

    QListWidget list;
    list.resize(300, 200);
    FitRowsToAccents(list);
    auto* item = new QListWidgetItem("HDF 8 RÜCKWAND WEISS", &list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    list.show();
    QCoreApplication::processEvents();
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.rect = list.visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QRect box = list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(item->checkState(), Qt::Checked);

    QFont large("Serif", 30);
    item->setFont(large);
    EXPECT_GE(list.visualItemRect(item).height(), RowHeightForAccents(large));
}

TEST(QtBuiltDialogs, TimedMessageClosesItselfOrTakesAButton)
{
    DialogRequest t;
    t.kind = DialogRequest::Kind::TimedNotice;
    t.text = "Gleich geht es weiter";
    t.timeoutSeconds = 1;
    QElapsedTimer clock;
    clock.start();
    DialogAnswer a;
    ASSERT_TRUE(execBuiltDialog(t, a));
    EXPECT_EQ(a.button, Button::None);
    EXPECT_GE(clock.elapsed(), 900);

    t.timeoutSeconds = 10;
    t.buttons = {Button::Ok, Button::Cancel};
    whenShown([](QWidget* box) {
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->text() == buttonCaption(Button::Cancel))
                b->click();
    });
    clock.restart();
    ASSERT_TRUE(execBuiltDialog(t, a));
    EXPECT_EQ(a.button, Button::Cancel);
    EXPECT_LT(clock.elapsed(), 5000);

    DialogRequest m;
    m.kind = DialogRequest::Kind::Message;
    EXPECT_FALSE(execBuiltDialog(m, a));
}

TEST(QtFileDialog, StartsInTheFolderWithTheMasksEntryAndGivesPathAndFilter)
{
    testsupport::TempHome home;
    home.writeFile("demo.WOP", "x");
    home.writeFile("teil.WOG", "y");
    auto old = setDialogs(std::make_unique<QtDialogs>());
    DialogRequest r;
    r.kind = DialogRequest::Kind::OpenFile;
    r.caption = QString::fromUtf8("Öffnen");
    r.filter = "WOP Auftrag|*.WOP|WOG Baugruppe|*.WOG|Alle Dateien|*.*";
    r.folder = home.path();
    r.fileName = "*.WOG";
    QString folder, filter, title;
    whenFileDialogShown([&](QFileDialog* d) {
        folder = d->directory().absolutePath();
        filter = d->selectedNameFilter();
        title = d->windowTitle();
        // Typed in as a person would.
        d->findChild<QLineEdit*>("fileNameEdit")->setText("teil.WOG");
        static_cast<QDialog*>(d)->accept();
    });
    DialogAnswer a = dialogs().exec(r);
    EXPECT_EQ(a.button, Button::Ok);
    EXPECT_EQ(a.text, home.file("teil.WOG"));
    EXPECT_EQ(a.index, 1);
    EXPECT_EQ(folder, QDir(home.path()).absolutePath());
    EXPECT_EQ(filter, "WOG Baugruppe (*.WOG)");
    EXPECT_EQ(title, QString::fromUtf8("Öffnen"));

    // The save dialog starts with the order's name; cancelled it gives nothing.
    r.kind = DialogRequest::Kind::SaveFile;
    r.fileName = "demo.WOP";
    r.initialIndex = 0;
    QStringList named;
    whenFileDialogShown([&](QFileDialog* d) {
        named = d->selectedFiles();
        d->reject();
    });
    a = dialogs().exec(r);
    setDialogs(std::move(old));
    EXPECT_EQ(a.button, Button::Cancel);
    EXPECT_TRUE(a.text.isEmpty());
    EXPECT_EQ(named, QStringList{home.file("demo.WOP")});
}

// The file dialog speaks German as every other window: its detail view shows
// dates and sizes in the program's locale, whatever the system's (C here).
TEST(QtFileDialog, DatesAndSizesAreGerman)
{
    ASSERT_TRUE(installQtTranslations()); // as at start-up
    testsupport::TempHome home;
    home.writeFile("liste.WOP", QByteArray(2500, 'x'));
    {
        QFile f(home.file("liste.WOP"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 12, 13), QTime(0, 58)), QFileDevice::FileModificationTime));
    }
    auto old = setDialogs(std::make_unique<QtDialogs>());
    DialogRequest r;
    r.kind = DialogRequest::Kind::OpenFile;
    r.filter = "WOP Auftrag|*.WOP|Alle Dateien|*.*";
    r.folder = home.path();
    QString heading, date, size;
    whenFileDialogShown([&](QFileDialog* d) {
        QModelIndex row;
        auto* view = detailView(d, [&row](QTreeView* v) {
            const QModelIndex root = v->rootIndex();
            for (int i = 0; i < v->model()->rowCount(root); ++i)
                if (v->model()->index(i, 0, root).data().toString() == "liste.WOP")
                    row = v->model()->index(i, 0, root);
            return row.isValid();
        });
        if (view) {
            heading = view->model()->headerData(3, Qt::Horizontal).toString();
            date = row.siblingAtColumn(3).data().toString();
            size = row.siblingAtColumn(1).data().toString();
        }
        d->reject();
    });
    dialogs().exec(r);
    setDialogs(std::move(old));
    removeQtTranslations();
    EXPECT_EQ(heading, QString::fromUtf8("Änderungsdatum"));
    EXPECT_EQ(date, "13.12.26 00:58");
    EXPECT_EQ(size, QLocale(QLocale::German).formattedDataSize(2500));
    EXPECT_TRUE(size.contains(',')) << size.toStdString();
}

// A message of the program comes above all its windows: over the window in
// front, staying on top itself while a window of the program stays on top
// (the progress window of a run, the print dialog), so that none covers it.
TEST(QtDialogsWindows, AMessageComesAboveTheWindowsThatStayOnTop)
{
    auto old = setDialogs(std::make_unique<QtDialogs>());
    ShownMainWindow shown(QSize(400, 300));
    QWidget& main = shown.window;
    struct Seen {
        bool shown = false;
        bool onTop = false;
        QWidget* over = nullptr;
    };
    auto look = [](Seen& seen) {
        whenShown([&seen](QWidget* box) {
            seen.shown = true;
            seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            seen.over = box->parentWidget() ? box->parentWidget()->window() : nullptr;
            static_cast<QDialog*>(box)->done(0);
        });
    };

    // No window stays on top: the box is a plain dialog over the main window.
    Seen plain;
    look(plain);
    showMessage("Gespeichert");
    EXPECT_TRUE(plain.shown);
    EXPECT_FALSE(plain.onTop);
    EXPECT_NE(plain.over, nullptr);

    // A run's progress window stays on top and is shown without being the
    // active window: the error box stays on top too, and belongs to the
    // progress window, so that window managers, which keep a dialog in the
    // layer of its window, put it over the progress window and not behind.
    QDialog progress(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    progress.setWindowTitle("Optimierung läuft...");
    progress.setAttribute(Qt::WA_ShowWithoutActivating);
    progress.show();
    QApplication::setActiveWindow(&main);
    ASSERT_EQ(QApplication::activeWindow(), &main);
    Seen run;
    look(run);
    showMessage("Material SPERRHOLZ 99 XYZ nicht gefunden!");
    EXPECT_TRUE(run.shown);
    EXPECT_TRUE(run.onTop);
    EXPECT_EQ(run.over, &progress);
    progress.hide();

    // A modal print dialog that stays on top: its messages come over it.
    QDialog print(&main);
    print.setWindowFlag(Qt::WindowStaysOnTopHint);
    print.setWindowTitle("Drucken");
    Seen printing;
    QTimer::singleShot(0, &print, [&] {
        look(printing);
        showMessage("Kein Drucker gefunden: das Dokument wurde nicht gedruckt.");
        print.reject();
    });
    print.exec();
    EXPECT_TRUE(printing.shown);
    EXPECT_TRUE(printing.onTop);
    EXPECT_EQ(printing.over, &print);

    // Questions and file choices alike.
    progress.show();
    QApplication::setActiveWindow(&main);
    Seen asked;
    look(asked);
    confirmYesNo("Weiter?");
    EXPECT_TRUE(asked.onTop);
    EXPECT_EQ(asked.over, &progress);
    progress.hide();
    setDialogs(std::move(old));
}

// Every dialog of the program stands in front of the window it is opened
// from, however it was made: with no parent (a form made once and opened
// from several windows), with the main window as its parent while another
// window opens it, or as the seam's own message. It belongs to that window
// (its transient parent, which window managers stack it over and whose
// layer they keep it in), and stays on top where that window, or another
// window of the program, does. Opened again from the main window alone, the
// same dialog is a plain dialog over the main window.
TEST(QtDialogsWindows, EveryDialogStandsInFrontOfTheWindowItIsOpenedFrom)
{
    auto old = setDialogs(std::make_unique<QtDialogs>());
    ShownMainWindow shown(QSize(500, 400));
    QWidget& main = shown.window;
    QApplication::setActiveWindow(&main);

    // The dialogs, made once as the program makes its forms.
    QDialog parentless;
    parentless.setWindowTitle("Lieferschein drucken");
    QDialog ofMain(&main);
    ofMain.setWindowTitle("Eigenschaften der Platte");
    struct Seen {
        QWindow* over = nullptr;
        bool onTop = false;
        bool shown = false;
    };
    // Opens the dialog modally as a button of the opener does, and notes
    // where it stood while it was open.
    auto open = [](QDialog& dialog) {
        Seen seen;
        QTimer::singleShot(0, &dialog, [&] {
            seen.shown = dialog.isVisible();
            if (QWindow* w = dialog.windowHandle()) {
                seen.over = w->transientParent();
                seen.onTop = w->flags().testFlag(Qt::WindowStaysOnTopHint);
            }
            dialog.reject();
        });
        dialog.exec();
        return seen;
    };
    auto message = [] {
        Seen seen;
        whenShown([&seen](QWidget* box) {
            seen.shown = true;
            if (QWindow* w = box->windowHandle()) {
                seen.over = w->transientParent();
                seen.onTop = w->flags().testFlag(Qt::WindowStaysOnTopHint);
            }
            static_cast<QDialog*>(box)->done(0);
        });
        showMessage("Kein Drucker gefunden.");
        return seen;
    };
    enum Opener { Main, PrintWindow, Editor, RunningProgress };
    const struct {
        Opener opener;
        const char* what;
        bool onTop;
    } openers[] = {
        {PrintWindow, "print window (stays on top)", true},
        {Editor, "master-data editor (modal, plain)", false},
        {RunningProgress, "progress window of a run (stays on top, not active)", true},
        {Main, "main window", false},
    };
    for (const auto& o : openers) {
        SCOPED_TRACE(o.what);
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(kind);
            Seen seen;
            QWindow* expected = nullptr;
            auto openFrom = [&](QWidget& opener) {
                expected = opener.windowHandle();
                seen = kind == 0 ? open(parentless) : kind == 1 ? open(ofMain) : message();
            };
            switch (o.opener) {
            case Main:
                openFrom(main);
                break;
            case PrintWindow:
            case Editor: {
                QDialog window(&main);
                window.setWindowTitle(o.opener == PrintWindow ? "Drucken" : "Platten Stammdaten");
                if (o.opener == PrintWindow)
                    window.setWindowFlag(Qt::WindowStaysOnTopHint);
                QTimer::singleShot(0, &window, [&] {
                    QApplication::setActiveWindow(&window);
                    openFrom(window);
                    window.reject();
                });
                window.exec();
                break;
            }
            case RunningProgress: {
                QDialog progress(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
                progress.setWindowTitle("Optimierung läuft...");
                progress.setAttribute(Qt::WA_ShowWithoutActivating);
                progress.show();
                QApplication::setActiveWindow(&main);
                openFrom(progress);
                progress.hide();
                break;
            }
            }
            QApplication::setActiveWindow(&main);
            ASSERT_TRUE(seen.shown);
            ASSERT_NE(expected, nullptr);
            EXPECT_EQ(seen.over, expected);
            EXPECT_EQ(seen.onTop, o.onTop);
        }
    }
    setDialogs(std::move(old));
}

// A type list with "-" entries between its groups (the import's list) shows
// them as separators that cannot be chosen; the entries keep their numbers,
// and a preset that points at a separator takes the entry after it.
TEST(QtFileDialog, DashEntriesAreSeparatorsThatCannotBeChosen)
{
    testsupport::TempHome home;
    home.writeFile("a.OPT", "x");
    auto old = setDialogs(std::make_unique<QtDialogs>());
    DialogRequest r;
    r.kind = DialogRequest::Kind::OpenFile;
    r.filter = "Andere Auftragsdateien|*.IMP| |-|Kuhnle|*.OPT| |-|Online|*.WEB";
    r.folder = home.path();
    r.initialIndex = 1;   // the first separator
    QList<bool> choosable;
    QStringList roles;
    QString shown;
    whenFileDialogShown([&](QFileDialog* d) {
        auto* combo = d->findChild<QComboBox*>("fileTypeCombo");
        auto* model = combo ? qobject_cast<QStandardItemModel*>(combo->model()) : nullptr;
        for (int i = 0; model && i < combo->count(); ++i) {
            choosable << bool(model->item(i)->flags() & Qt::ItemIsEnabled);
            roles << combo->itemData(i, Qt::AccessibleDescriptionRole).toString();
        }
        shown = d->selectedNameFilter();
        d->findChild<QLineEdit*>("fileNameEdit")->setText("a.OPT");
        static_cast<QDialog*>(d)->accept();
        if (d->isVisible())
            d->reject();
    });
    const DialogAnswer a = dialogs().exec(r);
    setDialogs(std::move(old));
    EXPECT_EQ(choosable, (QList<bool>{true, false, true, false, true}));
    EXPECT_EQ(roles, (QStringList{"", "separator", "", "separator", ""}));
    EXPECT_EQ(shown, "Kuhnle (*.OPT)");
    EXPECT_EQ(a.button, Button::Ok);
    EXPECT_EQ(a.index, 2);
}

// After a saw export made the folder "Kueche", the export's save dialog
// suggests "Kueche.CSV": Enter saves the file instead of opening the folder,
// and the name follows the type chosen.
TEST(QtFileDialog, ASaveDialogSuggestsTheNameWithItsExtension)
{
    testsupport::TempHome home;
    ASSERT_TRUE(QDir(home.path()).mkdir("Kueche"));
    auto old = setDialogs(std::make_unique<QtDialogs>());
    DialogRequest r;
    r.kind = DialogRequest::Kind::SaveFile;
    r.filter = "Auftrag Excel|*.CSV|Zuschnittliste|*.TXT|Alle Dateien|*.*";
    r.folder = home.path();
    r.fileName = "Kueche";
    QString suggested, afterTypeChange, afterAll;
    whenFileDialogShown([&](QFileDialog* d) {
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        suggested = edit->text();
        d->selectNameFilter(d->nameFilters().at(1));
        emit d->filterSelected(d->nameFilters().at(1));
        afterTypeChange = edit->text();
        emit d->filterSelected(d->nameFilters().at(2));
        afterAll = edit->text();
        d->selectNameFilter(d->nameFilters().at(0));
        emit d->filterSelected(d->nameFilters().at(0));
        static_cast<QDialog*>(d)->accept();
    });
    const DialogAnswer a = dialogs().exec(r);
    setDialogs(std::move(old));
    EXPECT_EQ(suggested, "Kueche.CSV");
    EXPECT_EQ(afterTypeChange, "Kueche.TXT");
    EXPECT_EQ(afterAll, "Kueche.TXT");
    EXPECT_EQ(a.button, Button::Ok);
    EXPECT_EQ(a.text, home.file("Kueche.CSV"));
}

// A small dialog or message is as wide as its title, so the title bar shows
// it whole ("Lagerbestand verbuchen", not "Lagerbestand ve...en").
TEST(QtDialogsWindows, SmallDialogsAreAsWideAsTheirTitles)
{
    auto old = setDialogs(std::make_unique<QtDialogs>());
    ShownMainWindow shown(QSize(800, 600));
    QWidget& main = shown.window;

    int boxWidth = 0, need = 0;
    whenShown([&](QWidget* box) {
        boxWidth = box->width();
        need = titleBarWidth(*box);
        static_cast<QDialog*>(box)->done(0);
    });
    DialogRequest q;
    q.kind = DialogRequest::Kind::Confirm;
    q.caption = "Lagerbestand verbuchen";
    q.text = "Soll der Lagerbestand aktualisiert werden?";
    q.buttons = {Button::Yes, Button::No};
    dialogs().exec(q);
    EXPECT_GT(need, 150);
    EXPECT_GE(boxWidth, need);

    // A dialog of the program with a short content: widened when shown,
    // whether it is laid out or of a fixed size.
    for (bool fixed : {false, true}) {
        QDialog dlg(&main);
        dlg.setWindowTitle("Etiketten drucken");
        auto* layout = new QVBoxLayout(&dlg);
        layout->addWidget(new QPushButton("OK", &dlg));
        if (fixed)
            dlg.setFixedSize(90, 40);
        dlg.show();
        EXPECT_GE(dlg.width(), titleBarWidth(dlg)) << fixed;
        dlg.hide();
    }
    // A title wider than the screen: the dialog stays on the screen.
    QDialog wide(&main);
    wide.setWindowTitle(QString(400, QChar('W')));
    wide.show();
    EXPECT_LE(wide.width(), wide.screen()->availableGeometry().width());
    wide.hide();
    setDialogs(std::move(old));
}

// Two messages that come one while the other is open (two openers that
// failed, a question while a notice waits) never stand exactly one over the
// other: the later one stands below and right of the earlier.
TEST(QtDialogsWindows, AMessageOverAnotherStandsBelowAndRightOfIt)
{
    auto old = setDialogs(std::make_unique<QtDialogs>());
    ShownMainWindow shown(QSize(600, 400));
    QPoint first, second;
    bool bothSeen = false;
    int firstTextBottom = 0;
    whenShown([&](QWidget* a) {
        first = a->pos();
        if (auto* label = a->findChild<QLabel*>("qt_msgbox_label"))
            firstTextBottom = label->mapToGlobal(QPoint(0, label->height())).y();
        // The second comes from the first's event loop, as a failed opener's
        // message does.
        QTimer::singleShot(0, [&, a] {
            QTimer* watch = new QTimer;
            watch->setInterval(20);
            QObject::connect(watch, &QTimer::timeout, [&, watch] {
                QList<QMessageBox*> open;
                for (QWidget* t : QApplication::topLevelWidgets())
                    if (t->isVisible() && qobject_cast<QMessageBox*>(t))
                        open << static_cast<QMessageBox*>(t);
                if (open.size() < 2)
                    return;
                watch->stop();
                watch->deleteLater();
                for (QMessageBox* b : open)
                    if (b->text() == QLatin1String("OPEN ERROR: zweite.pdf"))
                        second = b->pos();
                bothSeen = true;
                for (QMessageBox* b : open)
                    if (b->text() == QLatin1String("OPEN ERROR: zweite.pdf"))
                        b->done(0);
            });
            watch->start();
            showMessage("OPEN ERROR: zweite.pdf");
            static_cast<QDialog*>(a)->done(0);
        });
    });
    // A text of two lines, as the opener's message with its reason.
    showMessage("OPEN ERROR: erste.pdf\nDie Datei wird von einem anderen Programm benutzt.");
    ASSERT_TRUE(bothSeen);
    EXPECT_GE(second.x() - first.x(), 20);
    EXPECT_GE(second.y() - first.y(), 20);
    // The first one's text stays readable: the second stands below it.
    EXPECT_GE(second.y(), firstTextBottom);
    setDialogs(std::move(old));
}

// Where the second message stands, with the frames a window manager puts
// around both: its frame below the first one's text and the top of its
// inside, and right of its frame, never the first one's frame taken for
// its inside (which put it a title bar's height higher, over the text).
TEST(QtDialogsWindows, StackedMessagePlaceLeavesTheTitleAndTextOfTheFirstReadable)
{
    const QRect screen(0, 0, 1280, 900);
    const struct {
        const char* what;
        QRect frame, inside;
        int textBottom;
        QSize size;
        QPoint place; // the second one's inside
    } cases[] = {
        // Title bar 24, borders 4: frame at (134, 184) below the text (176).
        {"a one-line message", {100, 100, 408, 150}, {104, 124, 400, 122}, 176, {300, 120}, {134, 208}},
        // A short text: at least the offset below the top of the first's inside.
        {"text near the top", {100, 100, 408, 150}, {104, 124, 400, 122}, 130, {300, 120}, {134, 178}},
        // No frame (a window manager that draws none).
        {"no frame", {100, 100, 400, 122}, {100, 100, 400, 122}, 150, {300, 120}, {130, 158}},
        // Near the right and bottom edges: kept on the screen, frame included.
        {"at the screen's corner", {900, 700, 408, 150}, {904, 724, 400, 122}, 790, {400, 120}, {876, 776}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint place = StackedMessagePlace(c.frame, c.inside, c.textBottom, c.size, screen);
        EXPECT_EQ(place, c.place);
        const QPoint frameTopLeft = place - (c.inside.topLeft() - c.frame.topLeft());
        const QRect secondFrame(frameTopLeft, c.size + (c.frame.size() - c.inside.size()));
        EXPECT_TRUE(screen.contains(secondFrame));
        if (secondFrame.bottom() < screen.bottom()) {
            EXPECT_GT(secondFrame.top(), c.textBottom);
            EXPECT_GE(secondFrame.top(), c.inside.top() + kStackedMessageOffset);
        }
        EXPECT_GE(secondFrame.left(), std::min(c.frame.left() + kStackedMessageOffset, screen.right() + 1 - secondFrame.width()));
    }
}

// The detail view of the file dialog shows its size, type and date columns
// whole, headings and texts: none is cut at the toolkit's first widths. At
// its first size every column is in view, the date included: none lies
// right of the view, to be scrolled to, and the names keep their room.
TEST(QtFileDialog, SizeTypeAndDateColumnsShowTheirTextsWhole)
{
    ASSERT_TRUE(installQtTranslations());
    testsupport::TempHome home;
    home.writeFile("Kuechenzeile_Meier.WOP", QByteArray(123456, 'x'));
    home.writeFile("Zuschnittliste_Werkstatt.optimierung", QByteArray(2500, 'x'));
    QDir(home.path()).mkdir("Auftraege");
    auto old = setDialogs(std::make_unique<QtDialogs>());
    DialogRequest r;
    r.kind = DialogRequest::Kind::OpenFile;
    r.filter = "Alle Dateien|*.*";
    r.folder = home.path();
    QList<int> shown, wanted, ends;
    int viewWidth = 0, least = 0;
    bool onScreen = false;
    whenFileDialogShown([&](QFileDialog* d) {
        auto* view = detailView(d, [](QTreeView* v) { return v->model()->rowCount(v->rootIndex()) >= 3; });
        if (view) {
            // What the folder's reading leaves to be done: the columns are
            // measured once they stay as they are (a loaded machine takes
            // longer to read the folder and fit them).
            const auto measure = [&] {
                shown.clear();
                wanted.clear();
                ends.clear();
                viewWidth = view->viewport()->width();
                for (int column : {0, 1, 2, 3}) {
                    shown << view->header()->sectionSize(column);
                    wanted << std::max(view->header()->sectionSizeHint(column), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column));
                    ends << view->header()->sectionViewportPosition(column) + view->header()->sectionSize(column);
                }
                return std::make_tuple(shown, wanted, ends, viewWidth);
            };
            auto last = measure();
            QElapsedTimer waited;
            waited.start();
            for (int same = 0, rounds = 0; (rounds < 10 || same < 10) && waited.elapsed() < 10000; ++rounds) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QThread::msleep(5);
                const auto now = measure();
                same = now == last ? same + 1 : 0;
                last = now;
            }
            least = view->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 12;
            onScreen = d->screen()->availableGeometry().contains(d->frameGeometry());
        }
        d->reject();
    });
    dialogs().exec(r);
    setDialogs(std::move(old));
    removeQtTranslations();
    ASSERT_EQ(shown.size(), 4);
    for (int column = 1; column < 4; ++column)
        EXPECT_GE(shown.at(column), wanted.at(column)) << "column " << column;
    for (int column = 0; column < 4; ++column)
        EXPECT_LE(ends.at(column), viewWidth) << "column " << column;
    EXPECT_GE(shown.at(0), std::min(least, wanted.at(0)));
    EXPECT_TRUE(onScreen);
}
