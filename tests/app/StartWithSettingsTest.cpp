// The program started as it starts for a user (its forms, its calls between
// the parts, StartUp) on a copy of the demo folder whose QUORIX.INI and
// USER.INI a case changes; the case reads back what the windows show.
#include "app/Application.h"
#include "app/CloseQuery.h"
#include "app/MainWindow.h"
#include "app/SettingsDialog.h"
#include "app/StartUp.h"
#include "workspace/NewOrder.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "workspace/ToolDialogRunner.h"
#include "foundation/Calculator.h"
#include "foundation/DataModule.h"
#include "foundation/Logs.h"
#include "foundation/Grid.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "platform/Codepage.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/ProgramState.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "masterdata/MasterDataCheck.h"
#include "masterdata/MasterDataEditor.h"
#include "masterdata/Services.h"
#include "optimiser/OptimisationRun.h"
#include "optimiser/OptimisationSetupDialog.h"
#include "optimiser/PlansTab.h"
#include "reports/LabelFile.h"
#include "reports/PrintDispatch.h"
#include "reports/PrintSelection.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QSplitterHandle>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class StartWithSettingsTest : public StartedProgramTest {
protected:
    void TearDown() override
    {
        import_dialog() = TExportDialogState();
        StartedProgramTest::TearDown();
    }
    void eraseMainSection(const QString& section)
    {
        platform::IniFile ini(home.file("QUORIX.INI"));
        ini.EraseSection(section);
    }
    QString userValue(const QString& section, const QString& key) const
    {
        const platform::IniFile ini(home.file("USER.INI"));
        return ini.ReadString(section, key, QStringLiteral("-"));
    }
    // Drags the divider of a vertical splitter by dy pixels with the mouse.
    static void dragDivider(QSplitter* splitter, int dy)
    {
        ASSERT_NE(splitter, nullptr);
        QSplitterHandle* handle = splitter->handle(1);
        const QPointF from = handle->rect().center();
        const QPointF to = from + QPointF(0, dy);
        QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
        QCoreApplication::processEvents();
    }
    bool tabShown(const char* page) const
    {
        QTabWidget* pages = Form1->PageControl1();
        return pages->isTabVisible(pages->indexOf(pages->findChild<QWidget*>(QString::fromLatin1(page))));
    }
};

} // namespace

