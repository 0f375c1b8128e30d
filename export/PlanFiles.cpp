#include "export/PlanFiles.h"

#include "workspace/BatchState.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "export/DxfDocument.h"
#include "export/ExportFiles.h"
#include "export/PlanFileRecord.h"
#include "workspace/OrderErrors.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "optimiser/PlanDrawing.h"
#include "workspace/ResultLine.h"
#include "workspace/Sliver.h"
#include "platform/Dialogs.h"
#include "platform/AtomicFile.h"
#include "platform/FileHandle.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

const QString NotOptimised = QStringLiteral("Der Auftrag wurde noch nicht optimiert!");
const QString CutLayer = QStringLiteral("SCHNITT");
constexpr int Red = 0x0000FF;
constexpr int Black = 0;

// Name and extension (with its point) of a file name.
void splitExtension(const QString& fileName, QString& base, QString& ext)
{
    base = WithExtension(fileName, QString());
    ext = fileName.mid(base.size());
}

// What a print or export of plan files did not do that is no failure of
// it (an earlier file that stays, a record not written): a batch's log
// line each, one notice in the window.
void tellNotes(const QStringList& notes)
{
    if (notes.isEmpty())
        return;
    if (Program().BatchRunning) {
        for (const QString& note : notes)
            WriteBatchLogLine(QStringLiteral("Hinweis: ") + note);
        return;
    }
    TellOrLog(notes.join(QStringLiteral("\r\n")));
}

// The common start of the plan exports: the notice without a result, and
// with all plans the numbered files an earlier export to the name wrote
// retired in `set`, which the export's files replace as a whole (one the
// user may not take away stays, and is told).
bool beginPlanExport(bool haveResult, const QString& fileName, PlanFileSet* set)
{
    if (!haveResult) {
        ReportExportRefused(NotOptimised);
        return false;
    }
    if (set) {
        QStringList staying;
        set->renew(NumberedPlanFileGroup(fileName), &staying);
        tellNotes(staying);
    }
    return true;
}


double mm(qint64 tenths)
{
    return double(tenths) / 10.0;
}

// Draws plans into the open DXF document.
class PlanDrawer {
public:
    PlanDrawer(const DxfPlanOptions& o, double kerf) : o_(o), kerf_(kerf) {}

    QPointF T(double x, double y) const
    {
        if (o_.mirrorVertical)
            y = -y;
        if (o_.mirrorHorizontal)
            x = -x;
        return QPointF(x, -y);
    }
    void line(double x1, double y1, double x2, double y2) const
    {
        const QPointF a = T(x1, y1), b = T(x2, y2);
        DXFLine(a.x(), a.y(), b.x(), b.y());
    }
    void rectangle(double x1, double y1, double x2, double y2) const
    {
        const QPointF a = T(x1, y1), b = T(x2, y2);
        DXFRectangle(a.x(), a.y(), b.x(), b.y());
    }
    // A cut across (constant x, from y over length) with its kerf line beside it.
    void cutAcross(double x, double y, double length, bool trimSide = false)
    {
        DXFSetColor(Black);
        line(x, y, x, y + length);
        const double k = trimSide ? -kerf_ : kerf_;
        line(x + k, y, x + k, y + length);
        drawn_.append(Drawn{true, x, y, y + length});
    }
    // A cut along (constant y, from x over length), drawn from its far end.
    void cutAlong(double x, double y, double length, bool trimSide = false)
    {
        DXFSetColor(Black);
        line(x + length, y, x, y);
        const double k = trimSide ? -kerf_ : kerf_;
        line(x + length, y + k, x, y + k);
        drawn_.append(Drawn{false, y, x, x + length});
    }
    void label(const QString& text, double x, double y, double width) const
    {
        double height = double(RoundHalfAway((width - 10) / 2));
        if (height > 40)
            height = 40;
        DXFSetColor(Black);
        const QPointF p = T(x + 10, y + 10);
        DXFText(text, 0, 3, p.x(), p.y(), height, 0);
    }

