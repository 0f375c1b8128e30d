// Deleting in the master-data editor, driven in its window: a block of cells
// cleared by "Datensatz löschen" (Ctrl+Del, the context menu, Alt+Del, "-")
// takes the road of typed cells and never empties a key; every question that
// deletes says what goes and has "Nein" as its default; a key refused in a
// grid cell stays in the cell's editor; the bookmark column stays hidden.

#include "tests/masterdata/MasterDataEditorFixture.h"
#include "foundation/LibFiles.h"
#include "platform/QtDialogs.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QTest>
#include <QToolButton>

using testsupport::Backend;

namespace {

// Every record of a table in table order, each as its fields' texts.
QList<QStringList> recordsOf(TDatenBank* t)
{
    QList<QStringList> records;
    if (t->First())
        do {
            QStringList fields;
            for (int i = 1; i <= t->FieldCount(); ++i)
                fields << t->GetFieldByIndex(i);
            records << fields;
        } while (t->Next());
    return records;
}

// Lets queued work run: an edit committed by Return, an editor opened again.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The keys of a table's records, sorted.
QStringList sortedKeys(TDatenBank* t)
{
    QStringList keys;
    for (const QStringList& r : recordsOf(t))
        keys << r.at(t->KeyFieldIndex() - 1);
    keys.sort();
    return keys;
}

void activate(QWidget& window, QWidget* focus)
{
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    focus->setFocus();
    QCoreApplication::processEvents();
}

// Cells of display rows and columns selected in the view as a drag over
// them selects them.
void selectBlock(TMyGrid* view, int top, int left, int bottom, int right)
{
    QAbstractItemModel* m = view->model();
    view->setCurrentIndex(m->index(top - 1, left - 1));
    view->selectionModel()->select(QItemSelection(m->index(top - 1, left - 1), m->index(bottom - 1, right - 1)),
                                   QItemSelectionModel::ClearAndSelect);
}

enum class Way { CtrlDel, Menu, AltDel, Minus };

void deleteBy(TStammdatenForm& f, TMyGrid* view, Way way)
{
    switch (way) {
    case Way::CtrlDel:
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
        break;
    case Way::Menu:
        f.Datensatzlschen1->trigger();
        break;
    case Way::AltDel:
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Delete, Qt::AltModifier);
        break;
    case Way::Minus:
        QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);
        break;
    }
    settle();
}

