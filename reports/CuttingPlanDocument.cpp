#include "reports/CuttingPlanDocument.h"

#include "workspace/BatchState.h"
#include "workspace/HeaderValues.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "export/BoardFeedbackList.h"
#include "export/PlanFiles.h"
#include "export/Services.h"
#include "foundation/CutSize.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "foundation/Logs.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "foundation/SharedFile.h"
#include "foundation/StringGrid.h"
#include "optimiser/PlanDrawing.h"
#include "platform/Barcode.h"
#include "platform/Memory.h"
#include "platform/SystemInfo.h"
#include "platform/ThreadPool.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "workspace/OrderReading.h"
#include "reports/PrintDispatch.h"
#include "workspace/QuantityLists.h"
#include "reports/Services.h"

#include <QDir>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

const QString crlf = QStringLiteral("\r\n");
constexpr int kGridColumns = 14;

// The current plan's material (the plan variable PLATTENART).
QString currentMaterial()
{
    QString name = QStringLiteral("PLATTENART");
    SchnittplanReplaceVars(nullptr, name);
    return name;
}

TPRText* addText(TPRComponent* parent, const QString& name, int left, int top, int width, int height, double size,
                 const QString& text, TAlignment alignment = taLeftJustify)
{
    auto* t = new TPRText(parent);
    t->Name = name;
    t->SetBounds(left, top, width, height);
    t->SetFontSize(size);
    t->SetText(text);
    t->Alignment = alignment;
    return t;
}

void buildSchnittplanPage(TPRPage& page, TSchnittplanItems& items)
{
    page.Realign();
    const int w = page.ClientRect().Width() > 0 ? page.ClientRect().Width() : 1128;

    auto* header = new TPRLayoutPanel(&page);
    header->Name = QStringLiteral("SP_PageHeader");
    header->BandType = btPageHeader;
    header->SetAlign(alTop);
    header->SetHeight(150);
    // The first line takes the whole width (trims, kerf, grain and both
    // oversizes); the barcode stands below it on the right, and where the
    // plan has none, material and subject take the whole width too. A text
    // that needs more lines moves what stands below it.
    addText(header, QStringLiteral("SP_Anschnitt"), 0, 0, w, 24, 12,
            QStringLiteral("Anschnitt: «Anschnitt»      Schnitt: «Schnittstärke»     Struktur: «Struktur»     "
                           "ÜbL: «ÜbermaßL»     ÜbB: «ÜbermaßB»"));
    TPRText* material =
        addText(header, QStringLiteral("SP_Material"), 0, 26, w - 420, 24, 12, QStringLiteral("Material: «Plattenart»"));
    TPRText* subject = addText(header, QStringLiteral("SP_Betreff"), 0, 52, w - 420, 22, 10, QStringLiteral("«Betreff»"));
    auto* barcode = new TPRImage(header);
    header->BeforePrint = [material, subject, barcode](TPRLayoutPanel* band, TPRCanvas& canvas, TRect rect) {
        SP_PageHeaderBeforePrint(band, canvas, rect);
        const int room = barcode->PictureWidth() > 0 ? barcode->Left() - 20 : band->Width();
        material->SetWidth(room);
        subject->SetWidth(room);
    };
    barcode->Name = QStringLiteral("BarcodeImage");
    barcode->SetBounds(w - 400, 26, 400, 40);
    barcode->SharedImage = false;
    auto* logo = new TPRImage(header);
    logo->Name = QStringLiteral("SchnittplanKopfzeile");
    logo->SetBounds(0, 80, 120, 30);
    TPRText* user = addText(header, QStringLiteral("SP_Nutzer"), 130, 84, 560, 20, 8, QStringLiteral("Morvi «Nutzer»"));
    user->Frame.FrameDrawTop = user->Frame.FrameDrawLeft = user->Frame.FrameDrawRight = user->Frame.FrameDrawBottom =
        true;
    addText(header, QStringLiteral("SP_Seite"), w - 400, 84, 400, 20, 10, QStringLiteral("«Datum»    Seite «Seite»"),
            taRightJustify);
    TPRGrid* titleLine = AddTitleTexts(header, QStringLiteral("SP_Titelzeile"), 116, w, QStringLiteral("Schnittplan"),
                                       250, w - 420 - 250);
    titleLine->TextColumn(1)->Name = QStringLiteral("SP_Titel");
    titleLine->TextColumn(2)->Name = QStringLiteral("SP_Dateiname");
    titleLine->TextColumn(3)->Name = QStringLiteral("SP_Kunde");

    auto* detail = new TPRLayoutPanel(&page);
    detail->Name = QStringLiteral("SP_Detail");
    detail->BandType = btDetail;
    detail->SetAlign(alTop);
    detail->SetHeight(760);
    detail->AutoStretch = true;
    detail->PageSettings = AllPagesSettings | prAllowPageBreak;
    // The picture and the heading of the table start on one page.
    detail->BeforePrint = [](TPRLayoutPanel* band, TPRCanvas&, TRect) {
        if (TPRPage* p = band->Page(); p && p->Report && p->Report->Document())
            EnsurePageSpace(*p, SchnittplanItems().SchnittplanImage->Height() + 40);
    };
    auto* picture = new TPRImage(detail);
    picture->Name = QStringLiteral("SchnittplanImage");
    picture->SetBounds(0, 0, w, 700);
    picture->SharedImage = false;
    picture->Stretch = smStretchProportional;
    auto* grid = new TPRGrid(detail);
    grid->Name = QStringLiteral("SP_Grid");
    grid->SetBounds(0, 710, w, 30);
    grid->SetCols(kGridColumns);
    grid->PrintHeading = true;
    for (int k = 1; k <= kGridColumns; ++k)
        if (TPRText* column = grid->TextColumn(k))
            column->SetFontSize(10);

    auto* footer = new TPRLayoutPanel(&page);
    footer->Name = QStringLiteral("SP_PageFooter");
    footer->BandType = btPageFooter;
    footer->SetAlign(alBottom);
    footer->SetHeight(40);
    auto* footerLogo = new TPRImage(footer);
    footerLogo->Name = QStringLiteral("SchnittplanFusszeile");
    footerLogo->SetBounds(0, 0, 200, 40);
    page.Realign();

    items.SP_PageHeader = header;
    items.BarcodeImage = barcode;
    items.SP_Detail = detail;
    items.SchnittplanImage = picture;
    items.SP_Grid = grid;
    items.SP_PageFooter = footer;

    page.OnBeforePrintPage = SchnittplanBeforePrintPage;
    page.OnNeedData = SchnittplanNeedData;
}

