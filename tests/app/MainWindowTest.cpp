#include "app/OrderGridEditing.h"
#include "app/CloseQuery.h"
#include "app/ToolDialogs.h"
#include "app/StockBooking.h"
#include "app/MainCommands.h"
#include "app/OrderCommands.h"
#include "foundation/Grid.h"
#include "optimiser/ClassicEngine.h"
#include "optimiser/NewEngineDriver.h"
#include "optimiser/OptimisationRun.h"
#include "platform/QtDialogs.h"
#include "workspace/OrderModel.h"
#include "app/StartUp.h"
#include "app/MainWindow.h"
#include "foundation/DataModule.h"
#include "foundation/MasterTable.h"
#include "masterdata/MasterDataEditor.h"
#include "masterdata/RecordForm.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTimer>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTabWidget>
#include <QKeyEvent>
#include <QTextCursor>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {
class MainWindowTest : public DemoWorkspaceTest {
protected:
    QStringList visibleTabs(TForm1& w) const
    {
        QStringList tabs;
        for (int i = 0; i < w.PageControl1()->count(); ++i)
            if (w.PageControl1()->isTabVisible(i))
                tabs << w.PageControl1()->tabText(i);
        return tabs;
    }
    void start(TForm1& w, const QStringList& params)
    {
        const CommandLine line(params);
        w.FormCreate(line);
        StartUp(line, w);
    }
};
} // namespace

TEST_F(MainWindowTest, DemoStartsCleanlyWithPagesCaptionAndGrids)
{
    TInfo info;
    TForm1 w(&info);
    start(w, {"/HOME=" + home.path()});
    EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join('|').toStdString();
    EXPECT_FALSE(Frame().TerminateRequested);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Morvi [STD] ");
    EXPECT_EQ(visibleTabs(w), QStringList({"Auftrag", "Schnittpläne", "Stammdaten", "KELVA", "Notizen", "Text"}));
    EXPECT_EQ(info.statusText(), "Programm starten");
    EXPECT_EQ(Order().SG_Quorix.GetColCount(), OrderColumnCount);
    EXPECT_EQ(Order().SG_Quorix.GetCells(ColLaenge, 0), "Länge");
    // The extra items: 0 number .. 5 category, 6 the row that brought the item.
    EXPECT_EQ(Order().SG_Zusatz.GetColCount(), Order().SG_Zusatz.DesignedColCount());
    EXPECT_EQ(Order().SG_Zusatz.GetCells(6, 0), "Kennung");
    EXPECT_FALSE(Order().OrderModified); // a new, unmodified order
    for (const QString& name : OrderHeader::ControlNames())
        EXPECT_NE(w.findChild<QWidget*>(name), nullptr) << name.toStdString();
    EXPECT_NE(w.findChild<QWidget*>("SG_Quorix"), nullptr);
    EXPECT_NE(w.findChild<QWidget*>("SG_Zusatz"), nullptr);
    EXPECT_TRUE(w.findChild<QLabel*>("ExeVersion")->text().startsWith("Ver."));
    Order().CurrentOrderFile = "/srv/auftraege/Kueche.WOP";
    w.UpdateCaption();
    EXPECT_EQ(w.windowTitle(), "Morvi [STD] Kueche.WOP");
}

TEST_F(MainWindowTest, HeaderControlsShowTheOrderHeader)
{
    TForm1 w;
    auto* betreff = w.findChild<QLineEdit*>("Betreff");
    auto* exportStatus = w.findChild<QCheckBox*>("ExportStatus");
    auto* preis = w.findChild<QComboBox*>("Preisauswahl");
    Order().Header.set("Betreff", "Küche Meier");
    EXPECT_EQ(betreff->text(), "Küche Meier");
    Order().Header.set("ExportStatus", true);
    Order().Header.setHint("ExportStatus", "auftrag.xlsx");
    EXPECT_TRUE(exportStatus->isChecked());
    EXPECT_EQ(exportStatus->toolTip(), "auftrag.xlsx");
    preis->setCurrentIndex(1);
    EXPECT_EQ(Order().Header.index("Preisauswahl"), 1);
    // Discarding a result unticks the box on screen too.
    Order().OptimisationResult = {"P|1|"};
    Order().MarkOrderModified(true);
    EXPECT_FALSE(exportStatus->isChecked());
}

TEST_F(MainWindowTest, TypingMarksTheOrderModified)
{
    TForm1 w;
    Order().SG_Quorix.SetRowCount(2);
    Order().OptimisationResult = {"P|1|"};
    OrderGrid& g = Order().SG_Quorix;
    // The remark keeps the plans, the quantity discards them.
    g.setData(g.index(0, g.DisplayColOf(ColBemerkung)), "links", Qt::EditRole);
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_EQ(Order().OptimisationResult.size(), 1);
    g.setData(g.index(0, g.DisplayColOf(ColMenge)), "3", Qt::EditRole);
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
    EXPECT_TRUE(w.findChild<QLabel*>("HinweisPanel")->isVisibleTo(&w));
}

// Key presses as the user types them.
static void typeInto(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

TEST_F(MainWindowTest, TypedAddressAndSubjectMarkTheOrderModified)
{
    TForm1 w;
    Order().OptimisationResult = {"P|1|"};
    // Loading the header is no edit.
    Order().Header.set("Adresse", "Anna Meier");
    Order().Header.set("Betreff", "Küche");
    EXPECT_FALSE(Order().OrderModified);
    typeInto(w.findChild<QLineEdit*>("Betreff"), " neu");
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_EQ(Order().Header.text("Betreff"), "Küche neu");
    Order().OrderModified = false;
    auto* adresse = w.findChild<QPlainTextEdit*>("Adresse");
    adresse->moveCursor(QTextCursor::End);
    adresse->insertPlainText("\nLindenweg 3");
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_EQ(Order().Header.text("Adresse"), "Anna Meier\nLindenweg 3");
    // The typed changes keep the plans.
    EXPECT_EQ(Order().OptimisationResult.size(), 1);
}

TEST_F(MainWindowTest, ViewOnlyLeavesOnlyOpenAndSavesNothing)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path(), "/ANZEIGE"});
    EXPECT_EQ(visibleTabs(w), QStringList({"Schnittpläne"}));
    // The page in front is the one shown, not the hidden order page.
    EXPECT_EQ(w.PageControl1()->currentWidget()->objectName().toStdString(), "TabSheet7");
    EXPECT_TRUE(w.menuBar()->actions().isEmpty());
    // Nothing stays in the menu bar, the program's date neither.
    EXPECT_FALSE(w.findChild<QLabel*>("ExeVersion")->isVisibleTo(&w));
    QStringList visible;
    for (QAction* a : w.findChild<QToolBar*>("ToolBar1")->actions())
        if (a->isVisible() && a->isEnabled())
            visible << a->objectName();
    EXPECT_EQ(visible, QStringList({"ToolButton2"}));
    QCloseEvent close;
    Order().OrderModified = true;
    QApplication::sendEvent(&w, &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_TRUE(seam->asked().isEmpty());
}