    // One T line (or an offcut or an S line's series pieces drawn like
    // one; a series piece is labelled "S", it has no order row).
    void block(const resultline::BlockRecord& b, bool offcut, int mode, bool series = false)
    {
        const double x = mm(b.x), y = mm(b.y);
        const double L = mm(b.turned ? b.width : b.length), W = mm(b.turned ? b.length : b.width);
        const double S = mm(b.stripSize);
        const int n = b.nx, m = b.ny;
        const double k = kerf_;
        auto labelText = [&]() -> QString {
            if (series)
                return QStringLiteral("S");
            if (o_.rir && PlanDocumentNumber() > 0) {
                if (offcut)
                    return QStringLiteral("90 ") + QString::number(PlanPartCounter());
                return QString::number(++PlanPartCounter());
            }
            return offcut ? QStringLiteral("-1") : b.field3;
        };
        if (mode == 3) {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < m; ++j) {
                    const double px = x + i * (L + k), py = y + j * (W + k);
                    DXFSetColor(Black);
                    DXFBeginBlock(0, 0, 0);
                    rectangle(px, py, px + L, py + W);
                    label(labelText(), px, py, W);
                    DXFEndBlock();
                }
            return;
        }
        const double totalL = n * L + (n - 1) * k, totalW = m * W + (m - 1) * k;
        DXFSetLayer(CutLayer);
        if (series) {
            // Series pieces fill what was an offcut and may lie away from
            // its corner: the waste before them comes off by a cut of their
            // own, where no cut drawn so far runs along their edge.
            if (y > 0.05 && !covered(false, y - k, x, x + totalL))
                cutAlong(x, y - k, totalL);
            if (x > 0.05 && !covered(true, x - k, y, y + totalW))
                cutAcross(x - k, y, totalW);
        }
        // The cut after the last column (row) runs over the strip the block
        // starts. A block that starts none (strip size 0: a block stacked in
        // a strip another block started, or one that fills its strip but for
        // less than a kerf) still needs that cut at its size, unless a cut
        // drawn before already runs along the whole of that edge.
        if (b.stripAlongY) { // strip direction "T": columns first
            for (int i = 1; i < n; ++i)
                cutAcross(x + i * L + (i - 1) * k, y, totalW);
            const double edge = x + n * L + (n - 1) * k;
            if (S > 0 || offcut)
                cutAcross(edge, y, S);
            else if (!covered(true, edge, y, y + totalW))
                cutAcross(edge, y, totalW);
            for (int j = 1; j <= m; ++j)
                cutAlong(x, y + j * W + (j - 1) * k, totalL);
        } else {             // "F": rows first
            for (int j = 1; j < m; ++j)
                cutAlong(x, y + j * W + (j - 1) * k, totalL);
            const double edge = y + m * W + (m - 1) * k;
            if (S > 0 || offcut)
                cutAlong(x, edge, S);
            else if (!covered(false, edge, x, x + totalL))
                cutAlong(x, edge, totalL);
            for (int i = 1; i <= n; ++i)
                cutAcross(x + i * L + (i - 1) * k, y, totalW);
        }
        DXFSetLayer(QString());
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < m; ++j)
                label(labelText(), x + i * (L + k), y + j * (W + k), W);
    }

private:
    // A cut drawn in this plan: across (constant x) or along, at `at`, over
    // [from, to].
    struct Drawn {
        bool across;
        double at, from, to;
    };
    bool covered(bool across, double at, double from, double to) const
    {
        constexpr double e = 0.01;
        return std::any_of(drawn_.begin(), drawn_.end(), [&](const Drawn& d) {
            return d.across == across && std::abs(d.at - at) < e && d.from <= from + e && d.to >= to - e;
        });
    }

    DxfPlanOptions o_;
    double kerf_;
    QList<Drawn> drawn_;
};

QString planTitle(const resultline::PlanHeader& h)
{
    return QString::number(h.count) + QStringLiteral("x ") + h.material + QStringLiteral("  ") +
           FormatNumber(mm(h.length), 0) + QStringLiteral(" x ") + FormatNumber(mm(h.width), 0) + QStringLiteral(" x ") +
           FormatNumber(h.thickness, 0);
}