// Finds the plan PlanNumber or the next printable one after it.
bool searchPlan()
{
    TCuttingPlanWalk& walk = CuttingPlanWalk();
    TPdfFrameState& frame = PdfFrame();
    for (;;) {
        plans::FindPlanLines(walk.PlanNumber, walk.PlanFirstLine, walk.PlanLastLine);
        if (walk.PlanFirstLine < 0)
            return false;
        frame.PlanDescription = plans::GetPlanDescription(walk.PlanFirstLine);
        if (!MaterialExcludedFromPrint(currentMaterial()) && !IsBarPlan())
            return true;
        ++walk.PlanNumber;
    }
}

// The plan picture of plan n, width x height layout units, drawn at print
// resolution: 300 dots an inch at its printed size (a layout unit is 1/144
// inch); the drawing works in layout units. `image` is drawn over when it has
// the size already (its memory used again), made anew otherwise.
void drawPlanImage(int plan, int width, int height, QImage& image)
{
    constexpr double dotsPerUnit = 300.0 / 144;
    const QSize size(std::max(1, int(std::lround(width * dotsPerUnit))), std::max(1, int(std::lround(height * dotsPerUnit))));
    if (image.size() != size || image.format() != QImage::Format_RGB32)
        image = QImage(size, QImage::Format_RGB32);
    image.setDevicePixelRatio(dotsPerUnit);
    // The plan drawing begins by filling the whole picture white; without a
    // result it draws nothing.
    if (plans::PlanResult().isEmpty())
        image.fill(Qt::white);
    QPainter painter(&image);
    plans::TPlanCanvasRec rec;
    plans::PreparePlanBitmap(image, painter, rec);
    rec.SingleBoard = false;
    plans::DrawPlan(plan, rec);
    painter.end();
}

QImage drawPlanImage(int plan, int width, int height)
{
    QImage image;
    drawPlanImage(plan, width, height, image);
    return image;
}

// Plan pictures of a print drawn ahead, side by side on several threads, and
// made ready for the document; the pages take them in turn. The threads stay
// at most a few plans ahead of the page being printed, so only a few finished
// pictures wait at any time. In a print of one file per board, each plan's
// board files (its DXF drawing and JPEG picture) are made beside its picture
// and serve every board of the plan. A drawing on a worker reads the settings
// as they were when the drawing ahead began and what the print's plans need
// of the order and the master tables as the print found it (the print's
// sources), and starts from the main thread's drawing state; taking its
// results leaves the state as drawing them here would have.
class PlanPicturesAhead {
public:
    // Plans of this print are drawn ahead on their first use, from `sources`.
    static void Allow(bool on, std::shared_ptr<const plans::PlanSources> sources = {})
    {
        PlanPicturesAhead& a = current();
        a.stop();
        a.allowed_ = on;
        a.sources_ = std::move(sources);
        a.triedWidth_ = a.triedHeight_ = 0;
        a.boardFiles_.reset();
    }

    // The print writes one file per board: the plans' board files are made
    // ahead as well (dxf, jpeg: which of them; parsed: the parsed result).
    static void WithBoardFiles(bool dxf, bool jpeg, std::shared_ptr<const resultline::ParsedResult> parsed)
    {
        PlanPicturesAhead& a = current();
        a.stop();
        a.triedWidth_ = a.triedHeight_ = 0;
        if (!dxf && !jpeg)
            return;
        auto files = std::make_shared<BoardFiles>();
        files->dxf = dxf;
        files->jpeg = jpeg;
        files->result = Order().OptimisationResult;
        files->parsed = std::move(parsed);
        files->options = CurrentDxfPlanOptions();
        a.boardFiles_ = std::move(files);
    }

    // Gives plan n's picture of this size (starting the drawing ahead from n
    // the first time); false when it must be drawn here.
    static bool Take(int plan, int width, int height, TPRImage& picture)
    {
        PlanPicturesAhead& a = current();
        if (!a.allowed_ || PlanPictureThreads() == 1)
            return false;
        if (a.triedWidth_ != width || a.triedHeight_ != height)
            a.start(plan, width, height);
        if (!a.run_)
            return false;
        const Drawn* d = a.wait(plan);
        if (!d || !d->picture)
            return false;
        picture.SetPreparedPicture(d->picture);
        takeState(d->before, d->after, false);
        return true;
    }

    // Gives the board files of plan n when they were made ahead (its picture
    // taken before); false when they must be made here.
    static bool TakeBoardFiles(int plan, PlanFileBytes& files)
    {
        PlanPicturesAhead& a = current();
        if (!a.run_ || !a.run_->files)
            return false;
        const Drawn* d = a.wait(plan);
        if (!d || !d->filesMade)
            return false;
        files = d->files;
        takeState(d->after, d->afterFiles, d->counterReset);
        return true;
    }

private:
    struct BoardFiles {
        bool dxf = false, jpeg = false;
        QStringList result;
        std::shared_ptr<const resultline::ParsedResult> parsed;
        DxfPlanOptions options;
    };

