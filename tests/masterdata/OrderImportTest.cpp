// The order import command: the type table, the dispatch to the readers, the
// import dialog's preparation and values, the sheet choice and the archive.

#include "tests/masterdata/OrderImportFixture.h"

#include "platform/Digest.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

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

// An archive path that names no folder, or the folder the file stands in,
// takes nothing: the reason names what is wrong, the file stays as it is,
// and the check a batch run makes before its booking says the same.
TEST_F(OrderImportTest, AnArchiveThatIsAFileOrTheFilesOwnFolderIsRefused)
{
    ASSERT_TRUE(home.writeFile(QStringLiteral("x.csv"), "daten"));
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("ablage")));
    ASSERT_TRUE(home.writeFile(QStringLiteral("ablage/y.csv"), "mehr"));
    ASSERT_TRUE(home.writeFile(QStringLiteral("archiv.txt"), "keine Ablage"));
    const struct {
        const char* name;
        QString archive;
        QString file;
        QString reason;
    } cases[] = {
        {"a file", home.file(QStringLiteral("archiv.txt")), home.file(QStringLiteral("x.csv")),
         QStringLiteral("Der Archivpfad %1 nennt keinen Ordner, sondern eine Datei; bitte in den Einstellungen unter "
                        "\"Archiv:\" einen Ordner eintragen.")
             .arg(home.file(QStringLiteral("archiv.txt")))},
        {"the file's own folder", home.path(), home.file(QStringLiteral("x.csv")),
         QStringLiteral("Der Archivordner %1 ist der Ordner, in dem %2 steht; eine Datei wird nicht in ihren eigenen "
                        "Ordner archiviert. Bitte in den Einstellungen unter \"Archiv:\" einen anderen Ordner "
                        "eintragen.")
             .arg(home.path(), home.file(QStringLiteral("x.csv")))},
        {"the file's own folder by another way", home.file(QStringLiteral("ablage/../ablage/.")),
         home.file(QStringLiteral("ablage/y.csv")),
         QStringLiteral("Der Archivordner %1 ist der Ordner, in dem %2 steht; eine Datei wird nicht in ihren eigenen "
                        "Ordner archiviert. Bitte in den Einstellungen unter \"Archiv:\" einen anderen Ordner "
                        "eintragen.")
             .arg(home.file(QStringLiteral("ablage/../ablage/.")), home.file(QStringLiteral("ablage/y.csv")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings::set(QStringLiteral("Archivpfad"), c.archive);
        const QByteArray before = home.readFile(QDir(home.path()).relativeFilePath(c.file));
        EXPECT_EQ(ArchiveHindrance(c.file), c.reason);
        QString why;
        QString archivedAs;
        EXPECT_FALSE(ArchiveImportedFile(c.file, false, &archivedAs, &why));
        EXPECT_EQ(why, c.reason);
        EXPECT_TRUE(archivedAs.isEmpty());
        EXPECT_EQ(home.dialogs.seam->asked().last().text, QStringLiteral("Datei kann nicht archiviert werden!\r\n") + c.reason);
        QFile still(c.file);
        ASSERT_TRUE(still.open(QIODevice::ReadOnly));
        EXPECT_EQ(still.readAll(), before);
    }
    // Nothing took a second name beside the files.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("x (2).csv"))));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("ablage/y (2).csv"))));
}

// A list a run read and booked is archived as it was read: the file read,
// with the bytes read. What another program did to the name since - wrote
// into the file, put another file there, took it away - never moves an
// unread list into the archive, and the list read goes there whenever its
// bytes are still to be had. The same into an archive on this file system
// and on another one (where the list is copied).
TEST_F(OrderImportTest, AnArchiveTakesOnlyTheFileAndTheBytesThatWereRead)
{
    const QByteArray booked("T1;2;MDF 19;500;300\r\n");
    const QByteArray next("T9;1;MDF 19;900;300\r\n");
    const struct {
        const char* name;
        std::function<void(const QString& list)> meanwhile;
        bool archived;        // the list read stands in the archive
        QByteArray left;      // what stays at the list's name ("": nothing)
        const char* says;     // in the note of what stayed ("": no note)
    } cases[] = {
        {"nothing happened", [](const QString&) {}, true, {}, ""},
        {"written into",
         [&](const QString& list) {
             QFile f(list);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(next);
         },
         false, next, "wurde nach dem Einlesen geändert; sie wird nicht archiviert"},
        {"replaced by a rename",
         [&](const QString& list) {
             QFile f(list + QStringLiteral(".tmp"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(next);
             f.close();
             ASSERT_EQ(std::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(list).constData()), 0);
         },
         true, next, "steht seit dem Einlesen eine andere Datei; sie wird nicht archiviert"},
        {"replaced by the same bytes",
         [&](const QString& list) {
             QFile f(list + QStringLiteral(".tmp"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(booked);
             f.close();
             ASSERT_EQ(std::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(list).constData()), 0);
         },
         true, booked, "steht seit dem Einlesen eine andere Datei"},
        {"taken away", [](const QString& list) { ASSERT_TRUE(QFile::remove(list)); }, true, {},
         "wurde nach dem Einlesen aus ihrem Ordner genommen"},
    };
    testsupport::SmallDisk disk(256);
    QStringList archives{home.file(QStringLiteral("archiv"))};
    if (disk.mounted())
        archives << disk.path();
    else
        std::cout << "[  SKIPPED ] an archive on another file system: " << disk.skipReason().toStdString() << "\n";
    for (const QString& archive : archives) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " (archive " + archive.toStdString() + ")");
            QDir(archive).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(archive));
            settings::set(QStringLiteral("Archivpfad"), archive);
            const QString list = home.file(QStringLiteral("ablage/auftrag.csv"));
            ASSERT_TRUE(home.writeFile(QStringLiteral("ablage/auftrag.csv"), booked));
            QFile read(list);
            ASSERT_TRUE(read.open(QIODevice::ReadOnly));
            const ListAsRead asRead{read.handle(), digest::sha256(read.readAll())};
            c.meanwhile(list);
            QString archivedAs;
            QString stays;
            EXPECT_TRUE(ArchiveImportedFile(list, false, &archivedAs, nullptr, &asRead, &stays)) << stays.toStdString();
            const QStringList inArchive = QDir(archive).entryList(QDir::Files | QDir::Hidden | QDir::System);
            if (c.archived) {
                EXPECT_EQ(archivedAs, QDir(archive).filePath(QStringLiteral("auftrag.csv")));
                EXPECT_EQ(inArchive, QStringList{QStringLiteral("auftrag.csv")});
                QFile in(QDir(archive).filePath(QStringLiteral("auftrag.csv")));
                ASSERT_TRUE(in.open(QIODevice::ReadOnly));
                EXPECT_EQ(in.readAll(), booked);
            } else {
                EXPECT_TRUE(archivedAs.isEmpty());
                EXPECT_TRUE(inArchive.isEmpty()) << inArchive.join(QLatin1Char(' ')).toStdString();
            }
            if (c.left.isEmpty()) {
                EXPECT_FALSE(QFileInfo::exists(list));
            } else {
                EXPECT_EQ(home.readFile(QStringLiteral("ablage/auftrag.csv")), c.left);
            }
            if (*c.says) {
                EXPECT_TRUE(stays.contains(QString::fromUtf8(c.says))) << stays.toStdString();
                EXPECT_TRUE(stays.contains(QDir::toNativeSeparators(list))) << stays.toStdString();
            } else {
                EXPECT_TRUE(stays.isEmpty()) << stays.toStdString();
            }
            QFile::remove(list);
        }
    }
}

