// The order import command: the type table, the dispatch to the readers, the
// import dialog's preparation and values, the sheet choice and the archive.

#include "tests/masterdata/OrderImportFixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

TEST_F(OrderImportTest, TypeTableFilterAndCodes)
{
    ASSERT_EQ(ImportTypeTable().size(), 31);
    EXPECT_TRUE(Frame().ImportFilter.startsWith(
        QStringLiteral("Andere Auftragsdateien|*.IMP|AO/TP-Files|*.CSV|Excel-Import|*.XLS*|")));
    int entry = -1;
    EXPECT_EQ(ImportCodeOfFilter(Frame().ImportFilter, filterIndexOf(QStringLiteral("SmartWOP")), &entry), 25);
    EXPECT_EQ(entry, 27);
    EXPECT_EQ(ImportCodeOfFilter(Frame().ImportFilter, filterIndexOf(QStringLiteral("Excel-Import (Adresse)")), &entry), 25);
    EXPECT_EQ(entry, 3);
    EXPECT_EQ(ImportCodeOfFilter(Frame().ImportFilter, 8, &entry), -1);   // a separator
    EXPECT_EQ(entry, -1);
    EXPECT_EQ(ImportCodeOfFilter(Frame().ImportFilter, 0), -1);
    EXPECT_EQ(ImportCodeOfFilter(Frame().ImportFilter, 99), -1);
    EXPECT_EQ(ImportCodeOfFilter(Frame().ImportFilter, 1), 1);
}

TEST_F(OrderImportTest, EachEntryOfCode25RunsOnlyItsOwnReader)
{
    QStringList ran;
    ImportReaderOfEntry(3) = [&](const QString& f) { ran << QStringLiteral("Adresse ") + f; bringRow(); };
    ImportReaderOfEntry(27) = [&](const QString& f) { ran << QStringLiteral("SmartWOP ") + f; bringRow(); };
    ASSERT_TRUE(home.writeFile(QStringLiteral("in/Liste.XLSX"), "x"));
    for (const QString& type : {QStringLiteral("SmartWOP"), QStringLiteral("Excel-Import (Adresse)")}) {
        ran.clear();
        ImportHooksInForce().ExecImportForm = [&](TImportForm& form) {
            form.FullFileName = home.file(QStringLiteral("in/Liste.XLSX#1"));
            form.FilterIndex = filterIndexOf(type);
            return 1;
        };
        RunOrderImport();
        ASSERT_EQ(ran.size(), 1) << type.toStdString();
        EXPECT_TRUE(ran.first().startsWith(type == QLatin1String("SmartWOP") ? QStringLiteral("SmartWOP")
                                                                               : QStringLiteral("Adresse")));
        EXPECT_TRUE(ran.first().endsWith(home.file(QStringLiteral("in/Liste.XLSX#1"))));
        // A new order named after the imported file, marked modified.
        EXPECT_EQ(Order().CurrentOrderFile, QStringLiteral("Liste.WOP"));
        EXPECT_TRUE(Order().OrderModified);
        EXPECT_EQ(import_dialog().FilterIndex, filterIndexOf(type));
    }
}

TEST_F(OrderImportTest, DialogStartsInTheImportFolderWithThePreviousExtension)
{
    settings::set(QStringLiteral("Importpfad"), QStringLiteral("D:\\in"));
    import_dialog().FileName = QStringLiteral("C:\\a\\b.XLS#0#2");
    QString shown;
    ImportHooksInForce().ExecImportForm = [&](TImportForm& form) {
        shown = form.FullFileName;
        EXPECT_EQ(form.ImportDateiDialog->text(), QStringLiteral("*.XLS"));
        return 2;
    };
    RunOrderImport();
    EXPECT_EQ(shown, QStringLiteral("D:\\in\\*.XLS"));
    EXPECT_FALSE(Order().OrderModified);   // cancelled: nothing happened
}

