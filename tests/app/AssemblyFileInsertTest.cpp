// A whole assembly file (*.WOG) inserted into the demo order by the menu
// command ".WOP Datei einfügen", its dialogs answered as a new user answers
// them: every row of the file comes into the order or is named as left out,
// a formula that cannot be read stays in its cell as written and is named,
// and the run names such a size again.

#include "app/Batch.h"
#include "app/MainWindow.h"
#include "masterdata/AssemblyInsertDialog.h"
#include "masterdata/OrderImport.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "platform/IniFile.h"
#include "tests/app/DemoWorkspaceFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

// The workshop named its first two dimensions "Breite" and "Tiefe" in the
// settings file, so the dialog shows their edits.
class AssemblyFileInsertTest : public DemoWindowTest {
protected:
    void prepare() override
    {
        platform::IniFile ini(home.file("QUORIX.INI"));
        ASSERT_TRUE(ini.WriteString("Baugruppe", "21", "Breite"));
        ASSERT_TRUE(ini.WriteString("Baugruppe", "22", "Tiefe"));
    }
    void TearDown() override
    {
        AssemblyInsertExec() = oldInsertExec;
        ImportHooksInForce().ExecImportForm = oldImportExec;
        DemoWindowTest::TearDown();
    }
    std::function<int(TFO_Baugruppe&)> oldInsertExec = AssemblyInsertExec();
    std::function<int(TImportForm&)> oldImportExec = ImportHooksInForce().ExecImportForm;
};

// Twenty part rows: the sizes a workshop writes (a blank around the minus,
// a decimal point), three formulas that cannot be read, three rows whose
// value is not above 0, ten plain parts.
QByteArray regal()
{
    QByteArray text = "Meier\r\nRegal\r\n|\r\n"
                      "Seite|2|Seite <Breite>|MDF 19|M01-38|M02|\r\n"       // 4
                      "Boden|1|Boden|MDF 19|M01 - 38|M02|\r\n"              // 5
                      "Deckel|1|Deckel|MDF 19|BREIT-38|M02|\r\n"            // 6
                      "Ruecken|1|Ruecken|MDF 10|(M01+10|M02|\r\n"           // 7
                      "Fach|abc|Fach|MDF 19|M01-40|M02-20|\r\n"             // 8
                      "Leiste|1|Leiste|MDF 19|2.5*100|50|\r\n"              // 9
                      "Blende|1|Blende <F05>|MDF 19|562.5|12.5|\r\n"        // 10
                      "Sockel|1|Sockel|MDF 19|M01-600|100|\r\n"             // 11
                      "Tuer|0|Tuer|MDF 19|700|M01/2|\r\n"                   // 12
                      "Zarge|1|Zarge|MDF 19|100|-20|\r\n";                  // 13
    for (int n = 1; n <= 10; ++n)
        text += "Teil" + QByteArray::number(n) + "|1|Teil " + QByteArray::number(n) + "|MDF 19|" +
                QByteArray::number(100 + n) + "|M02/2|\r\n";
    return text;
}

