/*
 * Builds the XML job for an outside panel optimiser from the current order. CollectApsMaterials
 * turns the plan lines of the optimisation result into one entry per material key with its board
 * sizes, CollectApsParts takes the parts from the order grid, and AutoPanelSizerJobText writes
 * both as one Run element. ExportAutoPanelSizerJob calls them in that order and writes the text as
 * UTF-8 beside the chosen file. The materials must come first: an empty list stops the export, and
 * the machine's blade value is read from the first material.
 */
#include "export/AutoPanelSizerJob.h"

#include "workspace/OrderModel.h"
#include "export/ExportFiles.h"
#include "export/XmlWriter.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/Dialogs.h"

#include <QFileInfo>

QList<ApsMaterial> CollectApsMaterials(const QStringList& result)
{
    QList<ApsMaterial> materials;
    for (const QString& line : result) {
        // Fields of a P line after splitting at '|': 1 key, 2 thickness, 3 length, 4 width, 5
        // kerf, 6 trims joined by ';', 7 grain, 8 count; value() gives an empty field where the
        // line is short.
        const QStringList f = line.split(QLatin1Char('|'));
        if (f.value(0) != QLatin1String("P"))
            continue;
        const double length = TextToFloat(f.value(3));
        const double width = TextToFloat(f.value(4));
        const int count = ParseInt(f.value(8), 0);
        // A width under 0.2 marks a bar plan; bars, empty sizes and plans without boards add no
        // sheet, so a result of bar plans alone gives an empty list.
        if (width < 0.2 || length <= 0 || count <= 0)
            continue;
        const QString key = f.value(1);
        ApsMaterial* m = nullptr;
        for (ApsMaterial& e : materials)
            if (e.key == key)
                m = &e;
        // Thickness, kerf, trims and grain come from the first plan of a key; later plans of that
        // key only add their sheet. Keys stay unique because an entry is only appended when none
        // matches.
        if (!m) {
            ApsMaterial e;
            e.key = key;
            e.thickness = TextToFloat(f.value(2));
            e.kerf = TextToFloat(f.value(5));
            const QStringList trims = f.value(6).split(QLatin1Char(';'));
            for (int i = 0; i < 4; ++i)
                e.trims[i] = TextToFloat(trims.value(i));
            e.grain = f.value(7);
            materials << e;
            // The pointer into the list is used at once, before the next append.
            m = &materials.last();
        }
        m->sheets << ApsSheet{length, width, count};
    }
    return materials;
}

QList<ApsPart> CollectApsParts()
{
    QList<ApsPart> parts;
    const OrderGrid& g = Order().SG_Quorix;
    // Row 0 is skipped; each part's id "#<row>" names its grid row. The quantity cell is read as a
    // number and rounded to a whole count, and rows without a positive length, width and quantity
    // are left out.
    for (int r = 1; r < g.RowCount(); ++r) {
        ApsPart p;
        p.id = QStringLiteral("#") + QString::number(r);
        p.length = TextToFloat(g.Cell(ColLaenge, r));
        p.width = TextToFloat(g.Cell(ColBreite, r));
        p.quantity = int(RoundHalfAway(TextToFloat(g.Cell(ColMenge, r))));
        p.material = g.Cell(ColMaterial, r);
        if (p.length > 0 && p.width > 0 && p.quantity > 0)
            parts << p;
    }
    return parts;
}

