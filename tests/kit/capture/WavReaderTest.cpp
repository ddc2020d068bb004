/*
 * Checks that readWAV accepts 16-bit PCM files, both those made by makeWAV and those laid out
 * differently, and refuses others with a fitting message. The helpers build an image from the
 * inside out: format makes the body of a format chunk, chunk puts an id and size before a body,
 * and riff wraps the joined chunks. A test can thus reorder, drop or spoil one part and leave the
 * rest well formed.
 */
#include "kit/capture/WavReader.h"

#include "kit/capture/WavTake.h"
#include "tests/support/QtPrinters.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace lark {
namespace {

// The id must have at least four characters, as exactly four are copied.
QByteArray chunk(const char* id, const QByteArray& body) {
    QByteArray out(id, 4);
    char size[4];
    qToLittleEndian(quint32(body.size()), size);
    out.append(size, 4);
    out.append(body);
    // RIFF chunks start at even offsets. The pad byte isn't counted in the size field: "abc" has
    // size 3 but takes 12 bytes with its header.
    if (body.size() % 2) out.append('\0');
    return out;
}

QByteArray format(quint16 encoding, quint16 channels, quint32 rate, quint16 bits) {
    QByteArray body(16, '\0');
    qToLittleEndian(encoding, body.data());
    qToLittleEndian(channels, body.data() + 2);
    qToLittleEndian(rate, body.data() + 4);
    // Bytes per second and bytes per frame follow from the other fields: 48000 Hz, 2 channels and
    // 16 bits give 192000 and 4.
    qToLittleEndian(quint32(rate * channels * bits / 8), body.data() + 8);
    qToLittleEndian(quint16(channels * bits / 8), body.data() + 12);
    qToLittleEndian(bits, body.data() + 14);
    return body;
}

QByteArray riff(const QByteArray& chunks) {
    QByteArray out("RIFF");
    char size[4];
    // The size counts what follows the field itself: the four bytes of "WAVE" and the chunks.
    qToLittleEndian(quint32(4 + chunks.size()), size);
    out.append(size, 4);
    return out + "WAVE" + chunks;
}

TEST(WavReaderTest, ReadsTakesAndOtherPcmFiles) {
    const std::vector<int16_t> samples{0, 1000, -1000, 32767, -32768};
    const PcmAudio take = readWAV(makeWAV(samples, 16000));
    EXPECT_EQ(take.sampleRate, 16000);
    EXPECT_EQ(take.channelCount, 1);
    EXPECT_EQ(take.frameCount(), 5);
    // The samples stay raw little-endian bytes, so comparing them with the vector's memory holds
    // on a little-endian machine.
    EXPECT_EQ(take.samples, QByteArray(reinterpret_cast<const char*>(samples.data()), 10));

    // A stereo file with a list chunk of odd size before the audio, and a trailing half frame.
    const QByteArray audio("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00", 10);
    // A stereo frame takes 4 bytes, so 10 bytes hold two whole frames and the last 2 bytes are
    // dropped. The reader must also step over the pad byte after "abc" to find the data chunk.
    const PcmAudio stereo =
        readWAV(riff(chunk("fmt ", format(1, 2, 48000, 16)) + chunk("LIST", "abc") + chunk("data", audio)));
    EXPECT_EQ(stereo.sampleRate, 48000);
    EXPECT_EQ(stereo.channelCount, 2);
    EXPECT_EQ(stereo.samples, audio.left(8));
}

TEST(WavReaderTest, RefusesWhatItCannotPlay) {
    const QByteArray pcm = chunk("fmt ", format(1, 1, 16000, 16));
    const QByteArray data = chunk("data", QByteArray(8, '\0'));
    QByteArray cutShort = riff(pcm + data);
    // The sizes were written before the cut, so the data chunk still claims 8 bytes while only 4
    // remain.
    cutShort.chop(4);
    struct Case {
        const char* name;
        QByteArray image;
        // A std::string makes the comparison with what() go by content and not by pointer.
        std::string error;
    };
    const Case cases[] = {
        {"empty", {}, "The file is not a WAV audio file."},
        {"text", "hello, this is not audio", "The file is not a WAV audio file."},
        {"8-bit", riff(chunk("fmt ", format(1, 1, 8000, 8)) + data), "The audio file is not 16-bit PCM."},
        {"float", riff(chunk("fmt ", format(3, 1, 16000, 32)) + data), "The audio file is not 16-bit PCM."},
        {"no channels", riff(chunk("fmt ", format(1, 0, 16000, 16)) + data),
         "The audio file's format is damaged."},
        {"data before format", riff(data + pcm), "The audio file's format is damaged."},
        {"no data", riff(pcm), "The audio file holds no audio."},
        {"cut short", cutShort, "The audio file is cut short."},
        {"short format chunk", riff(chunk("fmt ", QByteArray(8, '\1')) + data),
         "The audio file's format is damaged."},
    };
    for (const Case& c : cases) {
        try {
            readWAV(c.image);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const WavError& error) {
            EXPECT_EQ(error.what(), c.error) << c.name;
        }
    }
}

} // namespace
} // namespace lark
