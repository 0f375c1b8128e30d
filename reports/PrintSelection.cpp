/*
 * Builds and runs the "Dokumente drucken" selection dialog, which feeds the print dialog
 * FO_Drucken. The dialog is created once, on first use, and registered with the settings forms.
 * ShowPrintSelection fills its material list from the print dialog, restores output mode and
 * orientation from the registry and shows it. On "Anzeigen" or "Anzeigen+Buchen" it saves those
 * choices, copies the ticks into FO_Drucken and calls PrintDocumentsByName. Printed PDF parts are
 * collected through AddMergeFile in PrintOutputSettings. When "Dokumente zusammenfassen" is
 * ticked, CombinePdfFiles joins them into one file named after the order.
 */
#include "reports/PrintSelection.h"

#include "workspace/Booking.h"
#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "workspace/SettingsFiles.h"
#include "platform/AtomicFile.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "optimiser/PlanDrawing.h"
#include "platform/Dialogs.h"
#include "platform/PdfMerge.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "reports/DocumentFrame.h"
#include "reports/FormControls.h"
#include "reports/PrintDispatch.h"
#include "reports/PrintFile.h"
#include "reports/Services.h"
#include "platform/FileHandle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using formcontrols::checkBox;
using formcontrols::radioGroup;

namespace {

const QString crlf = QStringLiteral("\r\n");

// The one selection dialog, null until Formularauswahl creates it.
TFormularauswahl*& selectionForm()
{
    static TFormularauswahl* form = nullptr;
    return form;
}

// The roll calculation box is offered unless the setting RollenBerechnungAufschlag holds exactly
// -2.0.
bool rollCalculationShown() { return MainSettings().RollenBerechnungAufschlag != -2.0; }

} // namespace

// ------------------------------------------------------------------ form