// A block over the key and the cells beside it, in two records where the
// table has them, cleared in the editor's window: "Nein" (the default, what
// Return answers) keeps every cell; "Ja" empties the cells beside the keys
// and keeps every key and a customer's name, named in the question; the
// files hold every record afterwards, with its key, record for record.
TEST_P(EditorSuite, AClearedBlockNeverEmptiesAKeyAndAsksFirst)
{
    if (db())
        GTEST_SKIP() << "a block in the database grid deletes the current record (below)";
    auto* seam = home.dialogs.seam;
    const struct {
        TDatenBank** table;
        int cols; // display columns 1..cols
        Way way;
        QMap<int, QString> typed; // cells typed into the first row first
    } cases[] = {
        {&Platten, 3, Way::CtrlDel, {}},
        {&Rest, 3, Way::Menu, {}},
        {&Stangen, 2, Way::AltDel, {}},
        {&Kanten, 2, Way::Minus, {}},
        {&Kunden, 5, Way::CtrlDel, {{2, "Hauptstr. 9"}, {3, "Ulm"}}},
    };
    QMap<QString, QList<QStringList>> expected;
    for (const auto& c : cases) {
        TDatenBank* t = *c.table;
        SCOPED_TRACE(t->TableName().toStdString());
        TStammdatenForm& f = StammdatenForm();
        ASSERT_TRUE(f.Prepare(t, 0, QString()));
        GridModel* m = f.OldModel;
        TMyGrid* view = f.OldDBTabelle;
        activate(f, view);
        const QList<int> required = RequiredFields(t);
        if (!c.typed.isEmpty()) {
            // Kunden: name and key alone in the block: nothing to clear,
            // the message says why and nothing is asked.
            selectBlock(view, 1, 1, 1, c.cols);
            seam->clearAsked();
            deleteBy(f, view, c.way);
            ASSERT_EQ(seam->asked().size(), 1);
            EXPECT_EQ(seam->asked().first().kind, platform::DialogRequest::Kind::Message);
            EXPECT_TRUE(seam->askedTexts().first().startsWith("Keine der markierten Zellen wird geleert"));
            EXPECT_TRUE(seam->askedTexts().first().contains(EmptyFieldMessage(t, 1)));
            for (auto it = c.typed.begin(); it != c.typed.end(); ++it)
                editCell(f, it.key(), m->DataRowAt(1), it.value());
        }
        const int rows = std::min(2, m->Rows());
        // What the block holds, and what clearing it leaves.
        int cells = 0;
        QStringList keyLines;
        for (int r = 1; r <= rows; ++r) {
            const int row = m->DataRowAt(r);
            for (int col = 1; col <= c.cols; ++col) {
                if (m->CellText(col, row).isEmpty())
                    continue;
                if (required.contains(col))
                    keyLines << QStringLiteral("Zeile %1 (%2): %3")
                                    .arg(r)
                                    .arg(m->CellText(t->KeyFieldIndex(), row), EmptyFieldMessage(t, col));
                else
                    ++cells;
            }
        }
        ASSERT_GT(cells, 0);
        QList<QStringList> records;
        for (int r = 1; r <= m->Rows(); ++r) {
            QStringList fields;
            for (int col = 1; col < f.BookmarkColumn(); ++col)
                fields << m->CellText(col, r);
            records << fields;
        }

        auto expectGrid = [&](const QList<QStringList>& shown) {
            ASSERT_EQ(m->Rows(), int(shown.size()));
            for (int r = 1; r <= m->Rows(); ++r)
                for (int col = 1; col < f.BookmarkColumn(); ++col)
                    EXPECT_EQ(m->CellText(col, r), shown.at(r - 1).at(col - 1)) << r << "," << col;
        };
        // "Nein", and no answer at all (Return on the question): nothing goes.
        for (bool answered : {true, false}) {
            selectBlock(view, 1, 1, rows, c.cols);
            seam->clearAsked();
            if (answered)
                seam->queueButton(platform::Button::No);
            deleteBy(f, view, c.way);
            ASSERT_EQ(seam->asked().size(), 1) << seam->askedTexts().join("|").toStdString();
            const platform::DialogRequest& q = seam->asked().first();
            EXPECT_EQ(q.kind, platform::DialogRequest::Kind::Confirm);
            EXPECT_EQ(q.defaultButton, platform::Button::No);
            EXPECT_EQ(q.text, ClearCellsQuestion(cells, rows, keyLines));
            for (const QString& l : keyLines)
                EXPECT_TRUE(q.text.contains(l)) << l.toStdString();
            expectGrid(records);
        }
        // "Ja": the cells beside the keys are empty, the keys as they were.
        selectBlock(view, 1, 1, rows, c.cols);
        seam->clearAsked();
        seam->queueButton(platform::Button::Yes);
        deleteBy(f, view, c.way);
        EXPECT_EQ(seam->asked().size(), 1) << seam->askedTexts().join("|").toStdString();
        for (int r = 1; r <= rows; ++r)
            for (int col = 1; col <= c.cols; ++col)
                if (!required.contains(col))
                    records[m->DataRowAt(r) - 1][col - 1].clear();
        expectGrid(records);
        expected[t->TableName()] = records;
        f.close();
        f.CloseEditor();
    }
    reopenAll();
    for (const auto& c : cases) {
        TDatenBank* t = *c.table;
        SCOPED_TRACE(t->TableName().toStdString());
        QList<QStringList> shown = expected.value(t->TableName());
        const QList<QStringList> stored = recordsOf(t);
        ASSERT_EQ(stored.size(), shown.size());
        for (int r = 0; r < stored.size(); ++r) {
            EXPECT_FALSE(stored.at(r).at(t->KeyFieldIndex() - 1).isEmpty());
            for (int i = 0; i < shown.at(r).size(); ++i)
                EXPECT_EQ(stored.at(r).value(i), shown.at(r).at(i)) << r << "," << i;
        }
    }
}

