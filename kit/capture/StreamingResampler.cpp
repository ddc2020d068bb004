#include "kit/capture/StreamingResampler.h"

#include "kit/capture/Resampler.h"
#include "kit/capture/WavTake.h"

#include <QtEndian>

#include <cmath>

namespace lark {

namespace {
// Room for the output of a block beyond its share by rate: what the filter releases at once.
constexpr size_t spareOutput = 256;
} // namespace

StreamingResampler::StreamingResampler(double sourceRate)
    : ratio_(sourceRate > 0 ? takeSampleRate / sourceRate : 0) {
    if (!(sourceRate > 0)) return;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_.reset(soxr_create(sourceRate, takeSampleRate, 1, &error, &io, &quality, nullptr));
    if (error) soxr_.reset();
}

bool StreamingResampler::push(std::span<const float> block, QByteArray& out) {
    if (block.empty()) return isValid();
    return process(block.data(), block.size(), out);
}

bool StreamingResampler::finish(QByteArray& out) {
    // Input of null asks the resampler to flush.
    return process(nullptr, 0, out);
}

bool StreamingResampler::process(const float* block, size_t count, QByteArray& out) {
    if (!soxr_) return false;
    converted_.resize(size_t(std::ceil(double(count) * ratio_)) + spareOutput);
    size_t consumed = 0;
    for (;;) {
        size_t used = 0, produced = 0;
        const float* input = block ? block + consumed : nullptr;
        const soxr_error_t error = soxr_process(soxr_.get(), input, count - consumed, &used,
                                                converted_.data(), converted_.size(), &produced);
        if (error) {
            soxr_.reset();
            return false;
        }
        consumed += used;
        if (produced > 0) {
            const qsizetype at = out.size();
            out.resize(at + qsizetype(produced * sizeof(qint16)));
            char* bytes = out.data() + at;
            for (size_t i = 0; i < produced; ++i)
                qToLittleEndian<qint16>(floatToInt16(converted_[i]), bytes + i * sizeof(qint16));
        }
        // A full output buffer may leave input or, when flushing, filter output behind.
        if (consumed == count && produced < converted_.size()) return true;
    }
}

} // namespace lark