TEST_F(OrderImportTest, AppendingPlacesRowsAfterTheLastRowAndKeepsTheOrderName)
{
    Order().CurrentOrderFile = QStringLiteral("Alt.WOP");
    Order().SG_Quorix.SetRowCount(4);
    int cursor = 0;
    // Some readers name the order after their file (interiorcad, OSD, Profile2).
    ImportReaderOfEntry(27) = [&](const QString& f) {
        cursor = ImportState().ImportRowCursor;
        SetOrderNameFromFile(f);
        bringRow();
    };
    ASSERT_TRUE(home.writeFile(QStringLiteral("neu.xlsx"), "x"));
    ImportHooksInForce().ExecImportForm = [&](TImportForm& form) {
        form.FullFileName = home.file(QStringLiteral("neu.xlsx"));
        form.FilterIndex = filterIndexOf(QStringLiteral("SmartWOP"));
        form.AuftragHinzufuegen->setChecked(true);
        form.NeuerAuftrag->setChecked(false);
        return 1;
    };
    RunOrderImport();
    EXPECT_EQ(cursor, 4);
    EXPECT_EQ(Order().CurrentOrderFile, QStringLiteral("Alt.WOP"));
    // The name shown (and used by documents and exports) is the order's too.
    EXPECT_EQ(Order().Header.text(QStringLiteral("Auftragsdatei")), OrderFileShortName(QStringLiteral("Alt.WOP")));
}

