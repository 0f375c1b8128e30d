#pragma once
// A file libqpdf writes, passed on to a device as it is made (the temporary
// of an atomic write), so that a large document is never held whole in
// memory. A write the device refuses ends the writing with an exception;
// failed() tells it from libqpdf's own failures, the device's error then
// being the reason.
//
//     platform::PdfDeviceOutput out(device);
//     writer.setOutputPipeline(&out);
//     writer.write();              // throws when the device refuses
//     if (out.failed()) ...        // the last bytes may fail at the end

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>

#include <QByteArray>
#include <QIODevice>
#include <stdexcept>

namespace platform {

class PdfDeviceOutput : public Pipeline {
public:
    explicit PdfDeviceOutput(QIODevice& device) : Pipeline("pdf file", nullptr), device_(device) {}
    void write(unsigned char const* data, size_t length) override
    {
        if (failed_)
            return;
        pending_.append(reinterpret_cast<const char*>(data), qsizetype(length));
        if (pending_.size() >= Chunk && !pass())
            throw std::runtime_error("write failed");
    }
    // Called from destructors too: a failure here is only recorded.
    void finish() override
    {
        if (!failed_)
            pass();
    }
    // True when the device refused a write; ask after the writing, as the
    // last bytes go out when libqpdf finishes.
    bool failed() const { return failed_; }

private:
    // libqpdf writes in small pieces; the device gets them in large ones,
    // which it writes straight through, so that a full disk is reported as
    // such (a write into the device's own buffer that fails later loses the
    // system's reason).
    static constexpr qsizetype Chunk = 256 * 1024;
    bool pass()
    {
        const char* from = pending_.constData();
        qint64 left = pending_.size();
        while (left > 0) {
            const qint64 written = device_.write(from, left);
            if (written <= 0) {
                failed_ = true;
                pending_.clear();
                return false;
            }
            from += written;
            left -= written;
        }
        pending_.clear();
        return true;
    }

    QIODevice& device_;
    QByteArray pending_;
    bool failed_ = false;
};

} // namespace platform