TFormularauswahl::TFormularauswahl(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Formularauswahl"));
    setWindowTitle(QStringLiteral("Dokumente drucken"));
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    main->addLayout(top);
    // Ausrichtung and Ausgabe are filled from the registry by LoadPrintSelection and written back
    // into PrintOutputSettings by SavePrintSelection.
    Ausrichtung = radioGroup(this, top, "Ausrichtung", QString(), {QStringLiteral("Hochformat"), QStringLiteral("Querformat")});
    Ausgabe = new QComboBox(this);
    Ausgabe->setObjectName(QStringLiteral("Ausgabe"));
    Ausgabe->addItems({QStringLiteral("Dokument anzeigen"), QStringLiteral("Dokument speichern")});
    top->addWidget(Ausgabe);
    Dokumente_Zusammenfassen = checkBox(this, top, "Dokumente_Zusammenfassen", QStringLiteral("Dokumente zusammenfassen"));

    FormularPageControl = new QTabWidget(this);
    FormularPageControl->setObjectName(QStringLiteral("FormularPageControl"));
    main->addWidget(FormularPageControl);
    Ausdruck = new QWidget;
    Ausdruck->setObjectName(QStringLiteral("Ausdruck"));
    auto* a = new QGridLayout(Ausdruck);
    auto* c1 = new QVBoxLayout;
    auto* c2 = new QVBoxLayout;
    a->addLayout(c1, 0, 0);
    a->addLayout(c2, 0, 1);
    CheckBox1 = checkBox(Ausdruck, c1, "CheckBox1", QStringLiteral("Auftragsliste"));
    Kanten_Belag = checkBox(Ausdruck, c1, "Kanten_Belag", QStringLiteral("Kanten/Belag"));
    CheckBox10 = checkBox(Ausdruck, c1, "CheckBox10", QStringLiteral("A-Statistik"));
    StatistikMitArtikel = checkBox(Ausdruck, c1, "StatistikMitArtikel", QStringLiteral("A-Statistik mit Artikel"));
    GFKStatistik = checkBox(Ausdruck, c1, "GFKStatistik", QStringLiteral("GFK-Statistik"));
    GFKStatistikMitArtikel = checkBox(Ausdruck, c1, "GFKStatistikMitArtikel", QStringLiteral("GFK-Statistik mit Artikel"));
    CheckBox2 = checkBox(Ausdruck, c1, "CheckBox2", QStringLiteral("Platten Schnittpläne"));
    CheckBox4 = checkBox(Ausdruck, c1, "CheckBox4", QStringLiteral("Kalkulation"));
    KalkulationMitZeiten = checkBox(Ausdruck, c1, "KalkulationMitZeiten", QStringLiteral("Mit Material-Zuschnittszeiten"));
    CheckBox5 = checkBox(Ausdruck, c2, "CheckBox5", QStringLiteral("Mengenliste"));
    CheckBoxLagerliste = checkBox(Ausdruck, c2, "CheckBoxLagerliste", QStringLiteral("Bedarfsliste"));
    CheckBox6 = checkBox(Ausdruck, c2, "CheckBox6", QStringLiteral("Etiketten"));
    // Hidden, yet CopyPrintSelection still copies its state into FO_Drucken.
    CheckBox6->setVisible(false);
    Lieferschein = checkBox(Ausdruck, c2, "Lieferschein", QStringLiteral("Lieferschein"));
    Schnittliste = checkBox(Ausdruck, c2, "Schnittliste", QStringLiteral("Profile Schnittliste"));
    ProfileSchnittliste = checkBox(Ausdruck, c2, "ProfileSchnittliste", QStringLiteral("Profile Schnittpläne"));
    KantenStueckliste = checkBox(Ausdruck, c2, "KantenStueckliste", QStringLiteral("Kanten-Stückliste"));
    Belagplanung = checkBox(Ausdruck, c2, "Belagplanung", QStringLiteral("Belagplanung"));
    Zuschnittszeiten = checkBox(Ausdruck, c2, "Zuschnittszeiten", QStringLiteral("Zuschnittszeiten"));
    Rollenberechnung = checkBox(Ausdruck, c2, "Rollenberechnung", QStringLiteral("Rollenberechnung"));
    // Zusatz gates the two grid parts lists: CopyPrintSelection passes Ablängung and Prägung on
    // only while it is ticked.
    Zusatz = checkBox(Ausdruck, c2, "Zusatz", QStringLiteral("Zusatz"));
    ZusatzInfo = new QLabel(Ausdruck);
    ZusatzInfo->setObjectName(QStringLiteral("ZusatzInfo"));
    c2->addWidget(ZusatzInfo);
    FormularPageControl->addTab(Ausdruck, QStringLiteral("Ausdruck"));

    SchnittplanSeite = new QWidget;
    SchnittplanSeite->setObjectName(QStringLiteral("Schnittplan"));
    auto* s = new QVBoxLayout(SchnittplanSeite);
    Plan1 = new QRadioButton(QStringLiteral("1 Plan"), SchnittplanSeite);
    Plan1->setObjectName(QStringLiteral("Plan1"));
    Plan1->setChecked(true);
    PlanFortlaufend = new QRadioButton(QStringLiteral("Pläne fortlaufend"), SchnittplanSeite);
    PlanFortlaufend->setObjectName(QStringLiteral("PlanFortlaufend"));
    TabletSchnittplan = new QRadioButton(QStringLiteral("Tablet PC"), SchnittplanSeite);
    TabletSchnittplan->setObjectName(QStringLiteral("TabletSchnittplan"));
    s->addWidget(Plan1);
    s->addWidget(PlanFortlaufend);
    s->addWidget(TabletSchnittplan);
    s->addWidget(new QLabel(QStringLiteral("Individuelle Material-Auswahl (wird nicht gespeichert)"), SchnittplanSeite));
    Druck_platten = formcontrols::checkList(SchnittplanSeite, s, "Druck_platten");
    FormularPageControl->addTab(SchnittplanSeite, QStringLiteral("Schnittplan"));

    StammdatenSeite = new QWidget;
    StammdatenSeite->setObjectName(QStringLiteral("Stammdaten"));
    auto* m = new QVBoxLayout(StammdatenSeite);
    Stammlisten = radioGroup(StammdatenSeite, m, "Stammlisten", QString(),
                             {QStringLiteral("Kunden"), QStringLiteral("Artikel"), QStringLiteral("Platten"),
                              QStringLiteral("Stangen"), QStringLiteral("Kanten"), QStringLiteral("Service"),
                              QStringLiteral("Reste")});
    StammdatenSortierung =
        formcontrols::choiceList(StammdatenSeite, m, "StammdatenSortierung", QStringLiteral("Sortierung"),
                                 {QStringLiteral("Standard"), QStringLiteral("Gruppe"), QStringLiteral("Lieferant"),
                                  QStringLiteral("Restmaterial")});
    m->addStretch(1);
    FormularPageControl->addTab(StammdatenSeite, QStringLiteral("Stammdaten"));

    ZusatzSeite = new QWidget;
    ZusatzSeite->setObjectName(QStringLiteral("ZusatzSeite"));
    auto* z = new QVBoxLayout(ZusatzSeite);
    RasterStueckliste1CheckBox = checkBox(ZusatzSeite, z, "RasterStueckliste1CheckBox", QStringLiteral("Ablängung"));
    RasterStueckliste2CheckBox = checkBox(ZusatzSeite, z, "RasterStueckliste2CheckBox", QStringLiteral("Prägung"));
    CPOUT_Statistik = checkBox(ZusatzSeite, z, "CPOUT_Statistik", QStringLiteral("Planungsauswertung"));
    Schnittliste_CPOUT = checkBox(ZusatzSeite, z, "Schnittliste_CPOUT", QStringLiteral("Schnittliste-CPOUT"));
    Rest_CPOUT = checkBox(ZusatzSeite, z, "Rest_CPOUT", QStringLiteral("Reste-CPOUT"));
    Packliste = checkBox(ZusatzSeite, z, "Packliste", QStringLiteral("Packliste"));
    Festpreisliste = checkBox(ZusatzSeite, z, "Festpreisliste", QStringLiteral("Festpreisliste"));
    FormularPageControl->addTab(ZusatzSeite, QStringLiteral("Zusatz"));

    etikett = new QLineEdit(this);
    etikett->setObjectName(QStringLiteral("etikett"));
    etikett->setVisible(false);
    auto* buttons = new QHBoxLayout;
    main->addLayout(buttons);
    // A button with a result above zero closes the dialog with that result. ShowPrintSelection
    // acts only on 7 (Anzeigen) and 9 (Anzeigen+Buchen), so 3 or closing the window changes
    // nothing. The hidden Etiketten button gets 0 and no handler.
    auto button = [&](QPushButton*& b, const char* name, const QString& caption, int result) {
        b = formcontrols::pushButton(this, buttons, name, caption);
        if (result > 0)
            connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    };
    button(BitBtn3, "BitBtn3", QStringLiteral("Etiketten"), 0);
    BitBtn3->setVisible(false);
    button(dxButton1, "dxButton1", QStringLiteral("Anzeigen"), 7);
    button(dxButton2, "dxButton2", QStringLiteral("Anzeigen+Buchen"), 9);
    button(dxButton4, "dxButton4", QStringLiteral("&Abbrechen"), 3);

    // Clicking any box of the Zusatz page refreshes the summary label and ticks Zusatz, even when
    // the click clears the box, so a choice made there is not dropped by CopyPrintSelection.
    connect(RasterStueckliste1CheckBox, &QCheckBox::clicked, this, [this] {
        ShowExtraSelection();
        Zusatz->setChecked(true);
    });
    for (QCheckBox* c : {RasterStueckliste2CheckBox, CPOUT_Statistik, Schnittliste_CPOUT, Rest_CPOUT, Packliste,
                         Festpreisliste})
        connect(c, &QCheckBox::clicked, this, [this] {
            ShowExtraSelection();
            Zusatz->setChecked(true);
        });
    // Tab index 3 is the Zusatz page, the fourth one added; ShowPrintSelection applies the setting
    // again on every show.
    const bool extra = MainSettings().DruckenZusatz;
    Zusatz->setVisible(extra);
    FormularPageControl->setTabVisible(3, extra);
}

