#include "platform/PdfMerge.h"

#include "platform/AtomicFile.h"

#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Buffer.hh>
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
    QByteArray bytes;
    QString current;
    try {
        std::vector<std::unique_ptr<QPDF>> inputs;
        QPDF out;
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
        current.clear();
        QPDFWriter writer(out);
        writer.setOutputMemory();
        writer.write();
        std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        bytes = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        const QString reason = QString::fromLocal8Bit(e.what());
        return fail(current.isEmpty() ? reason : current + QStringLiteral(": ") + reason);
    }
    const atomicfile::WriteResult written = atomicfile::writeBytes(target, bytes);
    if (!written)
        return fail(written.message);
    return true;
}

} // namespace platform