TEST_F(StartWithSettingsTest, HeaderFieldsNotesAndPrintCaptionsFollowTheMainSettingsFile)
{
    // The demo as it is: every header field open, both notes grids and their page.
    start();
    for (const char* name : {"Kunde", "KalkAuswahl", "Preisauswahl"})
        EXPECT_TRUE(child<QComboBox>(name)->isEnabled()) << name;
    EXPECT_TRUE(tabShown("TabSheet11"));
    EXPECT_FALSE(child<QWidget>("Notiz1")->isHidden());
    EXPECT_EQ(FO_Drucken().RasterStueckliste1CheckBox->text(), "RasterStückliste");
    EXPECT_TRUE(child<QPushButton>("NeuerKunde")->isEnabled());
    // The print dialog (PDF documents off) shows the grid parts lists on the
    // page it opens on, under the names the settings give them.
    QStringList shown;
    const std::function<int(QDialog&)> keptExec = PrintDialogExec();
    PrintDialogExec() = [&shown](QDialog& d) {
        d.show();
        QCoreApplication::processEvents();
        if (auto* f = dynamic_cast<TFO_Drucken*>(&d)) {
            shown << f->PC_listen->currentWidget()->objectName();
            for (QCheckBox* box : {f->RasterStueckliste1CheckBox, f->RasterStueckliste2CheckBox})
                if (box->isVisible() && f->PC_listen->currentWidget()->isAncestorOf(box))
                    shown << box->text();
        } else if (auto* f = dynamic_cast<TFormularauswahl*>(&d)) {
            for (int i = 0; i < f->FormularPageControl->count(); ++i)
                if (f->FormularPageControl->isTabVisible(i))
                    shown << f->FormularPageControl->tabText(i);
            if (f->Zusatz->isVisible())
                shown << f->Zusatz->text();
        }
        d.hide();
        return 0;
    };
    Form1->findChild<QAction*>("ToolButton5")->trigger();
    EXPECT_EQ(shown, QStringList({"Auftragslisten", "RasterStückliste", "RasterStückliste2"}));
    close();

    setMain("Grundwerte", "KundeEingeben", "0");
    setMain("Grundwerte", "KalkulationEingeben", "0");
    setMain("Grundwerte", "PreisEingeben", "0");
    setMain("Grundwerte", "RasterStückliste", "Gitterroste Halle 1");
    setMain("Grundwerte", "RasterStückliste2", "Gitterroste Halle 2");
    eraseMainSection("NOTIZ1");
    eraseMainSection("NOTIZ2");
    setMain("NOTIZ2", "0", "Nur eine Überschrift");
    start();
    for (const char* name : {"Kunde", "KalkAuswahl", "Preisauswahl"})
        EXPECT_FALSE(child<QComboBox>(name)->isEnabled()) << name;
    // Without notes the grids and the page "Notizen" are gone; the order text stays.
    EXPECT_TRUE(child<QWidget>("Notiz1")->isHidden());
    EXPECT_TRUE(child<QWidget>("Notiz2")->isHidden());
    EXPECT_FALSE(tabShown("TabSheet11"));
    EXPECT_TRUE(tabShown("TextTabSheet"));
    EXPECT_EQ(FO_Drucken().RasterStueckliste1CheckBox->text(), "Gitterroste Halle 1");
    EXPECT_EQ(FO_Drucken().RasterStueckliste2CheckBox->text(), "Gitterroste Halle 2");
    // No customer may be typed, so none may be created from here.
    EXPECT_FALSE(child<QPushButton>("NeuerKunde")->isEnabled());
    shown.clear();
    Form1->findChild<QAction*>("ToolButton5")->trigger();
    EXPECT_EQ(shown, QStringList({"Auftragslisten", "Gitterroste Halle 1", "Gitterroste Halle 2"}));
    EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join('|').toStdString();
    close();

    // PDF documents on: the print selection shows its page "Zusatz" while the
    // settings ask for it, and not when they no longer do.
    setMain("Drucker", "PDF", "1");
    for (const char* extra : {"1", "0"}) {
        setMain("Grundwerte", "DruckenZusatz", extra);
        start();
        shown.clear();
        Form1->findChild<QAction*>("ToolButton5")->trigger();
        EXPECT_EQ(shown, QString(extra) == "1"
                             ? QStringList({"Ausdruck", "Schnittplan", "Stammdaten", "Zusatz", "Zusatz"})
                             : QStringList({"Ausdruck", "Schnittplan", "Stammdaten"}));
        close();
    }
    PrintDialogExec() = keptExec;
}

