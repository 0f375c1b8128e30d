#pragma once
// The cutting plans of the optimised order as files: one DXF drawing per
// plan (saw: the cut lines with their kerf; CNC: every piece as a block with
// its outline) and one JPEG picture per plan.
//
// With all plans (plan -1) the files are numbered by the plan's position
// among the plans: order.DXF gives order-001.DXF, order-002.DXF, ...; a bar
// plan uses up its number without a file. A single plan is written under the
// name given. Every routine answers whether every file it had to write was
// written; failures are reported ("Fehler beim Speichern der Datei ...").

#include "export/PlanFileRecord.h"
#include "workspace/ResultLine.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// How the drawings are laid out (the settings "Vertikal", "Horizontal" of the
// plan mirroring and the variant "RIR").
struct DxfPlanOptions {
    bool mirrorVertical = false;   // PlanGespiegelt
    bool mirrorHorizontal = false; // PlanGespiegeltH
    bool rir = false;              // [Grundwerte] Sondereinstellung "RIR"
};
DxfPlanOptions CurrentDxfPlanOptions();

// mode 1 saw, 3 CNC; planNumber -1 all plans, else the plan counted from 1.
bool ExportDxfPlans(const QString& fileName, int planNumber, bool withTitle, int mode);
bool ExportDxfPlans(const QStringList& result, const DxfPlanOptions& options, const QString& fileName,
                    int planNumber, bool withTitle, int mode);
// The same with the result already parsed (parsed is parseResult(result)):
// an export of one plan after another parses the result once.
bool ExportDxfPlans(const QStringList& result, const resultline::ParsedResult& parsed, const DxfPlanOptions& options,
                    const QString& fileName, int planNumber, bool withTitle, int mode);
bool ExportDxfSawPlans(const QString& fileName, int planNumber, bool withTitle);
bool ExportDxfCncPlans(const QString& fileName, int planNumber, bool withTitle);

// One picture per plan (planNumber -1: all plans, else that plan).
bool ExportPlanImages(const QString& fileName, int planNumber);
// Saves the image as a progressive JPEG of the quality (0 or less: 90); while
// the file would be larger than maxBytes (0 or less: no limit) the quality is
// lowered by 10, by 2 at 20 or below; at the lowest quality the last file is
// kept.
bool SaveBitmapAsJpeg(const QString& fileName, const QImage& image, int quality = 0, qint64 maxBytes = 0);

// The running number of the printed plan document and the part counter of a
// plan (variant "RIR"), shared with the plan drawing.
int& PlanDocumentNumber();
int& PlanPartCounter();

// "<name without extension>-<nnn><extension>". An export of all plans to
// `fileName` writes its files as one set, which replaces the files an
// earlier export to that name wrote (as recorded, see PlanFileRecord.h) as
// a whole: those it does not write again go with it.
QString NumberedPlanFileName(const QString& fileName, int plan);
// The group of the files an export of all plans to `fileName` writes.
PlanFileGroup NumberedPlanFileGroup(const QString& fileName);

// Writes a plan file's bytes (a DXF document, a plan's picture) into the
// PlanFileSet in force, or, without one, in place (WriteExportFile).
bool WritePlanFileBytes(const QString& path, const QByteArray& bytes, QString* error);

// The folder of the board files "EXPORT DXF" / "EXPORT JPG" name (a relative
// one in the home folder; made when missing), and the file of board file
// `number` there: "<order>-<number><extension>".
QString BoardPlanFolder(const QString& folder);
QString BoardPlanFilePath(const QString& folder, const QString& orderName, int number, const QString& extension);
// The group of the order's board files with the extension in that folder.
PlanFileGroup BoardPlanFileGroup(const QString& folder, const QString& orderName, const QString& extension);
// The board files of the order an earlier print wrote into the batch's DXF
// and JPEG folders (as recorded, see PlanFileRecord.h) are retired in the
// PlanFileSet in force: the print's files replace them as a whole, and
// those it does not write again (a plan gone, a board that became a bar) go
// with its set, each named in the log. Such a file the running user may not
// take away stays, named in the log; a file of the order's name the program
// did not write (a customer's "Kueche-2024.DXF") is never touched.
void RetireEarlierBoardPlanFiles(const QString& orderName);