// The database grid: a block of cells and "Datensatz löschen" ask about the
// records of the rows the block highlights, named by their keys, with
// "Nein" as the default; unanswered (Return), every row of the five tables
// stays as it was, field for field.
TEST_P(EditorSuite, ABlockInTheDatabaseGridAsksBeforeItsRecordGoes)
{
    if (!db())
        GTEST_SKIP() << "the text tables' block is cleared (above)";
    auto* seam = home.dialogs.seam;
    const struct {
        TDatenBank** table;
        Way way;
    } cases[] = {{&Platten, Way::CtrlDel}, {&Rest, Way::Menu}, {&Stangen, Way::Minus}, {&Kanten, Way::CtrlDel},
                 {&Kunden, Way::Menu}};
    QMap<QString, QList<QStringList>> before;
    for (const auto& c : cases)
        before[(*c.table)->TableName()] = recordsOf(*c.table);
    for (const auto& c : cases) {
        TDatenBank* t = *c.table;
        SCOPED_TRACE(t->TableName().toStdString());
        TStammdatenForm& f = StammdatenForm();
        ASSERT_TRUE(f.Prepare(t, 0, QString()));
        activate(f, f.DBTabelle);
        const int rows = std::min(2, f.DbModel->Rows() - 1);
        selectBlock(f.DBTabelle, 1, 1, rows, 3);
        QStringList keys;
        for (int d = 1; d <= rows; ++d)
            keys << f.DbModel->CellText(t->KeyFieldIndex(), f.DbModel->DataRowAt(d));
        seam->clearAsked();
        deleteBy(f, f.DBTabelle, c.way);
        ASSERT_EQ(seam->asked().size(), 1);
        EXPECT_EQ(seam->asked().first().text.toStdString(), DeleteRecordsQuestion(keys).toStdString());
        EXPECT_EQ(seam->asked().first().defaultButton, platform::Button::No);
        f.close();
        f.CloseEditor();
    }
    reopenAll();
    for (const auto& c : cases) {
        SCOPED_TRACE((*c.table)->TableName().toStdString());
        EXPECT_EQ(recordsOf(*c.table), before.value((*c.table)->TableName()));
    }
}

// The questions as the program shows them: Return on the message box
// answers "Nein", and the block of cells and the records stay.
TEST_P(EditorSuite, ReturnOnTheQuestionsKeepsEverything)
{
    if (db())
        GTEST_SKIP() << "the same questions; the text tables' block is the case";
    // The program's own message boxes, while the test runs; no key held as
    // the editor opens (a Ctrl+Del of a test before may leave Ctrl noted as
    // held), so nothing else is asked.
    struct ShownQuestions {
        std::unique_ptr<platform::Dialogs> old = platform::setDialogs(std::make_unique<platform::QtDialogs>());
        ShownQuestions() { SetHeldModifiersOverride(Qt::NoModifier); }
        ~ShownQuestions()
        {
            platform::setDialogs(std::move(old));
            SetHeldModifiersOverride(std::nullopt);
        }
    } shown;
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    TMyGrid* view = f.OldDBTabelle;
    GridModel* m = f.OldModel;
    activate(f, view);
    const int rows = m->Rows();
    const QString length = m->CellText(2, m->DataRowAt(1));
    // Return on the next message box that runs modally; its text is kept.
    auto returnOnQuestion = [](QString* text) {
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            *text = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        timer->start();
    };
    QString asked;
    selectBlock(view, 1, 1, 2, 3);
    returnOnQuestion(&asked);
    deleteBy(f, view, Way::CtrlDel);
    EXPECT_TRUE(asked.startsWith(QString::fromUtf8("Sollen 4 markierte Zellen in 2 Datensätzen geleert werden?")))
        << asked.toStdString();
    EXPECT_EQ(m->CellText(2, m->DataRowAt(1)), length);
    asked.clear();
    activate(f, view);
    m->SelectRows({1, 2});
    view->syncSelectionToView();
    returnOnQuestion(&asked);
    deleteBy(f, view, Way::AltDel);
    EXPECT_TRUE(asked.startsWith(QString::fromUtf8("Sollen die 2 markierten Datensätze gelöscht werden?")))
        << asked.toStdString();
    EXPECT_EQ(m->Rows(), rows);
    f.close();
    f.CloseEditor();
}

// Records deleted: the question says how many and which, "Nein" is its
// default (Return keeps them); "Ja" deletes exactly the records it named,
// in the database grid as in the text table's.
TEST_P(EditorSuite, DeletingRecordsAsksHowManyWithNeinAsTheDefault)
{
    auto* seam = home.dialogs.seam;
    const int keyCol = Platten->KeyFieldIndex();
    const QList<QStringList> before = recordsOf(Platten);
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    GridModel* m = grid(f);
    TMyGrid* view = f.DatabaseGrid() ? f.DBTabelle : f.OldDBTabelle;
    activate(f, view);
    const int hpl = rowOfKey(f, keyCol, "HPL 19"), mdf = rowOfKey(f, keyCol, "MDF 19");
    ASSERT_TRUE(hpl > 0 && mdf > 0);
    const int rows = m->Rows();
    // The two rows chosen by the row bar, MDF 19 the current one.
    auto chooseRows = [&] {
        view->setCurrentIndex(view->model()->index(m->DisplayRowOf(mdf) - 1, 0));
        m->SelectRows({m->DisplayRowOf(hpl), m->DisplayRowOf(mdf)});
        m->SetCurrentCell(1, m->DisplayRowOf(mdf));
        view->syncSelectionToView();
        QCoreApplication::processEvents();
    };
    const bool hplFirst = m->DisplayRowOf(hpl) < m->DisplayRowOf(mdf);
    const QString question = QString::fromUtf8("Sollen die 2 markierten Datensätze gelöscht werden?\n\n%1\n%2")
                                 .arg(hplFirst ? "HPL 19" : "MDF 19", hplFirst ? "MDF 19" : "HPL 19");
    for (Way way : {Way::Minus, Way::CtrlDel, Way::Menu}) {
        chooseRows();
        seam->clearAsked();
        deleteBy(f, view, way); // unanswered: the default
        ASSERT_EQ(seam->asked().size(), 1);
        EXPECT_EQ(seam->asked().first().text, question);
        EXPECT_EQ(seam->asked().first().defaultButton, platform::Button::No);
        EXPECT_EQ(m->Rows(), rows);
    }
    chooseRows();
    seam->clearAsked();
    seam->queueButton(platform::Button::Yes);
    deleteBy(f, view, f.DatabaseGrid() ? Way::Minus : Way::AltDel);
    EXPECT_EQ(seam->askedTexts(), QStringList{question});
    f.close();
    f.CloseEditor();
    reopenAll();
    EXPECT_EQ(sortedKeys(Platten), QStringList{"SPAN 19"});
    EXPECT_EQ(recordsOf(Platten).size(), before.size() - 2);
}