// USER.INI [Fenster]: the main window's place and size, the heights of the
// extra-items grid and of the assemblies panel and the drawing arrangement
// come from the file at the start, and the close writes back what the user
// made of them.
TEST_F(StartWithSettingsTest, WindowPlaceSizeAndArrangementComeFromTheUserFileAndGoBackAtTheClose)
{
    setUser("Fenster", "Höhe", "820");
    setUser("Fenster", "Breite", "1400");
    setUser("Fenster", "Oben", "40");
    setUser("Fenster", "Links", "30");
    setUser("Fenster", "Zusatzhöhe", "150");
    setUser("Fenster", "BGRhöhe", "222");
    setUser("Fenster", "BildAnordnung", "2");
    start();
    EXPECT_EQ(Form1->geometry(), QRect(30, 40, 1400, 820));
    EXPECT_EQ(child<QWidget>("SG_Zusatz")->height(), 150);
    auto* arrange = child<QComboBox>("Anordnung");
    EXPECT_EQ(arrange->currentIndex(), 2);
    EXPECT_FALSE(child<QWidget>("BGRImage2")->isHidden());
    Form1->PageControl1()->setCurrentWidget(child<QWidget>("TabSheet9"));
    QCoreApplication::processEvents();
    EXPECT_EQ(child<QWidget>("BGRPanel")->height(), 222);

    // The user drags the divider of the assemblies panel, goes back to the
    // order, moves and sizes the window, drags the divider above the extra
    // items and puts the drawings side by side; the close keeps all of it.
    dragDivider(child<QSplitter>("BGRSplitter"), -42);
    Form1->PageControl1()->setCurrentIndex(0);
    Form1->setGeometry(60, 50, 1500, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(child<QWidget>("SG_Zusatz")->height(), 150); // the window's growth goes to the parts
    dragDivider(child<QSplitter>("Splitter1"), -60);
    arrange->setCurrentIndex(1);
    close();
    EXPECT_EQ(userValue("Fenster", "Links"), "60");
    EXPECT_EQ(userValue("Fenster", "Oben"), "50");
    EXPECT_EQ(userValue("Fenster", "Breite"), "1500");
    EXPECT_EQ(userValue("Fenster", "Höhe"), "900");
    EXPECT_EQ(userValue("Fenster", "Zusatzhöhe"), "210");
    EXPECT_EQ(userValue("Fenster", "BGRhöhe"), "180");
    EXPECT_EQ(userValue("Fenster", "BildAnordnung"), "1");

    // The next start shows them again.
    start();
    EXPECT_EQ(Form1->geometry(), QRect(60, 50, 1500, 900));
    EXPECT_EQ(child<QWidget>("SG_Zusatz")->height(), 210);
    EXPECT_EQ(child<QComboBox>("Anordnung")->currentIndex(), 1);
    Form1->PageControl1()->setCurrentWidget(child<QWidget>("TabSheet9"));
    QCoreApplication::processEvents();
    EXPECT_EQ(child<QWidget>("BGRPanel")->height(), 180);
}

TEST_F(StartWithSettingsTest, AUsersFirstStartKeepsTheWindowsOwnSizeAndWritesItAtTheClose)
{
    start();
    const QRect own = Form1->geometry();
    EXPECT_GT(own.width(), 400);
    close();
    EXPECT_EQ(userValue("Fenster", "Breite"), QString::number(own.width()));
    EXPECT_EQ(userValue("Fenster", "Höhe"), QString::number(own.height()));
}

TEST_F(StartWithSettingsTest, TheSetUpDialogShowsGratingPalletOrderAndLoadAreaAsTheSettingsSay)
{
    start();
    ASSERT_NE(OptForm(), nullptr);
    EXPECT_FALSE(OptForm()->GFK->isVisibleTo(OptForm()));
    EXPECT_FALSE(OptForm()->ReihenfolgePanel->isVisibleTo(OptForm()));
    EXPECT_FALSE(OptForm()->Start_LFEditor->isVisibleTo(OptForm()));
    close();

    setMain("Version", "Quorix_Version", "LFT 2");
    setMain("Optimierung", "Gitterrostraster", "1");
    // The per-user file's pallet order replaces the main file's.
    setUser("Optimierung", "NachReihenfolge", "J");
    setUser("Optimierung", "GruppenReihenfolge", "A B C");
    start();
    EXPECT_TRUE(OptForm()->GFK->isVisibleTo(OptForm()));
    EXPECT_TRUE(OptForm()->ReihenfolgePanel->isVisibleTo(OptForm()));
    EXPECT_EQ(OptForm()->Palettenreihenfolge->text(), "A B C");
    EXPECT_TRUE(OptForm()->Start_LFEditor->isVisibleTo(OptForm()));
}

TEST_F(StartWithSettingsTest, ANewOrderForAChosenCustomerIsNamedAfterItAndNeuerKundeOpensTheCustomerEntry)
{
    start();
    QStringList shown;
    // "Kunde auswählen": Innenausbau Özkan KG (key OEZKAN, second calculation scheme).
    SetToolDialogRunner([&](QDialog& d) {
        shown << d.objectName();
        d.findChild<QComboBox*>("Kundenauswahl")->setEditText("OEZKAN");
        return int(ToolResultOk);
    });
    Form1->findChild<QAction*>("Neu1")->trigger();
    EXPECT_EQ(shown, QStringList{"kunden_form"});
    EXPECT_EQ(Order().CurrentOrderFile, "Innenausbau Özkan KG");
    EXPECT_EQ(Order().Header.text("Kunde"), "OEZKAN");
    EXPECT_EQ(Order().Header.index("KalkAuswahl"), 1);
    EXPECT_TRUE(Order().Header.text("Adresse").startsWith("Innenausbau Özkan KG"));
    EXPECT_EQ(Form1->windowTitle(), "Morvi [STD] Innenausbau Özkan KG");

    // "Neuer Kunde": the master-data editor opens on a new customer record;
    // closed unseen, it keeps no customer, and the order is for none.
    shown.clear();
    bool newCustomerRecord = false;
    SetToolDialogRunner([&](QDialog& d) {
        shown << d.objectName();
        if (auto* kunde = d.findChild<QComboBox*>("Kundenauswahl")) {
            kunde->setEditText("WALTER");
            return int(ToolResultYes);
        }
        auto* editor = dynamic_cast<TStammdatenForm*>(&d);
        newCustomerRecord = editor && editor->Table() == Kunden && editor->RecordPageActive();
        return int(QDialog::Rejected);
    });
    Form1->findChild<QAction*>("Neu1")->trigger();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0), "kunden_form");
    EXPECT_TRUE(newCustomerRecord) << shown.at(1).toStdString();
    EXPECT_EQ(Order().Header.text("Kunde"), "");
    EXPECT_FALSE(LocateKey("WALTER", Kunden));
    EXPECT_EQ(Order().CurrentOrderFile, "");
    EXPECT_EQ(Order().Header.index("KalkAuswahl"), 0);
}