void TFormularauswahl::ShowExtraSelection()
{
    QString info;
    if (RasterStueckliste1CheckBox->isChecked())
        info += RasterStueckliste1CheckBox->text() + QLatin1Char(' ');
    if (RasterStueckliste2CheckBox->isChecked())
        info += RasterStueckliste2CheckBox->text() + QLatin1Char(' ');
    ZusatzInfo->setText(info);
}

TFormularauswahl& Formularauswahl()
{
    // Created without a parent on the first call, and registered with the settings forms at that
    // moment only.
    if (!selectionForm()) {
        selectionForm() = new TFormularauswahl;
        SettingsForms().Formularauswahl = selectionForm();
    }
    return *selectionForm();
}

// ---------------------------------------------------------- selection logic

void LoadPrintSelection(const QString& key)
{
    TFormularauswahl& f = Formularauswahl();
    TPrintOutputSettings& out = PrintOutputSettings();
    const QVariant mode = platform::registryRead(platform::RegistryRoot::CurrentUser, key, QStringLiteral("AusgabeID"));
    // A missing or non-numeric AusgabeID falls back to 0, 'Dokument anzeigen'; the mode goes both
    // into the combo and into PrintOutputSettings.
    out.OutputMode = ParseInt(mode.toString(), 0);
    f.Ausgabe->setCurrentIndex(out.OutputMode);
    const QString orientation =
        platform::registryRead(platform::RegistryRoot::CurrentUser, key, QStringLiteral("Ausrichtung")).toString();
    // Only the exact value 'Q' means landscape; anything else, an empty or missing value included,
    // becomes 'H' and ticks button 0.
    out.Orientation = orientation == QLatin1String("Q") ? QStringLiteral("Q") : QStringLiteral("H");
    f.Ausrichtung->button(out.Orientation == QLatin1String("Q") ? 1 : 0)->setChecked(true);
}

