#include "kit/transcription/STTError.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(STTErrorTest, Descriptions) {
    EXPECT_EQ(STTError::missingAPIKey(STTProvider::elevenlabs).errorDescription(),
              "No API key for ElevenLabs. Add one in Settings → Models.");
    EXPECT_EQ(STTError::http(503, "busy").errorDescription(), "503: busy");
    EXPECT_EQ(STTError::badResponse().errorDescription(),
              "Unexpected response from the transcription service.");
    EXPECT_STREQ(STTError::http(503, "busy").what(), "503: busy");
}

TEST(STTErrorTest, BodyIsCutAtThreeHundredCharacters) {
    EXPECT_EQ(STTError::http(500, QByteArray(1000, 'x')).body(), QString(300, 'x'));
    // 299 letters, then a letter with a combining accent: the cut keeps the whole character.
    const QString accented = QString(299, 'a') + QStringLiteral("e\u0301") + QStringLiteral("zzz");
    EXPECT_EQ(STTError::http(500, accented.toUtf8()).body(), QString(299, 'a') + QStringLiteral("e\u0301"));
    const QString emoji = QString(299, 'a') + QStringLiteral("\U0001F44D\U0001F3FD") + "z";
    EXPECT_EQ(STTError::http(500, emoji.toUtf8()).body(),
              QString(299, 'a') + QStringLiteral("\U0001F44D\U0001F3FD"));
}

TEST(STTErrorTest, BodyThatIsNotUtf8ReadsEmpty) {
    EXPECT_EQ(STTError::http(400, QByteArray("ok \xff\xfe", 5)).body(), "");
}

TEST(STTErrorTest, EchoedKeyIsBlankedOut) {
    const STTError error =
        STTError::http(401, R"({"error":"Invalid key gsk_secret123 given"})", "gsk_secret123");
    EXPECT_FALSE(error.errorDescription().contains("gsk_secret123"));
    EXPECT_TRUE(error.body().contains("[redacted]"));
    // A key that would straddle the cut is blanked before cutting, so no fragment survives.
    const QByteArray longBody = QByteArray(295, 'x') + "gsk_secret123";
    EXPECT_FALSE(STTError::http(401, longBody, "gsk_secret123").body().contains("gsk_"));
}

// A key sent with blanks around it comes back without them from a server that trims header values.
TEST(STTErrorTest, KeyEchoedWithoutItsBlanksIsBlankedOut) {
    const STTError error = STTError::http(401, R"({"error":"Invalid key gsk_secret123 given"})",
                                          QStringLiteral(" gsk_secret123\t"));
    EXPECT_FALSE(error.body().contains("gsk_secret123"));
    EXPECT_FALSE(QString::fromUtf8(error.what()).contains("gsk_secret123"));
}

} // namespace
} // namespace lark
