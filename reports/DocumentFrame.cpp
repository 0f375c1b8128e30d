/*
 * Frames the program's PDF documents. It keeps one report form with its named pages, created on
 * first use by PDF_Form and dropped by ReleaseDocuments. BeginPdfDocument picks a document's file
 * name, folder and page size, and FinishPdfDocument shows or announces the written file.
 * ReadPdfPageSettings loads a PDF.INI section into the shared TPdfFrameState, together with
 * margins, logos, font scale and column widths. The column definitions of that section then decide
 * how tables take their columns and rows from a screen grid, and SetTextWrapAndScale applies the
 * wrap and scale to every text.
 */
#include "reports/DocumentFrame.h"

#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "workspace/SettingsFiles.h"
#include "workspace/Translation.h"
#include "platform/Codepage.h"
#include "foundation/CutSize.h"
#include "foundation/LibOrder.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "foundation/SharedFile.h"
#include "foundation/StringGrid.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/PdfWriter.h"
#include "platform/SystemInfo.h"
#include "reports/CuttingPlanDocument.h"
#include "workspace/OrderReading.h"
#include "reports/PrintSelection.h"
#include "reports/Services.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The form lives behind a function-local pointer. PdfFormExists can then ask about it without
// creating it, ReleaseDocuments can drop it, and PDF_Form makes a new one on its next call.
std::unique_ptr<TPDF_Form>& formInstance()
{
    static std::unique_ptr<TPDF_Form> form;
    return form;
}

// Message lines are joined with this break. FrameNotice turns each break into a space when it
// writes a batch log line.
const QString crlf = QStringLiteral("\r\n");

// The value of key in "key=value" lines (names without regard to case).
bool sectionValue(const QStringList& lines, const QString& key, QString& value)
{
    // Only the first line whose key matches counts, and lines without '=' are skipped. The value
    // is not trimmed: "Kopf= a.png" yields " a.png".
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            value = line.mid(eq + 1);
            return true;
        }
    }
    return false;
}

// The home folder on disk, absolute.
QString homeFolderOnDisk()
{
    // Without a home directory the current folder stands in for it.
    const QString home = Program().HomeDirectory;
    return home.isEmpty() ? platform::currentFolder() : QDir(ToDiskPath(home)).absolutePath();
}

// The folder a folder setting names (macros resolved, a relative one in the
// home folder), absolute on disk; empty when it is no folder.
// The folder the value `setting` of the setting `control` names (macros
// resolved, a relative one in the home folder); empty where there is none,
// and where the file that gave the value may not lead the documents there
// (`refused` says why, see settings::folderRefusal).
QString settingFolder(const QString& control, const QString& setting, QString* refused = nullptr)
{
    const QString folder = ResolvePathMacros(setting);
    if (folder.isEmpty())
        return QString();
    // A relative folder is joined to the home folder. For example, "PDF" with the home folder
    // "C:\Prog" becomes "C:\Prog\PDF".
    const QString disk = ToDiskPath(IsRelativePath(folder) ? JoinPath(homeFolderOnDisk(), folder) : folder);
    // A path that is not an existing directory gives an empty result without a refusal reason, so
    // the caller reports it as missing.
    if (!QFileInfo(disk).isDir())
        return QString();
    // Without a control the caller judges the folder itself.
    if (const QString refusal = control.isEmpty() ? QString() : settings::folderRefusal(control, disk);
        !refusal.isEmpty()) {
        if (refused)
            *refused = refusal;
        return QString();
    }
    return QDir(disk).absolutePath();
}

// The screen grid's display column i (0-based) as the tables read it.
int screenWidth(const TMyStringGrid& grid, int displayCol) { return grid.GetColumnWidth(displayCol); }

QString numberText(const QString& text, int decimals)
{
    // Text that does not parse counts as 0.
    return FormatNumber(ParseFloat(text, 0), decimals, true);
}

// A fit to the page is undone when a document starts: each document lays
// its tables out anew.
void undoFitsToPage(TPRComponent& panel)
{
    // The walk descends into every child, tables included, so tables nested in bands or other
    // tables are undone too.
    for (TPRComponent* child : panel.Children()) {
        if (auto* table = dynamic_cast<TPRGrid*>(child))
            table->UndoFit();
        undoFitsToPage(*child);
    }
}

} // namespace

// ------------------------------------------------------------------ form

TPDF_Form::TPDF_Form()
{
    // Each page gets its name and is tied to the one PDFReport, so every document is written
    // through the same report.
    const QList<std::pair<TPRPage*, const char*>> names = {
        {&Schnittplan, "Schnittplan"},
        {&Etiketten, "Etiketten"},
        {&Auftragsliste, "Auftragsliste"},
        {&Kalkulation, "Kalkulation"},
        {&Mengenliste, "Mengenliste"},
        {&Lieferschein, "Lieferschein"},
        {&Statistik, "Statistik"},
        {&Kanten_BelagListe, "Kanten_BelagListe"},
        {&KELVAFormeln, "KELVAFormeln"},
        {&Schnittliste, "Schnittliste"},
        {&Stammdaten, "Stammdaten"},
        {&Belagplanung, "Belagplanung"},
        {&Checkliste, "Checkliste"},
        {&Schnittliste_CP, "Schnittliste_CP"},
        {&Packliste, "Packliste"},
        {&SchnittplanProfile, "SchnittplanProfile"},
        {&MobileSchnittplan, "MobileSchnittplan"},
        {&Festpreisliste, "Festpreisliste"},
        {&Zuschnittszeiten, "Zuschnittszeiten"},
        {&KantenStueckliste, "KantenStueckliste"},
        {&Rollenberechnung, "Rollenberechnung"},
        {&RasterlisteReport, "RasterlisteReport"},
        {&Rueckseite, "Rueckseite"},
        {&Leerseite, "Leerseite"},
        {&WareInArbeit, "WareInArbeit"},
        {&Lagerliste, "Lagerliste"},
    };
    for (const auto& [page, name] : names) {
        page->Name = QString::fromLatin1(name);
        page->Report = &PDFReport;
    }
    // These five pages take AuftragslisteNeedData, which allows exactly one detail pass.
    for (TPRPage* page : {&Auftragsliste, &Lieferschein, &Kanten_BelagListe, &KELVAFormeln, &Festpreisliste})
        page->OnNeedData = AuftragslisteNeedData;
    // Every page answers the placeholders of the plan and the order.
    for (const auto& [page, name] : names)
        page->OnReplaceVars = SchnittplanReplaceVars;
    // Nothing runs before printing.
    PDFReport.BeforePrint = [](TPReport*) {};
}