void SavePrintSelection(const QString& key)
{
    TFormularauswahl& f = Formularauswahl();
    TPrintOutputSettings& out = PrintOutputSettings();
    // Button 1 of Ausrichtung is Querformat; any other state, no button included, is saved as 'H'.
    out.Orientation = f.Ausrichtung->checkedId() == 1 ? QStringLiteral("Q") : QStringLiteral("H");
    out.OutputMode = f.Ausgabe->currentIndex();
    QString error;
    // The writes run in order and the second is skipped when the first fails, so one notice shows
    // the first error.
    if (!platform::registryWrite(platform::RegistryRoot::CurrentUser, key, QStringLiteral("AusgabeID"),
                                 QString::number(out.OutputMode), &error) ||
        !platform::registryWrite(platform::RegistryRoot::CurrentUser, key, QStringLiteral("Ausrichtung"),
                                 out.Orientation, &error))
        FrameNotice(error);
}

void FillSelectionMaterialList()
{
    // The print dialog's list is refilled first so the selection shows the current materials; its
    // texts are then taken over in sorted order.
    FillPrintMaterialList();
    const QListWidget* source = FO_Drucken().Druck_platten;
    QStringList items;
    for (int i = 0; i < source->count(); ++i)
        items << source->item(i)->text();
    items.sort();
    formcontrols::setTickedItems(Formularauswahl().Druck_platten, items);
}

void CopySelectionMaterialTicks()
{
    const QListWidget* source = Formularauswahl().Druck_platten;
    QListWidget* target = FO_Drucken().Druck_platten;
    // Rows are paired by index, up to the length of the shorter list; texts are not compared.
    for (int i = 0; i < source->count() && i < target->count(); ++i)
        target->item(i)->setCheckState(source->item(i)->checkState());
}

void CopyPrintSelection()
{
    TFormularauswahl& s = Formularauswahl();
    TFO_Drucken& d = FO_Drucken();
    // Pairs of boxes whose tick passes over unchanged; the selection's Schnittliste feeds the
    // print dialog's Schnitttabelle.
    const QList<std::pair<QCheckBox*, QCheckBox*>> same = {
        {s.CheckBox1, d.CheckBox1},
        {s.CheckBox10, d.CheckBox10},
        {s.CheckBox2, d.CheckBox2},
        {s.CheckBox4, d.CheckBox4},
        {s.CheckBox5, d.CheckBox5},
        {s.CheckBox6, d.CheckBox6},
        {s.Lieferschein, d.Lieferschein},
        {s.Zuschnittszeiten, d.Zuschnittszeiten},
        {s.Rollenberechnung, d.Rollenberechnung},
        {s.Schnittliste, d.Schnitttabelle},
        {s.GFKStatistik, d.GFKStatistik},
        {s.CheckBoxLagerliste, d.CheckBoxLagerliste},
        {s.StatistikMitArtikel, d.StatistikMitArtikel},
        {s.KalkulationMitZeiten, d.KalkulationMitZeiten},
        {s.GFKStatistikMitArtikel, d.GFKStatistikMitArtikel},
        {s.Kanten_Belag, d.Kanten_Belag},
        {s.Belagplanung, d.Belagplanung},
        {s.CPOUT_Statistik, d.CPOUT_Statistik},
        {s.Schnittliste_CPOUT, d.Schnittliste_CPOUT},
        {s.Rest_CPOUT, d.Rest_CPOUT},
        {s.Packliste, d.Packliste},
        {s.Festpreisliste, d.Festpreisliste},
        {s.ProfileSchnittliste, d.ProfileSchnittliste},
        {s.KantenStueckliste, d.KantenStueckliste},
    };
    for (const auto& [from, to] : same)
        to->setChecked(from->isChecked());
    const bool extra = s.Zusatz->isChecked();
    // The grid parts lists pass only while Zusatz is ticked, so a hidden Zusatz page, which
    // ShowPrintSelection unticks, clears both.
    d.RasterStueckliste1CheckBox->setChecked(extra && s.RasterStueckliste1CheckBox->isChecked());
    d.RasterStueckliste2CheckBox->setChecked(extra && s.RasterStueckliste2CheckBox->isChecked());
    // The print dialog has no 'fortlaufend' button: that choice ticks Plan1 and is carried by
    // PlansContinuous.
    if (s.TabletSchnittplan->isChecked())
        d.TabletSchnittplan->setChecked(true);
    else
        d.Plan1->setChecked(true);
    d.PlansContinuous = s.PlanFortlaufend->isChecked();
    d.StammdatenSortierung->setCurrentIndex(s.StammdatenSortierung->currentIndex());
    PrintOutputSettings().Merge = s.Dokumente_Zusammenfassen->isChecked();
    plans::SetPlansPerPage(1);
}

