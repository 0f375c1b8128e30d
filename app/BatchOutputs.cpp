// What the lines after a booking will write, looked at before it books.

#include "app/Batch.h"

#include "export/BoardFeedbackList.h"
#include "export/ExportFiles.h"
#include "export/ListFiles.h"
#include "export/PlanFiles.h"
#include "export/Services.h"
#include "foundation/LibFiles.h"
#include "foundation/LibOrder.h"
#include "foundation/PathLookup.h"
#include "foundation/SharedFile.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "reports/DocumentFrame.h"
#include "reports/QuantityListDocument.h"
#include "reports/Services.h"
#include "workspace/BatchState.h"
#include "workspace/OrderModel.h"
#include "workspace/ResultLine.h"
#include "workspace/SettingsFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <optional>

namespace {

// The commands whose documents go into the PDF folder.
bool writesDocument(const QString& command)
{
    static const QStringList commands{QStringLiteral("PDF SCHNITTPLAN"), QStringLiteral("PDF MENGENLISTE"),
                                      QStringLiteral("PDF STATISTIK"), QStringLiteral("PDF PLATTENBEDARF")};
    return commands.contains(command);
}

// The commands whose list goes to the name they are given, in the folder
// of the lists.
bool writesList(const QString& command)
{
    static const QStringList commands{QStringLiteral("EXPORT TEILELISTE"), QStringLiteral("EXPORT PLATTENLISTE"),
                                      QStringLiteral("EXPORT CSV")};
    return commands.contains(command);
}

// The commands after which the lines are about another order (or about
// no order of this run any more).
bool endsTheOrder(const QString& command)
{
    static const QStringList commands{QStringLiteral("ÖFFNEN"), QStringLiteral("IMPORT IMP"),
                                      QStringLiteral("AUFTRAGSNUMMER"), QStringLiteral("CSV_DATEI"),
                                      QStringLiteral("ENDE")};
    return commands.contains(command);
}

// A folder its writer makes when it is missing: the nearest folder above
// it that is there must take it.
QString folderToMakeHindrance(const QString& folder)
{
    QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo::exists(at) && !QFileInfo(at).isSymLink()) {
        const QString above = QFileInfo(at).path();
        if (above == at)
            break;
        at = above;
    }
    return atomicfile::folderWriteHindrance(at);
}

} // namespace