TEST_F(MainWindowTest, MasterDataOnlyShowsTheMasterDataPage)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path(), "/Stammdaten"});
    EXPECT_EQ(visibleTabs(w), QStringList({"Stammdaten"}));
    EXPECT_TRUE(w.menuBar()->actions().isEmpty());
    EXPECT_FALSE(w.findChild<QLabel*>("ExeVersion")->isVisibleTo(&w));
    EXPECT_FALSE(w.findChild<QWidget*>("PanelToolBar")->isVisibleTo(&w));
    EXPECT_TRUE(w.findChild<QWidget*>("StammdatenPanel")->isVisibleTo(&w));
}

// Started for the master data only, the program is closed while the
// editor's record page holds an edit: a refused field keeps the program
// open and says why; the edit mended, the close stores it into the record
// and saves it with the tables.
TEST_F(MainWindowTest, ClosingTheMasterDataWindowKeepsTheRecordPagesEdit)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path(), "/Stammdaten"});
    w.show(); // as the program shows it after its start
    auto* boards = w.findChild<QPushButton*>(QStringLiteral("Button2"));
    ASSERT_TRUE(boards);
    boards->click();
    TStammdatenForm& f = StammdatenForm();
    ASSERT_EQ(f.Table(), Platten);
    ASSERT_TRUE(f.isVisible());
    ASSERT_TRUE(LocateKey(QStringLiteral("MDF 19"), Platten));
    f.SyncEditorView();
    f.ShowRecordPage();
    QCoreApplication::processEvents();
    auto* stock = qobject_cast<QLineEdit*>(f.Record->BoundControl(15));
    ASSERT_TRUE(stock);
    ASSERT_EQ(stock->text(), "12");
    const QByteArray file = home.readFile("Platten.DAT");
    stock->setText("viele");
    seam->clearAsked();
    QCloseEvent refused;
    QApplication::sendEvent(&w, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(seam->askedTexts(), QStringList{"Bestand: \"viele\" ist keine Zahl."});
    EXPECT_EQ(home.readFile("Platten.DAT"), file);
    stock->setText("77");
    seam->clearAsked();
    QCloseEvent close;
    QApplication::sendEvent(&w, &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_TRUE(seam->askedTexts().isEmpty()) << seam->askedTexts().join('|').toStdString();
    EXPECT_TRUE(home.readFile("Platten.DAT").contains("\nMDF 19|2800|2070|19|10|4,4|N|3050|2070|||8,40|14,8|MDF19-2800|77|"));
}

TEST_F(MainWindowTest, CloseCancelledAtTheOrderQuestionKeepsTheWindow)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path()});
    Order().SG_Quorix.SetRowCount(2);
    Order().SG_Quorix.SetCell(ColKennung, 1, QStringLiteral("Blende"));
    Order().OrderModified = true;
    seam->queueButton(platform::Button::Cancel);
    QCloseEvent close;
    QApplication::sendEvent(&w, &close);
    EXPECT_FALSE(close.isAccepted());
    ASSERT_EQ(seam->asked().size(), 1);
    EXPECT_TRUE(seam->asked().at(0).buttons.contains(platform::Button::Cancel));
    EXPECT_TRUE(Order().OrderModified);
}

// "Info zu Quorix" from the help menu shows the program's version at its
// foot (the start's last step, "Programm starten", is over) and a button
// that closes it; the start window itself has no such button.
TEST_F(MainWindowTest, TheInfoWindowShowsTheVersionAndCloses)
{
    TInfo info;
    TForm1 w(&info);
    start(w, {"/HOME=" + home.path()});
    auto* close = info.findChild<QPushButton*>(QStringLiteral("SchliessenButton"));
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isVisibleTo(&info));
    info.hide();
    w.findChild<QAction*>(QStringLiteral("InfoZuQuorix1"))->trigger();
    ASSERT_TRUE(info.isVisible());
    EXPECT_EQ(info.statusText(), w.findChild<QLabel*>(QStringLiteral("ExeVersion"))->text());
    EXPECT_TRUE(info.statusText().startsWith("Ver.")) << info.statusText().toStdString();
    ASSERT_TRUE(close->isVisible());
    EXPECT_EQ(close->text(), "Schließen");
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(info.isVisible());
}