// A list another program still holds open for writing (the CAD program
// that has not finished it) is not moved into the archive: read and booked
// by a run, it stays for the next run, said in the note of what stayed; in
// the window's archiving the move fails naming that program. Once closed,
// it is archived.
TEST_F(OrderImportTest, AListAnotherProgramHoldsOpenForWritingStaysInItsFolder)
{
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("archiv")));
    settings::set(QStringLiteral("Archivpfad"), home.file(QStringLiteral("archiv")));
    const QByteArray bytes("T1;2;MDF 19;500;300\r\n");
    for (const bool read : {true, false}) {
        SCOPED_TRACE(read ? "read and booked by a run" : "archived in the window");
        const QString list = home.file(QStringLiteral("auftrag.csv"));
        ASSERT_TRUE(home.writeFile(QStringLiteral("auftrag.csv"), bytes));
        QFile held(list);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        const ListAsRead asRead{held.handle(), digest::sha256(held.readAll())};
        int ready[2], done[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(done), 0);
        const pid_t writer = ::fork();
        if (writer == 0) {
            const int fd = ::open(QFile::encodeName(list).constData(), O_WRONLY | O_APPEND);
            (void)!::write(ready[1], fd >= 0 ? "o" : "f", 1);
            char c;
            (void)!::read(done[0], &c, 1);
            ::_exit(0);
        }
        char opened = 0;
        ASSERT_EQ(::read(ready[0], &opened, 1), 1);
        ASSERT_EQ(opened, 'o');
        QString archivedAs, why, stays;
        const bool result = ArchiveImportedFile(list, false, &archivedAs, &why, read ? &asRead : nullptr, &stays);
        const QString words = read ? stays : why;
        EXPECT_EQ(result, read);
        EXPECT_TRUE(words.contains(QStringLiteral("ist von Prozess %1").arg(writer))) << words.toStdString();
        EXPECT_TRUE(words.contains(QStringLiteral("zum Schreiben geöffnet"))) << words.toStdString();
        EXPECT_TRUE(archivedAs.isEmpty());
        EXPECT_EQ(home.readFile(QStringLiteral("auftrag.csv")), bytes);
        EXPECT_TRUE(QDir(home.file(QStringLiteral("archiv"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
        (void)!::write(done[1], "x", 1);
        ::waitpid(writer, nullptr, 0);
        for (int fd : {ready[0], ready[1], done[0], done[1]})
            ::close(fd);
        // Closed by its writer: archived.
        stays.clear();
        EXPECT_TRUE(ArchiveImportedFile(list, false, &archivedAs, nullptr, read ? &asRead : nullptr, &stays))
            << stays.toStdString();
        EXPECT_TRUE(stays.isEmpty()) << stays.toStdString();
        EXPECT_FALSE(QFileInfo::exists(list));
        EXPECT_EQ(home.readFile(QStringLiteral("archiv/auftrag.csv")), bytes);
        QFile::remove(home.file(QStringLiteral("archiv/auftrag.csv")));
    }
}

// A run cut off while it copied a list into the archive leaves the copy
// hidden there; the next archiving removes what this user's runs left and
// no run holds, and leaves what is another's, a copy being made now, and
// every other file.
TEST_F(OrderImportTest, CopiesACutOffArchivingLeftAreRemovedWhenTheyAreTheUsersOwn)
{
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("archiv")));
    settings::set(QStringLiteral("Archivpfad"), home.file(QStringLiteral("archiv")));
    const QStringList ownLeftovers{QStringLiteral("..auftrag 1.csv.archiv.0a1b2c3d.neu"),
                                   QStringLiteral(".auftrag 1.csv.archiv"),
                                   QStringLiteral(".auftrag 2.csv.1234abcd.archiv")};
    const QStringList kept{QStringLiteral(".in Arbeit.csv.deadbeef.archiv"), // a copy being made now
                           QStringLiteral(".fremd.csv.0badf00d.archiv"),      // another user's
                           QStringLiteral(".notizen.txt"), QStringLiteral("alt.archiv"),
                           QStringLiteral(".auftrag.csv.archiv.alt")};
    for (const QString& name : ownLeftovers + kept)
        ASSERT_TRUE(home.writeFile(QStringLiteral("archiv/") + name, "Rest"));
    const QString foreign = home.file(QStringLiteral("archiv/.fremd.csv.0badf00d.archiv"));
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    QFile making(home.file(QStringLiteral("archiv/.in Arbeit.csv.deadbeef.archiv")));
    ASSERT_TRUE(making.open(QIODevice::ReadWrite));
    // Another process stands for the run making that copy: its lock, not
    // this process's, is what the archiving meets.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t maker = ::fork();
    if (maker == 0) {
        const int fd = ::open(QFile::encodeName(making.fileName()).constData(), O_RDWR);
        ::flock(fd, LOCK_EX);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char x = 0;
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    ASSERT_TRUE(home.writeFile(QStringLiteral("x.csv"), "daten"));
    QString archivedAs;
    EXPECT_TRUE(ArchiveImportedFile(home.file(QStringLiteral("x.csv")), false, &archivedAs));
    ::kill(maker, SIGKILL);
    ::waitpid(maker, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    QStringList expected = kept;
    expected << QStringLiteral("x.csv");
    expected.sort();
    EXPECT_EQ(QDir(home.file(QStringLiteral("archiv"))).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              expected);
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