// The plan just printed as one board file each: "<name>-<n>.DXF" into the
// batch's DXF folder and "<name>-<n>.JPG" into its JPEG folder (relative
// folders in the home folder); nothing for a folder not set. parsed is the
// parsed result of the order, read once for all its boards.
bool ExportBoardPlanFiles(const QString& orderName, int number, int planNumber,
                          const resultline::ParsedResult& parsed);

// The board files of one plan made ready to be written, on any thread (one
// that is not the main thread reads a snapshot of the settings: see
// settings::ReadOnThisThreadFrom); the drawing state of the thread changes as
// drawing the files on the main thread would. Every board of the plan gets
// the same files.
struct PlanFileBytes {
    bool dxf = false, jpeg = false;                   // asked for
    bool dxfOptimised = false, jpegOptimised = false; // a result to draw from
    bool dxfDrawn = false;  // false: a bar plan or no such plan, no file
    QByteArray dxfBytes;
    bool jpegDrawn = false; // false: no such plan
    QByteArray jpegBytes;
    QString jpegError;      // the picture could not be encoded
};
// `room`: a picture whose memory the JPEG may be drawn in (its pixels are lost).
PlanFileBytes PreparePlanFiles(int planNumber, const QStringList& result, const resultline::ParsedResult& parsed,
                               const DxfPlanOptions& options, bool dxf, bool jpeg, QImage* room = nullptr);
// A file that could not be written, to be told on the main thread.
struct FileWriteFailure {
    QString fileName, reason, systemText;
};
// Writes them for board file `number` as ExportBoardPlanFiles does: on the
// main thread reports what was not written; with `failures` (on any thread,
// for files made for a result) puts it there instead, to be told with
// ReportFileWriteFailures.
bool WriteBoardPlanFiles(const QString& orderName, int number, const PlanFileBytes& files,
                         QList<FileWriteFailure>* failures = nullptr);
void ReportFileWriteFailures(const QList<FileWriteFailure>& failures);

// The DXF and JPEG files of one print of the cutting plans, written as one
// set, as the saw files are: while a PlanFileSet stands, WriteBoardPlanFiles
// (on any thread) writes each file beside its target, and commit() puts them
// all in place, or, when one of them could not be written, none of them.
// Without a commit nothing is put in place.
//
// A set made with `documents` (the files of one batch line, WriteAsOneSet)
// takes the print's documents as well (the report engine writes them into
// it), and a set made while it stands is a part of it: its files go into
// the outer set, and its commit puts nothing in place but answers whether
// the whole is still whole. The outer set's commit puts all of it in place.
class PlanFileSet {
public:
    explicit PlanFileSet(bool documents = false);
    ~PlanFileSet();
    PlanFileSet(const PlanFileSet&) = delete;
    PlanFileSet& operator=(const PlanFileSet&) = delete;
    // On the main thread: true when every file is in place (or none was
    // asked for); else the reason is reported and no file is.
    bool commit();
    // Documents are written into the set, not in their place.
    bool takesDocuments() const;

    // The set in force, or none.
    static PlanFileSet* inForce();
    // A file of an earlier set this one leaves out, as it was found: removed
    // by the commit that puts this set in place (while it is still that
    // file), kept when it fails.
    void retire(const QString& path, const atomicfile::FileIdentity& found);
    // The set makes the files of `group` anew: the files an earlier print
    // or export of it recorded are retired (those the running user may take
    // away; the others are said in `staying`), and its commit records the
    // files it wrote for the group as the group's.
    void renew(const PlanFileGroup& group, QStringList* staying);
    // `path` is a file of `group` the set writes: its commit records it
    // (added to what is recorded of a group the set does not renew).
    void note(const PlanFileGroup& group, const QString& path);
    // Adds a file; false, with the reason, when it cannot be written (the
    // set is lost then). A file added after the set was lost is written
    // nowhere, but is tried, so that false says it cannot be written itself.
    bool add(const QString& path, const QByteArray& bytes, QString* reason);
    // A file that could not even be made loses the set.
    void fail();

private:
    friend bool WriteAsOneSet(const std::function<bool()>& print);
    struct State;
    std::unique_ptr<State> state_;
    PlanFileSet* outer_ = nullptr;
    PlanFileSet* whole_ = nullptr; // the set this one is a part of
    bool documents_ = false;
};