void ShowPrintSelection()
{
    TFormularauswahl& f = Formularauswahl();
    FillSelectionMaterialList();
    f.FormularPageControl->setCurrentIndex(0);
    f.etikett->setText(FO_Drucken().etikett->text());
    f.ShowExtraSelection();
    // The box is also cleared when hidden, so an earlier tick cannot reach the print dialog.
    if (!rollCalculationShown()) {
        f.Rollenberechnung->setVisible(false);
        f.Rollenberechnung->setChecked(false);
    } else {
        f.Rollenberechnung->setVisible(true);
    }
    // The page "Zusatz" follows the setting as it is now (it may have been
    // switched on since the form was made).
    const bool extra = MainSettings().DruckenZusatz;
    f.Zusatz->setVisible(extra);
    f.FormularPageControl->setTabVisible(3, extra);
    if (!extra)
        f.Zusatz->setChecked(false);
    LoadPrintSelection(QString::fromLatin1(PrintSelectionRegistryKey));
    // PrintDialogExec decides how the dialog is shown; only its returned result decides what
    // follows.
    const int result = PrintDialogExec()(f);
    if (result != 7 && result != 9)
        return;
    // Booking happens before anything is saved or printed, and is skipped for an order whose
    // header already has Verbucht ticked.
    if (result == 9 && !Order().Header.checked(QStringLiteral("Verbucht")))
        BookStock(false, false);
    SavePrintSelection(QString::fromLatin1(PrintSelectionRegistryKey));
    // Material ticks are copied while both lists still hold the rows filled at the start of this
    // call.
    CopySelectionMaterialTicks();
    TPrintOutputSettings& out = PrintOutputSettings();
    // The merge collection starts empty on every run, so AddMergeFile during the printing below
    // gathers only this run's files; part letters restart at 'A'.
    out.MergeFileList.clear();
    out.MergeFileCount = 0;
    out.MergePartLetter = QLatin1Char('A');
    CopyPrintSelection();
    // On the Stammdaten page the chosen list is printed by its name, and with no list chosen
    // nothing prints; any other page prints the ticked documents.
    if (f.FormularPageControl->currentWidget() == f.StammdatenSeite) {
        // Indexes follow the order of the Stammlisten radio buttons, so button 2 prints 'Platten'.
        static const QStringList lists = {QStringLiteral("Kunden"),  QStringLiteral("Artikel"), QStringLiteral("Platten"),
                                          QStringLiteral("Stangen"), QStringLiteral("Kanten"),  QStringLiteral("Service"),
                                          QStringLiteral("Reste")};
        const int index = f.Stammlisten->checkedId();
        if (index >= 0 && index < lists.size())
            PrintDocumentsByName(QStringLiteral("$"), lists.at(index));
    } else {
        PrintDocumentsByName(QStringLiteral("$"), QString());
    }
    // Merging needs both the tick and at least one collected file.
    if (f.Dokumente_Zusammenfassen->isChecked() && out.MergeFileCount > 0)
        CombinePdfFiles(out.MergeFileList, out.MergeFileCount);
}