// The customer entry as a worker meets it: "Neu", "Wagner" typed in "Kunde
// auswählen", "Neuer Kunde". The entry shows the name typed; emptying the
// name and saving is refused with a message and writes nothing; the customer
// saved with a street is in Kunden.DAT, and the new order is for him.
TEST_F(StartWithSettingsTest, TheCustomerEntryTakesTheTypedNameAndKeepsOnlyNamedCustomers)
{
    start();
    const QByteArray customersBefore = home.readFile("Kunden.DAT");
    QString shownName, shownKey, refusedWith;
    QByteArray afterRefusal;
    bool stayedOpen = false;
    SetToolDialogRunner([&](QDialog& d) {
        if (auto* choice = d.findChild<QComboBox*>("Kundenauswahl")) {
            d.show();
            QTest::keyClicks(choice->lineEdit(), "Wagner");
            QTest::mouseClick(d.findChild<QPushButton*>("BitBtn3"), Qt::LeftButton);
            return d.result();
        }
        auto* editor = dynamic_cast<TStammdatenForm*>(&d);
        if (!editor)
            return int(QDialog::Rejected);
        editor->show();
        auto* name = qobject_cast<QLineEdit*>(editor->Record->BoundControl(1));
        auto* street = qobject_cast<QLineEdit*>(editor->Record->BoundControl(2));
        auto* key = qobject_cast<QLineEdit*>(editor->Record->BoundControl(5));
        if (!name || !street || !key)
            return int(QDialog::Rejected);
        shownName = name->text();
        shownKey = key->text();
        // The name emptied, a street typed, "Speichern".
        name->setFocus();
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Delete);
        QTest::keyClicks(street, "Gartenweg 1");
        seam->clearAsked();
        QTest::mouseClick(editor->SpeedButtonSave, Qt::LeftButton);
        refusedWith = seam->askedTexts().join("\n");
        afterRefusal = home.readFile("Kunden.DAT");
        // The name typed again, and the window closed: the customer is kept.
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, "Wagner Holzbau");
        QTest::mouseClick(editor->SpeedButtonSave, Qt::LeftButton);
        editor->close();
        stayedOpen = editor->isVisible();
        return editor->result();
    });
    Form1->findChild<QAction*>("Neu1")->trigger();
    EXPECT_EQ(shownName, "Wagner");
    EXPECT_EQ(shownKey, "Wagner");
    EXPECT_EQ(refusedWith, "Kunde darf nicht leer sein.");
    EXPECT_EQ(afterRefusal, customersBefore);
    EXPECT_FALSE(stayedOpen);
    const QString customers = codepage::fromAnsi(home.readFile("Kunden.DAT"));
    EXPECT_TRUE(customers.contains("Wagner Holzbau|Gartenweg 1|||Wagner|")) << customers.toStdString();
    EXPECT_FALSE(customers.contains("KUNDE ")) << customers.toStdString();
    EXPECT_EQ(Order().Header.text("Kunde"), "Wagner");
    EXPECT_TRUE(Order().Header.text("Adresse").startsWith("Wagner Holzbau")) << Order().Header.text("Adresse").toStdString();
}