    struct Drawn {
        bool ready = false;
        std::shared_ptr<const platform::PdfPicture> picture;
        plans::PlanDrawState before, after;
        bool filesMade = false;
        bool counterReset = false; // the files set the piece counter before counting
        PlanFileBytes files;
        plans::PlanDrawState afterFiles;
    };

    // One drawing ahead: the plans it reaches in print order, the results of
    // those not yet passed by the pages.
    struct Run {
        int width = 0, height = 0;
        std::vector<int> numbers;
        std::vector<std::unique_ptr<Drawn>> drawn;
        std::shared_ptr<const settings::Provider> snapshot;
        std::shared_ptr<const plans::PlanSources> sources;
        std::shared_ptr<const BoardFiles> files;
        plans::PlanDrawState start;
        size_t window = 1;
        std::mutex guard;
        std::condition_variable changed;
        size_t next = 0;   // the next plan to draw
        size_t lowest = 0; // the lowest plan the pages may still take
        bool stopping = false;
        platform::PoolJobs threads;
    };

    static PlanPicturesAhead& current()
    {
        static PlanPicturesAhead ahead;
        return ahead;
    }

    // The main thread's drawing state after taking what a worker drew from
    // `before` to `after`: its piece count advanced by the pieces counted
    // (set when the drawing set it first), separating-cut texts only when the
    // drawing set them, the document's own piece total kept.
    static void takeState(const plans::PlanDrawState& before, const plans::PlanDrawState& after, bool counterReset)
    {
        plans::PlanDrawState& st = plans::DrawState();
        const qint32 counter = counterReset ? after.PieceCounter : st.PieceCounter + (after.PieceCounter - before.PieceCounter);
        const qint32 total = st.PieceTotal;
        const QString first = st.SeparatingCutFirst, second = st.SeparatingCutSecond;
        st = after;
        st.PieceCounter = counter;
        st.PieceTotal = total;
        if (after.SeparatingCutFirst.isNull())
            st.SeparatingCutFirst = first, st.SeparatingCutSecond = second;
    }

    void stop()
    {
        if (!run_)
            return;
        {
            const std::lock_guard<std::mutex> lock(run_->guard);
            run_->stopping = true;
        }
        run_->changed.notify_all();
        run_->threads.wait();
        run_.reset();
    }

    // Waits for plan n's results; null when n is not drawn ahead.
    const Drawn* wait(int plan)
    {
        Run& r = *run_;
        const auto it = std::lower_bound(r.numbers.begin(), r.numbers.end(), plan);
        if (it == r.numbers.end() || *it != plan)
            return nullptr;
        const size_t i = size_t(it - r.numbers.begin());
        std::unique_lock<std::mutex> lock(r.guard);
        if (i < r.lowest)
            return nullptr;
        if (i > r.lowest) {
            // The pages have passed the plans before n: their results go.
            for (size_t k = r.lowest; k < i; ++k)
                r.drawn[k].reset();
            r.lowest = i;
            r.changed.notify_all();
        }
        r.changed.wait(lock, [&] { return r.drawn[i] && r.drawn[i]->ready; });
        return r.drawn[i].get();
    }

    void start(int first, int width, int height)
    {
        stop();
        triedWidth_ = width;
        triedHeight_ = height;
        // Plans whose labels count the pieces of every plan before them
        // ("RIR") are drawn where they are printed.
        if (MainSettings().Sondereinstellung.contains(QStringLiteral("RIR"), Qt::CaseInsensitive)
            && plans::DrawState().PieceTotal > 0)
            return;
        plans::SettleDrawingSettings();
        auto run = std::make_unique<Run>();
        run->width = width;
        run->height = height;
        run->snapshot = settings::TakeSnapshot();
        if (!run->snapshot)
            return;
        run->sources = sources_ ? sources_ : plans::TakePlanSources();
        run->files = boardFiles_;
        // The plans the print will reach from here, found as the pages find them.
        {
            TCuttingPlanWalk& walk = CuttingPlanWalk();
            const TCuttingPlanWalk kept = walk;
            const QString description = PdfFrame().PlanDescription;
            walk.PlanNumber = first;
            while (searchPlan())
                run->numbers.push_back(walk.PlanNumber++);
            walk = kept;
            PdfFrame().PlanDescription = description;
        }
        run->drawn.resize(run->numbers.size());
        run->start = plans::DrawState();
        run->start.SeparatingCutFirst = QString();
        run->start.SeparatingCutSecond = QString();
        // Each drawing thread holds a picture of 13.7 MB (2350 x 1458 at 300
        // dpi): three at most unless asked for more. The pictures' compression
        // takes the other cores (1500-row order on 8 cores under load 14:
        // plan PDF 3.8-4.1 s, peak 143 MB on three threads; 3.8-4.4 s, 157 MB
        // on four; one file per board 6.9-7.7 s on either).
        const int wanted = PlanPictureThreads() > 0 ? PlanPictureThreads()
                                                    : int(std::clamp(std::thread::hardware_concurrency(), 1u, 3u));
        const size_t threads = std::min(run->numbers.size(), size_t(wanted));
        run->window = std::max<size_t>(1, 3 * threads);
        Run* r = run.get();
        for (size_t t = 0; t < threads; ++t)
            run->threads.start([r] { work(*r); });
        run_ = std::move(run);
    }

