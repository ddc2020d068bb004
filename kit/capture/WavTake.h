#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>

// Every take travels as one WAV file image: 16-bit signed PCM, one channel, a 44-byte header and no
// other chunk, all integers little-endian.
namespace lark {

constexpr int takeSampleRate = 16000;
constexpr int wavHeaderSize = 44;

// The most samples a take holds: the data size 2n and the RIFF size 36 + 2n are 32-bit fields.
constexpr std::uint64_t maximumWAVSamples = (std::uint64_t(0xFFFF'FFFF) - 36) / 2;

constexpr bool fitsInWAV(std::uint64_t sampleCount) {
    return sampleCount <= maximumWAVSamples;
}

// The 44 bytes before the data of a take of `sampleCount` samples. Throws RecorderError::takeTooLong
// for a take that does not fit the size fields.
QByteArray wavHeader(std::uint64_t sampleCount, int sampleRate);

// Throws RecorderError::takeTooLong for a take that does not fit the size fields.
QByteArray makeWAV(std::span<const int16_t> samples, int sampleRate);

// A take of whole(seconds x 16000) zero samples at 16 kHz; throws like makeWAV before allocating.
QByteArray silentWAV(double seconds);

// The audio length of a 16 kHz take from its byte count.
double takeSeconds(qsizetype byteCount);

} // namespace lark