// The settings dialog, the set-up dialog and the master-data editor open at
// one place each time: first centred on the main window, then where they
// stood when they were closed (moved there by the worker or not).
TEST_F(StartWithSettingsTest, DialogsOpenWhereTheyWereClosed)
{
    // A registry of the test's own: no place an earlier case kept.
    platform::setRegistryFolder(home.file("registry"));
    start();
    Form1->move(60, 40);
    QCoreApplication::processEvents();
    const QPoint centre = Form1->frameGeometry().center();
    // Centred on the main window as far as the screen allows.
    auto near = [&centre](const QWidget* w) {
        const QRect screen = w->screen()->availableGeometry();
        const QPoint c(std::clamp(centre.x(), screen.left() + w->width() / 2, std::max(screen.left() + w->width() / 2, screen.right() - w->width() / 2)),
                       std::clamp(centre.y(), screen.top() + w->height() / 2, std::max(screen.top() + w->height() / 2, screen.bottom() - w->height() / 2)));
        return (w->geometry().center() - c).manhattanLength() <= 40;
    };
    // (The set-up dialog may have been shown by an earlier case of this
    // process: only the settings dialog is new here.)
    const std::function<QWidget*()> opens[] = {
        [] { ShowSettingsDialog(); return static_cast<QWidget*>(FO_Grundwerte()); },
        [] { OptimiseToolButtonClick(); return static_cast<QWidget*>(OptForm()); }};
    for (const auto& open : opens) {
        QWidget* d = open();
        QCoreApplication::processEvents();
        SCOPED_TRACE(d->objectName().toStdString());
        if (d == FO_Grundwerte()) {
            EXPECT_TRUE(near(d)) << d->x() << "," << d->y();
        }
        const QPoint first = d->pos();
        d->close();
        EXPECT_EQ(open()->pos(), first);
        d->move(first + QPoint(30, 20));
        d->close();
        EXPECT_EQ(open()->pos(), first + QPoint(30, 20));
        d->close();
    }
    // The editor keeps its place from one opening to the next.
    QList<QPoint> places;
    bool centred = false;
    SetToolDialogRunner([&](QDialog& d) {
        if (places.isEmpty())
            centred = near(&d);
        places << d.pos();
        d.move(d.pos() + QPoint(30, 20));
        return int(QDialog::Rejected);
    });
    ShowStammdaten(Platten, 0, QString());
    ShowStammdaten(Platten, 0, QString());
    platform::setRegistryFolder(QString());
    ASSERT_EQ(places.size(), 2);
    EXPECT_TRUE(centred);
    EXPECT_EQ(places.at(1), places.at(0) + QPoint(30, 20));
}

// A dialog keeps its place across starts: the settings dialog, the set-up
// dialog and the customer choice ("Kunde auswählen") open after a restart
// where the worker left them, however the main window stands.
TEST_F(StartWithSettingsTest, DialogsOpenWhereTheyWereClosedAlsoAfterARestart)
{
    const std::function<QWidget*()> opens[] = {
        [] { ShowSettingsDialog(); return static_cast<QWidget*>(FO_Grundwerte()); },
        [] { OptimiseToolButtonClick(); return static_cast<QWidget*>(OptForm()); }};
    // Opens each dialog, lets `act` move it or not, notes where it stands
    // and closes it.
    const auto visitDialogs = [&opens](const std::function<void(QWidget&)>& act) {
        QList<QPoint> places;
        const auto visit = [&](QWidget& d) {
            QCoreApplication::processEvents();
            act(d);
            places << d.pos();
        };
        for (const auto& open : opens) {
            QWidget* d = open();
            visit(*d);
            d->close();
        }
        SetToolDialogRunner([&](QDialog& d) {
            d.show();
            visit(d);
            d.hide();
            return int(QDialog::Rejected);
        });
        Form1->findChild<QAction*>("Neu1")->trigger();
        SetToolDialogRunner({});
        return places;
    };
    platform::setRegistryFolder(home.file("registry"));
    start();
    Form1->move(60, 40);
    const QList<QPoint> left = visitDialogs([](QWidget& d) { d.move(d.pos() + QPoint(45, 35)); });
    close();
    start();
    Form1->move(300, 200);
    const QList<QPoint> opened = visitDialogs([](QWidget&) {});
    platform::setRegistryFolder(QString());
    ASSERT_EQ(left.size(), 3);
    EXPECT_EQ(opened, left);
}