    static void work(Run& r)
    {
        const settings::ReadOnThisThreadFrom reads(r.snapshot.get());
        const plans::DrawFromOnThisThread draws(r.sources);
        // The memory of one picture serves all this thread draws.
        QImage canvas;
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> lock(r.guard);
                r.changed.wait(lock, [&] { return r.stopping || r.next >= r.numbers.size() || r.next < r.lowest + r.window; });
                if (r.stopping || r.next >= r.numbers.size())
                    return;
                i = r.next++;
            }
            auto d = std::make_unique<Drawn>();
            draw(r, r.numbers[i], canvas, *d);
            d->ready = true;
            {
                const std::lock_guard<std::mutex> lock(r.guard);
                if (i >= r.lowest)
                    r.drawn[i] = std::move(d);
            }
            r.changed.notify_all();
        }
    }

    static void draw(const Run& r, int plan, QImage& canvas, Drawn& d)
    {
        d.before = r.start;
        try {
            plans::DrawState() = r.start;
            drawPlanImage(plan, r.width, r.height, canvas);
            d.after = plans::DrawState();
            d.picture = std::make_shared<const platform::PdfPicture>(platform::EncodePictureOver(canvas));
            if (r.files) {
                plans::PlanDrawState s = d.after;
                s.SeparatingCutFirst = QString();
                s.SeparatingCutSecond = QString();
                plans::DrawState() = s;
                const BoardFiles& f = *r.files;
                d.files = PreparePlanFiles(plan, f.result, *f.parsed, f.options, f.dxf, f.jpeg, &canvas);
                d.counterReset = f.dxf && !f.result.isEmpty() && !f.parsed->plans.isEmpty();
                d.afterFiles = plans::DrawState();
                d.filesMade = true;
            }
        } catch (...) {
            // drawn again where it is printed
            d.picture.reset();
            d.filesMade = false;
        }
    }

    PlanPicturesAhead() = default;
    ~PlanPicturesAhead() { stop(); }

    bool allowed_ = false;
    std::shared_ptr<const plans::PlanSources> sources_;
    int triedWidth_ = 0, triedHeight_ = 0; // the size of the last drawing ahead begun
    std::shared_ptr<const BoardFiles> boardFiles_;
    std::unique_ptr<Run> run_;
};

