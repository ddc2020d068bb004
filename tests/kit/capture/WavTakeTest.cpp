/*
 * Checks the 44-byte header and the sample bytes that makeWAV writes, and the silent takes made by
 * silentWAV. The fields are read back at fixed offsets, so the tests pin the exact layout and not
 * merely that some reader accepts it. The last two tests cover the limit set by the 32-bit size
 * fields, first through fitsInWAV and then through the error silentWAV raises.
 */
#include "kit/capture/WavTake.h"

#include "kit/capture/RecorderError.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace lark {
namespace {

// The offset isn't checked: four bytes must exist from there on, so tests assert the size before
// they rely on the fields.
quint32 u32At(const QByteArray& wav, int offset) {
    return qFromLittleEndian<quint32>(wav.constData() + offset);
}
quint16 u16At(const QByteArray& wav, int offset) {
    return qFromLittleEndian<quint16>(wav.constData() + offset);
}

TEST(WavTake, HeaderFieldsDescribeSixteenBitMono) {
    const std::vector<int16_t> samples{0, 1, -1, 32767, -32768};
    const QByteArray wav = makeWAV(samples, 16000);

    ASSERT_EQ(wav.size(), 44 + 10);
    EXPECT_EQ(wav.mid(0, 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes: 54 - 8 = 46. The data size at offset 40 counts
    // the sample bytes alone.
    EXPECT_EQ(u32At(wav, 4), 36u + 10u);
    EXPECT_EQ(wav.mid(8, 4), "WAVE");
    EXPECT_EQ(wav.mid(12, 4), "fmt ");
    EXPECT_EQ(u32At(wav, 16), 16u);
    EXPECT_EQ(u16At(wav, 20), 1u);
    EXPECT_EQ(u16At(wav, 22), 1u);
    EXPECT_EQ(u32At(wav, 24), 16000u);
    // 16000 samples of 2 bytes in one channel make 32000 bytes a second, and a frame takes 2
    // bytes.
    EXPECT_EQ(u32At(wav, 28), 32000u);
    EXPECT_EQ(u16At(wav, 32), 2u);
    EXPECT_EQ(u16At(wav, 34), 16u);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32At(wav, 40), 10u);
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i), samples[i]) << "sample " << i;
}

TEST(WavTake, ByteRateFollowsTheSampleRate) {
    EXPECT_EQ(u32At(makeWAV({}, 44100), 28), 88200u);
}

TEST(WavTake, EmptyTakeIsTheBareHeader) {
    const QByteArray wav = makeWAV({}, 16000);
    ASSERT_EQ(wav.size(), 44);
    EXPECT_EQ(u32At(wav, 4), 36u);
    EXPECT_EQ(u32At(wav, 40), 0u);
}

TEST(WavTake, SilentTakeOfHalfASecond) {
    const QByteArray wav = silentWAV(0.5);
    // Half a second at 16 kHz is 8000 samples or 16000 bytes, plus the header of 44. takeSeconds
    // takes the size of the whole image and allows for that header itself.
    EXPECT_EQ(wav.size(), 16044);
    EXPECT_EQ(u32At(wav, 40), 16000u);
    EXPECT_EQ(wav.mid(44).count('\0'), 16000);
    EXPECT_DOUBLE_EQ(takeSeconds(wav.size()), 0.5);
}

TEST(WavTake, OnlyTakesWhoseSizesFitTheThirtyTwoBitFieldsAreWritten) {
    struct Case {
        const char* name;
        std::uint64_t samples;
        bool fits;
    };
    // The RIFF size 36 + 2n is the tighter limit, as it exceeds the data size by 36. It must stay
    // within 4294967295, which gives n = 2147483629 at most.
    const Case cases[] = {
        {"none", 0, true},
        {"the largest: 36 + 2n is 4294967294", 2'147'483'629, true},
        {"one more: 36 + 2n would pass 4294967295", 2'147'483'630, false},
        {"2^31", std::uint64_t(1) << 31, false},
        {"2^32, whose data size would wrap to 0", std::uint64_t(1) << 32, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitsInWAV(c.samples), c.fits) << c.name;
}

TEST(WavTake, ASilentTakeTooLongForTheSizeFieldsIsRefusedWithTheRecordersError) {
    // The first length comes to 2^31 samples. The second is beyond any 64-bit count, and
    // converting such a double to an integer is undefined, so it has to be refused before a
    // conversion.
    for (const double seconds : {double(std::uint64_t(1) << 31) / takeSampleRate, 1e300}) {
        try {
            silentWAV(seconds);
            ADD_FAILURE() << seconds << " s were accepted";
        } catch (const RecorderError& error) {
            EXPECT_EQ(error.code(), RecorderError::takeTooLong) << seconds;
        }
    }
}

} // namespace
} // namespace lark
