#pragma once

#include <QByteArray>

#include <soxr.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace lark {

// Converts mono float samples at a source rate to 16-bit samples at 16 kHz as they arrive, with the
// same high-quality resampler and float-to-16-bit rule as resampleToInt16, so that the end of a take
// only converts what the resampler still holds. The 16-bit samples are appended little-endian to a
// byte array, which can be the data of a WAV image under construction.
class StreamingResampler {
public:
    // `isValid` is false when the resampler cannot be made for `sourceRate`.
    explicit StreamingResampler(double sourceRate);

    bool isValid() const { return soxr_ != nullptr; }

    // Converts one block; false when the resampler failed, after which it converts nothing more.
    bool push(std::span<const float> block, QByteArray& out);
    // Converts what the resampler still holds back for its filter; the stream ends here.
    bool finish(QByteArray& out);

private:
    struct Deleter {
        void operator()(soxr_t soxr) const { soxr_delete(soxr); }
    };

    bool process(const float* block, size_t count, QByteArray& out);

    double ratio_;
    std::unique_ptr<soxr, Deleter> soxr_;
    std::vector<float> converted_;
};

} // namespace lark