TEST_F(AssemblyFileInsertTest, EveryRowOfAWholeFileComesInOrIsNamedAndTheRunNamesItAgain)
{
    ASSERT_TRUE(home.writeFile("Regal.WOG", regal()));
    OrderGrid& q = Order().SG_Quorix;
    const int before = q.DataRowCount();
    q.SetCurrent(1, q.RowCount()); // below the kitchen's parts

    // The open dialog, the import dialog, then "Baugruppe einfügen", where
    // the user types the two dimensions.
    seam->queueText(home.file("Regal.WOG"));
    ImportHooksInForce().ExecImportForm = [](TImportForm&) { return 1; };
    int shown = 0;
    AssemblyInsertExec() = [&shown](TFO_Baugruppe& f) {
        ++shown;
        EXPECT_EQ(f.Labels[21]->text(), "Breite");
        EXPECT_FALSE(f.RealEdits[1]->isHidden());
        EXPECT_FALSE(f.RealEdits[2]->isHidden());
        EXPECT_TRUE(f.RealEdits[3]->isHidden());
        f.RealEdits[1]->setText("600");
        f.RealEdits[2]->setText("320");
        return 1;
    };
    seam->clearAsked();
    action("Baugruppeeinfgen1")->trigger();
    EXPECT_EQ(shown, 1);

    // 17 rows came in (20 less the three not above 0), in the file's order.
    ASSERT_EQ(q.DataRowCount(), before + 17);
    const struct {
        const char* remark;
        const char* quantity;
        const char* length;
        const char* width;
    } rows[] = {
        {"Seite 600", "2", "562", "320"},   {"Boden", "1", "562", "320"},     {"Deckel", "1", "BREIT-38", "320"},
        {"Ruecken", "1", "(M01+10", "320"}, {"Fach", "abc", "560", "300"},    {"Leiste", "1", "250", "50"},
        {"Blende", "1", "562,5", "12,5"},
    };
    int r = 0;
    for (int row = 1; row <= q.DataRowCount() && r == 0; ++row)
        if (q.Cell(ColKennung, row) == "Regal Seite")
            r = row;
    ASSERT_GT(r, 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.remark);
        EXPECT_EQ(QStringList({q.Cell(ColBemerkung, r), q.Cell(ColMenge, r), q.Cell(ColMaterial, r).left(3),
                               q.Cell(ColLaenge, r), q.Cell(ColBreite, r)}),
                  QStringList({row.remark, row.quantity, "MDF", row.length, row.width}));
        ++r;
    }
    for (int n = 1; n <= 10; ++n, ++r)
        EXPECT_EQ(QStringList({q.Cell(ColBemerkung, r), q.Cell(ColLaenge, r), q.Cell(ColBreite, r)}),
                  QStringList({QStringLiteral("Teil %1").arg(n), QString::number(100 + n), "160"}));

    // Asked: the file, then one notice that names every row that did not
    // come in as written, by its line in the file.
    const QString kept = QStringLiteral(" und steht so in der Zeile; das Teil wird so nicht optimiert.");
    ASSERT_EQ(seam->asked().size(), 2) << seam->askedTexts().join("\n---\n").toStdString();
    EXPECT_EQ(seam->asked().first().kind, platform::DialogRequest::Kind::OpenFile);
    EXPECT_EQ(seam->asked().last().text.split('\n'),
              QStringList({
                  "Import aus \"Regal.WOG\":",
                  "Datei-Zeile 6 (Deckel): Länge \"BREIT-38\" kann nicht berechnet werden (keine Eingabe für "
                  "<BREIT> gefunden!)" + kept,
                  "Datei-Zeile 7 (Ruecken): Länge \"(M01+10\" kann nicht berechnet werden (eine Klammer \"(\" wird "
                  "nicht geschlossen)" + kept,
                  "Datei-Zeile 8 (Fach): Menge \"abc\" kann nicht berechnet werden (keine Eingabe für <ABC> "
                  "gefunden!)" + kept,
                  "Datei-Zeile 10 (Blende): keine Eingabe für <F05> gefunden!",
                  "Datei-Zeile 11 (Sockel): Länge \"M01-600\" ergibt 0; die Zeile wird nicht eingefügt.",
                  "Datei-Zeile 12 (Tuer): Menge \"0\" ergibt 0; die Zeile wird nicht eingefügt.",
                  "Datei-Zeile 13 (Zarge): Breite \"-20\" ergibt -20; die Zeile wird nicht eingefügt.",
              }));

    // The run names the three sizes kept as written, as it names any size
    // that is no number, and cuts the rest.
    seam->clearAsked();
    BatchHooks().Optimise();
    ASSERT_FALSE(Order().OptimisationResult.isEmpty());
    const QStringList asked = seam->askedTexts();
    const auto notice = std::find_if(asked.begin(), asked.end(), [](const QString& t) {
        return t.startsWith("Diese Teile werden nicht optimiert:");
    });
    ASSERT_NE(notice, asked.end()) << asked.join("\n---\n").toStdString();
    const QStringList named = notice->split("\r\n").mid(1);
    ASSERT_EQ(named.size(), 3) << notice->toStdString();
    EXPECT_TRUE(named.at(0).endsWith(": Länge \"BREIT-38\" ist keine Zahl.")) << named.at(0).toStdString();
    EXPECT_TRUE(named.at(1).endsWith(": Länge \"(M01+10\" ist keine Zahl.")) << named.at(1).toStdString();
    EXPECT_TRUE(named.at(2).endsWith(": Stück \"abc\" ist keine Zahl.")) << named.at(2).toStdString();
}