// One record, chosen by a click on its row or shown on the record page: the
// question names it by its key ("Soll der Datensatz "MDF 19" gelöscht
// werden?") with "Nein" as the default, a question icon, and "Ja" deletes
// it and no other, in every table. Two rows highlighted by clicks in the
// row bar (the second with Ctrl) and "-": both named, both deleted.
TEST_P(EditorSuite, TheDeleteQuestionNamesTheRecordsItDeletes)
{
    auto* seam = home.dialogs.seam;
    const struct {
        TDatenBank** table;
        const char* key;
        bool recordPage;
    } cases[] = {
        {&Platten, "MDF 19", false}, {&Stangen, "ALU 20", false}, {&Artikel, "Knopf", true},
        {&Kunden, "HOLZ", false},    {&Rest, "0003", true},       {&Kanten, "ABS 2", false},
    };
    for (const auto& c : cases) {
        TDatenBank* t = *c.table;
        SCOPED_TRACE(t->TableName().toStdString());
        const QList<QStringList> before = recordsOf(t);
        TStammdatenForm& f = StammdatenForm();
        ASSERT_TRUE(f.Prepare(t, 0, QString()));
        GridModel* m = grid(f);
        TMyGrid* view = f.DatabaseGrid() ? f.DBTabelle : f.OldDBTabelle;
        activate(f, view);
        const QString key = QString::fromUtf8(c.key);
        // Remnant IDs of the database are numbers ("3").
        const QString shown = db() && t == Rest ? QString::number(key.toInt()) : key;
        const int row = rowOfKey(f, t->KeyFieldIndex(), shown);
        ASSERT_GT(row, 0);
        const QModelIndex cell = view->model()->index(m->DisplayRowOf(row) - 1, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        settle();
        if (c.recordPage) {
            f.ShowRecordPage();
            settle();
        }
        const QString question = QString::fromUtf8("Soll der Datensatz \"%1\" gelöscht werden?").arg(shown);
        for (platform::Button answer : {platform::Button::No, platform::Button::Yes}) {
            seam->clearAsked();
            seam->queueButton(answer);
            QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);
            settle();
            ASSERT_EQ(seam->asked().size(), 1) << seam->askedTexts().join("|").toStdString();
            const platform::DialogRequest& q = seam->asked().first();
            EXPECT_EQ(q.text.toStdString(), question.toStdString());
            EXPECT_EQ(q.defaultButton, platform::Button::No);
            EXPECT_EQ(q.icon, platform::Icon::Question);
        }
        f.close();
        f.CloseEditor();
        const int keyField = t->KeyFieldIndex();
        reopenAll();
        QList<QStringList> left = before;
        left.removeIf([&](const QStringList& r) { return r.at(keyField - 1) == shown; });
        EXPECT_EQ(recordsOf(*c.table), left);
        EXPECT_EQ(left.size(), before.size() - 1);
    }

    // Two rows highlighted in the row bar: the remnants 1 and 4 of the three
    // left.
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Rest, 0, QString()));
    GridModel* m = grid(f);
    TMyGrid* view = f.DatabaseGrid() ? f.DBTabelle : f.OldDBTabelle;
    activate(f, view);
    const auto id = [&](int n) { return db() ? QString::number(n) : QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')); };
    const int first = rowOfKey(f, 1, id(1)), fourth = rowOfKey(f, 1, id(4));
    ASSERT_TRUE(first > 0 && fourth > 0);
    QHeaderView* bar = view->verticalHeader();
    auto clickBar = [&](int row, Qt::KeyboardModifiers held) {
        const int y = bar->sectionViewportPosition(m->DisplayRowOf(row) - 1) + bar->sectionSize(0) / 2;
        QTest::mouseClick(bar->viewport(), Qt::LeftButton, held, QPoint(bar->width() / 2, y));
        settle();
    };
    clickBar(first, Qt::NoModifier);
    clickBar(fourth, Qt::ControlModifier);
    const bool firstFirst = m->DisplayRowOf(first) < m->DisplayRowOf(fourth);
    seam->clearAsked();
    seam->queueButton(platform::Button::Yes);
    QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);
    settle();
    EXPECT_EQ(seam->askedTexts().join("|").toStdString(),
              QString::fromUtf8("Sollen die 2 markierten Datensätze gelöscht werden?\n\n%1\n%2")
                  .arg(firstFirst ? id(1) : id(4), firstFirst ? id(4) : id(1))
                  .toStdString());
    f.close();
    f.CloseEditor();
    reopenAll();
    EXPECT_EQ(sortedKeys(Rest), QStringList{id(2)});
}