// The customer list of the order header opened with a click on its arrow and
// closed with Escape or a click outside it changes nothing: the customer's
// name stays as it was written ("Meier", not the key "MEIER"), a line the
// worker put into the address stays, and so does the file saved then. Only
// choosing another customer from the list builds the address anew.
TEST_F(MainWindowTest, OpeningTheCustomerListChangesNothing)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path()});
    OrderFileRead(home.file("Kueche.WOP"));
    auto* kunde = w.findChild<QComboBox*>(QStringLiteral("Kunde"));
    auto* adresse = w.findChild<QPlainTextEdit*>(QStringLiteral("Adresse"));
    ASSERT_TRUE(kunde && adresse);
    ASSERT_EQ(kunde->currentText(), "Meier");
    QApplication::setActiveWindow(&w);
    // The worker adds a line to the address.
    adresse->setFocus();
    adresse->moveCursor(QTextCursor::End);
    QTest::keyClick(adresse, Qt::Key_Return);
    QTest::keyClicks(adresse, "Lieferung Baustelle Hauptstr 9");
    const QString address = Order().Header.text(QStringLiteral("Adresse"));
    ASSERT_TRUE(address.startsWith("Anna Meier")) << address.toStdString();
    ASSERT_TRUE(address.endsWith("\nLieferung Baustelle Hauptstr 9")) << address.toStdString();

    const QPoint arrow(kunde->width() - 6, kunde->height() / 2);
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "a click outside");
        QTest::mouseClick(kunde, Qt::LeftButton, Qt::NoModifier, arrow);
        ASSERT_TRUE(kunde->view()->isVisible());
        EXPECT_EQ(kunde->currentText(), "Meier");
        EXPECT_EQ(Order().Header.text(QStringLiteral("Kunde")), "Meier");
        EXPECT_EQ(Order().Header.text(QStringLiteral("Adresse")), address);
        if (escape)
            QTest::keyClick(kunde->view(), Qt::Key_Escape);
        else
            kunde->hidePopup(); // what a click outside the list does
        EXPECT_FALSE(kunde->view()->isVisible());
        adresse->setFocus(); // and on to another field
        EXPECT_EQ(kunde->currentText(), "Meier");
        EXPECT_EQ(Order().Header.text(QStringLiteral("Kunde")), "Meier");
        EXPECT_EQ(Order().Header.text(QStringLiteral("Adresse")), address);
        EXPECT_EQ(adresse->toPlainText(), QString(address).replace("\r", ""));
    }
    EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join('|').toStdString();
    Speichern1Click();
    const QString saved = QString::fromLatin1(home.readFile("Kueche.WOP")).section(QLatin1Char('\n'), 0, 0);
    EXPECT_EQ(saved, "Meier|Anna Meier|Lindenweg 3|88250 Weingarten|Telefon: 0751 98765|Lieferung Baustelle Hauptstr 9\r");

    // The same for the order's edges: the plans stay.
    auto* kante = w.findChild<QComboBox*>(QStringLiteral("Kante3"));
    ASSERT_NE(kante, nullptr);
    Order().Header.set(QStringLiteral("Kante3"), QStringLiteral("abs 2mm weiss"));
    Order().OptimisationResult = {QStringLiteral("P|1|")};
    QTest::mouseClick(kante, Qt::LeftButton, Qt::NoModifier, QPoint(kante->width() - 6, kante->height() / 2));
    ASSERT_TRUE(kante->view()->isVisible());
    ASSERT_GT(kante->count(), 0);
    QTest::keyClick(kante->view(), Qt::Key_Escape);
    adresse->setFocus();
    EXPECT_EQ(Order().Header.text(QStringLiteral("Kante3")), "abs 2mm weiss");
    EXPECT_EQ(Order().OptimisationResult, QStringList{"P|1|"});

    // Choosing a customer from the list is a choice: its address.
    QTest::mouseClick(kunde, Qt::LeftButton, Qt::NoModifier, arrow);
    ASSERT_TRUE(kunde->view()->isVisible());
    const int lange = kunde->findText("LANGE");
    ASSERT_GE(lange, 0);
    kunde->view()->setCurrentIndex(kunde->model()->index(lange, 0));
    QTest::keyClick(kunde->view(), Qt::Key_Return);
    EXPECT_EQ(kunde->currentText(), "LANGE");
    EXPECT_TRUE(Order().Header.text(QStringLiteral("Adresse")).startsWith("Möbelwerkstatt Lange"))
        << Order().Header.text(QStringLiteral("Adresse")).toStdString();
}

