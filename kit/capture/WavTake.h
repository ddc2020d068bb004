#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>

// Every take travels as one WAV file image: 16-bit signed PCM, one channel, a 44-byte header and no
// other chunk, all integers little-endian.
namespace lark {

constexpr int takeSampleRate = 16000;
constexpr int wavHeaderSize = 44;

QByteArray makeWAV(std::span<const int16_t> samples, int sampleRate);

// A take of whole(seconds x 16000) zero samples at 16 kHz.
QByteArray silentWAV(double seconds);

// The audio length of a 16 kHz take from its byte count.
double takeSeconds(qsizetype byteCount);

} // namespace lark
