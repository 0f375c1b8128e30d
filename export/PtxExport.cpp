// The panel-saw export command: collects the optimised order, lets the user
// confirm stack counts and materials, and writes the PTX file or the scm
// programs; for Dorna the stock-retrieval list follows.

#include "export/PtxExport.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "workspace/SettingsFiles.h"
#include "workspace/FrameState.h"
#include "workspace/ToolDialogRunner.h"
#include "export/ExportFiles.h"
#include "export/ScmPrograms.h"
#include "export/Services.h"
#include "export/StockRetrievalList.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "foundation/Logs.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "masterdata/MasterDataCheck.h"
#include "platform/Dialogs.h"
#include "workspace/OrderReading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

// ---- the dialog "PTX-Export" ------------------------------------------------

TPTX_EingabeForm::TPTX_EingabeForm(QWidget* parent) : QDialog(parent)
{
    // Builds the grid with three columns: material (read-only), stack count (editable) and active
    // (check box). The buttons close the dialog with 1 (OK), 2 (Nur STI) or 0 (Abbrechen).
    setObjectName(QStringLiteral("PTX_EingabeForm"));
    setWindowTitle(QStringLiteral("PTX-Export"));
    auto* v = new QVBoxLayout(this);
    Grid = new TMyGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Model = Grid->Model();
    Model->SetCols(3);
    Model->SetHeading(1, QStringLiteral("Material"));
    Model->SetHeading(2, QStringLiteral("Stapel"));
    Model->SetHeading(3, QStringLiteral("Aktiv"));
    Model->Column(1).readOnly = true;
    Model->Column(1).width = 240;
    Model->Column(2).width = 60;
    Model->Column(3).width = 50;
    Model->Column(3).checkBox = true;
    Model->Column(3).formatKind = 2;
    for (int c = 1; c <= 3; ++c)
        Model->ColumnChanged(c);
    v->addWidget(Grid, 1);
    auto* buttons = new QHBoxLayout();
    auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    BitBtn1 = button("BitBtn1", QStringLiteral("OK"));
    NurSTI = button("NurSTI", QStringLiteral("Nur STI"));
    BitBtn2 = button("BitBtn2", QStringLiteral("&Abbrechen"));
    BitBtn1->setDefault(true);
    // ShowPtxExportDialog reads these result codes.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    connect(NurSTI, &QPushButton::clicked, this, [this] { done(2); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(0); });
    v->addLayout(buttons);
    Grid->applyLayout();
    const QMargins m = v->contentsMargins();
    // The dialog is at least 420 wide, or wider when the columns and margins need it.
    resize(std::max(420, Grid->ColumnsWidth() + m.left() + m.right()), 300);
}

// One row per material, in list order, each active to begin with. Apply relies on this order to
// map rows back. "Nur STI" is shown only when the caller asks for it.
void TPTX_EingabeForm::Fill(const QList<ptx::PtxMaterial>& materials, bool stiButton)
{
    Model->SetRows(int(materials.size()));
    for (int r = 1; r <= materials.size(); ++r) {
        const ptx::PtxMaterial& m = materials[r - 1];
        Model->SetCellText(1, r, m.name);
        Model->SetCellText(2, r, QString::number(m.stackCount));
        Model->SetCellBool(3, r, true);
    }
    NurSTI->setVisible(stiButton);
}

// Row r belongs to material r-1. A stack cell that does not parse keeps the earlier count, and
// rows beyond either count are ignored.
void TPTX_EingabeForm::Apply(QList<ptx::PtxMaterial>& materials) const
{
    for (int r = 1; r <= materials.size() && r <= Model->Rows(); ++r) {
        materials[r - 1].stackCount = ParseInt(Model->CellText(2, r), materials[r - 1].stackCount);
        materials[r - 1].selected = Model->CellBool(3, r);
    }
}

TPTX_EingabeForm& PTX_EingabeForm()
{
    // One form is reused across exports. When it is destroyed, the pointer is cleared so that the
    // next call builds a new form.
    static TPTX_EingabeForm* form = nullptr;
    if (!form) {
        form = new TPTX_EingabeForm(ToolWindowParent());
        QObject::connect(form, &QObject::destroyed, [] { form = nullptr; });
    }
    return *form;
}