// ----------------------------------------------------------------- merging

void AddMergeFile(const QString& fileName)
{
    // List and count grow together; CombinePdfFiles takes both.
    TPrintOutputSettings& out = PrintOutputSettings();
    out.MergeFileList << fileName;
    ++out.MergeFileCount;
}

QChar NextMergePartLetter(QChar letter)
{
    static const QString unfit = QStringLiteral("\\/:*?\"<>|");
    // Steps to the next printable ASCII character allowed in a file name: 'A' gives 'B', '.' skips
    // '/' and gives '0', and '~' wraps round to '0'. Control characters and the blank climb to
    // '!'.
    QChar next(letter.unicode() + 1);
    while (unfit.contains(next) || next.unicode() < 0x21 || next.unicode() > 0x7E) {
        if (next.unicode() > 0x7E)
            next = QLatin1Char('0');
        else
            next = QChar(next.unicode() + 1);
    }
    return next;
}

QString MergeTargetName()
{
    // The order file's name without extension, umlauts folded, plus a fixed suffix ending in
    // '.PDF'.
    return AsciiFoldUmlauts(FileNameNoExt(Order().CurrentOrderFile)) + QStringLiteral("_Morvi.PDF");
}

bool CombinePdfFiles(const QStringList& parts, int count)
{
    // The home directory is made current first, so it is the target folder whenever PDF_Pfad is
    // empty.
    platform::setCurrentFolder(Program().HomeDirectory);
    const QString folder = settings::text(QStringLiteral("PDF_Pfad"));
    if (!folder.isEmpty()) {
        const QString resolved = ResolvePathMacros(folder);
        const QString refused =
            resolved.isEmpty() ? QString() : settings::folderRefusal(QStringLiteral("PDF_Pfad"), ToDiskPath(resolved));
        if (!refused.isEmpty())
            platform::showMessage(QStringLiteral("PDF-Pfad wird nicht verwendet:\r\n") + refused);
        // A PDF_Pfad that cannot be resolved, is refused or cannot be entered falls back to the
        // home directory; only a refusal is reported.
        if (resolved.isEmpty() || !refused.isEmpty() || !platform::setCurrentFolder(ToDiskPath(resolved)))
            platform::setCurrentFolder(Program().HomeDirectory);
    }
    // The target name is resolved against whichever folder is current now, the PDF folder or home.
    const QString target = QDir(platform::currentFolder()).absoluteFilePath(MergeTargetName());
    QStringList existing;
    // Parts that no longer exist on disk are skipped without notice.
    for (const QString& part : parts)
        if (QFileInfo::exists(ToDiskPath(part)))
            existing << ToDiskPath(part);

    QString error;
    bool ok = false;
    // With a count of one the file is copied rather than merged; if that single part is missing,
    // the COPY error names the listed file.
    if (count == 1) {
        if (existing.isEmpty()) {
            error = QStringLiteral("COPY ") + parts.value(0) + QStringLiteral(" TO ") + target;
        } else {
            QFile source;
            if (const int opened = filehandle::openToRead(source, existing.first()); opened != 0) {
                error = QStringLiteral("COPY ") + existing.first() + QStringLiteral(" TO ") + target + crlf +
                        filehandle::openReason(opened, existing.first());
            } else {
                const atomicfile::WriteResult written = atomicfile::writeBytes(target, source.readAll());
                ok = written.ok;
                if (!ok)
                    error = QStringLiteral("COPY ") + existing.first() + QStringLiteral(" TO ") + target + crlf +
                            written.reason;
            }
        }
    } else {
        // Two or more parts go to the PDF merger, which fills in error when it fails.
        ok = platform::mergePdfFiles(existing, target, &error);
    }
    // On failure the parts are kept, and the notice names the target and, when known, the reason.
    if (!ok) {
        FrameNotice(QStringLiteral("PDF-Datei konnte nicht erzeugt werden.") + crlf + target +
                    (error.isEmpty() ? QString() : crlf + error));
        return false;
    }
    // Parts are removed only after the combined file exists; outside a batch run the result is
    // then opened.
    for (const QString& part : existing)
        filehandle::removeFile(part);
    if (!Program().BatchRunning)
        OpenDocumentFile(target);
    return true;
}