// Starts the plan's document and draws title, outline and trim cuts.
void beginPlan(const resultline::PlanHeader& h, const DxfPlanOptions& o, const QString& fileName, bool withTitle)
{
    DXFBegin(fileName, true);
    PlanDrawer d(o, mm(h.kerf));
    const double L = mm(h.length), W = mm(h.width);
    const double left = mm(h.trimLeft()), bottom = mm(h.trimBottom());
    DXFSetColor(Red);
    if (o.rir && PlanDocumentNumber() > 0) {
        DXFText(QStringLiteral("P ") + QString::number(PlanDocumentNumber()), 2, 0, L / 2, -60, 40, 0);
    } else if (withTitle) {
        const QPointF p = d.T(0, -100);
        DXFText(planTitle(h), 0, 0, p.x(), p.y(), 40, 0);
    }
    DXFBeginBlock(0, 0, 0);
    DXFSetColor(Red);
    d.rectangle(-left, -bottom, L - left, W - bottom);
    DXFEndBlock();
    if (left > 0) {
        DXFSetLayer(CutLayer);
        d.cutAcross(0, -bottom, W, true);
    }
    if (bottom > 0) {
        DXFSetLayer(CutLayer);
        d.cutAlong(-left, 0, L, true);
    }
    DXFSetLayer(QString());
}

// Plan pi of the parsed result into a new DXF document of this thread; false
// for a bar plan (no document, its number used up).
bool drawDxfPlan(const QStringList& result, const resultline::ParsedResult& parsed, int pi,
                 const DxfPlanOptions& options, const QString& fileName, bool withTitle, int mode)
{
    const resultline::PlanView& plan = parsed.plans[pi];
    const resultline::PlanHeader& h = plan.header;
    if (h.width <= 1)
        return false;
    beginPlan(h, options, fileName, withTitle);
    PlanDrawer d(options, mm(h.kerf));
    const int end = pi + 1 < parsed.plans.size() ? parsed.plans[pi + 1].lineIndex : int(result.size());
    for (int li = plan.lineIndex + 1; li < end; ++li) {
        const auto b = resultline::parseBlockLine(result[li]);
        if (!b)
            continue;
        if (b->kind == QLatin1Char('T')) {
            d.block(*b, false, mode);
        } else if (b->kind == QLatin1Char('S')) {
            // Series pieces are cut out as parts are; a region a tenth thin holds none.
            if (!resultline::IsSliver(b->length, b->width, false))
                d.block(*b, false, mode, true);
        } else if (b->kind == QLatin1Char('R') && options.rir) {
            PlanPartCounter() = resultline::parseCount(b->field3, 0);
            d.block(*b, true, mode);
        }
    }
    return true;
}

// The progressive JPEG SaveBitmapAsJpeg writes.
bool encodeJpeg(const QImage& image, int quality, qint64 maxBytes, QByteArray& bytes, QString& error)
{
    int q = quality > 0 ? std::min(quality, 100) : 90;
    for (bool retry = false;; retry = true) {
        if (retry) {
            const int next = q <= 20 ? q - 2 : q - 10;
            if (next < 1)
                break; // the last picture is kept
            q = next;
        }
        QByteArray attempt;
        QBuffer buffer(&attempt);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(q);
        writer.setProgressiveScanWrite(true);
        if (!writer.write(image)) {
            error = writer.errorString();
            return false;
        }
        bytes = attempt;
        if (maxBytes <= 0 || bytes.size() <= maxBytes)
            break;
    }
    return true;
}

// Plan n drawn at one pixel a unit, one plan a picture, cut to the board;
// false when there is no plan n. With `room` (a picture of at least the
// drawing's bytes no other QImage shares) the drawing is made in its memory
// and `picture` shows a part of it: valid while `room` is left alone.
bool drawPlanFileImage(int n, QImage& picture, QImage* room = nullptr)
{
    constexpr int side = 1000;
    constexpr qsizetype line = side * 3;
    const plans::PlansPerPageOnThisThread onePlan(1);
    const bool inRoom = room && room->isDetached() && room->sizeInBytes() >= line * side;
    // Not filled first: the plan drawing fills the whole picture white
    // before it draws, and a picture without a plan is not used.
    QImage image = inRoom ? QImage(room->bits(), side, side, line, QImage::Format_RGB888)
                          : QImage(side, side, QImage::Format_RGB888);
    plans::TPlanCanvasRec rec;
    {
        QPainter painter(&image);
        rec.Canvas = &painter;
        rec.Left = 0;
        rec.Top = 0;
        rec.Right = side;
        rec.Bottom = side;
        rec.ScreenMode = false;
        rec.SingleBoard = true;
        rec.CharWidth = 200;
        rec.LineHeight = 200;
        rec.FontScale = 1;
        if (!plans::DrawPlan(n, rec))
            return false;
    }
    const QRect& b = rec.BoardRect;
    const int w = std::clamp(b.x() + b.width() + 2, 1, side), h = std::clamp(b.y() + b.height() + 2, 1, side);
    picture = inRoom ? QImage(image.constBits(), w, h, line, QImage::Format_RGB888) : image.copy(0, 0, w, h);
    return true;
}

} // namespace