QList<TPRPage*> TPDF_Form::Pages()
{
    // This is the same set of pages as the constructor's list, in the same order. PageByName
    // searches it.
    return {&Schnittplan,     &Etiketten,     &Auftragsliste,    &Kalkulation,       &Mengenliste,
            &Lieferschein,    &Statistik,     &Kanten_BelagListe, &KELVAFormeln,     &Schnittliste,
            &Stammdaten,      &Belagplanung,  &Checkliste,       &Schnittliste_CP,   &Packliste,
            &SchnittplanProfile, &MobileSchnittplan, &Festpreisliste, &Zuschnittszeiten, &KantenStueckliste,
            &Rollenberechnung, &RasterlisteReport, &Rueckseite,  &Leerseite,         &WareInArbeit,
            &Lagerliste};
}

TPRPage* TPDF_Form::PageByName(const QString& name)
{
    // Names are compared case-sensitively and the first match wins; an unknown name gives nullptr.
    for (TPRPage* page : Pages())
        if (page->Name == name)
            return page;
    return nullptr;
}

TPDF_Form& PDF_Form()
{
    auto& form = formInstance();
    if (!form)
        form = std::make_unique<TPDF_Form>();
    return *form;
}

bool PdfFormExists() { return formInstance() != nullptr; }

void ReleaseDocuments() { formInstance().reset(); }

TPdfFrameState& PdfFrame()
{
    static TPdfFrameState state;
    return state;
}

// This asks for the file name without creating a form; it is empty while no form exists.
QString LastReportFileName() { return PdfFormExists() ? PDF_Form().PDFReport.FileName : QString(); }

const QStringList& UnsavedDocuments() { return UnsavedReportFiles(); }

const QStringList& SavedDocuments() { return SavedReportFiles(); }

void FrameNotice(const QString& text)
{
    // In a batch run the notice becomes a single line of the batch log instead of a message box.
    if (Program().BatchRunning)
        WriteBatchLogLine(QString(text).replace(crlf, QStringLiteral(" ")));
    else
        platform::showMessage(text);
}

namespace {
// A document folder that is not there: the document goes to the home
// folder. A batch run did not put it where its job looks for it: an error
// of the run, not only a line of its log.
void folderMissing(const QString& text, const QString& setting)
{
    // In a batch run the missing folder is recorded as an order error with the setting. Otherwise
    // it is a message with the setting on its own line.
    if (Program().BatchRunning)
        ReportOrderError(text, setting);
    else
        platform::showMessage(text + crlf + setting);
}
} // namespace

QString PdfIniPath() { return JoinPath(Program().HomeDirectory, QStringLiteral("PDF.INI")); }

// ------------------------------------------------------- begin and finish

void AnchorBandItemsToRightEdge(TPRPage& page)
{
    // Only layout bands are handled. Tables, which also pass as layout panels, are skipped.
    for (TPRComponent* child : page.Children()) {
        auto* band = dynamic_cast<TPRLayoutPanel*>(child);
        if (!band || dynamic_cast<TPRGrid*>(band))
            continue;
        const int width = band->Width();
        for (TPRComponent* item : band->Children()) {
            // Items that are aligned, already anchored right, or have no width are left as they
            // are.
            if (item->Align() != alNone || item->AnchoredRight() || item->Width() <= 0)
                continue;
            const int right = item->Left() + item->Width();
            // Only items whose right edge lies within 2 units of the band's width are anchored.
            // With a band width of 1128, an item at Left 900 and width 227 ends at 1127 and is
            // anchored; with width 200 it ends at 1100 and is not.
            if (right < width - 2 || right > width + 2)
                continue;
            // Images that do not start at the band's left edge pass false as the second argument;
            // every other item passes true.
            const bool move = dynamic_cast<TPRImage*>(item) && item->Left() > 0;
            item->AnchorRight(width, !move);
        }
    }
}

QString DocumentOrderName()
{
    // Without a current order file the name is "Auftrag". The order file "K12.abc" gives "K12",
    // and the delivery note becomes "K12_Lieferschein.PDF".
    const QString name = FileNameNoExt(Order().CurrentOrderFile);
    return name.isEmpty() ? QStringLiteral("Auftrag") : name;
}

QString DocumentFileName(const TPRPage& page, const QString& name)
{
    // A given name replaces the page name in the file name.
    return DocumentOrderName() + QLatin1Char('_') + (name.isEmpty() ? page.Name : name) + QStringLiteral(".PDF");
}