// An order never saved (an import whose saving was declined) is not named as
// the order of the next start, which then opens without a message; an order
// on disk is.
TEST_F(StartWithSettingsTest, OnlyAnOrderOnDiskIsOpenedAtTheNextStart)
{
    start();
    Order().CurrentOrderFile = "liste.WOP";
    Order().SG_Quorix.SetCell(ColKennung, 1, "Seite");
    Order().MarkOrderModified(true);
    seam->queueButton(platform::Button::No); // "Soll die Datei liste.WOP gespeichert werden?"
    close();
    EXPECT_FALSE(QFileInfo::exists(home.file("liste.WOP")));
    EXPECT_EQ(userValue("Version", "Aktuelle Datei"), "");
    seam->clearAsked();
    start();
    EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join("|").toStdString();
    EXPECT_EQ(Order().CurrentOrderFile, "");
    OrderFileRead(home.file("Kueche.WOP"));
    close();
    EXPECT_EQ(userValue("Version", "Aktuelle Datei"), home.file("Kueche.WOP"));
}

TEST_F(StartWithSettingsTest, ThePlansAreDrawnAgainWhenTheSettingsDialogCloses)
{
    start();
    OrderFileRead(home.file("Kueche.WOP"));
    Form1->findChild<QAction*>("Optimieren1")->trigger();
    ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    ASSERT_EQ(Form1->PageControl1()->currentWidget()->objectName(), "TabSheet7");
    QWidget* plan = child<QWidget>("Zeichnen");
    QCoreApplication::processEvents();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    plan->installEventFilter(&counter);
    // The paintings of the plan while the settings dialog closes.
    auto paintsAtClose = [&counter] {
        ShowSettingsDialog();
        QCoreApplication::processEvents();
        counter.paints = 0;
        FO_Grundwerte()->close();
        QCoreApplication::processEvents();
        return counter.paints;
    };
    EXPECT_GT(paintsAtClose(), 0);
    // On another page nothing is drawn.
    Form1->PageControl1()->setCurrentIndex(0);
    EXPECT_EQ(paintsAtClose(), 0);
    plan->removeEventFilter(&counter);
}

// A database: the connection text is shown (never its password), the refresh
// timer runs with [Version] Refresh, and the bars of a database that keeps
// them under "Längenwerkstoff" are the program's bars.
TEST_F(StartWithSettingsTest, ADatabaseWithItsBarsUnderLaengenwerkstoffShowsThemAndTheConnectionWithoutItsPassword)
{
    const QString text = "Provider=SQLite;Data Source=" + home.file("alt.db") + ";Password=Geheim7";
    {
        // A database that keeps its bars under "Längenwerkstoff".
        Program().DatabaseMode = true;
        Program().DatabaseString = text;
        QString error;
        ASSERT_TRUE(QuorixDataModule().Connect(text, &error)) << error.toStdString();
        {
            QSqlQuery q(QSqlDatabase::database(QuorixDataModule().ConnectionName()));
            ASSERT_TRUE(q.exec("ALTER TABLE Laengenwerkstoff RENAME TO \"Längenwerkstoff\""));
            ASSERT_TRUE(q.exec("INSERT INTO \"Längenwerkstoff\" (Laengenwerkstoff, Gruppe) VALUES ('ALU 40X40', 'Alu')"));
        }
        QuorixDataModule().Disconnect();
        Program().reset();
    }
    setMain("Version", "Datenbank", text);
    setMain("Version", "Refresh", "1");
    start();
    ASSERT_TRUE(Program().DatabaseMode);
    ASSERT_NE(Stangen, nullptr);
    EXPECT_TRUE(LocateKey("ALU 40X40", Stangen));
    EXPECT_EQ(Stangen->Table()->TableName(), "Längenwerkstoff");
    const QStringList tables = QSqlDatabase::database(QuorixDataModule().ConnectionName()).tables();
    EXPECT_FALSE(tables.contains("Laengenwerkstoff")) << tables.join(',').toStdString();
    // The master tables are read through the data module's connection.
    EXPECT_EQ(Platten->Table()->ConnectionName(), QuorixDataModule().ConnectionName());

    auto* id = child<QPlainTextEdit>("DatenbankID");
    EXPECT_FALSE(id->isHidden());
    EXPECT_EQ(id->toPlainText(),
              "Provider=SQLite;Data Source=" + home.file("alt.db") + ";Password=****\nRefresh=1 Sec");
    EXPECT_TRUE(QuorixDataModule().RefreshTimer.isActive());
    EXPECT_EQ(QuorixDataModule().RefreshTimer.interval(), 1000);
    // Another program adds a bar: within the refresh time the program has it.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "anderesProgramm");
        other.setDatabaseName(home.file("alt.db"));
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec("INSERT INTO \"Längenwerkstoff\" (Laengenwerkstoff, Gruppe) VALUES ('ALU 50X50', 'Alu')"));
    }
    QSqlDatabase::removeDatabase("anderesProgramm");
    EXPECT_FALSE(LocateKey("ALU 50X50", Stangen));
    QElapsedTimer waited;
    waited.start();
    while (!LocateKey("ALU 50X50", Stangen) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(LocateKey("ALU 50X50", Stangen));
    close();

    // Text tables: no connection text, no timer.
    setMain("Version", "Datenbank", "");
    setMain("Version", "Refresh", "0");
    start();
    EXPECT_TRUE(child<QPlainTextEdit>("DatenbankID")->isHidden());
    EXPECT_FALSE(QuorixDataModule().RefreshTimer.isActive());
}