int& PlanDocumentNumber()
{
    return plans::DrawState().PieceTotal;
}

int& PlanPartCounter()
{
    return plans::DrawState().PieceCounter;
}

DxfPlanOptions CurrentDxfPlanOptions()
{
    DxfPlanOptions o;
    o.mirrorVertical = settings::checked(QStringLiteral("PlanGespiegelt"));
    o.mirrorHorizontal = settings::checked(QStringLiteral("PlanGespiegeltH"));
    o.rir = MainSettings().Sondereinstellung == QLatin1String("RIR");
    return o;
}

QString NumberedPlanFileName(const QString& fileName, int plan)
{
    QString base, ext;
    splitExtension(fileName, base, ext);
    return base + QLatin1Char('-') + QStringLiteral("%1").arg(plan, 3, 10, QLatin1Char('0')) + ext;
}

PlanFileGroup NumberedPlanFileGroup(const QString& fileName)
{
    QString base, ext;
    splitExtension(ToDiskPath(fileName), base, ext);
    const QFileInfo info(base);
    return PlanFileGroup{QDir::cleanPath(info.absolutePath()), info.fileName(), ext, false};
}

bool ExportDxfPlans(const QStringList& result, const DxfPlanOptions& options, const QString& fileName,
                    int planNumber, bool withTitle, int mode)
{
    return ExportDxfPlans(result, resultline::parseResult(result), options, fileName, planNumber, withTitle, mode);
}

bool ExportDxfPlans(const QStringList& result, const resultline::ParsedResult& parsed, const DxfPlanOptions& options,
                    const QString& fileName, int planNumber, bool withTitle, int mode)
{
    const bool all = planNumber == -1;
    bool ok = true;
    // All plans are one set of files, which replaces an earlier export's.
    std::optional<PlanFileSet> set;
    if (all)
        set.emplace();
    if (!beginPlanExport(!result.isEmpty(), fileName, all ? &*set : nullptr))
        return false;
    int drawn = 0;
    for (int pi = 0; pi < parsed.plans.size(); ++pi) {
        PlanPartCounter() = 0;
        const int count = pi + 1;
        if (!all && count != planNumber)
            continue;
        if (DxfDocumentOpen())
            ok = WriteDxfDocument() && ok;
        if (drawDxfPlan(result, parsed, pi, options, all ? NumberedPlanFileName(fileName, count) : fileName, withTitle,
                        mode)) {
            ++drawn;
            if (all)
                set->note(NumberedPlanFileGroup(fileName), ToDiskPath(NumberedPlanFileName(fileName, count)));
        }
    }
    if (DxfDocumentOpen())
        ok = WriteDxfDocument() && ok;
    // The files of an earlier export go also when none is written now.
    if (set) {
        // A file not written keeps every file of the earlier export.
        if (!ok)
            set->fail();
        ok = set->commit() && ok;
    }
    if (drawn == 0) {
        ReportExportRefused(all ? QStringLiteral("Der Auftrag enthält keinen Plattenplan: keine DXF-Datei geschrieben.")
                                : QStringLiteral("Einen Plattenplan %1 gibt es nicht: keine DXF-Datei geschrieben.")
                                      .arg(planNumber));
        return false;
    }
    return ok;
}

bool ExportDxfPlans(const QString& fileName, int planNumber, bool withTitle, int mode)
{
    return ExportDxfPlans(Order().OptimisationResult, CurrentDxfPlanOptions(), fileName, planNumber, withTitle, mode);
}

bool ExportDxfSawPlans(const QString& fileName, int planNumber, bool withTitle)
{
    return ExportDxfPlans(fileName, planNumber, withTitle, 1);
}

bool ExportDxfCncPlans(const QString& fileName, int planNumber, bool withTitle)
{
    return ExportDxfPlans(fileName, planNumber, withTitle, 3);
}

