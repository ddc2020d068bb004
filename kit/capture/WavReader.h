#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace lark {

// Interleaved 16-bit little-endian samples with their rate and channel count.
struct PcmAudio {
    int sampleRate = 0;
    int channelCount = 0;
    QByteArray samples;

    qsizetype frameCount() const { return channelCount > 0 ? samples.size() / (2 * channelCount) : 0; }
};

// A file that is not 16-bit PCM WAV; what() says so in a sentence.
class WavError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The samples of a WAV file image: a RIFF "WAVE" with a PCM "fmt " chunk of 16-bit samples and a
// "data" chunk, other chunks skipped. Throws WavError for anything else, and for a data chunk that
// the image cuts short.
PcmAudio readWAV(const QByteArray& image);

} // namespace lark