void BeginPdfDocument(const QString& letter, TPRPage& page, const QString& name)
{
    TPDF_Form& form = PDF_Form();
    TPrintOutputSettings& out = PrintOutputSettings();
    TPdfFrameState& frame = PdfFrame();
    // The order matters here: earlier fits are undone before the realign, and the realign comes
    // before anchoring so that band widths are current.
    page.Report = &form.PDFReport;
    undoFitsToPage(page);
    page.Realign();
    AnchorBandItemsToRightEdge(page);

    // The plan description belongs to one document and is cleared at each start.
    frame.PlanDescription.clear();
    const bool tablet = page.Name == QLatin1String("MobileSchnittplan");

    QString fileName;
    // When merging, each part gets the current letter as its file name in the current folder, and
    // the letter then advances so parts do not overwrite each other. The tablet plan is never
    // merged and never added to the merge files.
    if (out.Merge && !tablet) {
        fileName = QDir(platform::currentFolder()).absoluteFilePath(QString(out.MergePartLetter) + ".PDF");
        out.MergePartLetter = NextMergePartLetter(out.MergePartLetter);
    } else {
        fileName = DocumentFileName(page, name);
    }

    // The folder is worked out as a path: the current folder of the program
    // stays as it was, so what runs next (an export with a relative target)
    // does not depend on the documents before it.
    const DocumentFolder place = DocumentFolderFor(letter, tablet);
    QString target = place.folder;
    // When no folder is usable, the refusal reason is reported if there is one, otherwise the
    // missing folder. The document is still written to the home folder.
    if (target.isEmpty()) {
        if (!place.refused.isEmpty())
            folderMissing(tablet ? QStringLiteral("SchnittplanMobil-Pfad wird nicht verwendet:")
                                 : QStringLiteral("PDF-Pfad wird nicht verwendet:"),
                          place.refused);
        else
            folderMissing(place.missing, place.setting);
        target = homeFolderOnDisk();
    }
    frame.Folder = target;
    // A merge part's name is already absolute and stays in the current folder. Any other name is
    // placed in the target folder.
    fileName = QDir(target).absoluteFilePath(fileName);
    form.PDFReport.FileName = fileName;
    if (!tablet)
        AddMergeFile(fileName);
    // Every letter except "$" forces portrait ("H"). Only "$" keeps the stored orientation, which
    // may be "Q" for landscape.
    if (letter != QLatin1String("$"))
        out.Orientation = QStringLiteral("H");
    if (LanguageCharSet() == 177)
        platform::RightToLeftText() = true;
    if (out.Orientation == QLatin1String("Q"))
        page.SetPageSize(psA4Landscape);
    else if (out.Orientation == QLatin1String("H"))
        page.SetPageSize(psA4Portrait);
    // Margins and font scale from PDF.INI are read after the page size has been set.
    ReadPageMarginsAndFontScale(page);
}

DocumentFolder DocumentFolderFor(const QString& letter, bool tablet, const std::optional<QString>& pdfFolder)
{
    DocumentFolder place;
    QString control = QStringLiteral("PDF_Pfad");
    // A tablet plan goes to SPMobil_Pfad when that is set. Otherwise "W" letters try
    // Werkstattpfad, and an empty workshop folder falls back to the script's folder or PDF_Pfad.
    const QString mobile = settings::text(QStringLiteral("SPMobil_Pfad"));
    if (tablet && !mobile.isEmpty()) {
        control = QStringLiteral("SPMobil_Pfad");
        place.setting = mobile;
        place.missing = QStringLiteral("SchnittplanMobil-Pfad nicht gefunden:");
    } else {
        if (letter.startsWith(QLatin1Char('W'))) {
            place.setting = settings::text(QStringLiteral("Werkstattpfad"));
            control = QStringLiteral("Werkstattpfad");
        }
        if (place.setting.isEmpty()) {
            place.setting = pdfFolder ? *pdfFolder : settings::text(QStringLiteral("PDF_Pfad"));
            control = QStringLiteral("PDF_Pfad");
        }
        place.missing = QStringLiteral("PDF-Pfad nicht gefunden:");
    }
    // A folder still to be set by a script line is judged by the script's
    // writers where the line is looked at, not by those of the settings.
    const bool fromScript = pdfFolder && control == QLatin1String("PDF_Pfad");
    // An empty setting means the home folder. A set one goes through settingFolder, which gives
    // empty for a folder that does not exist or is refused.
    place.folder = place.setting.isEmpty() ? homeFolderOnDisk()
                                           : settingFolder(fromScript ? QString() : control, place.setting, &place.refused);
    return place;
}

QString PdfSectionValue(const QString& key)
{
    QString value;
    // The value comes from the section last read by ReadPdfPageSettings; an absent key gives
    // empty.
    sectionValue(PdfFrame().PdfSection, key, value);
    return value;
}

bool FinishPdfDocument(TPRPage&, const QString& letter, bool showEvenWhenMerging, bool written)
{
    // The checks run in this order: an unwritten document gives false; a merge part is not shown
    // unless asked; a workshop copy is never shown. After that, output mode 0 opens the file, and
    // any other mode announces its path except in a batch run.
    if (!written)
        return false;
    const TPrintOutputSettings& out = PrintOutputSettings();
    if (out.Merge && !showEvenWhenMerging)
        return true;
    if (letter.startsWith(QLatin1Char('W')))
        return true;
    TPReport& report = PDF_Form().PDFReport;
    if (out.OutputMode == 0) {
        ShowReportFile(report);
    } else if (!Program().BatchRunning) {
        platform::showMessage(QStringLiteral("PDF-Dokument wurde gespeichert unter:") + crlf +
                              QFileInfo(ToDiskPath(report.FileName)).absoluteFilePath());
    }
    return true;
}