// "Null-Bestand löschen" counts first: the question names the remnants that
// go and "Abbrechen" is its default; without such remnants it says so and
// asks nothing.
TEST_P(EditorSuite, TheZeroStockQuestionNamesTheRemnants)
{
    auto* seam = home.dialogs.seam;
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Rest, 0, QString()));
    const QStringList ids = db() ? QStringList{"2", "3"} : QStringList{"0002", "0003"};
    seam->clearAsked();
    f.NullBestandLoeschenClick(); // unanswered: the default
    ASSERT_EQ(seam->asked().size(), 1);
    EXPECT_EQ(seam->asked().first().text,
              QString::fromUtf8("Sollen alle Reste mit Null-Bestand gelöscht werden?\n\n2 Reste werden gelöscht: %1, %2.")
                  .arg(ids.at(0), ids.at(1)));
    EXPECT_EQ(seam->asked().first().defaultButton, platform::Button::Abort);
    EXPECT_EQ(recordsOf(Rest).size(), 4);
    seam->queueButton(platform::Button::Yes);
    f.NullBestandLoeschenClick();
    EXPECT_EQ(recordsOf(Rest).size(), 2);
    seam->clearAsked();
    f.NullBestandLoeschenClick();
    EXPECT_EQ(seam->askedTexts(), QStringList{"Es gibt keine Reste mit Null-Bestand."});
    f.CloseEditor();
}

// A key another record holds, typed into a cell of the table: the message
// names it and the cell's editor opens again with what was typed, to be
// changed (Return stores the key changed) or given up (Escape: the key as
// it was).
TEST_P(EditorSuite, AKeyRefusedInAGridCellStaysInItsEditor)
{
    auto* seam = home.dialogs.seam;
    const int keyCol = Platten->KeyFieldIndex();
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    GridModel* m = grid(f);
    TMyGrid* view = f.DatabaseGrid() ? f.DBTabelle : f.OldDBTabelle;
    activate(f, view);
    auto typeInto = [&](int row, const QString& text) {
        const QModelIndex cell = view->model()->index(m->DisplayRowOf(row) - 1, m->DisplayColOf(keyCol) - 1);
        view->setCurrentIndex(cell);
        view->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return;
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
    };
    auto openEditor = [&](int row) {
        const QModelIndex cell = view->model()->index(m->DisplayRowOf(row) - 1, m->DisplayColOf(keyCol) - 1);
        return qobject_cast<QLineEdit*>(view->indexWidget(cell));
    };
    const int mdf = rowOfKey(f, keyCol, "MDF 19");
    ASSERT_GT(mdf, 0);
    seam->clearAsked();
    typeInto(mdf, "hpl 19");
    EXPECT_EQ(seam->askedTexts(), QStringList{KeyHeldMessage(Platten, "hpl 19")});
    EXPECT_EQ(m->CellText(keyCol, mdf), "MDF 19");
    QLineEdit* again = openEditor(mdf);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text(), "hpl 19");
    // Changed into a key of its own, it is stored.
    again->setText("MDF 19 roh");
    QTest::keyClick(again, Qt::Key_Return);
    settle();
    EXPECT_EQ(m->CellText(keyCol, mdf), "MDF 19 roh");
    EXPECT_EQ(openEditor(mdf), nullptr);
    // Given up with Escape: the key as it was.
    seam->clearAsked();
    typeInto(mdf, "SPAN 19");
    EXPECT_EQ(seam->askedTexts(), QStringList{KeyHeldMessage(Platten, "SPAN 19")});
    again = openEditor(mdf);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text(), "SPAN 19");
    QTest::keyClick(again, Qt::Key_Escape);
    settle();
    EXPECT_EQ(openEditor(mdf), nullptr);
    EXPECT_EQ(m->CellText(keyCol, mdf), "MDF 19 roh");
    // An emptied key shows the stored one again, as before.
    seam->clearAsked();
    const QModelIndex cell = view->model()->index(m->DisplayRowOf(mdf) - 1, m->DisplayColOf(keyCol) - 1);
    view->setCurrentIndex(cell);
    view->edit(cell);
    if (auto* editor = openEditor(mdf)) {
        editor->clear();
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
    }
    EXPECT_EQ(seam->askedTexts(), QStringList{EmptyKeyMessage(Platten)});
    EXPECT_EQ(openEditor(mdf), nullptr);
    EXPECT_EQ(m->CellText(keyCol, mdf), "MDF 19 roh");
    f.close();
    f.CloseEditor();
    reopenAll();
    EXPECT_EQ(sortedKeys(Platten), (QStringList{"HPL 19", "MDF 19 roh", "SPAN 19"}));
}