// "Teil nicht Optimieren" ticked means the run leaves the part out, whatever
// road the row came by: a typed row (the cell empty) shows the box empty and
// is optimised, a row read with "N" too, one with "J" (in either case) is
// ticked and left out. Space in the real grid ticks and unticks the box,
// writes "J" and "N", and the result of the last run goes with the change.
TEST_F(MainWindowTest, TheNotOptimisedBoxShowsWhatTheRunDoes)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path()});
    OrderFileRead(home.file("Kueche.WOP"));
    OrderGrid& g = Order().SG_Quorix;
    auto* view = w.findChild<TMyGrid*>(QStringLiteral("SG_Quorix"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(g.Column(ColNichtOptimieren + 1).checkBox);
    const int first = g.DataRowCount() + 1;
    const QStringList cells = {"", "N", "J", "j", " J ", "n", "X"};
    g.SetRowCount(first + int(cells.size()));
    for (int i = 0; i < cells.size(); ++i) {
        const int row = first + i;
        for (const auto& [col, text] : QList<QPair<int, QString>>{
                 {ColKennung, "Blende"}, {ColMenge, "2"}, {ColMaterial, "MDF 19"}, {ColLaenge, "500"}, {ColBreite, "300"}})
            g.SetCell(col, row, text);
        g.SetCell(ColNichtOptimieren, row, cells.at(i));
    }
    const auto box = [&](int row) {
        return g.data(g.index(g.DisplayRowOf(row) - 1, g.DisplayColOf(ColNichtOptimieren)), Qt::CheckStateRole)
            .value<Qt::CheckState>();
    };
    const classic::RunSettings run;
    const classic::ClassicMasterData* master = optneu::ProgramMasterData();
    ASSERT_NE(master, nullptr);
    const auto optimised = [&](int row) { return classic::RowToCut(run, SnapshotOrderRows(g), *master, row); };
    for (int i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(cells.at(i).toStdString());
        const bool leftOut = cells.at(i).trimmed().toUpper() == "J";
        EXPECT_EQ(box(first + i), leftOut ? Qt::Checked : Qt::Unchecked);
        EXPECT_EQ(optimised(first + i), !leftOut);
    }
    // What the worker sees: the typed row's box is drawn as the one of a row
    // with "X" (optimised), not as the ticked one of a row with "J" (rows of
    // the same parity, for grids with alternating colours).
    view->setCurrentIndex(g.index(0, g.DisplayColOf(ColKennung)));
    view->clearSelection();
    const auto picture = [&](int row) {
        const QModelIndex idx = g.index(g.DisplayRowOf(row) - 1, g.DisplayColOf(ColNichtOptimieren));
        // The view lays out the rows added since, as the event loop does
        // before the worker sees them (the window is never shown here).
        QCoreApplication::processEvents();
        view->scrollTo(idx);
        return view->viewport()->grab(view->visualRect(idx)).toImage();
    };
    EXPECT_EQ(picture(first), picture(first + 6));
    EXPECT_NE(picture(first), picture(first + 2));
    // Rows read from the order file: "N", optimised, the box empty.
    EXPECT_EQ(g.Cell(ColNichtOptimieren, 1), "N");
    EXPECT_EQ(box(1), Qt::Unchecked);
    EXPECT_TRUE(optimised(1));

    // Space on the typed row's box, as the worker toggles it.
    BatchHooks().Optimise();
    ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    Order().OrderModified = false;
    QApplication::setActiveWindow(&w);
    view->setFocus();
    view->setCurrentIndex(g.index(g.DisplayRowOf(first) - 1, g.DisplayColOf(ColNichtOptimieren)));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(g.Cell(ColNichtOptimieren, first), "J");
    EXPECT_EQ(box(first), Qt::Checked);
    EXPECT_FALSE(optimised(first));
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(g.Cell(ColNichtOptimieren, first), "N");
    EXPECT_EQ(box(first), Qt::Unchecked);
    EXPECT_TRUE(optimised(first));
}

// The program started without an order: a row added and left empty is
// nothing to save, closing asks nothing. Once the new order holds a part,
// closing asks about "der neue Auftrag", not about a file without a name.
TEST_F(MainWindowTest, ClosingANewOrderAsksOnlyAboutWhatItHolds)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path()});
    ASSERT_TRUE(Order().CurrentOrderFile.isEmpty());
    ASSERT_TRUE(RunRowCommand(RowCommand::Insert, false, true));
    ASSERT_TRUE(Order().OrderModified);
    ASSERT_EQ(Order().SG_Quorix.DataRowCount(), 1);
    {
        QCloseEvent close;
        QApplication::sendEvent(&w, &close);
        EXPECT_TRUE(close.isAccepted());
        EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join('|').toStdString();
    }
    Order().SG_Quorix.SetCell(ColKennung, 1, QStringLiteral("Blende"));
    Order().MarkOrderModified(false);
    seam->queueButton(platform::Button::Cancel);
    QCloseEvent close;
    QApplication::sendEvent(&w, &close);
    EXPECT_FALSE(close.isAccepted());
    ASSERT_EQ(seam->asked().size(), 1);
    EXPECT_EQ(seam->asked().at(0).text, "Soll der neue Auftrag gespeichert werden?");
    EXPECT_EQ(seam->asked().at(0).caption, "Der Auftrag wurde geändert");
    EXPECT_TRUE(Order().OrderModified);
}

// A question the run asks while its progress window stands (an edge of the
// order missing from the edge table) belongs to the progress window and has
// the focus: window managers put it over that window, readable, and the
// keys go to it. "Abbrechen" ends the run with nothing optimised.
TEST_F(MainWindowTest, TheRunsQuestionStandsOverTheProgressWindowWithTheFocus)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path()});
    OrderFileRead(home.file("Kueche.WOP"));
    Order().SG_Quorix.SetCell(ColKanteVorne, 8, QStringLiteral("KANTE FEHLT"));
    QApplication::setActiveWindow(&w);
    auto scriptedSeam = platform::setDialogs(std::make_unique<platform::QtDialogs>());
    struct Seen {
        QString text;
        bool progressShown = false;
        bool overProgress = false;
        bool active = false;
        bool focused = false;
    } seen;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !seen.text.isEmpty())
            return;
        seen.text = box->text();
        // The window system activates a window a moment after it opened.
        EXPECT_TRUE(QTest::qWaitFor([box] { return box->isActiveWindow(); }));
        seen.progressShown = OptimierungForm()->isVisible();
        seen.overProgress = box->windowHandle() && box->windowHandle()->transientParent() == OptimierungForm()->windowHandle();
        seen.active = box->isActiveWindow();
        seen.focused = QApplication::focusWidget() && box->isAncestorOf(QApplication::focusWidget());
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Abbrechen")
                b->click();
    });
    watch.start();
    RunOptimisation();
    watch.stop();
    platform::setDialogs(std::move(scriptedSeam));
    EXPECT_EQ(seen.text, "Zeile 8: Kante \"KANTE FEHLT\" nicht gefunden- ");
    EXPECT_TRUE(seen.progressShown);
    EXPECT_TRUE(seen.overProgress);
    EXPECT_TRUE(seen.active);
    EXPECT_TRUE(seen.focused);
    EXPECT_FALSE(OptimierungForm()->isVisible());
    EXPECT_TRUE(Order().OptimisationResult.isEmpty());
}