// ------------------------------------------------------------ page settings

void ReadPageMarginsAndFontScale(TPRPage& page)
{
    // Each [Rand] key defaults to the page's current margin, so a missing key leaves that margin
    // unchanged.
    platform::IniFile ini(PdfIniPath());
    const QString rand = QStringLiteral("Rand");
    page.SetMarginLeft(ini.ReadInteger(rand, QStringLiteral("Links"), page.MarginLeft()));
    page.SetMarginRight(ini.ReadInteger(rand, QStringLiteral("Rechts"), page.MarginRight()));
    page.SetMarginTop(ini.ReadInteger(rand, QStringLiteral("Oben"), page.MarginTop()));
    page.SetMarginBottom(ini.ReadInteger(rand, QStringLiteral("Unten"), page.MarginBottom()));
    // A font scale of 0 means no scaling: SetTextWrapAndScale scales only when the value is above
    // 0. Line spacing defaults to 100 percent.
    PdfFrame().FontScalePercent = ini.ReadInteger(QStringLiteral("Schrift"), QStringLiteral("Schriftgröße"), 0);
    PdfFrame().LineSpacingPercent = ini.ReadInteger(QStringLiteral("Schrift"), QStringLiteral("Zeilenabstand"), 100);
}

void ReadPdfPageSettings(const QString& section, TPRPage* page)
{
    TPdfFrameState& frame = PdfFrame();
    platform::IniFile ini(PdfIniPath());
    // The section stays in the frame state. PdfSectionValue and the column-definition functions
    // read it from there later.
    frame.PdfSection = ini.ReadSectionValues(section);
    // A PDF.INI that is there but cannot be read (a link of another user)
    // is said, once; the documents take the defaults.
    static QString told;
    // The same read error is shown only once in a row; a different error is shown again.
    if (const QString why = ini.ReadError(); !why.isEmpty() && why != told) {
        told = why;
        platform::showNotice(why, platform::Icon::Warning);
    }
    // A column the user gave a width below 0 is read as one of width 0 (the
    // width of the column on the screen): named once in a run.
    if (const QStringList negative = NegativeColumnWidths(frame.PdfSection); !negative.isEmpty()) {
        // Each distinct message is shown once per run, even when the same section is read again.
        static QSet<QString> named;
        const QString text = QStringLiteral("PDF.INI, Abschnitt [%1]: Eine Spaltenbreite unter 0 wird als 0 gelesen "
                                            "(die Breite der Spalte auf dem Bildschirm):")
                                 .arg(section) +
                             crlf + negative.join(crlf);
        if (!named.contains(text)) {
            named.insert(text);
            FrameNotice(text);
        }
    }
    // Without a page, only the section is read and checked.
    if (!page)
        return;
    const QStringList& lines = frame.PdfSection;
    QString v;
    const bool headerNamed = sectionValue(lines, QStringLiteral("Kopf"), v);
    // A Kopf or Fuß key in the section replaces the page's own picture. "Kopf=" with no value
    // leaves the header without a logo, because ResolveLogoFile returns an empty name unchanged.
    const QString headerLogo = headerNamed ? v : page->FirstPageTopImage;
    const bool footerNamed = sectionValue(lines, QStringLiteral("Fuß"), v);
    const QString footerLogo = footerNamed ? v : page->FirstPageBottomImage;
    // A picture PDF.INI names is read only where every user who could have
    // written PDF.INI could read it himself.
    if (headerNamed || footerNamed)
        page->ImagesNamedBy = ini.Writers();

    // Format values are compared in upper case. An unknown value leaves the page size as it is.
    if (sectionValue(lines, QStringLiteral("Format"), v)) {
        const QString f = UpperText(v.trimmed());
        if (f == QLatin1String("HOCH"))
            page->SetPageSize(psA4Portrait);
        else if (f == QLatin1String("QUER"))
            page->SetPageSize(psA4Landscape);
        else if (f == QLatin1String("DINA3-HOCH"))
            SetA3PageSize(*page, true);
        else if (f == QLatin1String("DINA3-QUER"))
            SetA3PageSize(*page, false);
    }
    // These keys override the [Rand] margins read when the document began. A value that does not
    // parse gives 0.
    if (sectionValue(lines, QStringLiteral("RandLinks"), v))
        page->SetMarginLeft(ParseInt(v, 0));
    if (sectionValue(lines, QStringLiteral("RandRechts"), v))
        page->SetMarginRight(ParseInt(v, 0));
    if (sectionValue(lines, QStringLiteral("RandOben"), v))
        page->SetMarginTop(ParseInt(v, 0));
    if (sectionValue(lines, QStringLiteral("RandUnten"), v))
        page->SetMarginBottom(ParseInt(v, 0));

    const MainSettingsValues& panels = MainSettings();
    // Column widths fall back to the main settings' panel widths. Furnier falls back to 0.
    frame.AddressColumnWidth =
        sectionValue(lines, QStringLiteral("Adresse"), v) ? ParseInt(v, 0) : panels.AdressPanel;
    frame.Edge1ColumnWidth = sectionValue(lines, QStringLiteral("Kanten1"), v) ? ParseInt(v, 0) : panels.Kante1Panel;
    frame.Edge2ColumnWidth = sectionValue(lines, QStringLiteral("Kanten2"), v) ? ParseInt(v, 0) : panels.Kante2Panel;
    frame.SurfaceColumnWidth =
        sectionValue(lines, QStringLiteral("Oberfläche"), v) ? ParseInt(v, 0) : panels.BelagPanel;
    frame.VeneerColumnWidth = sectionValue(lines, QStringLiteral("Furnier"), v) ? ParseInt(v, 0) : 0;

    // Only "J" turns wrapping on; case and surrounding spaces do not matter.
    const bool wrap = sectionValue(lines, QStringLiteral("Zeilenumbruch"), v) && UpperText(v.trimmed()) == "J";
    if (sectionValue(lines, QStringLiteral("Schriftgröße"), v))
        frame.FontScalePercent = ParseInt(v, 0);
    if (sectionValue(lines, QStringLiteral("Zeilenabstand"), v))
        frame.LineSpacingPercent = ParseInt(v, 0);
    // This comes after the scale keys because SetTextWrapAndScale reads them from the frame state.
    SetTextWrapAndScale(*page, wrap);

    // The first page and the other pages get the same logo.
    page->FirstPageTopImage = page->OtherPagesTopImage = ResolveLogoFile(headerLogo, page->ImagesNamedBy);
    page->FirstPageBottomImage = page->OtherPagesBottomImage = ResolveLogoFile(footerLogo, page->ImagesNamedBy);
}