// A board's files written side by side with other boards': a file waits for
// the disk before it replaces the old one, so several boards' files are
// written at once. What could not be written is told on the main thread in
// the order of the boards, each board's drawing files before its document, a
// few boards late at most. Without threads each board is written and told at
// once.
class BoardFileWriter {
public:
    explicit BoardFileWriter(int threads)
    {
        for (int t = 0; t < threads; ++t)
            threads_.emplace_back([this] { work(); });
    }
    ~BoardFileWriter()
    {
        try {
            finish();
        } catch (...) {
        }
        {
            const std::lock_guard<std::mutex> lock(guard_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    BoardFileWriter(const BoardFileWriter&) = delete;
    BoardFileWriter& operator=(const BoardFileWriter&) = delete;

    // Writes the files of board file `number` (name: its name in messages):
    // its drawing files when there are any, then its document.
    void write(const QString& orderName, int number, std::optional<PlanFileBytes> files, const QString& name,
               ReportFileWrite document)
    {
        auto job = std::make_unique<Job>();
        job->orderName = orderName;
        job->number = number;
        job->files = std::move(files);
        job->name = name;
        job->document = std::move(document);
        if (threads_.empty()) {
            run(*job);
            told(*job);
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(guard_);
            jobs_.push_back(std::move(job));
        }
        changed_.notify_all();
        tell(kBoardsLate);
    }

    // Waits for every board's files and tells what was not written.
    void finish() { tell(0); }

private:
    static constexpr size_t kBoardsLate = 16;

    struct Job {
        QString orderName;
        int number = 0;
        std::optional<PlanFileBytes> files;
        QString name;
        ReportFileWrite document;
        bool claimed = false, done = false, ok = true;
        QList<FileWriteFailure> failures;
    };

    static void run(Job& job)
    {
        if (job.files) {
            try {
                job.ok = WriteBoardPlanFiles(job.orderName, job.number, *job.files, &job.failures);
            } catch (...) {
                job.ok = false;
            }
            job.files.reset();
        }
        job.document.Write();
    }

    static void told(const Job& job)
    {
        ReportFileWriteFailures(job.failures);
        if (!job.ok)
            ReportOrderError(QStringLiteral("Plandatei nicht geschrieben:"), job.name);
        job.document.Tell();
        if (!job.document.Written()) {
            ReportOrderError(QStringLiteral("Datei nicht geschrieben:"), job.document.FileName());
        }
    }

    // Tells the boards written, in order, waiting while more than `late` wait.
    void tell(size_t late)
    {
        for (;;) {
            std::unique_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(guard_);
                if (jobs_.empty() || (!jobs_.front()->done && jobs_.size() <= late))
                    return;
                changed_.wait(lock, [&] { return jobs_.front()->done; });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            told(*job);
        }
    }

    void work()
    {
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(guard_);
                changed_.wait(lock, [&] {
                    if (stopping_)
                        return true;
                    for (const auto& j : jobs_)
                        if (!j->claimed)
                            return true;
                    return false;
                });
                for (const auto& j : jobs_)
                    if (!j->claimed) {
                        job = j.get();
                        break;
                    }
                if (!job)
                    return;
                job->claimed = true;
            }
            run(*job);
            {
                const std::lock_guard<std::mutex> lock(guard_);
                job->done = true;
            }
            changed_.notify_all();
        }
    }

    std::mutex guard_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Job>> jobs_; // boards not yet told, in order
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// A print's plans are drawn, here and ahead, from what they need of the order
// and the master tables as the print begins. Ends the drawing ahead on every
// way out; what the print's drawings freed goes back to the system.
class PlanPicturesAheadScope {
public:
    PlanPicturesAheadScope() : sources_(plans::TakePlanSources()), draws_(sources_)
    {
        PlanPicturesAhead::Allow(true, sources_);
    }
    ~PlanPicturesAheadScope()
    {
        PlanPicturesAhead::Allow(false);
        platform::GiveBackFreedMemory();
    }
    PlanPicturesAheadScope(const PlanPicturesAheadScope&) = delete;
    PlanPicturesAheadScope& operator=(const PlanPicturesAheadScope&) = delete;

private:
    std::shared_ptr<const plans::PlanSources> sources_;
    const plans::DrawFromOnThisThread draws_;
};

// Draws the current plan into the plan picture, height units high.
void drawPlanPicture(int height)
{
    TPRImage& picture = *SchnittplanItems().SchnittplanImage;
    picture.SetHeight(height);
    SchnittplanItems().SP_Grid->SetTop(height + 10);
    const int plan = CuttingPlanWalk().PlanNumber;
    if (!PlanPicturesAhead::Take(plan, picture.Width(), height, picture))
        picture.SetPicture(drawPlanImage(plan, picture.Width(), height));
}

// "EXPORT DXF" / "EXPORT JPG" of a batch with the plans in one document:
// one file per plan of the document, named after the order and the plan's
// number; a file not written is named.
void writePlanFilesOfTheDocument()
{
    if (Batch().DxfExportDir.isEmpty() && Batch().JpgExportDir.isEmpty())
        return;
    const QString orderName = FileNameNoExt(Order().CurrentOrderFile);
    const resultline::ParsedResult parsed = resultline::parseResult(Order().OptimisationResult);
    TCuttingPlanWalk& walk = CuttingPlanWalk();
    walk.PlanNumber = 1;
    while (searchPlan()) {
        if (!ExportBoardPlanFiles(orderName, walk.PlanNumber, walk.PlanNumber, parsed))
            ReportOrderError(QStringLiteral("Plandatei nicht geschrieben:"),
                             orderName + QLatin1Char('-') + QString::number(walk.PlanNumber));
        ++walk.PlanNumber;
    }
}

// Holds PDF.LFD from the read to the write; the number reached is written
// and the file released on every way out. A counter that cannot be written
// keeps its number and fails the line: the next run gives the numbers of
// this one again.
class RunningNumberHold {
public:
    explicit RunningNumberHold(int& number) : number_(number) {}
    ~RunningNumberHold() { release(); }
    RunningNumberHold(const RunningNumberHold&) = delete;
    RunningNumberHold& operator=(const RunningNumberHold&) = delete;
    void release()
    {
        QString reason;
        if (SharedFileIsOpen() && !WritePdfRunningNumber(number_, &reason))
            ReportOrderError(QStringLiteral("Die laufende Nummer der Schnittplandateien wurde nicht weitergezählt:"),
                             reason);
    }

private:
    int& number_;
};

} // namespace

int& PlanPictureThreads()
{
    static int threads = 0;
    return threads;
}

TCuttingPlanWalk& CuttingPlanWalk()
{
    static TCuttingPlanWalk walk;
    return walk;
}

TSchnittplanItems& SchnittplanItems()
{
    return PageItems<TSchnittplanItems>(PDF_Form().Schnittplan,
                                    [](TSchnittplanItems& items, TPRPage& page) { buildSchnittplanPage(page, items); });
}

void RegisterCuttingPlanDocument()
{
    RegisterDocumentBuilder(1, [](const TPrintCall& call) { PrintCuttingPlans(call.Letter); });
}

// ------------------------------------------------------------------ document

void PrintCuttingPlans(const QString& letter)
{
    TPDF_Form& form = PDF_Form();
    SchnittplanItems();
    TPRPage& page = form.Schnittplan;
    BeginPdfDocument(letter, page);
    SetTextWrapAndScale(page, false);
    TCuttingPlanWalk& walk = CuttingPlanWalk();
    walk.PlanNumber = 1;
    walk.PlansFinished = false;
    walk.OneBoardPerPrint = false;
    bool more = false;
    SchnittplanNeedData(nullptr, more, 0);
    if (!more)
        return;
    walk.PlanNumber = 1;
    const PlanPicturesAheadScope ahead;
    // The drawing files of the plans ("EXPORT DXF", "EXPORT JPG") are one
    // set: all of them new, or, when one cannot be written, all as they were.
    PlanFileSet planFiles;
    if (MainSettings().SchnittplanEinzelneSeiten && PrintOutputSettings().OutputMode >= 2) {
        PrintPlansAsSeparateFiles();
        planFiles.commit();
        return;
    }
    const bool written = PrintPages(form.PDFReport, {&page});
    FinishPdfDocument(page, letter, false, written);
    writePlanFilesOfTheDocument();
    planFiles.commit();
}

void SchnittplanBeforePrintPage(TPRPage* page, TPRCanvas&)
{
    ReadPdfPageSettings(QStringLiteral("Schnittplan"), page);
    CuttingPlanWalk().LastPrintedMaterial.clear();
    CuttingPlanWalk().PrintedCounts.clear();
}

void SchnittplanNeedData(TPRPage* page, bool& moreData, int)
{
    TCuttingPlanWalk& walk = CuttingPlanWalk();
    walk.PlansFinished = !searchPlan();
    moreData = !walk.PlansFinished;
    if (!page)
        return;
    LogDebug2(QStringLiteral("Fortlaufend:"), FO_Drucken().PlansContinuous ? QStringLiteral("J") : QStringLiteral("N"));
    LogDebug2(QStringLiteral("Teile Pro Seite:"), QString::number(plans::PlansPerPage()));
    LogDebug2(QStringLiteral("Schnittplan:"), QString::number(walk.PlanNumber));
    if (walk.PlansFinished)
        return;
    TSchnittplanItems& items = SchnittplanItems();
    if (settings::checked(QStringLiteral("BarcodeDrucken")))
        BuildPlanBarcode(*items.BarcodeImage);
    else
        items.BarcodeImage->SetPicture(QImage());

    const QString material = currentMaterial();
    const bool continuous = FO_Drucken().PlansContinuous;
    if ((material != walk.LastPrintedMaterial || !continuous) && !MainSettings().SchnittplanEinzelneSeiten &&
        !walk.LastPrintedMaterial.isEmpty())
        NewPageBreak(*page);
    walk.LastPrintedMaterial = material.isEmpty() ? QStringLiteral(" ") : material;

    drawPlanPicture(continuous ? 600 : 700);
    PreparePlanPartsList();
    ++walk.PlanNumber;
}

void SP_PageHeaderBeforePrint(TPRLayoutPanel*, TPRCanvas&, TRect)
{
    const TCuttingPlanWalk& walk = CuttingPlanWalk();
    if (walk.PlanFirstLine > 0)
        PdfFrame().PlanDescription = plans::GetPlanDescription(walk.PlanFirstLine);
}

void BindPlanPageEvents(TPRPage& page)
{
    page.OnReplaceVars = SchnittplanReplaceVars;
    for (TPRComponent* child : page.Children())
        if (auto* band = dynamic_cast<TPRLayoutPanel*>(child); band && band->BandType == btPageHeader && !band->BeforePrint)
            band->BeforePrint = SP_PageHeaderBeforePrint;
}

// ------------------------------------------------------------- placeholders

void SchnittplanReplaceVars(TPRItem*, QString& variable)
{
    const QString name = UpperText(variable);
    const QStringList lines = PdfFrame().PlanDescription.split(crlf, Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && UpperText(line.left(eq)) == name) {
            variable = line.mid(eq + 1);
            return;
        }
    }
    const OrderHeader& header = Order().Header;
    QString& v = variable;
    if (v == QLatin1String("NUTZER"))
        v = UserHeaderText();
    if (v == QLatin1String("DATEINAME"))
        v = StripExtension(header.text(QStringLiteral("Auftragsdatei")));
    if (v == QLatin1String("BETREFF"))
        v = header.text(QStringLiteral("Betreff"));
    if (v == QLatin1String("ADRESSE"))
        v = OrderAddressText();
    if (v == QLatin1String("AUFTRAGGEBER"))
        v = WorkshopAddressText();
    if (v == QLatin1String("LIEFERANT"))
        v = SupplierAddressText();
    if (v == QLatin1String("KUNDE"))
        v = CustomerNumberText();
    if (v == QLatin1String("CPOUT")) {
        const QString files = CreatedCpoutFiles();
        v = files.mid(files.lastIndexOf(QLatin1Char('\\')) + 1);
    }
    for (int i = 1; i <= 10; ++i)
        if (v == QStringLiteral("K%1").arg(i))
            v = QStringLiteral("KA%1=").arg(i, 2) + header.text(QStringLiteral("Kante%1").arg(i));
    for (int i = 1; i <= 5; ++i)
        if (v == QStringLiteral("B%1").arg(i))
            v = QStringLiteral("OF %1=").arg(i) + header.text(QStringLiteral("Belag%1").arg(i));
    for (int i = 1; i <= 5; ++i)
        if (v == QStringLiteral("FU%1").arg(i))
            v = QStringLiteral("FU %1=").arg(i);
}