bool SaveBitmapAsJpeg(const QString& fileName, const QImage& image, int quality, qint64 maxBytes)
{
    QByteArray bytes;
    QString error;
    if (!encodeJpeg(image, quality, maxBytes, bytes, error)) {
        ReportFileWriteError(fileName, error);
        return false;
    }
    if (!WritePlanFileBytes(ToDiskPath(fileName), bytes, &error)) {
        ReportFileWriteError(fileName, error);
        return false;
    }
    return true;
}

bool ExportPlanImages(const QString& fileName, int planNumber)
{
    const bool all = planNumber == -1;
    bool ok = true;
    std::optional<PlanFileSet> set;
    if (all)
        set.emplace();
    if (!beginPlanExport(!plans::PlanResult().isEmpty(), fileName, all ? &*set : nullptr))
        return false;
    for (int n = all ? 1 : planNumber;; ++n) {
        QImage picture;
        if (!drawPlanFileImage(n, picture)) {
            if (!all)
                ok = false; // the plan asked for does not exist
            break;
        }
        ok = SaveBitmapAsJpeg(all ? NumberedPlanFileName(fileName, n) : fileName, picture) && ok;
        if (all)
            set->note(NumberedPlanFileGroup(fileName), ToDiskPath(NumberedPlanFileName(fileName, n)));
        if (!all)
            break;
    }
    if (set) {
        // A file not written keeps every file of the earlier export.
        if (!ok)
            set->fail();
        ok = set->commit() && ok;
    }
    return ok;
}

PlanFileBytes PreparePlanFiles(int planNumber, const QStringList& result, const resultline::ParsedResult& parsed,
                               const DxfPlanOptions& options, bool dxf, bool jpeg, QImage* room)
{
    PlanFileBytes files;
    files.dxf = dxf;
    files.jpeg = jpeg;
    files.dxfOptimised = !result.isEmpty();
    files.jpegOptimised = !plans::PlanResult().isEmpty();
    if (dxf && files.dxfOptimised) {
        for (int pi = 0; pi < parsed.plans.size(); ++pi) {
            PlanPartCounter() = 0;
            if (pi + 1 == planNumber)
                drawDxfPlan(result, parsed, pi, options, QString(), true, 1);
        }
        QString unused;
        files.dxfDrawn = TakeDxfDocument(unused, files.dxfBytes);
    }
    if (jpeg && files.jpegOptimised) {
        QImage picture;
        files.jpegDrawn = drawPlanFileImage(planNumber, picture, room);
        if (files.jpegDrawn && !encodeJpeg(picture, 0, 0, files.jpegBytes, files.jpegError))
            files.jpegBytes.clear();
    }
    return files;
}

bool WritePlanFileBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    if (PlanFileSet* set = PlanFileSet::inForce())
        return set->add(path, bytes, error);
    return WriteExportFile(path, bytes, error);
}

QString BoardPlanFolder(const QString& folder)
{
    return IsRelativePath(folder) ? JoinPath(Program().HomeDirectory, folder) : folder;
}

QString BoardPlanFilePath(const QString& folder, const QString& orderName, int number, const QString& extension)
{
    return JoinPath(BoardPlanFolder(folder), orderName + QLatin1Char('-') + QString::number(number) + extension);
}

PlanFileGroup BoardPlanFileGroup(const QString& folder, const QString& orderName, const QString& extension)
{
    return PlanFileGroup{QDir::cleanPath(QFileInfo(ToDiskPath(BoardPlanFolder(folder))).absoluteFilePath()), orderName,
                         extension, true};
}

void RetireEarlierBoardPlanFiles(const QString& orderName)
{
    PlanFileSet* set = PlanFileSet::inForce();
    if (!set || orderName.isEmpty())
        return;
    const std::pair<QString, QString> kinds[] = {{Batch().DxfExportDir, QStringLiteral(".DXF")},
                                                 {Batch().JpgExportDir, QStringLiteral(".JPG")}};
    for (const auto& [folder, extension] : kinds) {
        if (folder.isEmpty())
            continue;
        QStringList staying;
        set->renew(BoardPlanFileGroup(folder, orderName, extension), &staying);
        tellNotes(staying);
    }
}