void SetTextWrapAndScale(TPRComponent& panel, bool wrap)
{
    const TPdfFrameState& frame = PdfFrame();
    for (TPRComponent* child : panel.Children()) {
        if (auto* text = dynamic_cast<TPRText*>(child)) {
            text->WordWrap = wrap;
            if (wrap)
                text->SetAutoStretch(true);
            if (frame.FontScalePercent > 0) {
                // Hint stores the designed size, width, height and leading the first time the text
                // is scaled. Later scalings therefore start from the design instead of
                // compounding. For example, size 10 and leading 12 at scale 120 and spacing 100
                // give size 12 and leading 14.4.
                if (text->Hint.isEmpty())
                    text->Hint = FloatToStrGeneral(text->FontSize()) + '/' + QString::number(text->Width()) + '/' +
                                 QString::number(text->Height()) + '/' + FloatToStrGeneral(text->Leading());
                const QStringList parts = text->Hint.split(QLatin1Char('/'));
                if (parts.size() >= 4) {
                    const double size = ParseFloat(parts[0], text->FontSize());
                    const int height = ParseInt(parts[2], text->Height());
                    const double leading = ParseFloat(parts[3], text->Leading());
                    text->SetFontSize(frame.FontScalePercent * size / 100.0);
                    // The height goes back to the designed height; the text stretches only when
                    // wrapping is on.
                    text->SetHeight(height);
                    text->SetLeading(frame.FontScalePercent * leading / 100.0 * frame.LineSpacingPercent / 100.0);
                }
            }
        } else if (auto* grid = dynamic_cast<TPRGrid*>(child)) {
            grid->AutoStretch = wrap;
            if (frame.FontScalePercent > 0) {
                if (grid->Hint.isEmpty())
                    grid->Hint = QString::number(grid->Width()) + '/' + QString::number(grid->Height());
                const QStringList parts = grid->Hint.split(QLatin1Char('/'));
                if (parts.size() >= 2) {
                    grid->SetWidth(int(RoundHalfAway(ParseInt(parts[0], grid->Width()) * frame.FontScalePercent / 100.0)));
                    grid->SetHeight(ParseInt(parts[1], grid->Height()));
                }
            }
            // The table's own children get the same wrap and scale.
            SetTextWrapAndScale(*grid, wrap);
        } else if (dynamic_cast<TPRPanel*>(child)) {
            // Other panels are walked for their children; any other item is left untouched.
            SetTextWrapAndScale(*child, wrap);
        }
    }
}

QString ResolveLogoFile(const QString& name, const filehandle::Writers& namedBy)
{
    if (name.isEmpty())
        return name;
    QString file = name;
    // A relative name is looked for in the images directory, joined with a backslash.
    if (IsRelativePath(file))
        file = ImagesDirectory() + QLatin1Char('\\') + name;
    // The notice is given only when the file is missing and writerWhoMayNotSee names no writer.
    // The name is returned even when the file is missing.
    if (!QFileInfo::exists(ToDiskPath(file)) && filehandle::writerWhoMayNotSee(namedBy, ToDiskPath(file)).isEmpty())
        FrameNotice(QStringLiteral("Logo für Kopf/Fußzeile nicht gefunden:") + crlf + file);
    return file;
}

void SetA3PageSize(TPRPage& page, bool portrait)
{
    // A3 is a user-defined size, with width and height swapped between portrait and landscape.
    page.SetPageSize(psUserDefined);
    if (portrait)
        page.SetBounds(page.Left(), page.Top(), 1684, 2384);
    else
        page.SetBounds(page.Left(), page.Top(), 2384, 1684);
}

namespace {
// A column width as written, a negative one too.
int writtenColumnWidth(const QString& text)
{
    // A width containing "mm" is the number before it times 6, rounded half away from zero. Any
    // other width is read as an integer.
    const int mm = FindSubText(QStringLiteral("mm"), text);
    if (mm > 0)
        return int(RoundHalfAway(ParseFloat(text.left(mm - 1), 0) * 6));
    return ParseInt(text, 0);
}
} // namespace