// The program's dialogs, each opened as a worker opens it: every one stands
// in front of the window it was opened from (it belongs to that window, its
// transient parent) and stays on top where that window does. The delivery
// note's dialog opened by "Anzeigen" of the print window, which stays on
// top, stands over the print window, and so does a message it gives in
// turn; the customer choice of "Neu" over the main window; the board dialog
// of a double click in the master-data editor over the editor.
TEST_F(MainWindowTest, EveryDialogStandsInFrontOfTheWindowItWasOpenedFrom)
{
    const OrderCommandHooks hooks = CommandHooks();
    CommandHooks().ShowCustomerDialog = ShowCustomerDialog;
    TForm1 w;
    start(w, {"/HOME=" + home.path()});
    OrderFileRead(home.file("Kueche.WOP"));
    Order().OrderModified = false;
    QApplication::setActiveWindow(&w);
    auto scriptedSeam = platform::setDialogs(std::make_unique<platform::QtDialogs>());
    struct Seen {
        QString title;
        QString over;
        bool onTop = false;
    };
    QList<Seen> seen;
    // What to do in each window as it comes up in front, by its title.
    struct Step {
        QString title;
        std::function<void(QWidget*)> act;
    };
    QList<Step> steps;
    auto click = [](QWidget* window, const char* name) {
        auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    };
    auto pressButtonOf = [](QWidget* box, const QString& caption) {
        for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
            if (b->text() == caption) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << caption.toStdString();
    };
    QTimer watch;
    watch.setInterval(0);
    QPointer<QWidget> handled;
    QElapsedTimer since;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* front = QApplication::activeModalWidget();
        if (front && front == handled && since.elapsed() > 10000) {
            // What the step did opened nothing: the window is closed.
            ADD_FAILURE() << front->windowTitle().toStdString() << " stayed in front";
            since.restart();
            if (auto* d = qobject_cast<QDialog*>(front))
                d->done(0);
            return;
        }
        if (!front || !front->isVisible() || front == handled)
            return;
        handled = front;
        since.restart();
        // A window the test did not look for is named and closed.
        if (steps.isEmpty() || front->windowTitle() != steps.first().title) {
            const auto* box = qobject_cast<QMessageBox*>(front);
            ADD_FAILURE() << "unexpected window " << front->windowTitle().toStdString()
                          << (box ? ": " + box->text().toStdString() : std::string());
            if (auto* d = qobject_cast<QDialog*>(front))
                QTimer::singleShot(0, d, [d] { d->done(0); });
            return;
        }
        Seen s;
        s.title = front->windowTitle();
        if (QWindow* window = front->windowHandle()) {
            s.onTop = window->flags().testFlag(Qt::WindowStaysOnTopHint);
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->windowHandle() && t->windowHandle() == window->transientParent())
                    s.over = t->windowTitle();
        }
        seen << s;
        const Step step = steps.takeFirst();
        QPointer<QWidget> target = front;
        // Acted on from the event loop, not from within this call: the
        // action may open the next window modally.
        QTimer::singleShot(0, front, [step, target] {
            if (target)
                step.act(target);
        });
    });
    watch.start();

    // Drucken, "Lieferschein" ticked, "Anzeigen"; in its dialog "Anzeigen"
    // of a delivery note that books, for an order not optimised: the message.
    steps = {
        {"Drucken",
         [&](QWidget* print) {
             auto* note = print->findChild<QCheckBox*>("Lieferschein");
             ASSERT_NE(note, nullptr);
             note->setChecked(true);
             click(print, "BitBtn4");
         }},
        {"Lieferschein drucken",
         [&](QWidget* dialog) {
             for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                 if (b->text() == "Mit Lagerbuchung")
                     b->setChecked(true);
             click(dialog, "BitBtn4");
         }},
        {"RV QUORIX", [&](QWidget* box) { pressButtonOf(box, "OK"); }},
        {"Lieferschein drucken", [&](QWidget* dialog) { click(dialog, "BitBtn1"); }},
        {"Drucken",
         [&](QWidget* print) {
             print->findChild<QCheckBox*>("Lieferschein")->setChecked(false);
             click(print, "BitBtn1");
         }},
    };
    QApplication::setActiveWindow(&w);
    w.findChild<QAction*>("ToolButton5")->trigger();
    EXPECT_TRUE(steps.isEmpty()) << steps.first().title.toStdString();

    // "Neu": the customer choice over the main window.
    steps = {{"Kunde auswählen", [&](QWidget* dialog) { click(dialog, "BitBtn2"); }}};
    QApplication::setActiveWindow(&w);
    w.findChild<QAction*>("ToolButton1")->trigger();
    EXPECT_TRUE(steps.isEmpty());

    // The boards' master data, a double click on a board: the board dialog
    // over the editor.
    steps = {
        {"Platten Stammdaten",
         [&](QWidget* editor) {
             auto& form = static_cast<TStammdatenForm&>(*editor);
             TMyGrid* grid = form.OldDBTabelle;
             const QModelIndex cell = grid->model()->index(0, 1);
             grid->setCurrentIndex(cell);
             const QPoint at = grid->visualRect(cell).center();
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
         }},
        {"Eigenschaften der Platte", [&](QWidget* dialog) { click(dialog, "BitBtn2"); }},
        {"Platten Stammdaten", [&](QWidget* editor) { editor->close(); }},
    };
    QApplication::setActiveWindow(&w);
    w.findChild<QPushButton*>("Button2")->click();
    EXPECT_TRUE(steps.isEmpty()) << steps.first().title.toStdString();
    watch.stop();
    platform::setDialogs(std::move(scriptedSeam));
    CommandHooks() = hooks;

    const QString main = w.windowTitle();
    const struct {
        const char* title;
        QString over;
        bool onTop;
    } expected[] = {
        {"Drucken", main, true},
        {"Lieferschein drucken", "Drucken", true},
        {"RV QUORIX", "Lieferschein drucken", true},
        {"Lieferschein drucken", "Drucken", true},
        {"Drucken", main, true},
        {"Kunde auswählen", main, false},
        {"Platten Stammdaten", main, false},
        {"Eigenschaften der Platte", "Platten Stammdaten", false},
        {"Platten Stammdaten", main, false},
    };
    ASSERT_EQ(seen.size(), int(std::size(expected)));
    for (int i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen.at(i).title.toStdString(), expected[i].title);
        EXPECT_EQ(seen.at(i).over.toStdString(), expected[i].over.toStdString());
        EXPECT_EQ(seen.at(i).onTop, expected[i].onTop);
    }
}