QString AutoPanelSizerJobText(const QString& fileName, const QList<ApsMaterial>& materials,
                              const QList<ApsPart>& parts)
{
    TXMLWriter root;
    TXMLWriter& run = root.AddElement(QStringLiteral("Run"));
    run.AddInt(QStringLiteral("Id"), 1);
    run.AddValue(QStringLiteral("Name"), QStringLiteral("Schnittplan ") + QFileInfo(ToDiskPath(fileName)).fileName());
    // With no materials, value(0) yields a default entry, so the blade value is then 0.
    run.AddElement(QStringLiteral("Machine")).AddFloat(QStringLiteral("BladeDiameter"), materials.value(0).kerf);
    TXMLWriter& headcut = run.AddElement(QStringLiteral("Headcut"));
    headcut.AddValue(QStringLiteral("AllowHeadcut"), QStringLiteral("True"));
    headcut.AddInt(QStringLiteral("MinEfficiencyEnhancement"), 5);
    TXMLWriter& optimization = run.AddElement(QStringLiteral("Optimization"));
    optimization.AddValue(QStringLiteral("TimeLimit"), QStringLiteral("inf"));
    optimization.AddInt(QStringLiteral("MaxNumIterations"), 28);

    // Which trim goes into each Size leaf: top, bottom, left, right, twice.
    static const struct {
        // The attributes are appended to the element name given to AddFloat, so each leaf is
        // written as "Size" with these attributes and the chosen trim as its value.
        const char* attributes;
        int trim;
    } sizes[] = {
        {R"(type="base" pos="front" stage="1" stage1shift="width")", 2},
        {R"(type="base" pos="back"  stage="1" stage1shift="width")", 3},
        {R"(type="base" pos="front" stage="2" stage1shift="width")", 0},
        {R"(type="base" pos="back"  stage="2" stage1shift="width")", 1},
        {R"(type="base" pos="front" stage="1" stage1shift="length")", 2},
        {R"(type="base" pos="back"  stage="1" stage1shift="length")", 3},
        {R"(type="base" pos="front" stage="2" stage1shift="length")", 0},
        {R"(type="base" pos="back"  stage="2" stage1shift="length")", 1},
    };
    TXMLWriter& list = run.AddElement(QStringLiteral("Materials"));
    for (const ApsMaterial& m : materials) {
        const QString id = UpperText(m.key);
        TXMLWriter& material = list.AddElement(QStringLiteral("Material"));
        material.AddValue(QStringLiteral("Id"), id);
        // Only the grain text "T" writes false; any other text, an empty one included, writes
        // true.
        material.AddValue(QStringLiteral("Grain"), m.grain == QLatin1String("T") ? QStringLiteral("false")
                                                                                   : QStringLiteral("true"));
        TXMLWriter& trimSizes = material.AddElement(QStringLiteral("Trim")).AddElement(QStringLiteral("Sizes"));
        for (const auto& s : sizes)
            trimSizes.AddFloat(QStringLiteral("Size ") + QLatin1String(s.attributes), m.trims[s.trim]);
        TXMLWriter& sheets = material.AddElement(QStringLiteral("Sheets"));
        for (int i = 0; i < m.sheets.size(); ++i) {
            TXMLWriter& sheet = sheets.AddElement(QStringLiteral("Sheet"));
            // Sheet ids count from 1 in the order the sheets were collected, e.g. "<ID> #2"; the
            // quantity is always 9999.
            sheet.AddValue(QStringLiteral("Id"), id + QStringLiteral(" #") + QString::number(i + 1));
            sheet.AddInt(QStringLiteral("Quantity"), 9999);
            // Length takes the sheet's width and Width its length; the parts below are exchanged
            // the same way, so sheets and parts keep one orientation.
            sheet.AddFloat(QStringLiteral("Length"), m.sheets[i].width);
            sheet.AddFloat(QStringLiteral("Width"), m.sheets[i].length);
        }
        // Stacking is appended to the Materials element after each Material, not inside it.
        TXMLWriter& stacking = list.AddElement(QStringLiteral("Stacking"));
        stacking.AddInt(QStringLiteral("MaxNumberSheets"), 10);
        stacking.AddInt(QStringLiteral("MaxEfficiencyLoss"), 20);
    }
    TXMLWriter& partList = run.AddElement(QStringLiteral("Parts"));
    for (const ApsPart& p : parts) {
        TXMLWriter& part = partList.AddElement(QStringLiteral("Part"));
        part.AddValue(QStringLiteral("Id"), p.id);
        // Upper-cased like the material ids above, so a part's material matches its material's Id.
        part.AddValue(QStringLiteral("Material"), UpperText(p.material));
        part.AddInt(QStringLiteral("Quantity"), p.quantity);
        part.AddFloat(QStringLiteral("Length"), p.width);
        part.AddFloat(QStringLiteral("Width"), p.length);
    }
    QString text;
    root.Serialize(QStringLiteral("1.0"), QStringLiteral("UTF-8"), text, 2);
    return text;
}

bool ExportAutoPanelSizerJob(const QString& fileName)
{
    const QList<ApsMaterial> materials = CollectApsMaterials(Order().OptimisationResult);
    // An empty list comes both from an unoptimised order and from a result of bar plans only; both
    // get this refusal.
    if (materials.isEmpty()) {
        ReportExportRefused(QStringLiteral("Der Schnittplan wurde noch nicht optimiert!"));
        return false;
    }
    // The chosen name's extension is replaced by "_run.XML".
    const QString path = WithExtension(ToDiskPath(fileName), QStringLiteral("_run.XML"));
    const QString text = AutoPanelSizerJobText(fileName, materials, CollectApsParts());
    QString error;
    if (!WriteExportFile(path, text.toUtf8(), &error)) {
        ReportExportError(QStringLiteral("Fehler beim Speichern von ") + path + QStringLiteral("\r\n") + error);
        return false;
    }
    return true;
}
