/*
 * Tests the ledger that adds up seconds, requests and tokens per month and model and keeps them as
 * JSON under one key in Defaults. The clock decides which month a record lands in, so the tests
 * move it to open further months. The cases on restarts and malformed data build a fresh ledger
 * over data already stored, since that is where reading back is put to the test.
 */
#include "kit/storage/UsageLedger.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace lark {
namespace {

// Mid-month at noon, so the local month is the same in every time zone.
QDateTime midMonth(int year, int month) {
    return QDateTime(QDate(year, month, 15), QTime(12, 0));
}

class UsageLedgerTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    test::TestClock clock{midMonth(2025, 3)};
};

TEST_F(UsageLedgerTest, MonthKeysAreZeroPadded) {
    EXPECT_EQ(UsageLedger::monthKey(midMonth(2025, 1)), "2025-01");
    EXPECT_EQ(UsageLedger::monthKey(midMonth(2025, 12)), "2025-12");
    // The year is padded to four digits as well. This makes text order match time order: "987-07"
    // would sort after "2025-01".
    EXPECT_EQ(UsageLedger::monthKey(midMonth(987, 7)), "0987-07");
}

TEST_F(UsageLedgerTest, RecordsAudioAndTokensPerModelAndMonth) {
    UsageLedger ledger(defaults, clock);
    ledger.recordAudio("groq/whisper", 12.5);
    ledger.recordTokens("anthropic/haiku", 300, 40);
    ledger.record("groq/whisper", UsageTotals::recordDictation(2.5));

    const auto march = ledger.totals("2025-03");
    // Seconds, requests, input tokens and output tokens, in that order: 12.5 + 2.5 seconds over
    // two requests.
    EXPECT_EQ(march.value("groq/whisper"), (UsageTotals{15.0, 2, 0, 0}));
    EXPECT_EQ(march.value("anthropic/haiku"), (UsageTotals{0, 1, 300, 40}));
    EXPECT_TRUE(ledger.totals("2025-04").isEmpty());

    clock.set(midMonth(2025, 4));
    ledger.recordAudio("groq/whisper", 1);
    EXPECT_EQ(ledger.totals("2025-04").value("groq/whisper"), (UsageTotals{1, 1, 0, 0}));
    // Recording in April leaves March's two requests as they were.
    EXPECT_EQ(ledger.totals("2025-03").value("groq/whisper").requests, 2);
}

TEST_F(UsageLedgerTest, SurvivesARestart) {
    {
        UsageLedger ledger(defaults, clock);
        ledger.recordAudio("openai/whisper-1", 3);
    }
    // The second Defaults reads the same file, so the first has to be written out before it is
    // opened.
    ASSERT_TRUE(defaults.flush());
    Defaults reopened(folder.file("defaults.json"));
    UsageLedger ledger(reopened, clock);
    EXPECT_EQ(ledger.totals("2025-03").value("openai/whisper-1"), (UsageTotals{3, 1, 0, 0}));

    // Reading the raw JSON pins the stored layout, which is month, then model, then field name; a
    // round trip through the ledger would not notice a renamed field.
    const QJsonObject stored = QJsonDocument::fromJson(*reopened.data("lark.usage.ledger")).object();
    EXPECT_EQ(stored["2025-03"]["openai/whisper-1"]["seconds"].toDouble(), 3);
    EXPECT_EQ(stored["2025-03"]["openai/whisper-1"]["outputTokens"].toInteger(), 0);
}

TEST_F(UsageLedgerTest, KeepsTheTwelveNewestMonths) {
    UsageLedger ledger(defaults, clock);
    for (int month = 1; month <= 12; ++month) {
        clock.set(midMonth(2024, month));
        ledger.recordAudio("m", 1);
    }
    // The thirteenth month after the twelve of 2024, so the oldest, 2024-01, has to go.
    clock.set(midMonth(2025, 1));
    ledger.recordAudio("m", 1);
    EXPECT_EQ(ledger.months().size(), 12);
    EXPECT_FALSE(ledger.months().contains("2024-01"));
    EXPECT_TRUE(ledger.months().contains("2025-01"));

    // A clock set back: the old month is created and dropped again in the same call.
    clock.set(midMonth(2023, 6));
    ledger.recordAudio("m", 1);
    // The twelve kept are still 2024-02 to 2025-01: the month being recorded gets no exemption
    // from the limit.
    EXPECT_EQ(ledger.months().size(), 12);
    EXPECT_FALSE(ledger.months().contains("2023-06"));
}

TEST_F(UsageLedgerTest, AStoredValueMissingAFieldStartsEmpty) {
    // Model a is complete and only b lacks outputTokens, yet the whole stored value is dropped,
    // not just the faulty entry.
    const QByteArray stored =
        R"({"2025-03":{"a":{"seconds":1,"requests":1,"inputTokens":0,"outputTokens":0},"b":{"seconds":1,"requests":1,"inputTokens":0}}})";
    defaults.setData("lark.usage.ledger", stored);
    UsageLedger ledger(defaults, clock);
    EXPECT_TRUE(ledger.months().isEmpty());

    // A request count has to be whole, so 1.5 makes the stored value as unusable as a missing
    // field does.
    defaults.setData("lark.usage.ledger",
                     R"({"2025-03":{"a":{"seconds":1,"requests":1.5,"inputTokens":0,"outputTokens":0}}})");
    EXPECT_TRUE(UsageLedger(defaults, clock).months().isEmpty());
}

} // namespace
} // namespace lark
