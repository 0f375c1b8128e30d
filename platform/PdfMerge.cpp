#include "platform/PdfMerge.h"

#include "platform/CrashReport.h"
#include "platform/AtomicFile.h"
#include "platform/PdfOutput.h"

#define POINTERHOLDER_TRANSITION 4

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <exception>
#include <memory>
#include <vector>

namespace platform {

bool mergePdfFiles(const QStringList& parts, const QString& target, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (parts.isEmpty())
        return fail(QStringLiteral("Keine PDF-Dateien zum Zusammenfassen"));
    QString current;
    std::vector<std::unique_ptr<QPDF>> inputs;
    QPDF out;
    try {
        out.emptyPDF();
        QPDFPageDocumentHelper pages(out);
        for (const QString& part : parts) {
            current = part;
            auto in = std::make_unique<QPDF>();
            in->setSuppressWarnings(true);
            in->processFile(QFile::encodeName(part).constData());
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*in).getAllPages())
                pages.addPage(page, false);
            inputs.push_back(std::move(in));
        }
    } catch (const std::exception& e) {
        const QString reason = ExceptionText(e);
        return fail(current.isEmpty() ? reason : current + QStringLiteral(": ") + reason);
    }
    // Written into the target's temporary as it is made, the parts read
    // from their files while it is written.
    const atomicfile::WriteResult written = atomicfile::writeStreamed(target, [&](QIODevice& device, QString& reason) {
        PdfDeviceOutput pipe(device);
        try {
            QPDFWriter writer(out);
            writer.setOutputPipeline(&pipe);
            writer.write();
            return !pipe.failed();
        } catch (const std::exception& e) {
            if (!pipe.failed())
                reason = ExceptionText(e);
            return false;
        }
    });
    if (!written)
        return fail(written.message);
    return true;
}

} // namespace platform