bool WriteBoardPlanFiles(const QString& orderName, int number, const PlanFileBytes& files,
                         QList<FileWriteFailure>* failures)
{
    auto target = [&](const QString& folder, const QString& ext) {
        // Made as every folder written into (a link of another user on the
        // way is not followed); the write names what stands in the way.
        filehandle::makeFolder(ToDiskPath(BoardPlanFolder(folder)));
        return BoardPlanFilePath(folder, orderName, number, ext);
    };
    auto failed = [&](const QString& fileName, const QString& reason) {
        if (failures)
            failures->append({fileName, reason, LastErrorText()});
        else
            ReportFileWriteError(fileName, reason);
        return false;
    };
    PlanFileSet* set = PlanFileSet::inForce();
    auto write = [&](const QString& fileName, const QByteArray& bytes, const QString& folder, const QString& ext) {
        QString error;
        if (!WritePlanFileBytes(ToDiskPath(fileName), bytes, &error))
            return failed(fileName, error);
        // Recorded as the order's, for the next print to replace.
        if (set)
            set->note(BoardPlanFileGroup(folder, orderName, ext), ToDiskPath(fileName));
        return true;
    };
    bool ok = true;
    if (files.dxf) {
        const QString fileName = target(Batch().DxfExportDir, QStringLiteral(".DXF"));
        if (!files.dxfOptimised) {
            ReportExportRefused(NotOptimised);
            ok = false;
        } else if (files.dxfDrawn) {
            ok = write(fileName, files.dxfBytes, Batch().DxfExportDir, QStringLiteral(".DXF")) && ok;
        }
    }
    if (files.jpeg) {
        const QString fileName = target(Batch().JpgExportDir, QStringLiteral(".JPG"));
        if (!files.jpegOptimised) {
            ReportExportRefused(NotOptimised);
            ok = false;
        } else if (!files.jpegDrawn) {
            ok = false; // the plan asked for does not exist
        } else if (!files.jpegError.isEmpty()) {
            if (set)
                set->fail();
            ok = failed(fileName, files.jpegError) && ok;
        } else {
            ok = write(fileName, files.jpegBytes, Batch().JpgExportDir, QStringLiteral(".JPG")) && ok;
        }
    }
    return ok;
}

struct PlanFileSet::State {
    std::mutex guard;
    atomicfile::FileSet files{filehandle::Kind::Output};
    bool failed = false; // a file could not be written: none is put in place
    bool added = false;
    QList<PlanFilesWritten> recorded; // the plan files of the set, by their groups
    PlanFilesWritten& group(const PlanFileGroup& g)
    {
        for (PlanFilesWritten& w : recorded)
            if (w.group == g)
                return w;
        recorded.append(PlanFilesWritten{g, false, {}});
        return recorded.last();
    }
};

namespace {
PlanFileSet*& planFileSetInForce()
{
    static PlanFileSet* set = nullptr;
    return set;
}
} // namespace

PlanFileSet::PlanFileSet(bool documents)
    : state_(std::make_unique<State>()), outer_(planFileSetInForce()), documents_(documents)
{
    if (outer_ && outer_->takesDocuments())
        whole_ = outer_->whole_ ? outer_->whole_ : outer_;
    planFileSetInForce() = this;
}

PlanFileSet::~PlanFileSet()
{
    planFileSetInForce() = outer_;
    state_->files.discard();
}

bool PlanFileSet::takesDocuments() const
{
    return whole_ ? whole_->documents_ : documents_;
}

PlanFileSet* PlanFileSet::inForce()
{
    return planFileSetInForce();
}

bool PlanFileSet::add(const QString& path, const QByteArray& bytes, QString* reason)
{
    if (whole_)
        return whole_->add(path, bytes, reason);
    const std::lock_guard<std::mutex> lock(state_->guard);
    State& s = *state_;
    s.added = true;
    atomicfile::WriteResult written;
    if (!s.failed) {
        written = s.files.add(path, bytes);
        s.failed = !written;
    } else {
        // The set is lost already; the file is tried alone, so that it is
        // told exactly when it cannot be written itself, whichever file of
        // the set came first.
        atomicfile::FileSet alone(filehandle::Kind::Output);
        written = alone.add(path, bytes);
        alone.discard();
    }
    if (!written && reason)
        *reason = written.reason;
    errno = written.error;
    return written.ok;
}