int ParseColumnWidth(const QString& text)
{
    // Negative widths become 0. NegativeColumnWidths reports them to the user.
    return std::max(0, writtenColumnWidth(text));
}

QStringList NegativeColumnWidths(const QStringList& lines)
{
    QStringList named;
    for (const QString& line : lines) {
        // Only definition lines, those starting with "--" or a digit, are checked; the width is
        // the second field after '='. "5=Länge:-20" is reported, and "5=Länge:20" is not.
        if (!line.startsWith(QLatin1String("--")) && (line.isEmpty() || !line.at(0).isDigit()))
            continue;
        const int eq = int(line.indexOf(QLatin1Char('=')));
        QString rest = eq >= 0 ? line.mid(eq + 1) : QString();
        FetchField(rest, QLatin1Char(':'));
        const QString width = FetchField(rest, QLatin1Char(':'));
        if (!width.isEmpty() && writtenColumnWidth(width) < 0)
            named << line;
    }
    return named;
}

int IntOrDefault(const QString& text, int def)
{
    // Only plain digits count: "12" gives 12, while "-3", "+3" or " 3" give def.
    if (text.isEmpty())
        return def;
    for (QChar c : text)
        if (!c.isDigit())
            return def;
    return ParseInt(text, def);
}

// -------------------------------------------------------- column definitions

bool HoldsColumnDefinitions(const QStringList& lines)
{
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("--")) || (!line.isEmpty() && line.at(0).isDigit()))
            return true;
    return false;
}

TFeldDefinition ReadFieldDefinition(int index, const TMyStringGrid* grid)
{
    TFeldDefinition d;
    // The frame's current section is read. An index out of range or an empty line gives the
    // default definition.
    const QStringList& lines = PdfFrame().PdfSection;
    if (index < 0 || index >= lines.size())
        return d;
    QString line = lines.at(index);
    if (line.isEmpty())
        return d;
    // A "--" line becomes a blank column (-2). A digit line takes the number before '=' as its
    // data column. Any other line keeps the default column and returns when that is -1.
    if (line.startsWith(QLatin1String("--"))) {
        d.Column = -2;
        const int eq = line.indexOf(QLatin1Char('='));
        line = eq >= 0 ? line.mid(eq + 1) : QString();
    } else if (line.at(0).isDigit()) {
        const int eq = line.indexOf(QLatin1Char('='));
        d.Column = ParseInt(line.left(eq < 0 ? line.size() : eq), 0);
        line = eq >= 0 ? line.mid(eq + 1) : QString();
    }
    if (d.Column == -1)
        return d;
    // The fields after '=' are split at ':' into heading, width, alignment letter, decimals, font
    // colour and back colour. For example, "5=Länge:120:R:1" means data column 5, heading "Länge",
    // width 120, right-aligned, one decimal.
    d.Heading = FetchField(line, QLatin1Char(':'));
    const QString width = FetchField(line, QLatin1Char(':'));
    // A missing width means 100. A width of 0 takes the screen column's width below when a grid is
    // given.
    d.Width = width.isEmpty() ? 100 : ParseColumnWidth(width);
    const QString align = FetchField(line, QLatin1Char(':'));
    d.Alignment = align.isEmpty() ? QLatin1Char(' ') : align.at(0);
    d.Decimals = FetchInt(line, QLatin1Char(':'), -1);
    const QString font = FetchField(line, QLatin1Char(':'));
    // Colours are read as hexadecimal through the '$' prefix. One that does not parse stays -1,
    // meaning not set.
    if (!font.isEmpty())
        d.FontColor = ParseInt(QLatin1Char('$') + font, -1);
    const QString back = FetchField(line, QLatin1Char(':'));
    if (!back.isEmpty())
        d.BackColor = ParseInt(QLatin1Char('$') + back, -1);
    // With a grid, an empty heading is taken from the data column's row 0. A width of 0 is taken
    // from the screen width when the column is displayed.
    if (grid && d.Column >= 0) {
        const int display = grid->DisplayColOf(d.Column);
        if (d.Heading.isEmpty())
            d.Heading = grid->GetCells(d.Column, 0);
        if (d.Width == 0 && display >= 0)
            d.Width = grid->GetColumnWidth(display);
    }
    return d;
}

void CopyTextItemStyle(const TPRText& s, TPRText& t)
{
    // Copies the style but not the text or bounds, so a column added by ApplyFieldDefinitions
    // looks like the table's first column.
    t.Alignment = s.Alignment;
    t.SetAutoStretch(s.AutoStretch());
    t.Color = s.Color;
    t.SetLeading(s.Leading());
    t.WordWrap = s.WordWrap;
    t.BoderWidthTop = s.BoderWidthTop;
    t.BoderWidthLeft = s.BoderWidthLeft;
    t.BoderWidthRight = s.BoderWidthRight;
    t.BoderWidthBottom = s.BoderWidthBottom;
    t.Visible = s.Visible;
    t.SetFontColor(s.FontColor());
    t.FontName = s.FontName;
    t.SetFontSize(s.FontSize());
    t.FontBold = s.FontBold;
    t.FontItalic = s.FontItalic;
    t.CharSpace = s.CharSpace;
    t.SetWordSpace(s.WordSpace());
    t.Frame = s.Frame;
    t.SetAlign(s.Align());
    t.Printable = s.Printable;
}