// A formula that divides by 0 counts that division as 0: the row comes in
// with that value and the notice names it with its formula; a file without
// its "|" line inserts nothing, changes nothing and says so by name.
TEST_F(AssemblyFileInsertTest, ADivisionByZeroIsNamedAndAFileWithoutItsBarLineInsertsNothing)
{
    ASSERT_TRUE(home.writeFile("Platte.WOG", "Meier\r\nRegal\r\n|\r\n"
                                             "Seite|2|Seite|MDF 19|M01 - 100/0|M02|\r\n"
                                             "Boden|1|Boden|MDF 19|500|100 + 10/0|\r\n"
                                             "Fach|1|Fach|MDF 19|M01/(M02-320)|300|\r\n"));
    ASSERT_TRUE(home.writeFile("Ohne.WOG", "Meier\r\nRegal\r\nSeite|2|Seite|MDF 19|M01|M02|\r\n"));
    OrderGrid& q = Order().SG_Quorix;
    const int before = q.DataRowCount();
    q.SetCurrent(1, q.RowCount());
    ImportHooksInForce().ExecImportForm = [](TImportForm&) { return 1; };
    AssemblyInsertExec() = [](TFO_Baugruppe& f) {
        f.RealEdits[1]->setText("600");
        f.RealEdits[2]->setText("320");
        return 1;
    };
    seam->queueText(home.file("Platte.WOG"));
    seam->clearAsked();
    action("Baugruppeeinfgen1")->trigger();
    ASSERT_EQ(q.DataRowCount(), before + 2);
    int r = 0;
    for (int row = 1; row <= q.DataRowCount() && r == 0; ++row)
        if (q.Cell(ColKennung, row) == "Platte Seite")
            r = row;
    ASSERT_GT(r, 0);
    EXPECT_EQ(QStringList({q.Cell(ColMenge, r), q.Cell(ColLaenge, r), q.Cell(ColBreite, r)}), QStringList({"2", "600", "320"}));
    EXPECT_EQ(QStringList({q.Cell(ColMenge, r + 1), q.Cell(ColLaenge, r + 1), q.Cell(ColBreite, r + 1)}),
              QStringList({"1", "500", "100"}));
    ASSERT_EQ(seam->asked().size(), 2) << seam->askedTexts().join("\n---\n").toStdString();
    EXPECT_EQ(seam->asked().last().text.split('\n'),
              QStringList({"Import aus \"Platte.WOG\":",
                           "Datei-Zeile 4 (Seite): Länge \"M01 - 100/0\" teilt durch 0; die Division zählt als 0, die "
                           "Länge ist so 600.",
                           "Datei-Zeile 5 (Boden): Breite \"100 + 10/0\" teilt durch 0; die Division zählt als 0, die "
                           "Breite ist so 100.",
                           "Datei-Zeile 6 (Fach): Länge \"M01/(M02-320)\" teilt durch 0; die Division zählt als 0, die "
                           "Länge ist so 0; die Zeile wird nicht eingefügt."}));

    // Without its "|" line: nothing inserted, the order as it was.
    Order().OrderModified = false;
    const int rows = q.DataRowCount();
    seam->queueText(home.file("Ohne.WOG"));
    seam->clearAsked();
    action("Baugruppeeinfgen1")->trigger();
    EXPECT_EQ(q.DataRowCount(), rows);
    EXPECT_FALSE(Order().OrderModified);
    ASSERT_EQ(seam->asked().size(), 2) << seam->askedTexts().join("\n---\n").toStdString();
    EXPECT_EQ(seam->asked().last().text, "Die Datei " + home.file("Ohne.WOG") +
                                             " enthält keine Zeile \"|\", nach der die Teile stehen. Es wurde nichts eingefügt.");
}

} // namespace