namespace {

// The walk through what the lines write for the order, as the lines come
// to it. Without `targets`: why each cannot be written. With it: only the
// files they write, into `targets` (the plans of single boards, which get
// new numbers every run, left out).
QStringList walkOutputs(const QString& orderFile, const QStringList& linesAfter, int firstLineNumber,
                        QStringList* targets)
{
    QStringList hindrances;
    QStringList looked;
    // Each file or folder is looked at once.
    const auto once = [&](const QString& key) {
        if (looked.contains(key))
            return false;
        looked << key;
        return true;
    };
    const auto add = [&](const QString& forLine, const QString& hindrance) {
        if (!hindrance.isEmpty() && !targets)
            hindrances << (forLine.isEmpty() ? hindrance : forLine + QStringLiteral(": ") + hindrance);
    };
    // `byScript`: the script named the place (judged by its writers too).
    const auto look = [&](const QString& path, bool folder, const QString& forLine, bool byScript) {
        if (!once((folder ? QStringLiteral("D:") : QStringLiteral("F:")) + QDir::cleanPath(path)))
            return;
        if (targets) {
            if (!folder)
                *targets << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
            return;
        }
        QString hindrance = folder ? atomicfile::folderWriteHindrance(path) : atomicfile::writeHindrance(path);
        if (hindrance.isEmpty() && byScript)
            hindrance = BatchScriptWriteRefusal(path, folder);
        add(forLine, hindrance);
    };
    if (!orderFile.isEmpty())
        look(orderFile, false, QString(), true);
    // Where the documents and the plan files go as the lines come to them:
    // a "PDF DIR" line on the way moves the documents, an "EXPORT DXF" or
    // "EXPORT JPG" line the plan files.
    std::optional<QString> pdfFolder;
    bool documentsByScript = false;
    QString dxfFolder = Batch().DxfExportDir;
    QString jpgFolder = Batch().JpgExportDir;
    const QString orderName = FileNameNoExt(Order().CurrentOrderFile);
    // A batch run's plans of single boards: one file each, numbered on from
    // the running number.
    const bool boardFiles = MainSettings().SchnittplanEinzelneSeiten && PrintOutputSettings().OutputMode >= 2;
    const resultline::ParsedResult result = resultline::parseResult(Order().OptimisationResult);
    // The next number of each counter (by its folder) as the lines leave it:
    // read as the writers read it, once, then counted on by the lines that
    // number their files from it.
    QMap<QString, int> nextNumber;
    // A board list after the plans of single boards of its result takes
    // their numbers and leaves the counter alone.
    bool boardNumbersTaken = BoardNumbersTakenFor(Order().OptimisationResult).has_value();
    // The folder of the counter as the lines find it: the PDF folder, or
    // the home folder when none is set (or the one set is not there, which
    // the documents' own check names).
    const auto counterFolder = [&] {
        const DocumentFolder place = DocumentFolderFor(QStringLiteral("$"), false, pdfFolder);
        return place.folder.isEmpty() ? ToDiskPath(ListHomeFolder()) : place.folder;
    };
    // The number the counter in `folder` gives the next line drawing from
    // it; none, after naming why, when it cannot be read or made there (the
    // counter is released as it was found).
    const auto counterNumber = [&](const QString& folder, const QString& forLine) -> std::optional<int> {
        if (targets)
            return std::nullopt;
        if (const auto known = nextNumber.constFind(folder); known != nextNumber.cend())
            return *known;
        if (!once(QStringLiteral("C:") + folder))
            return std::nullopt;
        QString reason;
        const int first = HoldFirstBoardNumberIn(folder, &reason);
        if (SharedFileIsOpen())
            ReleasePdfRunningNumber();
        if (first < 0) {
            add(forLine, reason);
            return std::nullopt;
        }
        nextNumber.insert(folder, first);
        return first;
    };
    for (int i = 0; i < linesAfter.size(); ++i) {
        const QString& line = linesAfter.at(i);
        if (IsScriptComment(line))
            continue;
        const BatchScriptLine parsed = ParseScriptLine(line);
        if (endsTheOrder(parsed.command))
            break;
        const QString argument = parsed.argument.isEmpty() ? parsed.argument : ReplaceBatchPlaceholders(parsed.argument);
        const QString forLine = QStringLiteral("Zeile %1 (%2)").arg(firstLineNumber + i).arg(line.trimmed());
        // A name that names no file, with the placeholders as the line will
        // have them: judged by the rule the export names its file by.
        if (BatchExportNamesFile(parsed.command) && !parsed.argument.trimmed().isEmpty()) {
            if (const QString refusal = ExportNameRefusal(argument); !refusal.isEmpty()) {
                add(forLine, refusal);
                continue;
            }
        }
        // The numbers of the plans of single boards the line writes.
        QList<int> boardNumbers;
        const auto planFiles = [&](const QString& folder, const QString& extension) {
            if (folder.isEmpty())
                return;
            // The files of an earlier print of the order go with the line's
            // where the user may take them away, and stay where he may not:
            // a file the line only takes away never stops the booking.
            if (!OrderHasPartKind(QStringLiteral("P")))
                return;
            const QString dir = ToDiskPath(BoardPlanFolder(folder));
            if (!QFileInfo(dir).isDir()) {
                if (once(QStringLiteral("M:") + QDir::cleanPath(dir)))
                    add(forLine, folderToMakeHindrance(dir));
                return;
            }
            if (boardFiles) {
                // Numbered as the boards' plan files, from the counter.
                for (const int number : std::as_const(boardNumbers))
                    look(ToDiskPath(BoardPlanFilePath(folder, orderName, number, extension)), false, forLine, true);
                return;
            }
            // The files are numbered by plan, or by board when each board
            // of a plan gets a page of its own: every number up to the
            // boards of the result is looked at.
            int boards = 0;
            for (const resultline::PlanView& plan : result.plans)
                boards += std::max(1, int(plan.header.count));
            for (int number = 1; number <= boards; ++number)
                look(ToDiskPath(BoardPlanFilePath(folder, orderName, number, extension)), false, forLine, true);
        };
        if (parsed.command == QLatin1String("PDF DIR")) {
            // As the line sets PDF_Pfad ("$USER": the user's folder, empty as
            // it stands in the script: none, the home folder).
            pdfFolder = parsed.argument.isEmpty()         ? QString()
                        : argument == QLatin1String("$USER") ? Program().UserDirectory
                                                             : argument;
            documentsByScript = true;
        } else if (parsed.command == QLatin1String("EXPORT DXF")) {
            dxfFolder = argument;
        } else if (parsed.command == QLatin1String("EXPORT JPG")) {
            jpgFolder = argument;
        } else if (parsed.command == QLatin1String("SPEICHERN")) {
            if (!orderFile.isEmpty())
                look(orderFile, false, forLine, true);
        } else if (writesList(parsed.command) && !argument.trimmed().isEmpty()) {
            look(ListTargetPath(ListHomeFolder(), argument), false, forLine, true);
            // The board list numbers its boards from the counter, which it
            // holds while it writes (made for the while when it is missing).
            if (parsed.command == QLatin1String("EXPORT PLATTENLISTE") && !boardNumbersTaken && !result.plans.isEmpty())
                counterNumber(counterFolder(), forLine);
        } else if (parsed.command == QLatin1String("EXPORT ALTENDORF")) {
            for (const QString& path : AltendorfExportTargets(argument))
                look(path, false, forLine, true);
        } else if (parsed.command == QLatin1String("EXPORT HOLZMA")) {
            for (const QString& path : PtxExportTargets(argument))
                look(path, false, forLine, true);
        } else if (parsed.command == QLatin1String("DATEI KOPIEREN")) {
            const CopyFileArgument copy = ParseCopyFileArgument(argument);
            if (!copy.refusal.isEmpty())
                add(forLine, copy.refusal);
            else
                look(QFileInfo(DiskPath(copy.target)).absoluteFilePath(), false, forLine, true);
        } else if (writesDocument(parsed.command)) {
            // The batch's documents are of the letter "$": into the PDF folder.
            const DocumentFolder place = DocumentFolderFor(QStringLiteral("$"), false, pdfFolder);
            if (place.folder.isEmpty()) {
                if (once(QStringLiteral("S:") + place.setting))
                    add(forLine, place.refused.isEmpty() ? place.missing + QLatin1Char(' ') + place.setting : place.refused);
            } else {
                look(place.folder, true, forLine, documentsByScript);
                // The documents of the line, by the pages they are printed
                // on (the plans of single boards get new numbers each run).
                TPDF_Form& form = PDF_Form();
                QList<const TPRPage*> pages;
                if (parsed.command == QLatin1String("PDF SCHNITTPLAN")) {
                    if (OrderHasPartKind(QStringLiteral("P")) && !boardFiles)
                        pages << &form.Schnittplan;
                    if (OrderHasPartKind(QStringLiteral("S")))
                        pages << &form.SchnittplanProfile;
                } else if (parsed.command == QLatin1String("PDF STATISTIK")) {
                    pages << &form.Statistik;
                } else if (parsed.command == QLatin1String("PDF MENGENLISTE")) {
                    pages << &form.Mengenliste;
                }
                for (const TPRPage* page : std::as_const(pages))
                    look(QDir(place.folder).absoluteFilePath(DocumentFileName(*page)), false, forLine, documentsByScript);
                // The board demand has a name of its own, made of the line's.
                if (parsed.command == QLatin1String("PDF PLATTENBEDARF"))
                    look(QDir(place.folder).absoluteFilePath(PlanningSummaryFileName(argument)), false, forLine,
                         documentsByScript);
                // The plans of single boards: a file for every board, numbered
                // on from the counter in the PDF folder, which is then
                // replaced by the number after the last.
                if (parsed.command == QLatin1String("PDF SCHNITTPLAN") && boardFiles &&
                    OrderHasPartKind(QStringLiteral("P"))) {
                    const qsizetype before = hindrances.size();
                    look(PdfRunningNumberFile(place.folder), false, forLine, documentsByScript);
                    const std::optional<int> first =
                        hindrances.size() == before ? counterNumber(place.folder, forLine) : std::nullopt;
                    if (first) {
                        const QList<int> numbers = BoardNumbersOf(result, *first);
                        for (qsizetype p = 0; p < result.plans.size(); ++p)
                            if (!result.plans[p].header.isBar())
                                for (int board = 0; board < result.plans[p].header.count; ++board)
                                    boardNumbers << numbers[p] + board;
                        nextNumber.insert(place.folder, numbers.last());
                        boardNumbersTaken = true;
                        for (const int number : std::as_const(boardNumbers))
                            look(QDir(place.folder).absoluteFilePath(BoardPlanDocumentName(orderName, number)), false,
                                 forLine, documentsByScript);
                    }
                }
            }
            if (parsed.command == QLatin1String("PDF SCHNITTPLAN")) {
                planFiles(dxfFolder, QStringLiteral(".DXF"));
                planFiles(jpgFolder, QStringLiteral(".JPG"));
            }
        }
    }
    return hindrances;
}

} // namespace

QStringList BatchOutputHindrances(const QString& orderFile, const QStringList& linesAfter, int firstLineNumber)
{
    return walkOutputs(orderFile, linesAfter, firstLineNumber, nullptr);
}

QStringList BatchOutputTargets(const QStringList& lines)
{
    QStringList targets;
    walkOutputs(QString(), lines, 1, &targets);
    return targets;
}