// The dialog comes up adding to an open order (one with a name or with rows,
// part or extra), so that "OK" alone keeps what the worker has; without one
// it makes a new order named after the file. The choice the dialog comes up
// with is what "OK" does.
TEST_F(OrderImportTest, TheDialogAddsToAnOpenOrderUnlessThereIsNone)
{
    ImportReaderOfEntry(27) = [&](const QString&) { bringRow(); };
    ASSERT_TRUE(home.writeFile(QStringLiteral("neu.xlsx"), "x"));
    const struct {
        const char* order;
        std::function<void()> open;
        bool adds;
        const char* name;    // the order's name afterwards
        QStringList kennung; // the part rows' identifiers afterwards
    } cases[] = {
        {"none", [] {}, false, "neu.WOP", {"Teil"}},
        {"a named order without rows", [] { Order().CurrentOrderFile = QStringLiteral("Alt.WOP"); }, true, "Alt.WOP",
         {"Teil"}},
        {"an unnamed order with a part",
         [] {
             Order().SG_Quorix.SetRowCount(2);
             Order().SG_Quorix.SetCells(ColKennung, 1, QStringLiteral("Alt"));
         },
         true, "", {"Alt", "Teil"}},
        {"an unnamed order with an extra item",
         [] {
             Order().SG_Zusatz.SetRowCount(2);
             Order().SG_Zusatz.SetCells(1, 1, QStringLiteral("1"));
         },
         true, "", {"Teil"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        Order().Reset();
        Order().OrderModified = false;
        c.open();
        EXPECT_EQ(ImportAddsToOpenOrder(), c.adds);
        bool shownAdding = !c.adds;
        ImportHooksInForce().ExecImportForm = [&](TImportForm& form) {
            shownAdding = form.AuftragHinzufuegen->isChecked();
            EXPECT_NE(form.NeuerAuftrag->isChecked(), shownAdding);
            form.FullFileName = home.file(QStringLiteral("neu.xlsx"));
            form.FilterIndex = filterIndexOf(QStringLiteral("SmartWOP"));
            return 1;
        };
        RunOrderImport();
        EXPECT_EQ(shownAdding, c.adds);
        EXPECT_EQ(Order().CurrentOrderFile, QString::fromLatin1(c.name));
        QStringList kennung;
        for (int r : Order().SG_Quorix.FilledRows())
            kennung << Order().SG_Quorix.GetCells(ColKennung, r);
        EXPECT_EQ(kennung, c.kennung);
        EXPECT_EQ(Order().SG_Zusatz.FilledRows().size(), QString::fromLatin1(c.order).contains("extra") ? 1 : 0);
        EXPECT_TRUE(Order().OrderModified);
    }
}

TEST_F(OrderImportTest, UebernahmeRepeatsUntilOk)
{
    int runs = 0;
    ImportReaderOfEntry(27) = [&](const QString&) { ++runs; bringRow(); };
    int shown = 0;
    ASSERT_TRUE(home.writeFile(QStringLiteral("x.xlsx"), "x"));
    ImportHooksInForce().ExecImportForm = [&](TImportForm& form) {
        form.FullFileName = home.file(QStringLiteral("x.xlsx"));
        form.FilterIndex = filterIndexOf(QStringLiteral("SmartWOP"));
        return ++shown < 3 ? 6 : 1;
    };
    RunOrderImport();
    EXPECT_EQ(runs, 3);
    // A type that is no type ends the loop at once.
    runs = 0;
    shown = 0;
    ImportHooksInForce().ExecImportForm = [&](TImportForm& form) {
        form.FilterIndex = 8;
        ++shown;
        return 6;
    };
    RunOrderImport();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(shown, 1);
}

// An import that cannot read its file leaves the open order as it was: a
// missing or unnamed file is refused before the order is touched, and a
// reader that brings nothing gives the order back.
TEST_F(OrderImportTest, FailedImportKeepsTheOpenOrder)
{
    ASSERT_TRUE(home.writeFile(QStringLiteral("leer.xlsx"), "x"));
    struct Case {
        QString file;     // as the dialog gives it
        QString message;  // "" when the reader runs
    };
    const QList<Case> cases = {
        {QString(), QStringLiteral("Es wurde keine Import-Datei ausgewählt.")},
        {home.path() + QStringLiteral("/"), QStringLiteral("Es wurde keine Import-Datei ausgewählt.")},
        {home.file(QStringLiteral("*.xlsx")), QStringLiteral("Es wurde keine Import-Datei ausgewählt.")},
        {home.file(QStringLiteral("fehlt.xlsx")),
         QStringLiteral("Datei ") + home.file(QStringLiteral("fehlt.xlsx")) + QStringLiteral(" kann nicht geöffnet werden")},
        {home.file(QStringLiteral("leer.xlsx")), QString()},
    };
    int runs = 0;
    ImportReaderOfEntry(27) = [&](const QString&) { ++runs; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        Order().Reset();
        Order().CurrentOrderFile = QStringLiteral("Kueche.WOP");
        Order().SG_Quorix.SetRowCount(2);
        Order().SG_Quorix.SetCell(ColKennung, 1, QStringLiteral("Front"));
        if (Order().Notiz1.RowCount() < 2)
            Order().Notiz1.SetRowCount(2);
        Order().Notiz1.SetCell(1, 1, QStringLiteral("Notiz"));
        Order().OrderModified = false;
        runs = 0;
        home.dialogs.seam->clearAsked();
        ImportHooksInForce().ExecImportForm = [&](TImportForm& form) {
            form.FullFileName = c.file;
            form.FilterIndex = filterIndexOf(QStringLiteral("SmartWOP"));
            return 1;
        };
        RunOrderImport();
        EXPECT_EQ(runs, c.message.isEmpty() ? 1 : 0);
        EXPECT_EQ(Order().SG_Quorix.DataRowCount(), 1);
        EXPECT_EQ(Order().SG_Quorix.Cell(ColKennung, 1), QStringLiteral("Front"));
        EXPECT_EQ(Order().Notiz1.Cell(1, 1), QStringLiteral("Notiz"));
        EXPECT_EQ(Order().CurrentOrderFile, QStringLiteral("Kueche.WOP"));
        EXPECT_FALSE(Order().OrderModified);
        if (!c.message.isEmpty()) {
            ASSERT_EQ(home.dialogs.seam->asked().size(), 1);
            EXPECT_EQ(home.dialogs.seam->asked().first().text, c.message);
        }
    }
}

// No order is written under an empty name: a name without a name part asks
// for the file, and a chosen name that is no name writes nothing.
TEST_F(OrderImportTest, NoOrderIsSavedUnderAnEmptyName)
{
    SetOrderNameFromFile(QString());
    EXPECT_EQ(Order().CurrentOrderFile, QString());
    settings::set(QStringLiteral("Datenpfad"), home.path());
    Order().SG_Quorix.SetRowCount(2);
    Order().SG_Quorix.SetCell(ColKennung, 1, QStringLiteral("Front"));
    Order().CurrentOrderFile = QStringLiteral(".WOP");
    Order().OrderModified = true;
    home.dialogs.seam->queueButton(platform::Button::Yes);
    home.dialogs.seam->queueText(home.file(QStringLiteral(".WOP")));
    EXPECT_FALSE(OrderFileWrite(true, true, false));
    ASSERT_GE(home.dialogs.seam->asked().size(), 2);
    EXPECT_EQ(home.dialogs.seam->asked().at(1).kind, platform::DialogRequest::Kind::SaveFile);
    EXPECT_EQ(home.dialogs.seam->asked().at(1).fileName, QStringLiteral("*.WOP"));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral(".WOP"))));
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_EQ(home.dialogs.seam->asked().last().text, QStringLiteral("Ein Auftrag ohne Namen kann nicht gespeichert werden."));
}