namespace {

bool isDorna()
{
    // The customer name is compared regardless of case.
    return Frame().CustomerName.compare(QLatin1String("Dorna"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Answers 0 for any close other than OK or "Nur STI"; only then are the materials left unchanged.
int ShowPtxExportDialog(QList<ptx::PtxMaterial>& materials)
{
    TPTX_EingabeForm& form = PTX_EingabeForm();
    form.Fill(materials, isDorna());
    const int result = RunToolDialog(form);
    if (result != 1 && result != 2)
        return 0;
    form.Apply(materials);
    return result;
}

// ---- the program's input ----------------------------------------------------

ptx::PtxInput CurrentPtxInput(const QString& fileName)
{
    ptx::PtxInput in;
    const OrderModel& order = Order();
    in.result = order.OptimisationResult;
    const OrderGrid& grid = order.SG_Quorix;
    in.columnCount = grid.ColCount();
    // Grid rows count from 1 and become in.rows[r-1], which PtxInput::cell maps back. Columns are
    // copied from 0 so that a column index means the grid's own column.
    for (int r = 1; r <= grid.DataRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < in.columnCount; ++c)
            cells << grid.Cell(c, r);
        in.rows << cells;
    }
    // The cut-size options are read once and captured by value for every row.
    const cutsize::Options options = cutsize::Options::fromSettings();
    in.cutSize = [options](int row) {
        double l = 0, w = 0;
        orderreading::CutSizeMm(row, options, l, w);
        return std::make_pair(l, w);
    };
    // nullopt when the material is not in the board table, so CollectMaterials falls back to the
    // stacking height and to an empty extra text.
    in.boardField = [](const QString& material, int column) -> std::optional<QString> {
        if (!orderreading::Locate(Platten, material))
            return std::nullopt;
        return Platten->GetField(column);
    };
    in.remnantText = [](const QString& key) -> std::optional<QString> {
        if (!orderreading::Locate(Rest, key))
            return std::nullopt;
        return Rest->GetField(7);
    };
    in.needsCnc = [](int row) { return NeedsCncMachining(row); };
    in.stackingHeight = TextToInt(settings::text(QStringLiteral("TE_Schnitthoehe")));
    in.trimTopBottom = settings::checked(QStringLiteral("Anschnitt_oben"));
    in.trimLeftRight = settings::checked(QStringLiteral("Anschnitt_links"));
    in.withRemnants = MainSettings().PTXExportMitRest;
    in.trimPattern = MainSettings().PTXAnschnitt;
    in.customer = order.Header.text(QStringLiteral("Kunde"));
    in.dorna = isDorna();
    // The customer text is built only for Dorna. The lambda captures the key by reference, which
    // holds because CustomerText calls it before returning.
    if (in.dorna) {
        const QString key = in.customer;
        in.customerText = ptx::CustomerText([&key](int column) -> std::optional<QString> {
            if (!orderreading::Locate(Kunden, key))
                return std::nullopt;
            return Kunden->GetField(column);
        });
    }
    const QString version = Program().IniVersion;
    // DXF names are used for the two named IniVersion values and in test mode.
    in.dxfNames = version == QLatin1String("KORVANT") || version == QLatin1String("VURIVEV") || Program().TestMode;
    in.exportName = FileNameNoExt(fileName);
    return in;
}

// ---- the command ------------------------------------------------------------

namespace {

QString nameOf(const QString& path)
{
    // The file name is the path with the folder FolderOfFile gives cut off the front.
    return path.mid(FolderOfFile(path).size());
}

// The folder of the scm programs: "..\\prg" beside the list file's folder
// when it exists, else the list file's folder.
QString scmProgramFolder(const QString& listFile)
{
    const QString working = FolderOfFile(listFile);
    const QString prg = JoinPath(working, QStringLiteral("..\\prg"));
    // The "..\\prg" folder is used only when it exists as a folder; otherwise the programs go
    // beside the list file.
    return QFileInfo(ToDiskPath(prg)).isDir() ? prg : working;
}

// The files an export to `fileName` writes and replaces: the PTX file and
// its copy for the machine's folder, or the scm list and its programs.
QStringList sawFilesOf(const QString& fileName, bool scm, const QString& exportName)
{
    // For scm the files are the list file and the programs in the program folder whose names match
    // the export name, a dot and three or more digits (e.g. "order.001"). The name is escaped so
    // its own dots match literally.
    if (scm)
        return QStringList{ToDiskPath(fileName)}
            + FilesMatching(ToDiskPath(scmProgramFolder(fileName)),
                            QRegularExpression::escape(exportName) + QStringLiteral("\\.[0-9]{3,}"));
    QStringList files{ToDiskPath(fileName)};
    // With BAZPfad set, the PTX file also has a copy of the same name in that folder after its
    // macros are resolved.
    const QString baz = settings::text(QStringLiteral("BAZPfad"));
    if (!baz.isEmpty())
        files << ToDiskPath(JoinPath(ResolvePathMacros(baz), nameOf(fileName)));
    return files;
}

bool writeScm(const ptx::PtxInput& in, const ptx::PtxCollection& c, const QString& listFile)
{
    // Parts no program can cut (a layout straight cuts cannot take apart):
    // a set of programs without them would look complete, so none is
    // written and the old set stays.
    if (!c.unwrittenBlocks.isEmpty()) {
        ReportExportError(QStringLiteral("Die scm-Programme wurden nicht geschrieben: folgende Teile lassen sich "
                                         "nicht mit durchgehenden Schnitten freischneiden:\r\n")
                          + c.unwrittenBlocks.join(QStringLiteral("\r\n")));
        return false;
    }
    const QString programFolder = scmProgramFolder(listFile);
    const QString name = in.exportName;
    // The list names each program before a comma: a comma in the name
    // would split it there.
    if (name.contains(QLatin1Char(','))) {
        ReportExportError(QStringLiteral("Die scm-Programme wurden nicht geschrieben: der Name \"") + name
                          + QStringLiteral("\" enthält ein Komma, an dem die Säge die Programmliste trennt."));
        return false;
    }
    // The programs and their list replace the last run's as one set, the
    // last run's programs numbered from 1 up to the first that is missing with them.
    atomicfile::FileSet set(filehandle::Kind::Output);
    const QList<ptx::ScmListEntry> entries = ptx::ScmListEntries(c, name);
    QStringList changed;
    // Each list entry gives one program file. changed collects the part data altered for the saw,
    // to be told after the commit.
    for (int i = 0; i < entries.size(); ++i)
        set.add(ToDiskPath(JoinPath(programFolder, entries[i].fileName)),
                ExportLineBytes(ptx::ScmProgramLines(c, entries, i, in, &changed)));
    set.add(ToDiskPath(listFile), ExportLineBytes(ptx::ScmListLines(entries, nameOf(listFile))));
    for (int n = 1;; ++n) {
        const QString old = ToDiskPath(JoinPath(programFolder, name + QLatin1Char('.') + QString::asprintf("%03d", n)));
        if (!QFileInfo::exists(old))
            break;
        set.retire(old);
    }
    // When the commit fails, nothing is told about the changed part data.
    if (!CommitExportFiles(set))
        return false;
    // The saw splits a part's line at every comma: what was written in
    // place of a comma or quote is told once, with the programs in place.
    if (!changed.isEmpty())
        TellOrLog(QStringLiteral("In den scm-Programmen stehen diese Teiledaten ohne Komma und Anführungszeichen, "
                                 "weil die Säge die Felder eines Teils an jedem Komma trennt:\r\n")
                  + changed.join(QStringLiteral("\r\n")));
    return true;
}

} // namespace

QStringList PtxExportTargets(const QString& target)
{
    // A blank target gives no files. Only the PTX file and its BAZPfad copy are named, never scm
    // programs.
    if (target.trimmed().isEmpty())
        return {};
    return sawFilesOf(ExportPathInHome(target), false, QString());
}

void ExportPtxOrScm(const QString& target, const QString& format, bool automatic)
{
    // The result check and all writing follow the export-name check.
    if (!ExportNameGiven(target))
        return;
    const QString fileName = ExportPathInHome(target);
    const bool scm = format.compare(QLatin1String("scm"), Qt::CaseInsensitive) == 0;
    const SawExportFiles older([&] { return sawFilesOf(fileName, scm, FileNameNoExt(fileName)); });
    if (Order().OptimisationResult.isEmpty()) {
        ReportExportRefused(QStringLiteral("Der Auftrag wurde noch nicht optimiert!"));
        return;
    }
    // base also names the STI list and moves into the BAZPfad folder when that is set.
    QString base = WithExtension(fileName, QString()); // folder and name, no extension
    ptx::PtxInput in = CurrentPtxInput(fileName);
    ptx::PtxCollection c;
    c.materials = ptx::CollectMaterials(in);
    // An automatic run counts as OK, with the stack counts and selection CollectMaterials left.
    const int result = automatic ? 1 : ShowPtxExportDialog(c.materials);
    if (result == 0) {
        RecordExportCancelled(); // closed without OK: nothing to write, nothing failed
        return;
    }
    // Result 2 ("Nur STI") skips collecting and writing and goes straight to the Dorna list.
    if (result == 1) {
        ptx::CollectRecords(in, c);
        if (scm) {
            if (!writeScm(in, c, fileName))
                return;
        } else {
            const QStringList lines = ptx::PtxFileLines(in, c);
            // PtxFileLines fills unfreedPlans, so the check must follow it. Then no file is
            // written and the old ones stay.
            if (!c.unfreedPlans.isEmpty()) {
                ReportExportError(QStringLiteral("Keine PTX-Datei geschrieben: diese Schnittpläne lassen sich nicht "
                                                 "mit durchgehenden Schnitten in ihre Teile zerlegen:\r\n")
                                  + c.unfreedPlans.join(QStringLiteral(", ")));
                return;
            }
            // The file and its copy for the machine's folder are written
            // as one set: both new or both as they were.
            const QByteArray bytes = ExportLineBytes(lines);
            atomicfile::FileSet set(filehandle::Kind::Output);
            // Every target gets the same bytes.
            for (const QString& path : sawFilesOf(fileName, false, QString()))
                set.add(path, bytes);
            const QString baz = settings::text(QStringLiteral("BAZPfad"));
            if (!baz.isEmpty()) {
                const QString folder = ResolvePathMacros(baz);
                // A refused BAZPfad folder is checked before the commit, so neither the file nor
                // its copy is written then.
                if (const QString refused = settings::folderRefusal(QStringLiteral("BAZPfad"), ToDiskPath(folder));
                    !refused.isEmpty()) {
                    ReportExportError(QStringLiteral("Keine PTX-Datei geschrieben: ") + refused);
                    return;
                }
                base = JoinPath(folder, nameOf(base));
            }
            if (!CommitExportFiles(set))
                return;
        }
    }
    // The list follows only a successful write or "Nur STI"; any failure above has already
    // returned.
    if (in.dorna)
        ExportStiQuantityList(base, in.customerText);
}
