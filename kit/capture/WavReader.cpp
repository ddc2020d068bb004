/*
 * Reads a WAV image in memory into 16-bit samples with their rate and channel count. It walks the
 * chunks in file order, keeps the format when it meets one, steps over chunks it does not know and
 * returns at the first data chunk. Input it cannot use ends in a WavError whose text names the
 * reason.
 */
#include "kit/capture/WavReader.h"

#include <QtEndian>

#include <optional>

namespace lark {

namespace {

// Checks no bounds: the caller must have made sure that four bytes follow `at`.
quint32 u32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
quint16 u16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

struct Format {
    int channels = 0;
    int rate = 0;
};

Format readFormat(const QByteArray& image, qsizetype at, quint32 size) {
    // The last field read below ends at byte 16 of the chunk, so a smaller one would be read past
    // its end.
    if (size < 16) throw WavError("The audio file's format is damaged.");
    const quint16 encoding = u16(image, at);
    const quint16 channels = u16(image, at + 2);
    const quint32 rate = u32(image, at + 4);
    const quint16 bits = u16(image, at + 14);
    // 0xFFFE is the extensible form, which holds plain PCM in the files we keep too.
    if ((encoding != 1 && encoding != 0xFFFE) || bits != 16)
        throw WavError("The audio file is not 16-bit PCM.");
    // The upper limit on the rate also keeps the cast to int below in range.
    if (channels == 0 || rate == 0 || rate > 384000 || channels > 32)
        throw WavError("The audio file's format is damaged.");
    return {channels, int(rate)};
}

} // namespace

PcmAudio readWAV(const QByteArray& image) {
    if (image.size() < 12 || !image.startsWith("RIFF") || image.mid(8, 4) != "WAVE")
        throw WavError("The file is not a WAV audio file.");
    std::optional<Format> format;
    qsizetype at = 12;
    // A chunk starts with four bytes of id and four of size; with fewer than 8 bytes left the walk
    // ends.
    while (at + 8 <= image.size()) {
        const QByteArray id = image.mid(at, 4);
        const quint32 size = u32(image, at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            if (qsizetype(size) > image.size() - body) throw WavError("The audio file is cut short.");
            format = readFormat(image, body, size);
        } else if (id == "data") {
            // The samples mean nothing without rate and channel count, so the format has to come
            // before the data.
            if (!format) throw WavError("The audio file's format is damaged.");
            if (qsizetype(size) > image.size() - body) throw WavError("The audio file is cut short.");
            PcmAudio audio{format->rate, format->channels, image.mid(body, size)};
            // A last partial frame cannot be played.
            audio.samples.truncate(audio.frameCount() * 2 * audio.channelCount);
            return audio;
        }
        // Chunks are padded to an even size.
        at = body + qsizetype(size) + (size & 1);
    }
    // No data chunk was found; the text depends on whether a format was read on the way.
    throw WavError(format ? "The audio file holds no audio." : "The audio file's format is damaged.");
}

} // namespace lark
