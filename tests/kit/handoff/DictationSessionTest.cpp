/*
 * Takes a session through begin, heartbeats, transcribing, a stop request and end on a clock moved
 * by hand, and checks both the values kept in the group and the notifications posted. The stored
 * id outlives a stale heartbeat, so registeredID can answer when activeID does not. The tests
 * compare the whole list of posts, which also catches one too many or a wrong order.
 */
#include "kit/handoff/DictationSession.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace lark {
namespace {

const QDateTime start(QDate(2025, 3, 15), QTime(12, 0), QTimeZone::utc());
const QString changed = DictationSession::changedDarwinName;
const QString stop = DictationSession::stopDarwinName;

class DictationSessionTest : public ::testing::Test {
protected:
    test::TempFolder parent;
    AppGroup group{QStringLiteral("group.test"), parent.path()};
    test::TestClock clock{start};
    test::RecordingNotifier notifier;
    DictationSession session{notifier, group, clock};
};

TEST_F(DictationSessionTest, ASessionIsActiveWhileItsHeartbeatIsFresh) {
    const QUuid id = session.begin();
    EXPECT_EQ(notifier.posts, QStringList{changed});
    EXPECT_EQ(session.activeID(), id);
    EXPECT_EQ(session.activeStart(), start);

    // An age of exactly 10 s is already stale. Only the heartbeat has run out, not the
    // registration, so one new heartbeat makes the same id active again.
    clock.advance(10);
    EXPECT_FALSE(session.activeID()) << "heartbeat 10 s old";
    EXPECT_EQ(session.registeredID(), id);
    session.heartbeat();
    EXPECT_EQ(session.activeID(), id);

    // The heartbeat is renewed at this very moment, so only the time since begin can make the
    // session inactive: fresh heartbeats do not keep it alive without limit.
    clock.set(start.addSecs(330));
    session.heartbeat();
    EXPECT_FALSE(session.activeID()) << "started 330 s ago";
    EXPECT_FALSE(session.activeStart());
}

TEST_F(DictationSessionTest, EndOnlyEndsTheStoredSession) {
    const QUuid id = session.begin();
    // Drops the post from begin, so that the lists below show only what end and the calls after it
    // add.
    notifier.posts.clear();
    session.end(QUuid::createUuid());
    EXPECT_TRUE(notifier.posts.isEmpty());
    EXPECT_EQ(session.activeID(), id);

    session.beginTranscribing();
    session.requestStop(id);
    session.end(id);
    // In order: beginTranscribing, requestStop, and the end that matched the stored id. The
    // earlier end with a foreign id left no trace here.
    EXPECT_EQ(notifier.posts, (QStringList{changed, stop, changed}));
    EXPECT_FALSE(session.registeredID());
    EXPECT_TRUE(group.defaults()->contains(DictationSession::transcribingKey)) << "left as it is";
    EXPECT_TRUE(session.stopRequested(id)) << "left until the next begin";
    session.begin();
    EXPECT_FALSE(session.stopRequested(id));
}

TEST_F(DictationSessionTest, TranscribingNeedsAFreshHeartbeat) {
    session.beginTranscribing();
    EXPECT_TRUE(session.isTranscribing());
    clock.advance(10);
    EXPECT_FALSE(session.isTranscribing());
    session.heartbeat();
    EXPECT_TRUE(session.isTranscribing());
    session.endTranscribing();
    EXPECT_FALSE(session.isTranscribing());
    // One post for the beginning and one for the end; the heartbeat between them posts nothing.
    EXPECT_EQ(notifier.posts, (QStringList{changed, changed}));
}

TEST_F(DictationSessionTest, StopRequestIsForOneSession) {
    const QUuid id = session.begin();
    session.requestStop(id);
    EXPECT_TRUE(session.stopRequested(id));
    EXPECT_FALSE(session.stopRequested(QUuid::createUuid()));
}

TEST_F(DictationSessionTest, StoredValuesThatAreNotTimesOrIdsReadAsAbsent) {
    group.defaults()->setString(DictationSession::idKey, "not a uuid");
    // A valid number, but far beyond any time a QDateTime can hold, so the reader has to check the
    // range and not only the type.
    group.defaults()->setNumber(DictationSession::dateKey, 1e300);
    group.defaults()->setNumber(DictationSession::heartbeatKey, 1e300);
    EXPECT_FALSE(session.registeredID());
    EXPECT_FALSE(session.activeID());
    EXPECT_FALSE(session.activeStart());
}

TEST(DictationSessionWithoutGroupTest, StillPostsButStoresNothing) {
    test::TempFolder parent;
    AppGroup group(std::nullopt, parent.path());
    test::TestClock clock(start);
    test::RecordingNotifier notifier;
    DictationSession session(notifier, group, clock);
    const QUuid id = session.begin();
    EXPECT_FALSE(id.isNull());
    session.requestStop(id);
    session.end(id);
    // begin and requestStop post without a group, but end does not: no id was stored that could
    // match.
    EXPECT_EQ(notifier.posts, (QStringList{changed, stop}));
    EXPECT_FALSE(session.activeID());
    EXPECT_FALSE(session.registeredID());
    EXPECT_FALSE(session.isTranscribing());
    EXPECT_FALSE(session.stopRequested(id));
}

} // namespace
} // namespace lark