// The bookmark column of the text tables' grid is never shown: not at
// opening, not after a layout was applied, in no table.
TEST(EditorFileMode, TheBookmarkColumnStaysHidden)
{
    testsupport::ProgramHome home;
    home.writeFile("Rest.DAT", masterfixture::tableLine({{1, "0001"}, {2, "HPL 19"}, {3, "800"}, {4, "600"}, {5, "2"}}));
    home.writeFile("Kanten.DAT", masterfixture::tableLine({{1, "ABS 2"}, {2, "2"}}));
    home.writeFile("Kunden.DAT", masterfixture::tableLine({{1, "Holz GmbH"}, {5, "HOLZ"}}));
    CreateTables();
    for (TDatenBank* t : {Rest, Kanten, Kunden}) {
        SCOPED_TRACE(t->TableName().toStdString());
        t->Open();
        TStammdatenForm& f = StammdatenForm();
        ASSERT_TRUE(f.Prepare(t, 0, QString()));
        f.show();
        QCoreApplication::processEvents();
        const int shown = f.OldModel->DisplayColOf(f.BookmarkColumn()) - 1;
        EXPECT_TRUE(f.OldDBTabelle->isColumnHidden(shown));
        f.ApplyEditorLayout(QStringLiteral("2|90|x¶1|120|y¶"));
        EXPECT_TRUE(f.OldDBTabelle->isColumnHidden(f.OldModel->DisplayColOf(f.BookmarkColumn()) - 1));
        f.OldDBTabelle->applyLayout();
        EXPECT_TRUE(f.OldDBTabelle->isColumnHidden(f.OldModel->DisplayColOf(f.BookmarkColumn()) - 1));
        for (int c = 1; c < f.BookmarkColumn(); ++c)
            EXPECT_FALSE(f.OldDBTabelle->isColumnHidden(f.OldModel->DisplayColOf(c) - 1)) << c;
        // The columns in their own order again: the layout kept at closing
        // is the one every table starts with.
        f.ApplyEditorLayout(QStringLiteral("1|120|y¶2|90|x¶"));
        ASSERT_EQ(f.OldModel->DataColAt(1), 1);
        f.close();
        f.CloseEditor();
    }
    delete &StammdatenForm();
    FreeTables();
}

} // namespace