// A new order has no rows. A click anywhere into its parts grid (the empty
// area, a heading, the row bar, a scroll bar) gives the grid the keys, and
// typing there starts the first row as "Zeile Einfügen" would: the text goes
// into that row's first cell (after a click on a heading, into the cell of
// that column), never into the customer field that had the keys before, and
// never vanishes. The extra items' grid alike.
TEST_F(MainWindowTest, TypingIntoAnEmptyGridStartsItsFirstRow)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path()});
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* kunde = w.findChild<QComboBox*>("Kunde");
    TMyGrid* parts = w.SG_QuorixView();
    TMyGrid* extras = w.SG_ZusatzView();
    // Types as a worker does: each key to the widget that has the keys.
    auto type = [](const QString& text) {
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    const struct {
        const char* where;
        TMyGrid* view;
        std::function<void()> click;
        int col;
    } cases[] = {
        {"the empty area", parts,
         [&] { QTest::mouseClick(parts->viewport(), Qt::LeftButton, {}, parts->viewport()->rect().center()); },
         ColKennung},
        {"a heading", parts,
         [&] {
             QHeaderView* h = parts->horizontalHeader();
             QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                               QPoint(h->sectionViewportPosition(h->visualIndex(ColMaterial)) + 5, h->height() / 2));
         },
         ColMaterial},
        {"the horizontal scroll bar", parts,
         [&] {
             QScrollBar* bar = parts->horizontalScrollBar();
             QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
         },
         ColKennung},
        {"the extra items", extras,
         [&] { QTest::mouseClick(extras->viewport(), Qt::LeftButton, {}, extras->viewport()->rect().center()); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Order().Reset();
        Order().SG_Quorix.SetCurrent(1, 1);
        Order().SG_Zusatz.SetCurrent(1, 0);
        Order().OrderModified = false;
        c.view->syncSelectionToView();
        ASSERT_EQ(Order().SG_Quorix.DataRowCount(), 0);
        kunde->setFocus();
        ASSERT_TRUE(kunde->hasFocus());
        c.click();
        EXPECT_TRUE(c.view->hasFocus());
        type("MDF 19");
        EXPECT_EQ(kunde->currentText(), "");
        auto& grid = static_cast<OrderGrid&>(*c.view->Model());
        // Return moved on below the row typed, into a new empty row.
        ASSERT_EQ(grid.DataRowCount(), 2);
        EXPECT_EQ(grid.Cell(c.col, 1), "MDF 19");
        EXPECT_TRUE(grid.IsEmptyRow(grid.DataRowAt(2)));
        EXPECT_TRUE(Order().OrderModified);
    }
}

// An order with rows whose identifier has the keys: a click on the heading
// "Bemerkung" (or any other) makes that column the one typing goes to; the
// identifiers stay as they were.
TEST_F(MainWindowTest, AClickOnAHeadingOfAFilledGridTypesIntoThatColumn)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path()});
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TMyGrid* parts = w.SG_QuorixView();
    QHeaderView* h = parts->horizontalHeader();
    for (const int col : {ColBemerkung, ColMaterial}) {
        SCOPED_TRACE(col);
        Order().Reset();
        OrderGrid& grid = Order().SG_Quorix;
        grid.ReplaceRows({QStringList{"Seite", "2", "", "SP19", "700", "500"},
                          QStringList{"Boden", "1", "", "SP19", "600", "500"}});
        grid.SetCurrent(ColKennung, 2);
        parts->syncSelectionToView();
        parts->setFocus();
        ASSERT_EQ(parts->Model()->dataColOfIndex(parts->currentIndex().column()) - 1, ColKennung);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(h->visualIndex(col)) + 5, h->height() / 2));
        for (QChar c : QStringLiteral("neu"))
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The column clicked is selected from its first row on: typing goes
        // into its first cell, and no other cell changes.
        EXPECT_EQ(grid.Cell(col, 1), "neu");
        EXPECT_EQ(grid.Cell(col, 2), col == ColMaterial ? "SP19" : "");
        EXPECT_EQ(grid.Cell(ColKennung, 1), "Seite");
        EXPECT_EQ(grid.Cell(ColKennung, 2), "Boden");
    }
}

// The order header's drop-down lists are as wide as their widest entry
// ("HOLZWURM", "ABS 2MM ANTHRAZIT" whole, not "HOL…URM"), however narrow
// the field; the customer list opens on the order's customer ("Meier" on
// "MEIER"), not on the first entry, and an edge's list on the order's edge.
TEST_F(MainWindowTest, TheHeadersListsShowTheirEntriesWholeAndOpenOnTheCurrentOne)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path()});
    OrderFileRead(home.file("Kueche.WOP"));
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const struct {
        const char* field;
        const char* current; // the entry the list opens on
    } cases[] = {{"Kunde", "MEIER"}, {"Kante1", ""}, {"Kante3", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        auto* box = w.findChild<QComboBox*>(QString::fromLatin1(c.field));
        ASSERT_NE(box, nullptr);
        box->setFixedWidth(40); // narrower than any entry, whatever the fonts
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 6, box->height() / 2));
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(list->isVisible());
        ASSERT_GT(box->count(), 1);
        // Every entry whole: the widest fits into the list's rows.
        int widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = std::max(widest, list->fontMetrics().horizontalAdvance(box->itemText(i)));
        EXPECT_GT(widest, box->width());
        EXPECT_GE(list->viewport()->width(), widest);
        EXPECT_LE(list->window()->frameGeometry().right(), list->window()->screen()->availableGeometry().right());
        // The entry highlighted: the field's, none where the field names
        // none of the entries (an edge of a group).
        const QModelIndexList highlighted = list->selectionModel()->selectedIndexes();
        EXPECT_EQ(highlighted.isEmpty() ? std::string() : highlighted.first().data().toString().toStdString(), c.current);
        QTest::keyClick(list, Qt::Key_Escape);
        EXPECT_FALSE(list->isVisible());
    }
    EXPECT_EQ(Order().Header.text("Kunde"), "Meier");
}

// The questions before stock is booked or taken back are questions, asked
// with a question icon, not the icon of an error; "Nein" books nothing.
TEST_F(MainWindowTest, TheBookingQuestionsAskWithAQuestionIcon)
{
    startOptimisedDemoOrder();
    const QByteArray boards = home.readFile("Platten.DAT");
    for (const bool unbook : {false, true}) {
        SCOPED_TRACE(unbook ? "unbook" : "book");
        Order().Header.set(QStringLiteral("Verbucht"), unbook);
        seam->clearAsked();
        seam->queueButton(platform::Button::No);
        EXPECT_FALSE(RunStockBooking(unbook, false));
        ASSERT_EQ(seam->asked().size(), 1) << seam->askedTexts().join('|').toStdString();
        const platform::DialogRequest& q = seam->asked().first();
        EXPECT_EQ(q.text.toStdString(), unbook ? "Soll der Lagerbestand zurückgebucht werden?"
                                               : "Soll der Lagerbestand aktualisiert werden?");
        EXPECT_EQ(q.icon, platform::Icon::Question);
    }
    EXPECT_EQ(home.readFile("Platten.DAT"), boards);
}