void PlanFileSet::retire(const QString& path, const atomicfile::FileIdentity& found)
{
    if (whole_) {
        whole_->retire(path, found);
        return;
    }
    const std::lock_guard<std::mutex> lock(state_->guard);
    state_->added = true;
    state_->files.retire(path, found);
}

void PlanFileSet::renew(const PlanFileGroup& group, QStringList* staying)
{
    if (whole_) {
        whole_->renew(group, staying);
        return;
    }
    const EarlierPlanFiles earlier = RecordedPlanFiles(group);
    if (staying)
        *staying << earlier.staying;
    for (const auto& [path, found] : earlier.retire)
        retire(path, found);
    const std::lock_guard<std::mutex> lock(state_->guard);
    state_->added = true;
    state_->group(group).renewed = true;
}

void PlanFileSet::note(const PlanFileGroup& group, const QString& path)
{
    if (whole_) {
        whole_->note(group, path);
        return;
    }
    const std::lock_guard<std::mutex> lock(state_->guard);
    QStringList& files = state_->group(group).files;
    if (!files.contains(path))
        files << path;
}

void PlanFileSet::fail()
{
    if (whole_) {
        whole_->fail();
        return;
    }
    const std::lock_guard<std::mutex> lock(state_->guard);
    state_->added = true;
    state_->failed = true;
}

bool PlanFileSet::commit()
{
    if (whole_) {
        // The whole is put in place by its own commit.
        const std::lock_guard<std::mutex> lock(whole_->state_->guard);
        return !whole_->state_->failed;
    }
    State& s = *state_;
    const std::lock_guard<std::mutex> lock(s.guard);
    if (!s.added)
        return true;
    s.added = false;
    // Each file that cannot be written has been told with its board; the set
    // is named once.
    const QStringList targets = s.files.targets();
    if (!s.failed && CommitExportFiles(s.files)) {
        // What the set put in place of each group is recorded as the
        // group's: the next print or export replaces exactly these.
        QList<PlanFilesWritten> recorded = s.recorded;
        for (PlanFilesWritten& w : recorded)
            w.files.erase(std::remove_if(w.files.begin(), w.files.end(),
                                         [&](const QString& f) {
                                             return std::none_of(targets.begin(), targets.end(), [&](const QString& t) {
                                                 return QFileInfo(t).absoluteFilePath() == QFileInfo(f).absoluteFilePath();
                                             });
                                         }),
                          w.files.end());
        s.recorded.clear();
        tellNotes(RecordPlanFiles(recorded));
        return true;
    }
    s.recorded.clear();
    s.files.discard();
    ReportExportError(documents_ ? QStringLiteral("Die Dokumente und Plandateien (DXF/JPEG) dieses Drucks wurden alle nicht "
                                                  "geschrieben: sie gehören zusammen, und nicht jede konnte geschrieben werden.")
                                 : QStringLiteral("Die Plandateien (DXF/JPEG) dieses Drucks wurden alle nicht geschrieben: sie "
                                                  "gehören zusammen, und nicht jede konnte geschrieben werden."));
    return false;
}

bool WriteAsOneSet(const std::function<bool()>& print)
{
    PlanFileSet set(true);
    if (print())
        return set.commit();
    // A print that failed puts none of its files in place.
    const std::lock_guard<std::mutex> lock(set.state_->guard);
    if (set.state_->added)
        ReportExportError(QStringLiteral("Die Dokumente und Plandateien (DXF/JPEG) dieses Drucks wurden alle nicht "
                                         "geschrieben: der Druck ist nicht vollständig gelungen."));
    return false;
}

void ReportFileWriteFailures(const QList<FileWriteFailure>& failures)
{
    for (const FileWriteFailure& f : failures)
        ReportFileWriteError(f.fileName, f.reason, f.systemText);
}

bool ExportBoardPlanFiles(const QString& orderName, int number, int planNumber, const resultline::ParsedResult& parsed)
{
    return WriteBoardPlanFiles(orderName, number,
                               PreparePlanFiles(planNumber, Order().OptimisationResult, parsed, CurrentDxfPlanOptions(),
                                                !Batch().DxfExportDir.isEmpty(), !Batch().JpgExportDir.isEmpty()));
}