// "…" opens the file dialog in the folder of the file the dialog holds (the
// last import's, when no import folder is set), with its name without
// sheets; a file whose folder is gone opens the import folder (the home
// folder when none is set).
TEST_F(OrderImportTest, TheFileButtonOpensTheFoldersOfTheFileItHolds)
{
    ASSERT_TRUE(home.writeFile(QStringLiteral("in/Liste.XLSX"), "x"));
    const struct {
        QString remembered, importFolder, folder, name;
    } cases[] = {{home.file(QStringLiteral("in/Liste.XLSX#1")), {}, home.file(QStringLiteral("in")), QStringLiteral("Liste.XLSX")},
                 {home.file(QStringLiteral("weg/Alt.XLS")), {}, home.path(), QStringLiteral("Alt.XLS")}, // the home folder
                 {home.file(QStringLiteral("weg/Alt.XLS")), home.file(QStringLiteral("in")), home.file(QStringLiteral("in")),
                  QStringLiteral("*.XLS")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remembered.toStdString());
        settings::set(QStringLiteral("Importpfad"), c.importFolder);
        import_dialog().FileName = c.remembered;
        home.dialogs.seam->clearAsked();
        ImportHooksInForce().ExecImportForm = [](TImportForm& form) {
            form.show();
            QTest::mouseClick(form.ImportDateiButton, Qt::LeftButton);
            return 2;
        };
        RunOrderImport();
        ASSERT_EQ(home.dialogs.seam->asked().size(), 1);
        const platform::DialogRequest& asked = home.dialogs.seam->asked().first();
        EXPECT_EQ(asked.kind, platform::DialogRequest::Kind::OpenFile);
        EXPECT_EQ(QDir(asked.folder).absolutePath(), QDir(c.folder).absolutePath());
        EXPECT_EQ(asked.fileName, c.name);
    }
}

TEST_F(OrderImportTest, SheetChoiceOfTheFileButton)
{
    const QString book = twoSheets(QStringLiteral("Zwei.xlsx"));
    TImportForm form;
    TImportData data;
    data.FilterIndex = filterIndexOf(QStringLiteral("Excel-Import"));
    PrepareImportForm(form, data);
    int offeredIndex = data.FilterIndex;
    ImportHooksInForce().ChooseOpenFile = [&](const QString&, const QString&, const QString&, const QString&, int) {
        return std::make_optional(std::make_pair(book, offeredIndex));
    };
    // Excel-Import: both sheets offered, the second chosen.
    home.dialogs.seam->queueChecked({1});
    form.ChooseImportFile();
    ASSERT_EQ(home.dialogs.seam->asked().size(), 1);
    EXPECT_EQ(home.dialogs.seam->asked().first().caption, QStringLiteral("Zeichenblatt auswählen"));
    EXPECT_EQ(home.dialogs.seam->asked().first().items,
              (QStringList{QStringLiteral("#0.Teile"), QStringLiteral("#1.Kanten")}));
    EXPECT_EQ(form.FullFileName, book + QStringLiteral("#1"));
    EXPECT_EQ(form.ImportDateiDialog->text(), QStringLiteral("Zwei.xlsx#1"));
    EXPECT_EQ(form.ImportTypLabel->text(), QStringLiteral("Datei von Excel-Import importieren"));
    // TrunCAD (F) never offers the choice.
    home.dialogs.seam->clearAsked();
    offeredIndex = filterIndexOf(QStringLiteral("TrunCAD (F)"));
    form.ChooseImportFile();
    EXPECT_TRUE(home.dialogs.seam->asked().isEmpty());
    EXPECT_EQ(form.FullFileName, book);
    // A sheet filter beginning with "#" is taken as it stands.
    offeredIndex = data.FilterIndex;
    EXPECT_EQ(ChooseSheets(book + QStringLiteral("#0"), QStringLiteral("#1#3")), book + QStringLiteral("#1#3"));
    EXPECT_TRUE(home.dialogs.seam->asked().isEmpty());
    // Sheets filtered by the beginning of their names.
    home.dialogs.seam->queueChecked({0});
    EXPECT_EQ(ChooseSheets(book, QStringLiteral("kan")), book + QStringLiteral("#1"));
    EXPECT_EQ(home.dialogs.seam->asked().last().items, QStringList{QStringLiteral("#1.Kanten")});
}