// Every heading of the parts grid stands whole: "Teil nicht Optimieren" over
// its narrow check box column keeps "Optimieren" in one piece, and the
// headings' row is high enough for the lines of each. The width the layout
// keeps for the column stays as it is.
TEST_F(MainWindowTest, EveryHeadingOfThePartsGridStandsWhole)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path()});
    OrderFileRead(home.file("Kueche.WOP"));
    w.show();
    TMyGrid* view = w.SG_QuorixView();
    QHeaderView* h = view->horizontalHeader();
    const int kept = Order().SG_Quorix.Column(ColNichtOptimieren + 1).width;
    const QFontMetrics fm(h->font());
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    int checked = 0;
    for (int section = 0; section < h->count(); ++section) {
        if (h->isSectionHidden(section))
            continue;
        const QString heading = view->model()->headerData(section, Qt::Horizontal).toString();
        SCOPED_TRACE(heading.toStdString());
        const QRect room(0, 0, h->sectionSize(section) - 2 * margin, h->height() - 2 * margin);
        const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, heading);
        EXPECT_LE(needed.width(), room.width());
        EXPECT_LE(needed.height(), room.height());
        for (const QString& word : heading.split(' ', Qt::SkipEmptyParts))
            EXPECT_LE(fm.horizontalAdvance(word), room.width()) << word.toStdString();
        checked += heading == "Teil nicht Optimieren";
    }
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(Order().SG_Quorix.Column(ColNichtOptimieren + 1).width, kept);
}

// A worker types new rows below the demo order's last row ("Schubkastenauszug")
// with the keys a grid offers: Down, Return and Tab move on into a new row,
// Home and Shift+Tab never stop on the row number, and a key typed there goes
// into the row's first cell. No filled row is typed over, and the saved file
// holds every value in its column.
TEST_F(MainWindowTest, NewRowsAreTypedBelowTheLastRowAndEveryValueInItsColumn)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path()});
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    OrderFileRead(home.file("Kueche.WOP"));
    OrderGrid& g = Order().SG_Quorix;
    ASSERT_EQ(g.DataRowCount(), 17);
    const QStringList lastRow = [&g] {
        QStringList cells;
        for (int c = 1; c < g.ColCount(); ++c)
            cells << g.Cell(c, 17);
        return cells;
    }();
    ASSERT_EQ(lastRow.first(), "Schubkastenauszug");
    TMyGrid* parts = w.SG_QuorixView();
    parts->setFocus();
    g.SetCurrent(ColMaterial, 17);
    parts->syncSelectionToView();
    const auto press = [](int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), m);
    };
    const auto type = [](const QString& text) {
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    };
    const auto at = [parts] {
        const QModelIndex i = parts->currentIndex();
        return QPair<int, int>(parts->Model()->dataColOfIndex(i.column()) - 1, parts->Model()->dataRowOfIndex(i.row()));
    };

    // Down in the last row opens row 18; Home goes to the identifier, not
    // to the row number; Tab on to the quantity and the remark.
    press(Qt::Key_Down);
    ASSERT_EQ(g.DataRowCount(), 18);
    EXPECT_EQ(at(), qMakePair(int(ColMaterial), 18));
    press(Qt::Key_Home);
    EXPECT_EQ(at(), qMakePair(int(ColKennung), 18));
    type("Regal");
    press(Qt::Key_Tab);
    type("2");
    press(Qt::Key_Tab);
    type("links");
    // Return moves on too: below the last row into a new one.
    press(Qt::Key_Return);
    ASSERT_EQ(g.DataRowCount(), 19);
    EXPECT_EQ(at(), qMakePair(int(ColBemerkung), 19));
    // A key typed on the row number goes into the identifier.
    g.SetCurrent(0, 19);
    parts->syncSelectionToView();
    type("Boden");
    press(Qt::Key_Tab);
    type("1");
    press(Qt::Key_Return);
    EXPECT_EQ(g.Cell(0, 19), "");
    EXPECT_EQ(g.Cell(ColKennung, 19), "Boden");
    EXPECT_EQ(g.Cell(ColMenge, 19), "1");
    // Return in the empty row 20 stays there: no second empty row.
    ASSERT_EQ(g.DataRowCount(), 20);
    press(Qt::Key_Return);
    press(Qt::Key_Down);
    EXPECT_EQ(g.DataRowCount(), 20);
    EXPECT_EQ(at().second, 20);
    // Shift+Tab from the identifier goes to the last cell of the row above,
    // Tab there into the next row's identifier (never the row number).
    press(Qt::Key_Home);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(at().second, 19);
    EXPECT_NE(at().first, 0);
    press(Qt::Key_Tab);
    EXPECT_EQ(at(), qMakePair(int(ColKennung), 20));
    // Tab in the last cell of a filled last row opens a new row.
    type("Deckel");
    press(Qt::Key_Tab);
    press(Qt::Key_Escape); // the quantity's editor Tab opened
    press(Qt::Key_End);
    press(Qt::Key_Tab);
    EXPECT_EQ(g.DataRowCount(), 21);
    EXPECT_EQ(at(), qMakePair(int(ColKennung), 21));

    // Row 17 is as it was; the typed rows hold their values in their columns.
    for (int c = 1; c < g.ColCount(); ++c)
        EXPECT_EQ(g.Cell(c, 17), lastRow.at(c - 1)) << c;
    EXPECT_EQ(g.Cell(ColKennung, 18), "Regal");
    EXPECT_EQ(g.Cell(ColMenge, 18), "2");
    EXPECT_EQ(g.Cell(ColBemerkung, 18), "links");
    EXPECT_TRUE(seam->askedTexts().filter("keine Zahl").isEmpty()) << seam->askedTexts().join('|').toStdString();

    // The saved file, read back: each value in its field.
    Order().CurrentOrderFile = home.file("Neu.WOP");
    ASSERT_TRUE(Speichern1Click());
    const QStringList lines = QString::fromLatin1(home.readFile("Neu.WOP")).split("\r\n");
    const qsizetype first = lines.indexOf("|") + 1;
    ASSERT_GT(first, 0);
    EXPECT_TRUE(lines.at(first + 16).startsWith("Schubkastenauszug|3|Unterschrank|SCHUBKASTENAUSZUG 500|"));
    EXPECT_TRUE(lines.at(first + 17).startsWith("Regal|2|links||")) << lines.at(first + 17).toStdString();
    EXPECT_TRUE(lines.at(first + 18).startsWith("Boden|1|||")) << lines.at(first + 18).toStdString();
    EXPECT_TRUE(lines.at(first + 19).startsWith("Deckel|||")) << lines.at(first + 19).toStdString();
}