QString SupplierAddressText()
{
    const QString key = CurrentSupplier();
    if (key.isEmpty())
        return {};
    if (!orderreading::Locate(Kunden, key))
        return key;
    auto f = [](int c) { return orderreading::Field(Kunden, c); };
    QString text = f(1);
    if (!f(4).isEmpty())
        text += QLatin1Char(' ') + f(4);
    text += crlf + f(2) + crlf + f(3) + crlf;
    if (!f(6).isEmpty())
        text += QStringLiteral("Tel. ") + f(6);
    if (!f(7).isEmpty())
        text += QStringLiteral("     Fax. ") + f(7);
    if (!f(8).isEmpty())
        text += crlf + QStringLiteral("E-Mail : ") + f(8);
    return text;
}

// ------------------------------------------------------------------ barcode

QString PlanBarcodeText()
{
    QString text = MainSettings().SchnittplanBarcode;
    text.replace(QStringLiteral("<Dateiname>"), UpperText(FileNameNoExt(Order().CurrentOrderFile)), Qt::CaseInsensitive);
    text.replace(QStringLiteral("<Schnittplan>"), QStringLiteral("%1").arg(CuttingPlanWalk().PlanNumber, 4, 10, QLatin1Char('0')),
                 Qt::CaseInsensitive);
    text.replace(QStringLiteral("<>>"), QStringLiteral(">"));
    text.replace(QStringLiteral("<<>"), QStringLiteral("<"));
    return text;
}

void BuildPlanBarcode(TPRImage& image)
{
    platform::BarcodeSpec request;
    request.type = platform::BarcodeType::Code128A;
    request.text = PlanBarcodeText();
    request.moduleWidth = 2;
    request.ratio = 2.0;
    request.height = image.Height();
    request.showText = false;
    request.checkDigit = true;
    QString error;
    const QImage picture = platform::RenderBarcode(request, &error);
    image.Stretch = smNone;
    image.SetPicture(picture);
    if (picture.isNull()) {
        LogDebug2(QStringLiteral("Barcode:"), error);
        return;
    }
    const int right = image.Left() + image.Width();
    const int width = picture.width() + 2;
    image.SetBounds(right - width, image.Top(), width, image.Height());
}