TEST_F(OrderImportTest, ArchiveMovesTheFileWithoutItsSheetSuffix)
{
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("archiv")));
    ASSERT_TRUE(home.writeFile(QStringLiteral("x.XLS"), "daten"));
    // No archive folder: nothing asked, nothing moved.
    ArchiveImportedFile(home.file(QStringLiteral("x.XLS#0#2")), true);
    EXPECT_TRUE(home.dialogs.seam->asked().isEmpty());
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("x.XLS"))));

    settings::set(QStringLiteral("Archivpfad"), home.file(QStringLiteral("archiv")));
    home.dialogs.seam->queueButton(platform::Button::No);
    ArchiveImportedFile(home.file(QStringLiteral("x.XLS#0#2")), true);
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("x.XLS"))));
    EXPECT_EQ(home.dialogs.seam->asked().last().text, QStringLiteral("In Archiv verschieben"));

    home.dialogs.seam->queueButton(platform::Button::Yes);
    EXPECT_TRUE(ArchiveImportedFile(home.file(QStringLiteral("x.XLS#0#2")), true));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("x.XLS"))));
    EXPECT_EQ(home.readFile(QStringLiteral("archiv/x.XLS")), QByteArray("daten"));

    // A second file of that name never replaces the first: it takes the
    // next free name, and says so; a third the one after it.
    for (const char* next : {"x (2).XLS", "x (3).XLS"}) {
        ASSERT_TRUE(home.writeFile(QStringLiteral("x.XLS"), next));
        QString archivedAs;
        EXPECT_TRUE(ArchiveImportedFile(home.file(QStringLiteral("x.XLS")), false, &archivedAs));
        EXPECT_EQ(archivedAs, home.file(QString::fromUtf8(next)).replace(home.path(), home.file("archiv")));
        EXPECT_EQ(home.dialogs.seam->asked().last().text,
                  QStringLiteral("Im Archiv steht schon eine Datei x.XLS; ") + home.file(QStringLiteral("x.XLS")) +
                      QStringLiteral(" wurde als ") + archivedAs + QStringLiteral(" archiviert."));
        EXPECT_EQ(home.readFile(QStringLiteral("archiv/x.XLS")), QByteArray("daten"));
        EXPECT_EQ(home.readFile(QStringLiteral("archiv/") + QString::fromUtf8(next)), QByteArray(next));
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("x.XLS"))));
    }
    // A file that is not there is said so.
    EXPECT_FALSE(ArchiveImportedFile(home.file(QStringLiteral("x.XLS")), false));
    EXPECT_EQ(home.dialogs.seam->asked().last().text,
              QStringLiteral("Datei kann nicht archiviert werden!\r\nDie Datei ") + home.file(QStringLiteral("x.XLS")) +
                  QStringLiteral(" ist nicht vorhanden."));
}