// A remnant is of a material: its "Restmaterial" is required as a key is.
// Typed away in its cell it is refused by name and the cell keeps it; a
// block of cells cleared keeps it and says so in the question; on the
// record page it is refused and the remnant keeps it; a remnant added with
// "+" is kept only once it has one. On every back end.
TEST_P(EditorSuite, ARemnantKeepsItsMaterialAsARecordKeepsItsKey)
{
    auto* seam = home.dialogs.seam;
    const int material = db() ? Rest->MapColumn(2, false) : 2;
    const int length = db() ? Rest->MapColumn(3, false) : 3;
    const QString refused = EmptyFieldMessage(Rest, material);
    EXPECT_EQ(refused.toStdString(), "Restmaterial darf nicht leer sein.");
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Rest, 0, QString()));
    GridModel* m = grid(f);
    TMyGrid* view = f.DatabaseGrid() ? f.DBTabelle : f.OldDBTabelle;
    activate(f, view);
    const int first = rowOfKey(f, db() ? Rest->MapColumn(1, false) : 1, db() ? "1" : "0001");
    ASSERT_GT(first, 0);

    // Typed away in the cell.
    const QModelIndex cell = view->model()->index(m->DisplayRowOf(first) - 1, m->DisplayColOf(material) - 1);
    view->setCurrentIndex(cell);
    view->edit(cell);
    settle();
    // The material's cell edits with its pick list: a line in a combo box.
    QWidget* opened = view->indexWidget(cell);
    auto* editor = qobject_cast<QLineEdit*>(opened);
    if (auto* combo = qobject_cast<QComboBox*>(opened))
        editor = combo->lineEdit();
    ASSERT_NE(editor, nullptr) << (opened ? opened->metaObject()->className() : "none");
    editor->selectAll();
    seam->clearAsked();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_EQ(seam->askedTexts(), QStringList{refused});
    EXPECT_EQ(m->CellText(material, first), "HPL 19");

    // A block over the material and the length of the first remnant: the
    // length goes, the material stays, named in the question.
    if (!db()) {
        selectBlock(view, m->DisplayRowOf(first), m->DisplayColOf(material), m->DisplayRowOf(first),
                    m->DisplayColOf(length));
        seam->clearAsked();
        seam->queueButton(platform::Button::Yes);
        deleteBy(f, view, Way::CtrlDel);
        ASSERT_EQ(seam->asked().size(), 1);
        EXPECT_TRUE(seam->asked().first().text.contains(refused)) << seam->asked().first().text.toStdString();
        EXPECT_EQ(m->CellText(material, first), "HPL 19");
        EXPECT_EQ(m->CellText(length, first), "");
    }

    // The record page.
    f.ShowRecordPage();
    settle();
    QWidget* shown = f.Record->BoundControl(material);
    ASSERT_NE(shown, nullptr);
    TRecordPage::SetControlValue(shown, QString());
    seam->clearAsked();
    QTest::mouseClick(f.SpeedButtonSave, Qt::LeftButton);
    settle();
    EXPECT_TRUE(seam->askedTexts().join("\n").contains(refused)) << seam->askedTexts().join("|").toStdString();

    // "+": a remnant without a material is not kept.
    TRecordPage::SetControlValue(shown, QStringLiteral("HPL 19"));
    QTest::mouseClick(f.SpeedButtonSave, Qt::LeftButton);
    QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
    ASSERT_TRUE(f.NewRecordPending());
    TRecordPage::SetControlValue(f.Record->BoundControl(length), QStringLiteral("500"));
    seam->clearAsked();
    QTest::mouseClick(f.SpeedButtonSave, Qt::LeftButton);
    EXPECT_TRUE(seam->askedTexts().join("\n").contains(refused)) << seam->askedTexts().join("|").toStdString();
    EXPECT_TRUE(f.NewRecordPending());
    seam->queueButton(platform::Button::Yes); // dropped when the window closes
    f.close();
    f.CloseEditor();
    reopenAll();
    int withoutMaterial = 0;
    for (const QStringList& r : recordsOf(Rest))
        withoutMaterial += r.value(material - 1).trimmed().isEmpty() ? 1 : 0;
    EXPECT_EQ(withoutMaterial, 0);
    EXPECT_EQ(recordsOf(Rest).size(), 4);
}

// "+" after a block of cells (or rows) was highlighted: the new record's row
// alone is highlighted, so that "Datensatz löschen" next meets the new
// record and nothing of the old block.
TEST_P(EditorSuite, ANewRecordLeavesNoOldBlockHighlighted)
{
    auto* seam = home.dialogs.seam;
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Kanten, 0, QString()));
    GridModel* m = grid(f);
    TMyGrid* view = f.DatabaseGrid() ? f.DBTabelle : f.OldDBTabelle;
    activate(f, view);
    for (bool rows : {false, true}) {
        SCOPED_TRACE(rows ? "rows" : "block");
        if (rows) {
            m->SelectRows({1});
            view->syncSelectionToView();
        } else {
            selectBlock(view, 1, 1, 1, 2);
        }
        ASSERT_GT(view->selectionModel()->selectedIndexes().size(), 1);
        QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
        settle();
        ASSERT_TRUE(f.NewRecordPending());
        const QModelIndexList highlighted = view->selectionModel()->selectedIndexes();
        ASSERT_EQ(highlighted.size(), 1);
        EXPECT_EQ(highlighted.first(), view->currentIndex());
        EXPECT_EQ(m->DataRowAt(highlighted.first().row() + 1), m->CurrentDataRow());
        EXPECT_FALSE(m->Selection().hasBlock());
        EXPECT_TRUE(m->Selection().rows.isEmpty());
        // "-" meets the new record alone: dropped unasked while blank.
        seam->clearAsked();
        QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);
        settle();
        EXPECT_TRUE(seam->asked().isEmpty()) << seam->askedTexts().join("|").toStdString();
        EXPECT_FALSE(f.NewRecordPending());
    }
    f.close();
    f.CloseEditor();
}