// The settings dialog's material list follows the set-up dialog's "mit
// Oberfläche": ticked, the coatings of the rows are listed too.
TEST_F(StartWithSettingsTest, TheSettingsDialogListsTheCoatingsWhenTheSetUpDialogOptimisesThem)
{
    start();
    OrderFileRead(home.file("Kueche.WOP"));
    Order().SG_Quorix.SetCell(ColBelagOben, 1, "HPL 0,8 WEISS");
    auto listed = [] {
        ShowSettingsDialog();
        QCoreApplication::processEvents();
        GridModel* m = FO_Grundwerte()->gridModel("SG_Optionen");
        QStringList materials;
        for (int r = 1; r <= m->Rows(); ++r)
            materials << m->CellText(1, r);
        FO_Grundwerte()->close();
        return materials;
    };
    OptForm()->CB_furnier_optimieren->setChecked(false);
    const QStringList without = listed();
    EXPECT_TRUE(without.contains("MELAMIN 19 ANTHRAZIT"));
    EXPECT_FALSE(without.contains("HPL 0,8 WEISS"));
    OptForm()->CB_furnier_optimieren->setChecked(true);
    const QStringList with = listed();
    EXPECT_TRUE(with.contains("HPL 0,8 WEISS"));
    EXPECT_EQ(with.size(), without.size() + 1);
}

// Every window of the program has a German title, never the name of its
// form in the code, and no page of a window shows two controls of one
// caption: a user tells them by what they say.
TEST_F(StartWithSettingsTest, EveryWindowHasAGermanTitleAndNoPageACaptionTwice)
{
    start();
    // Beside the windows of the start, those made on first use.
    TCalculatorForm calculator;
    TPlattenAbfrageForm boardQuestion;
    TLogForm log;
    fo_etikettendef();
    static const QRegularExpression codeName(QStringLiteral(R"([a-zäöüß][A-ZÄÖÜ]|_|\bForm\b|\bPopup\b|\bCalculator\b)"));
    int windows = 0;
    for (QWidget* w : QApplication::allWidgets()) {
        if (!w->isWindow() || !(qobject_cast<QDialog*>(w) || qobject_cast<QMainWindow*>(w) || w == &log))
            continue;
        ++windows;
        const QString title = w->windowTitle();
        SCOPED_TRACE(w->objectName().toStdString() + ": \"" + title.toStdString() + "\"");
        EXPECT_FALSE(title.trimmed().isEmpty());
        EXPECT_FALSE(codeName.match(title).hasMatch());
        // The controls of each page (a tab's page, else the window).
        QHash<QWidget*, QStringList> captions;
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (b->window() != w || b->text().isEmpty() || qobject_cast<QToolButton*>(b) || b->text() == QLatin1String("..."))
                continue;
            // Told apart by their box's title or their page.
            QWidget* page = w;
            for (QWidget* p = b->parentWidget(); p && p != w; p = p->parentWidget()) {
                auto* box = qobject_cast<QGroupBox*>(p);
                if ((box && !box->title().isEmpty()) || qobject_cast<QStackedWidget*>(p->parentWidget())) {
                    page = p;
                    break;
                }
            }
            captions[page] << QString(b->text()).remove(QLatin1Char('&'));
        }
        for (auto it = captions.cbegin(); it != captions.cend(); ++it) {
            QStringList seen;
            for (const QString& c : it.value()) {
                EXPECT_FALSE(seen.contains(c)) << "\"" << c.toStdString() << "\" twice on " << it.key()->objectName().toStdString();
                seen << c;
            }
        }
    }
    EXPECT_GE(windows, 9);
}