void ApplyFieldDefinitions(TPRGrid& table, const QStringList& lines, const TMyStringGrid* grid,
                           TFieldDefinitionUse use)
{
    TPdfFrameState& frame = PdfFrame();
    // ReadFieldDefinition reads from the frame state, so the lines given here are put there for
    // the loop and the former section is restored afterwards.
    const QStringList saved = frame.PdfSection;
    frame.PdfSection = lines;
    QString gitter;
    // "Gitter=J" draws a grid: the frame sides are always on, and their width of 1 or 0 decides
    // whether lines show.
    const bool gridLines = sectionValue(lines, QStringLiteral("Gitter"), gitter) && UpperText(gitter.trimmed()) == "J";
    int n = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const TFeldDefinition d = ReadFieldDefinition(i, grid);
        // Lines that are not definitions are skipped. Blank columns count only when
        // use.BlankColumns is set.
        if (d.Column < 0 && (d.Column != -2 || !use.BlankColumns))
            continue;
        ++n;
        // The table grows one column at a time, and each new column is styled like column 1.
        if (table.Cols() < n) {
            table.SetCols(n);
            if (TPRText* first = table.TextColumn(1))
                if (TPRText* added = table.TextColumn(n))
                    CopyTextItemStyle(*first, *added);
        }
        TPRText* column = table.TextColumn(n);
        if (!column)
            continue;
        if (use.Colours && d.BackColor >= 0)
            table.SetCellColors(n, 0, d.BackColor);
        if (use.Colours && d.FontColor >= 0)
            column->SetFontColor(d.FontColor);
        column->Frame.FrameWidth = gridLines ? 1 : 0;
        column->Frame.FrameDrawTop = column->Frame.FrameDrawLeft = column->Frame.FrameDrawRight =
            column->Frame.FrameDrawBottom = true;
        table.SetColWidth(column, d.Width);
        // A blank column prints no heading. An empty heading keeps whatever text the column
        // already has.
        if (d.Column == -2)
            column->SetText(QString());
        else if (!d.Heading.isEmpty())
            column->SetText(d.Heading);
        if (d.Alignment == QLatin1Char('R'))
            column->Alignment = taRightJustify;
        else if (d.Alignment == QLatin1Char('M'))
            column->Alignment = taCenter;
        else
            column->Alignment = taLeftJustify;
        column->Printable = true;
    }
    // Columns beyond the defined ones are not printed; a table with 14 columns and 6 definitions
    // hides 7 to 14. With no definitions the table is left as it was.
    if (n > 0)
        for (int k = n + 1; k <= table.Cols(); ++k)
            if (TPRItem* column = table.Column(k))
                column->Printable = false;
    frame.PdfSection = saved;
}

QList<TFeldDefinition> TableColumnDefinitions(const QStringList& lines, const TMyStringGrid* grid)
{
    TPdfFrameState& frame = PdfFrame();
    const QStringList saved = frame.PdfSection;
    frame.PdfSection = lines;
    QList<TFeldDefinition> columns;
    for (int i = 0; i < lines.size(); ++i) {
        const TFeldDefinition d = ReadFieldDefinition(i, grid);
        // Data columns and blank columns are kept in line order. Other lines are dropped.
        if (d.Column >= 0 || d.Column == -2)
            columns << d;
    }
    frame.PdfSection = saved;
    return columns;
}

void FillGridRowFromDefinitions(TPRGrid& table, int row, int tableRow, const TMyStringGrid& grid,
                                const QStringList& lines, const CellAdjuster& adjust)
{
    int n = 0;
    // Table column n takes the nth definition. Column 0 gives the row number, a data column gives
    // the grid cell, and a blank column stays empty. Decimals reformat everything but blank
    // columns, and the adjuster has the last word.
    for (const TFeldDefinition& d : TableColumnDefinitions(lines, &grid)) {
        ++n;
        QString value;
        if (d.Column == 0)
            value = QString::number(row);
        else if (d.Column > 0)
            value = grid.GetCells(d.Column, row);
        if (d.Decimals >= 0 && d.Column != -2)
            value = numberText(value, d.Decimals);
        if (adjust)
            adjust(d, value);
        table.SetCells(n, tableRow, value);
    }
}

// For each table column, the next display column whose width times factor is positive is taken.
// Zero-width columns are skipped while the index is below 30. Widths 40, 0 and 60 at factor 2 give
// (0, 80) and (2, 120).
QList<std::pair<int, int>> GridColumnsForTable(const TMyStringGrid& grid, int count, double factor)
{
    QList<std::pair<int, int>> result;
    int i = 0;
    int w = 0;
    for (int k = 1; k <= count; ++k) {
        while (i <= count) {
            w = int(RoundHalfAway(screenWidth(grid, i) * factor));
            if (w <= 0 && i < 30) {
                ++i;
                continue;
            }
            break;
        }
        result.append({i, w});
        ++i;
    }
    return result;
}

namespace {
QList<std::pair<int, int>> tableColumnsOfGrid(const TPRGrid& table, const TMyStringGrid& grid)
{
    // This uses factor 2.0, like SetupTableFromGrid, so the rows line up with the columns set up
    // there.
    return GridColumnsForTable(grid, table.Cols(), 2.0);
}
} // namespace

void SetupTableFromGrid(TPRGrid& table, const TMyStringGrid& grid)
{
    // Definitions in the current section take over the whole setup. Without them, the columns are
    // taken from the grid at factor 2.
    table.Clear();
    const QStringList& lines = PdfFrame().PdfSection;
    if (HoldsColumnDefinitions(lines)) {
        ApplyFieldDefinitions(table, lines, &grid);
        return;
    }
    SetupTableColumnsFromGrid(table, grid, 2.0);
}

