/*
 * Checks what passes through the group's stored values: the latest transcript, a list of recent
 * ones and a short-lived note. publish feeds both the latest value and the list; markConsumed and
 * markNoteShown hide an item from later reads. Freshness and repeats are judged by the test clock,
 * so the tests move it to reach each limit exactly.
 */
#include "kit/handoff/TranscriptHandoff.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace lark {
namespace {

const QDateTime start(QDate(2025, 3, 15), QTime(12, 0), QTimeZone::utc());

class TranscriptHandoffTest : public ::testing::Test {
protected:
    test::TempFolder parent;
    AppGroup group{QStringLiteral("group.test"), parent.path()};
    test::TestClock clock{start};
    TranscriptHandoff handoff{group, clock};

    QStringList recentTexts() const {
        QStringList texts;
        for (const HandoffTranscript& item : handoff.recent())
            texts << item.text;
        return texts;
    }
};

TEST_F(TranscriptHandoffTest, PendingIsTheLatestUnconsumedTranscriptAfterTheDate) {
    handoff.publish("hello there");
    const std::optional<HandoffTranscript> latest = handoff.pending(start.addSecs(-1));
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->text, "hello there");
    EXPECT_EQ(latest->date, start);
    EXPECT_FALSE(handoff.pending(start)) << "a date equal to the transcript's is not before it";

    handoff.markConsumed(latest->id);
    EXPECT_FALSE(handoff.pending(start.addSecs(-1)));
    clock.advance(1);
    // Consuming applies to one id, so a new transcript is pending again although the previous one
    // was consumed.
    handoff.publish("next");
    ASSERT_TRUE(handoff.pending(start.addSecs(-1)));
    EXPECT_EQ(handoff.pending(start.addSecs(-1))->text, "next");
}

TEST_F(TranscriptHandoffTest, StoredTranscriptKeepsItsJsonLayout) {
    handoff.publish("layout");
    const QJsonObject stored =
        QJsonDocument::fromJson(*group.defaults()->data(TranscriptHandoff::latestKey)).object();
    EXPECT_EQ(stored.value("text").toString(), "layout");
    // Seconds from the start of 2001 in UTC to the start date: 8839 days of 86400 s plus 43200 s
    // for noon. Counting from 1970 would give a different number and make stored transcripts
    // unreadable as dates.
    EXPECT_EQ(stored.value("date").toDouble(), 763732800.0);
    // Equal to its own upper-case form, so the id must be written in capitals.
    EXPECT_EQ(stored.value("id").toString(), stored.value("id").toString().toUpper());
}

TEST_F(TranscriptHandoffTest, RecentListSkipsQuickRepeatsAndKeepsTen) {
    handoff.publish("same");
    const auto firstLatest = group.defaults()->data(TranscriptHandoff::latestKey);
    clock.advance(10);
    handoff.publish("same");
    EXPECT_NE(group.defaults()->data(TranscriptHandoff::latestKey), firstLatest)
        << "latest changes both times";
    EXPECT_EQ(recentTexts(), QStringList{"same"});
    // This is now 25 s after the entry in the list and 15 s after the repeat that was skipped.
    clock.advance(15);
    handoff.addToRecent("same");
    EXPECT_EQ(recentTexts(), (QStringList{"same", "same"})) << "15 s later it is no repeat";

    // Two entries are already listed, so ten more make twelve, and the two oldest must drop out.
    // The texts all differ, so the 1 s between them makes no repeat.
    for (int i = 1; i <= 10; ++i) {
        clock.advance(1);
        handoff.publish(QString("take %1").arg(i));
    }
    const QStringList texts = recentTexts();
    EXPECT_EQ(texts.size(), 10);
    EXPECT_EQ(texts.first(), "take 10");
    EXPECT_EQ(texts.last(), "take 1");
}

TEST_F(TranscriptHandoffTest, ReadingCleansStoredNearDuplicates) {
    // The distance counts from the last entry kept, not from the last one seen. Measured from the
    // dropped second entry, the third would be only 10 s away and be lost too. The last entry has
    // the same date as the third but another text, so it stays.
    const QList<HandoffTranscript> stored = {
        {QUuid::createUuid(), "a", start.addSecs(20)},
        {QUuid::createUuid(), "a", start.addSecs(10)}, // 10 s from the kept one: left out
        {QUuid::createUuid(), "a", start},             // 20 s from the kept one: kept
        {QUuid::createUuid(), "b", start},
    };
    group.defaults()->setData(TranscriptHandoff::recentKey, encodeHandoffTranscripts(stored));
    EXPECT_EQ(recentTexts(), (QStringList{"a", "a", "b"}));

    // Well-formed JSON whose id is no UUID: the entry is not returned with a null id, and reading
    // does not fail.
    group.defaults()->setData(TranscriptHandoff::recentKey, R"([{"id":"x","text":"a","date":1}])");
    EXPECT_TRUE(handoff.recent().isEmpty());
}

TEST_F(TranscriptHandoffTest, NoteIsFreshForAMinuteUntilShown) {
    handoff.postNote("Transcription failed", true);
    clock.advance(59);
    std::optional<HandoffNote> note = handoff.unseenNote();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text, "Transcription failed");
    EXPECT_TRUE(note->isFailure);
    handoff.markNoteShown(*note);
    EXPECT_FALSE(handoff.unseenNote());

    handoff.postNote("again", false);
    clock.advance(60);
    EXPECT_FALSE(handoff.unseenNote()) << "60 s old";
    // The second note was posted at 59 s, so with the clock at -30 s it lies 89 s in the future.
    // An age below zero is under the limit of a minute.
    clock.set(start.addSecs(-30));
    EXPECT_TRUE(handoff.unseenNote()) << "a note dated ahead counts as fresh";
}

TEST(TranscriptHandoffWithoutGroupTest, ReadsNothingAndWritesNothing) {
    test::TempFolder parent;
    AppGroup group(std::nullopt, parent.path());
    test::TestClock clock(start);
    TranscriptHandoff handoff(group, clock);
    handoff.publish("text");
    handoff.postNote("note", false);
    EXPECT_FALSE(handoff.pending(start.addSecs(-1)));
    EXPECT_FALSE(handoff.unseenNote());
    EXPECT_TRUE(handoff.recent().isEmpty());
    // Not even a container folder may appear under the parent.
    EXPECT_TRUE(QDir(parent.path()).isEmpty());
}

} // namespace
} // namespace lark