// Rows marked and copied from either grid, pasted below its last row, hold
// their values in their own columns, and stand in the saved file where the
// window shows them.
TEST_F(MainWindowTest, RowsCopiedAndPastedLandInTheirColumnsAndWhereTheyAreShown)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path()});
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    OrderFileRead(home.file("Kueche.WOP"));
    const auto press = [](int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), m);
    };
    const auto rowOf = [](OrderGrid& g, int row) {
        QStringList cells;
        for (int c = 1; c < g.ColCount(); ++c)
            cells << g.Cell(c, row);
        return cells;
    };
    const struct {
        OrderGrid& grid;
        TMyGrid* view;
        const char* copy;
        const char* paste;
    } grids[] = {{Order().SG_Quorix, w.SG_QuorixView(), "MarkierteZeilekopieren1", "MarkierteZeileeinfuegen1"},
                 {Order().SG_Zusatz, w.SG_ZusatzView(), "MarkierteZeilekopieren2", "MarkierteZeileeinfuegen2"}};
    for (const auto& c : grids) {
        SCOPED_TRACE(c.copy);
        OrderGrid& g = c.grid;
        const int last = g.DataRowCount();
        ASSERT_GE(last, 5);
        const QStringList first = rowOf(g, 1), second = rowOf(g, 2);
        // Rows 1 and 2 marked with Shift+Down, as a worker marks them.
        c.view->setFocus();
        g.SetCurrent(1, 1);
        c.view->syncSelectionToView();
        press(Qt::Key_Down, Qt::ShiftModifier);
        press(Qt::Key_Down, Qt::ShiftModifier);
        ASSERT_EQ(SelectedDataRows(g), (QList<int>{1, 2}));
        w.findChild<QAction*>(QString::fromLatin1(c.copy))->trigger();
        // A new row below the last, and the rows pasted there.
        g.SetCurrent(1, last);
        c.view->syncSelectionToView();
        press(Qt::Key_Down);
        ASSERT_EQ(g.DataRowCount(), last + 1);
        w.findChild<QAction*>(QString::fromLatin1(c.paste))->trigger();
        EXPECT_EQ(rowOf(g, last + 1), first);
        EXPECT_EQ(rowOf(g, last + 2), second);
        // The data rows follow the rows on screen: the empty row is below them.
        for (int r = 1; r <= g.DataRowCount(); ++r)
            EXPECT_EQ(g.DisplayRowOf(r), r) << r;
    }
    EXPECT_TRUE(seam->askedTexts().isEmpty()) << seam->askedTexts().join('|').toStdString();

    // The saved file, read back: the pasted rows as the rows they copy, after the last row.
    Order().CurrentOrderFile = home.file("Neu.WOP");
    ASSERT_TRUE(Speichern1Click());
    const QStringList lines = QString::fromLatin1(home.readFile("Neu.WOP")).split("\r\n");
    const qsizetype parts = lines.indexOf("|") + 1;
    ASSERT_GT(parts, 0);
    EXPECT_EQ(lines.at(parts + 17), lines.at(parts));
    EXPECT_EQ(lines.at(parts + 18), lines.at(parts + 1));
    EXPECT_TRUE(lines.at(parts + 17).startsWith("US Seite|8|Unterschrank|MELAMIN 19 ANTHRAZIT|720|560|")) << lines.at(parts + 17).toStdString();
    const qsizetype extras = lines.indexOf("\"---\"") + 1;
    ASSERT_GT(extras, 0);
    EXPECT_EQ(lines.at(extras + 5), "TOPFBAND 110|24|Stk|3,45|A|");
    EXPECT_EQ(lines.at(extras + 6), lines.at(extras + 1));
}

// An order opened again (or another order) is shown from its first row and
// column, whatever row the grid was scrolled to before.
TEST_F(MainWindowTest, AnOrderOpenedIsShownFromItsFirstRow)
{
    TForm1 w;
    start(w, {"/HOME=" + home.path()});
    w.resize(900, 500);
    w.show();
    OrderFileRead(home.file("Kueche.WOP"));
    TMyGrid* parts = w.SG_QuorixView();
    QApplication::processEvents();
    ASSERT_GT(parts->verticalScrollBar()->maximum(), 0) << "the grid shows every row: nothing to scroll";
    Order().SG_Quorix.SetCurrent(ColBreite, 17);
    parts->syncSelectionToView();
    parts->scrollTo(parts->currentIndex());
    parts->verticalScrollBar()->setValue(parts->verticalScrollBar()->maximum());
    parts->horizontalScrollBar()->setValue(parts->horizontalScrollBar()->maximum());
    ASSERT_GT(parts->verticalScrollBar()->value(), 0);
    OrderFileRead(home.file("Kueche.WOP"));
    QApplication::processEvents();
    EXPECT_EQ(parts->verticalScrollBar()->value(), 0);
    EXPECT_EQ(parts->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(parts->currentIndex().row(), 0);
    EXPECT_EQ(parts->Model()->dataColOfIndex(parts->currentIndex().column()) - 1, int(ColKennung));
}