void SetupTableColumnsFromGrid(TPRGrid& table, const TMyStringGrid& grid, double factor, int zeroWidthDataCol)
{
    const auto columns = GridColumnsForTable(grid, table.Cols(), factor);
    for (int k = 1; k <= columns.size(); ++k) {
        TPRText* column = table.TextColumn(k);
        if (!column)
            continue;
        const auto [display, width] = columns.at(k - 1);
        // A column a former document's definitions left out prints again.
        column->Printable = true;
        // The column showing zeroWidthDataCol gets width 0. The heading comes from display row 0,
        // and the alignment from the column format.
        table.SetColWidth(column, grid.DataColOf(display) == zeroWidthDataCol ? 0 : width);
        column->SetText(grid.GetDisplayCell(display, 0));
        column->Alignment = AlignmentOfColumnFormat(grid.GetColumnFormat(display), column->Alignment);
    }
}

void FillTableFromGrid(TPRGrid& table, const TMyStringGrid& grid, bool withCutSizes, bool onlyRowsWithEdges)
{
    // Row 0 holds the headings, so a grid with fewer than two rows fills nothing.
    const int last = grid.GetRowCount() - 1;
    if (last < 1)
        return;
    const QStringList& lines = PdfFrame().PdfSection;
    const bool defined = HoldsColumnDefinitions(lines);
    const auto columns = tableColumnsOfGrid(table, grid);
    // Cut sizes with oversize apply only to the order grid.
    const bool orderGrid = &grid == &Order().SG_Quorix;
    int tableRow = 0;
    for (int r = 1; r <= last; ++r) {
        if (onlyRowsWithEdges) {
            bool any = false;
            // With onlyRowsWithEdges, a row is kept when any of data columns 7 to 12 has text.
            // tableRow counts only kept rows, so the table has no gaps.
            for (int c : {7, 9, 8, 10, 12, 11})
                any = any || !grid.GetCells(c, r).isEmpty();
            if (!any)
                continue;
        }
        ++tableRow;
        if (defined) {
            FillGridRowFromDefinitions(table, r, tableRow, grid, lines);
        } else {
            double length = 0, width = 0;
            const bool cutSizes = withCutSizes && orderGrid;
            if (cutSizes)
                PartSizeWithOversize(r, QString(), length, width);
            for (int k = 1; k <= columns.size(); ++k) {
                const int display = columns.at(k - 1).first;
                const int dataCol = grid.DataColOf(display);
                QString text = display == 0 ? QString::number(r) : grid.GetDisplayCell(display, r);
                // Data columns 5 and 6 show the length and width with oversize instead of the grid
                // text.
                if (cutSizes && dataCol == 5)
                    text = FloatToStrGeneral(length);
                else if (cutSizes && dataCol == 6)
                    text = FloatToStrGeneral(width);
                const int format = grid.GetColumnFormat(display);
                // Both format bits 4 and 8 must be set for rounding, and bits 4 to 5 give the
                // decimals. Format 44 has 44 & 12 = 12 and (44 >> 4) & 3 = 2, so the value gets
                // two decimals.
                if ((format & 12) == 12)
                    text = numberText(text, (format >> 4) & 3);
                table.SetCells(k, tableRow, text);
            }
        }
        const quint32 colour = grid.CellColor(3, r);   // data column 2 of the string grid
        // The row colour is copied unless it is none or white.
        if (colour != grid::kColorNone && colour != 0xFFFFFF)
            table.SetRowColors(tableRow, TColor(colour));
    }
}

TAlignment AlignmentOfColumnFormat(int format, TAlignment current)
{
    // Only the low two bits count: 0 means right, 1 left, 2 centre, and 3 keeps the current
    // alignment.
    switch (format & 3) {
    case 0: return taRightJustify;
    case 1: return taLeftJustify;
    case 2: return taCenter;
    default: return current;
    }
}

// ----------------------------------------------------------------- others

bool WritePdfRunningNumber(int number, QString* reason)
{
    // The name is fetched before writing so the reason can name the file, with "PDF.LFD" when the
    // name is empty. The number is released whether or not the write succeeded.
    const QString name = SharedFileName();
    const bool written = WriteSharedFile(QString::number(number));
    if (!written && reason)
        *reason = QDir::toNativeSeparators(name.isEmpty() ? QStringLiteral("PDF.LFD") : name)
            + QStringLiteral(" kann nicht geschrieben werden: ") + SharedFileReason();
    ReleasePdfRunningNumber();
    return written;
}

// moreData is true only for the first detail, giving exactly one pass.
void AuftragslisteNeedData(TPRPage*, bool& moreData, int detailCount) { moreData = detailCount == 1; }

void PartSizeWithOversize(int row, const QString& material, double& length, double& width)
{
    // Length and width come from cells 5 and 6. Oversize is added only when the setting asks for
    // it, using cell 4 as the material when none is given and cells 7 to 10.
    length = ParseFloat(orderreading::Cell(5, row), 0);
    width = ParseFloat(orderreading::Cell(6, row), 0);
    const cutsize::Options options = cutsize::Options::fromSettings();
    if (!options.withOversize)
        return;
    const QString m = material.isEmpty() ? orderreading::Cell(4, row) : material;
    const auto [ol, ow] =
        cutsize::MaterialOversize(m, orderreading::Cell(7, row), orderreading::Cell(8, row),
                                  orderreading::Cell(9, row), orderreading::Cell(10, row), options,
                                  orderreading::Lookup());
    length += ol;
    width += ow;
}