// --------------------------------------------------------------- parts list

int PlanRepeatCount(int lineIndex)
{
    const QStringList& lines = plans::PlanResult();
    if (lineIndex < 0 || lineIndex >= lines.size())
        return 1;
    const auto header = resultline::parsePlanLine(lines.at(lineIndex));
    return header ? header->count : 1;
}

void AddPrintedCount(int row, int count)
{
    if (row < 0)
        return;
    QVector<int>& counts = CuttingPlanWalk().PrintedCounts;
    if (counts.size() <= row)
        counts.resize(row + 1);
    counts[row] += count;
}

int PrintedCount(int row)
{
    const QVector<int>& counts = CuttingPlanWalk().PrintedCounts;
    return row >= 0 && row < counts.size() ? counts.at(row) : 0;
}

bool IsRowComplete(int row, int quantity) { return PrintedCount(row) == quantity; }

bool IsBarPlan()
{
    QString name = QStringLiteral("ISTPLATTE");
    SchnittplanReplaceVars(nullptr, name);
    return name == QLatin1String("N");
}

void PrintedPartSize(int row, const QString& material, double& length, double& width)
{
    length = ParseFloat(orderreading::Cell(5, row), 0);
    width = ParseFloat(orderreading::Cell(6, row), 0);
    auto deductEdges = [&] {
        int l = int(RoundHalfAway(length * 10)), w = int(RoundHalfAway(width * 10));
        cutsize::DeductEdgeThickness(l, w, orderreading::Rows(), row, orderreading::Lookup());
        length = l / 10.0;
        width = w / 10.0;
    };
    const QString option = settings::text(QStringLiteral("LaengeBreiteOption"));
    if (option == QStringLiteral("Zuschnittsmaß")) {
        PartSizeWithOversize(row, material, length, width);
        if (settings::checked(QStringLiteral("Kantenstaerke")))
            deductEdges();
    } else if (option == QStringLiteral("Nettomaß")) {
        deductEdges();
    }
}

QString PrintedSizeText(double mm, int decimals)
{
    const bool cm = settings::checked(QStringLiteral("MassCM"));
    const double value = cm ? mm / 10 : mm;
    if (decimals < 0)
        return value == 0 ? QString() : FloatToStrGeneral(RoundDecimals(value, 4));
    return FormatNumber(value, cm ? decimals + 1 : decimals, true);
}

void PreparePlanPartsList()
{
    TPRGrid& table = *SchnittplanItems().SP_Grid;
    table.Clear();
    if (!settings::checked(QStringLiteral("Listendruck"))) {
        table.Printable = false;
        return;
    }
    table.Printable = true;
    const QStringList& definitions = PdfFrame().PdfSection;
    const OrderGrid& grid = Order().SG_Quorix;
    if (HoldsColumnDefinitions(definitions))
        ApplyFieldDefinitions(table, definitions, &grid);
    else
        SetupTableColumnsFromGrid(table, grid, 1.8, ColMaterial);

    TCuttingPlanWalk& walk = CuttingPlanWalk();
    const QStringList& lines = plans::PlanResult();
    QString material;
    int boards = 1;
    QStringList entries;
    for (int i = std::max(walk.PlanFirstLine, 0); i <= walk.PlanLastLine && i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (const auto p = resultline::parsePlanLine(line)) {
            material = p->material;
            boards = walk.OneBoardPerPrint ? 1 : p->count;
            continue;
        }
        const auto b = resultline::parseBlockLine(line);
        if (!b || b->kind != QLatin1Char('T') || b->row() < 0)
            continue;
        const int n = boards * b->nx * b->ny;
        AddPrintedCount(b->row(), n);
        const QString key = QStringLiteral("%1").arg(b->row(), 5, 10, QLatin1Char('0'));
        bool found = false;
        for (QString& entry : entries) {
            if (!entry.startsWith(key + QLatin1Char('=')))
                continue;
            const int bar = entry.indexOf(QLatin1Char('|'));
            const int count = entry.mid(6, bar - 6).toInt() + n;
            entry = key + QLatin1Char('=') + QString::number(count) + entry.mid(bar);
            found = true;
            break;
        }
        if (!found)
            entries << key + QLatin1Char('=') + QString::number(n) + QLatin1Char('|') + material;
    }
    entries.sort();
    FillPlanPartsList(entries);
}