// The database grid, rows highlighted with the mouse: a click on a cell of
// one board and a Ctrl+click on a cell of another two rows below highlight
// those two rows and not the one between; the question names the two, and
// "Ja" deletes them and keeps the one between.
TEST_P(EditorSuite, CellsClickedInTheDatabaseGridDeleteTheirRowsOnly)
{
    if (!db())
        GTEST_SKIP() << "cells of the text table's grid are cleared, not deleted (above)";
    auto* seam = home.dialogs.seam;
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    GridModel* m = f.DbModel;
    TMyGrid* view = f.DBTabelle;
    activate(f, view);
    const int key = Platten->KeyFieldIndex();
    int first = rowOfKey(f, key, "HPL 19"), between = rowOfKey(f, key, "MDF 19"), last = rowOfKey(f, key, "SPAN 19");
    ASSERT_TRUE(first > 0 && between > 0 && last > 0);
    if (m->DisplayRowOf(first) > m->DisplayRowOf(last))
        std::swap(first, last);
    auto clickCell = [&](int row, Qt::KeyboardModifiers held) {
        const QModelIndex cell = view->model()->index(m->DisplayRowOf(row) - 1, 1);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, held, view->visualRect(cell).center());
        settle();
    };
    clickCell(first, Qt::NoModifier);
    clickCell(last, Qt::ControlModifier);
    const QString question = DeleteRecordsQuestion({m->CellText(key, first), m->CellText(key, last)});
    seam->clearAsked();
    seam->queueButton(platform::Button::Yes);
    QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);
    settle();
    EXPECT_EQ(seam->askedTexts().join("|").toStdString(), question.toStdString());
    f.close();
    f.CloseEditor();
    reopenAll();
    EXPECT_EQ(sortedKeys(Platten), QStringList{"MDF 19"});
}

// The text table's grid, cells highlighted with the mouse: a click on a
// value of one board and a Ctrl+click on the same value two rows below
// highlight those two cells and not the one between. "-" asks about the two
// cells it clears, and "Ja" clears exactly those: the board between keeps
// its value, in the grid and in the file.
TEST_P(EditorSuite, CellsClickedWithCtrlClearOnlyThemselves)
{
    if (db())
        GTEST_SKIP() << "cells of the database grid delete their rows (above)";
    auto* seam = home.dialogs.seam;
    TStammdatenForm& f = StammdatenForm();
    ASSERT_TRUE(f.Prepare(Platten, 0, QString()));
    GridModel* m = f.OldModel;
    TMyGrid* view = f.OldDBTabelle;
    activate(f, view);
    ASSERT_GE(m->Rows(), 3);
    const int first = m->DataRowAt(1), between = m->DataRowAt(2), last = m->DataRowAt(3);
    // A value every one of the three boards holds, not a key.
    const QList<int> required = RequiredFields(Platten);
    int col = 0;
    for (int c = 1; c < f.BookmarkColumn() && col == 0; ++c)
        if (!required.contains(c) && !m->CellText(c, first).isEmpty() && !m->CellText(c, between).isEmpty() &&
            !m->CellText(c, last).isEmpty())
            col = c;
    ASSERT_GT(col, 0);
    const QString kept = m->CellText(col, between);
    const int key = Platten->KeyFieldIndex();
    const QMap<QString, QString> afterwards{{m->CellText(key, first), QString()},
                                            {m->CellText(key, between), kept},
                                            {m->CellText(key, last), QString()}};
    auto clickCell = [&](int row, Qt::KeyboardModifiers held) {
        const QModelIndex cell = view->model()->index(m->DisplayRowOf(row) - 1, m->DisplayColOf(col) - 1);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, held, view->visualRect(cell).center());
        settle();
    };
    clickCell(first, Qt::NoModifier);
    clickCell(last, Qt::ControlModifier);
    seam->clearAsked();
    seam->queueButton(platform::Button::Yes);
    QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);
    settle();
    EXPECT_EQ(seam->askedTexts().join("|").toStdString(), ClearCellsQuestion(2, 2, {}).toStdString());
    EXPECT_EQ(m->CellText(col, first), "");
    EXPECT_EQ(m->CellText(col, last), "");
    EXPECT_EQ(m->CellText(col, between), kept);
    f.close();
    f.CloseEditor();
    reopenAll();
    QMap<QString, QString> stored;
    for (const QStringList& r : recordsOf(Platten))
        if (afterwards.contains(r.value(key - 1)))
            stored[r.value(key - 1)] = r.value(col - 1);
    EXPECT_EQ(stored, afterwards);
}