TEST_F(OrderImportTest, ImportedCellsNeverCarryFieldOrLineEnds)
{
    ImportState().ImportRowCursor = 2;
    SetImportCell(3, QStringLiteral("a|b\r\nc\nd"));
    EXPECT_EQ(Order().SG_Quorix.GetCells(3, 2), QStringLiteral("a") + QChar(0x00A6) + QStringLiteral("b c d"));
    EXPECT_GE(Order().SG_Quorix.GetRowCount(), 3);
    QString suffix;
    EXPECT_EQ(SplitSheetSuffix(QStringLiteral("C:\\a\\b.XLSX#0#2"), &suffix), QStringLiteral("C:\\a\\b.XLSX"));
    EXPECT_EQ(suffix, QStringLiteral("0#2"));
    EXPECT_EQ(SplitSheetSuffix(QStringLiteral("C:\\a#1\\b.CSV"), &suffix), QStringLiteral("C:\\a#1\\b.CSV"));
    // A "#" in the name itself: the suffix is what follows the extension.
    EXPECT_EQ(SplitSheetSuffix(QStringLiteral("C:\\a\\Liste #3.xlsx#1#0"), &suffix), QStringLiteral("C:\\a\\Liste #3.xlsx"));
    EXPECT_EQ(suffix, QStringLiteral("1#0"));
    EXPECT_EQ(SplitSheetSuffix(QStringLiteral("C:\\a\\Liste #3.xlsx"), &suffix), QStringLiteral("C:\\a\\Liste #3.xlsx"));
    EXPECT_EQ(suffix, QString());
    EXPECT_EQ(SplitSheetSuffix(QStringLiteral("Teil#2.xls#1"), &suffix), QStringLiteral("Teil#2.xls"));
    EXPECT_EQ(suffix, QStringLiteral("1"));
    EXPECT_EQ(SheetIndexesOfSuffix(QStringLiteral("1#0")), (QList<int>{1, 0}));
    EXPECT_EQ(SheetIndexesOfSuffix(QString()), QList<int>{0});
}

// A file that gives no part leaves the open order as it was and says so.
TEST_F(OrderImportTest, AFileWithoutPartsLeavesTheOrderAsItWas)
{
    Order().CurrentOrderFile = QStringLiteral("Kueche.WOP");
    Order().SG_Quorix.SetRowCount(3);
    Order().SG_Quorix.SetCells(ColKennung, 1, QStringLiteral("Seite"));
    Order().SG_Quorix.SetCells(ColMenge, 1, QStringLiteral("2"));
    Order().SG_Quorix.SetCells(ColKennung, 2, QStringLiteral("Boden"));
    Order().OrderModified = false;
    // A reader that finds only lines of separators.
    ImportReaderOfEntry(27) = [&](const QString&) {
        for (int i = 0; i < 3; ++i) {
            SetImportCell(ColMenge, ImportQuantityText(QString()));
            SetImportCell(ColNichtOptimieren, QStringLiteral("N"));
            NextImportRow();
        }
    };
    ASSERT_TRUE(home.writeFile(QStringLiteral("leer.xlsx"), "x"));
    ImportHooksInForce().ExecImportForm = [&](TImportForm& form) {
        form.FullFileName = home.file(QStringLiteral("leer.xlsx"));
        form.FilterIndex = filterIndexOf(QStringLiteral("SmartWOP"));
        return 1;
    };
    home.dialogs.seam->clearAsked();
    RunOrderImport();
    EXPECT_EQ(Order().CurrentOrderFile, QStringLiteral("Kueche.WOP"));
    EXPECT_EQ(Order().SG_Quorix.GetCells(ColKennung, 1), QStringLiteral("Seite"));
    EXPECT_EQ(Order().SG_Quorix.GetCells(ColKennung, 2), QStringLiteral("Boden"));
    EXPECT_FALSE(Order().OrderModified);
    ASSERT_FALSE(home.dialogs.seam->askedTexts().isEmpty());
    EXPECT_TRUE(home.dialogs.seam->askedTexts().last().contains(QStringLiteral("enthält keine Teile")));
}

// The import dialog writes in the program's font like every other window;
// only the type above stands out, in bold.
TEST(OrderImportDialog, UsesTheProgramsFont)
{
    TImportForm form;
    const QFont program = QApplication::font();
    EXPECT_EQ(form.font(), program) << form.font().toString().toStdString();
    EXPECT_EQ(form.ImportDateiDialog->font(), program);
    EXPECT_TRUE(form.ImportTypLabel->font().bold());
    EXPECT_EQ(form.ImportTypLabel->font().pointSizeF(), program.pointSizeF());
    EXPECT_EQ(form.ImportTypLabel->font().family(), program.family());
}
