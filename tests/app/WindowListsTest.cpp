// The lists of the program's windows: rows tall enough for the dots of "Ü"
// and the accents of their font, in every list and in the drop-down list of
// every editable combo box, whatever window holds it.
#include "app/ToolDialogs.h"
#include "foundation/Grid.h"
#include "masterdata/AssemblyInsertDialog.h"
#include "masterdata/BoardProperties.h"
#include "masterdata/ImportForm.h"
#include "reports/LabelFile.h"
#include "reports/LabelPrintDialog.h"
#include "reports/RtfEditor.h"
#include "tests/app/DemoWorkspaceFixture.h"
#include "tests/support/UmlautDots.h"

#include <QApplication>
#include <QComboBox>
#include <QListView>

namespace {

class WindowListsTest : public StartedProgramTest {};

} // namespace

// The program as a user starts it, with the windows it opens later: not one
// list whose rows cut the dots off.
TEST_F(WindowListsTest, NoListOfTheProgramCutsTheDotsOfUmlautsOff)
{
    start();
    ASSERT_NE(Form1, nullptr);
    // The windows made on first use.
    kunden_form();
    MitnehmenForm();
    TauschenForm2();
    EtikettenForm();
    EtikettenEingabeForm();
    EtikettenTextForm();
    fo_etikettendef();
    FO_Baugruppe();
    Platten_Eigenschaften();
    TImportForm import;
    import.setObjectName("ImportForm");
    TRTFEditor rtf;
    rtf.setObjectName("RTFEditor");
    // The swap grid's cell with its drop-down list of materials.
    TFO_Mat_tauschen& swap = FO_Mat_tauschen();
    swap.Prepare(Order().SG_Quorix);
    swap.show();
    const QModelIndex cell = swap.Grid->model()->index(0, 1); // "(Alle Platten)" / "gegen Material"
    swap.Grid->setCurrentIndex(cell);
    swap.Grid->edit(cell);
    QCoreApplication::processEvents();
    ASSERT_NE(swap.Grid->findChild<QComboBox*>(), nullptr);

    int lists = 0, combos = 0;
    for (QWidget* w : QApplication::allWidgets()) {
        if (!qobject_cast<QListView*>(w))
            continue;
        QComboBox* combo = nullptr;
        for (QObject* o = w->parent(); o && !combo; o = o->parent())
            combo = qobject_cast<QComboBox*>(o);
        if (!combo)
            ++lists;
        else if (combo->isEditable())
            ++combos;
    }
    // The sweep reached the windows: the check lists, the field lists, the
    // type-ahead list; the header's, the dialogs' and the swap cell's combo boxes.
    EXPECT_GE(lists, 10);
    EXPECT_GE(combos, 40);
    EXPECT_EQ(testsupport::ListsCuttingAccents(QApplication::allWidgets()).join(", ").toStdString(), "");
    swap.hide();
}