void FillPlanPartsList(const QStringList& entries)
{
    TPRGrid& table = *SchnittplanItems().SP_Grid;
    const QStringList& definitions = PdfFrame().PdfSection;
    const OrderGrid& grid = Order().SG_Quorix;
    const QString finished = MainSettings().FertigSymbol;
    auto quantityText = [&](int row) {
        const int quantity = int(ParseFloat(orderreading::Cell(2, row), 0));
        QString text = QString::number(PrintedCount(row)) + QStringLiteral(" / ") + QString::number(quantity);
        if (IsRowComplete(row, quantity))
            text += finished;
        return text;
    };
    const bool defined = HoldsColumnDefinitions(definitions);
    const auto columns = defined ? QList<std::pair<int, int>>() : GridColumnsForTable(grid, table.Cols(), 1.8);
    int tableRow = 0;
    for (const QString& entry : entries) {
        const int row = entry.left(5).toInt();
        const QString material = entry.mid(entry.indexOf(QLatin1Char('|')) + 1);
        double length = 0, width = 0;
        PrintedPartSize(row, material, length, width);
        ++tableRow;
        if (defined) {
            FillGridRowFromDefinitions(table, row, tableRow, grid, definitions,
                                       [&](const TFeldDefinition& d, QString& value) {
                                           if (d.Column == 2)
                                               value = quantityText(row);
                                           else if (d.Column == 5)
                                               value = PrintedSizeText(length, d.Decimals);
                                           else if (d.Column == 6)
                                               value = PrintedSizeText(width, d.Decimals);
                                       });
        } else {
            for (int k = 1; k <= columns.size(); ++k) {
                const int display = columns.at(k - 1).first;
                const int dataCol = grid.DataColOf(display);
                const int format = grid.GetColumnFormat(display);
                const int decimals = (format >> 4) & 3;
                QString text = display == 0 ? QString::number(row) : grid.GetDisplayCell(display, row);
                if ((format & 12) == 12)
                    text = FormatNumber(ParseFloat(text, 0), decimals, true);
                // Sizes keep their decimals unless the column is a number
                // column of its own format.
                const int sizeDecimals = (format & 12) == 12 ? decimals : -1;
                if (dataCol == 2)
                    text = quantityText(row);
                else if (dataCol == 5)
                    text = PrintedSizeText(length, sizeDecimals);
                else if (dataCol == 6)
                    text = PrintedSizeText(width, sizeDecimals);
                table.SetCells(k, tableRow, text);
            }
        }
    }
}

// ----------------------------------------------------------- per-board files

void PrintPlansAsSeparateFiles()
{
    TPDF_Form& form = PDF_Form();
    TPRPage& page = form.Schnittplan;
    TPReport& report = form.PDFReport;
    TCuttingPlanWalk& walk = CuttingPlanWalk();
    TSchnittplanItems& items = SchnittplanItems();
    TPRCanvas& canvas = report.Canvas();
    SchnittplanBeforePrintPage(&page, canvas);
    const QString folder = PdfFrame().Folder;
    const QString orderName = FileNameNoExt(Order().CurrentOrderFile);

    // The boards take their numbers as the board list numbers them: a
    // folder without PDF.LFD starts after the plan files already there
    // (numbering from 0 would overwrite the files of earlier orders).
    QString reason;
    const int first = HoldFirstBoardNumber(folder, &reason);
    if (first < 0) {
        ReportOrderError(QStringLiteral("Die Schnittpläne wurden nicht als einzelne Dateien geschrieben:"), reason);
        return;
    }
    // The board files of every board read the result parsed once here; each
    // plan's files are made ahead with its picture and serve all its boards.
    const auto parsed =
        std::make_shared<const resultline::ParsedResult>(resultline::parseResult(Order().OptimisationResult));
    const QList<int> numbers = BoardNumbersOf(*parsed, first);
    int next = numbers.last();
    RunningNumberHold hold(next);
    NoteBoardNumbersTaken(Order().OptimisationResult, first);
    auto firstNumberOf = [&](int lineIndex) {
        for (qsizetype i = 0; i < parsed->plans.size(); ++i)
            if (parsed->plans[i].lineIndex == lineIndex)
                return numbers[i];
        return next;
    };
    int n = first;
    walk.OneBoardPerPrint = true;
    PlanPicturesAhead::WithBoardFiles(!Batch().DxfExportDir.isEmpty(), !Batch().JpgExportDir.isEmpty(), parsed);
    BoardFileWriter writer(PlanPictureThreads() == 1 ? 0 : 4);
    int files = 0;
    bool more = false;
    SchnittplanNeedData(nullptr, more, 0);
    while (more) {
        n = firstNumberOf(walk.PlanFirstLine);
        PlanDocumentNumber() = n;
        const int count = PlanRepeatCount(walk.PlanFirstLine);
        const int planNumber = walk.PlanNumber;
        bool drawn = false;
        for (int board = 0; board < count; ++board) {
            walk.PlanNumber = planNumber;
            report.BeginDoc();
            page.DetailCount = 1;
            ComputePrintBottom(page);
            report.PageCount = files;
            ++files;
            // The header shows the barcode of the plan about to be drawn.
            if (settings::checked(QStringLiteral("BarcodeDrucken")))
                BuildPlanBarcode(*items.BarcodeImage);
            StartNewPage(report, page);
            PlanPartCounter() = 0;
            bool planDrawn = false;
            SchnittplanNeedData(&page, planDrawn, 1);
            if (!planDrawn) {
                report.AbortDoc();
                break;
            }
            drawn = true;
            const QString name = orderName + QLatin1Char('-') + QString::number(n);
            report.FileName = QDir(folder).absoluteFilePath(BoardPlanDocumentName(orderName, n));
            std::optional<PlanFileBytes> boardFiles(std::in_place);
            if (!PlanPicturesAhead::TakeBoardFiles(planNumber, *boardFiles)) {
                boardFiles.reset();
                writer.finish();
                if (!ExportBoardPlanFiles(orderName, n, planNumber, *parsed))
                    ReportOrderError(QStringLiteral("Plandatei nicht geschrieben:"), name);
            }
            const int number = n;
            ++n;
            PlanDocumentNumber() = n;
            PrintBandsOfType(page, report, btDetail);
            PrintBandsOfType(page, report, btPageFooter);
            PrintDuplexPage(page, report);
            writer.write(orderName, number, std::move(boardFiles), name, report.EndDocForWriting());
        }
        if (!drawn)
            break;
        SchnittplanNeedData(nullptr, more, 0);
    }
    writer.finish();
    hold.release();
    walk.OneBoardPerPrint = false;
    PlanDocumentNumber() = 0;
}
