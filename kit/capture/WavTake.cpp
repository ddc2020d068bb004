/*
 * Builds 16-bit mono WAV images in memory and turns the size of a 16 kHz image back into seconds.
 * silentWAV converts a duration into zero samples and hands them to makeWAV, which takes the front
 * of the image from wavHeader and writes the samples behind it. The size limit is enforced in
 * wavHeader, so makeWAV is stopped before it grows the buffer; silentWAV checks it once more
 * because it allocates its samples first.
 */
#include "kit/capture/WavTake.h"

#include "kit/capture/RecorderError.h"

#include <QtEndian>

#include <cmath>
#include <vector>

namespace lark {

namespace {
void appendU32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendU16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}
} // namespace

QByteArray wavHeader(std::uint64_t sampleCount, int sampleRate) {
    if (!fitsInWAV(sampleCount)) throw RecorderError(RecorderError::takeTooLong);
    // The cast loses no bits after the check above: the largest count let through, 2147483629,
    // gives a data size of 4294967258, and adding 36 below still fits 32 bits.
    const auto dataSize = quint32(sampleCount * 2);
    QByteArray header;
    header.reserve(wavHeaderSize);
    header.append("RIFF", 4);
    // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 24 of the fmt chunk and
    // 8 of the data chunk's head make 36, then the data. Three samples give a data size of 6 and a
    // RIFF size of 42.
    appendU32(header, 36 + dataSize);
    header.append("WAVE", 4);
    header.append("fmt ", 4);
    // The fmt body is 16 bytes, in fixed order: format 1 for PCM, one channel, the sample rate,
    // bytes per second, bytes per frame and bits per sample. At 16000 Hz the bytes per second are
    // 32000.
    appendU32(header, 16);
    appendU16(header, 1);
    appendU16(header, 1);
    appendU32(header, quint32(sampleRate));
    appendU32(header, quint32(sampleRate) * 2);
    appendU16(header, 2);
    appendU16(header, 16);
    header.append("data", 4);
    appendU32(header, dataSize);
    return header;
}

QByteArray makeWAV(std::span<const int16_t> samples, int sampleRate) {
    QByteArray wav = wavHeader(samples.size(), sampleRate);
    const qsizetype start = wav.size();
    wav.resize(start + qsizetype(samples.size() * 2));
    // An empty span may carry a null pointer, so the conversion is skipped and the image is the
    // bare header. Otherwise the conversion fills every byte that resize added, which resize
    // itself leaves uninitialised.
    if (!samples.empty())
        qToLittleEndian<qint16>(samples.data(), qsizetype(samples.size()), wav.data() + start);
    return wav;
}

QByteArray silentWAV(double seconds) {
    // The comparison is false for NaN as well as for zero and negative durations, so all of these
    // give an image without samples. Half a second gives 8000 samples and an image of 16044 bytes.
    const double count = seconds > 0 ? std::floor(seconds * takeSampleRate) : 0;
    // Infinity ends up here and throws. The check has to come before the conversion to size_t,
    // which is undefined for a double outside that type's range.
    if (!(count <= double(maximumWAVSamples))) throw RecorderError(RecorderError::takeTooLong);
    const std::vector<int16_t> silence(size_t(count), 0);
    return makeWAV(silence, takeSampleRate);
}

double takeSeconds(qsizetype byteCount) {
    // Two bytes per sample at 16000 samples a second make 32000 bytes a second: 32044 bytes last
    // 1.0 second, a bare header 0.
    return double(byteCount - wavHeaderSize) / (takeSampleRate * 2.0);
}

} // namespace lark
