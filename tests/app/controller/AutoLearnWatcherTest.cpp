/*
 * Exercises the watch that follows a field after text was put into it and reports the words a user
 * then corrects. Each test hands a fake field to the watcher and moves fake timers by hand; the
 * expected rhythm is baseline reads every half second, then a check every 3 s. A change that holds
 * still is diffed on another thread, so a test has to wait for that diff after advancing the
 * timers and before it looks at the reports. Both results, the candidates and the log lines, are
 * collected in lists that the tests compare.
 */
#include "app/controller/AutoLearnWatcher.h"

#include "kit/dictionary/SystemLexicon.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeAccessibility.h"
#include "tests/support/FakeSpellChecker.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/QtPrinters.h"

#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using namespace lark;
using namespace lark::test;
using namespace std::chrono_literals;

namespace {

// The misspelt "recieve" is deliberate: correcting it is the edit that most tests make and expect
// to see reported.
const QString dictated = "Please recieve the parcel for Anna.";

// Holds the fakes the watcher is built from, along with what it reports and logs. Members are
// constructed in declaration order, so the collaborators have to stay above the watcher that takes
// them.
class AutoLearnWatcherTest : public ::testing::Test {
protected:
    // The name "Mail" set here is the one the expected log lines and reports carry, so changing it
    // means changing those strings too.
    void SetUp() override {
        workspace.frontmost = FrontmostApp{.bundleID = "org.example.Mail",
                                           .windowClass = {},
                                           .applicationID = {},
                                           .name = "Mail",
                                           .pid = 77};
        watcher.onCandidates = [this](const AutoLearnWatcher::Candidates& candidates,
                                      const std::optional<QString>& app) {
            reports.append({candidates, app});
        };
    }

    FakeElementPtr fieldHolding(const QString& value) {
        auto field = FakeAccessibility::textField(value);
        return field;
    }
    // By default the inserted text is the whole of what the field is expected to hold; a test
    // passes its own when the field also has text around the insertion.
    void watch(const FakeElementPtr& field, const QString& inserted = dictated) {
        watcher.watch(FakeAccessibility::handle(field), inserted);
    }

    // Lets the diffs under way report their candidates.
    void settle() {
        // Fake time does not drive the diff, which needs the real event loop, hence a real limit
        // of 10 s. On a timeout the assertion fails the test but leaves only this helper, so the
        // caller carries on.
        ASSERT_TRUE(runEventLoopUntil([this] { return !watcher.isDiffing(); }, 10s));
    }

    using Report = std::pair<AutoLearnWatcher::Candidates, std::optional<QString>>;

    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    // "receive" is in the list and "recieve" is not, which is what makes the edit look like a
    // spelling correction.
    FakeSpellChecker spelling{{"Please", "receive", "the", "parcel", "for", "Anna", "Dear", "Hello"}};
    SystemLexicon lexicon{spelling};
    FakeTimers timers;
    QStringList lines;
    AutoLearnWatcher watcher{accessibility, workspace, lexicon, timers,
                             [this](const QString& line) { lines << line; }};
    QList<Report> reports;
};

// Each candidate pairs the word as it was inserted with the word that replaced it.
const AutoLearnWatcher::Candidates recieveFixed{{"recieve", "receive"}};

// Baseline at 0.5 s, change seen at 3.5 s, same text at 6.5 s and again at 9.5 s: only that second
// unchanged check starts the diff. Reporting earlier would catch a user in the middle of typing.
TEST_F(AutoLearnWatcherTest, CorrectionIsReportedOnceTheFieldHasStayedTheSameForTwoMoreChecks) {
    auto field = fieldHolding(dictated);
    watch(field);
    EXPECT_EQ(spelling.preparations, 1) << "the word list loads while the watch waits for its first diff";
    timers.advance(2s); // baseline taken at 0.5 s
    field->value = "Please receive the parcel for Anna.";

    timers.advance(1500ms + 3s); // checks at 3.5 s (change seen) and 6.5 s
    settle();
    EXPECT_TRUE(reports.isEmpty());
    timers.advance(3s); // 9.5 s: the second unchanged check
    settle();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].first, recieveFixed);
    EXPECT_EQ(reports[0].second, "Mail");
    EXPECT_EQ(lines, QStringList({"autolearn: 1 candidate(s) in Mail"}));

    // Takes the clock to 69.5 s, past the last check at 60.5 s, to show that the same correction
    // is not reported again when the watch ends.
    timers.advance(60s);
    settle();
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(lines.last(), "autolearn: watch ended in Mail, 1 total candidate(s)");
}

// The word list's lookups take tens of milliseconds a word: they run off the main thread, and the
// candidates reach the watcher's user on it.
TEST_F(AutoLearnWatcherTest, TheWordListIsConsultedInTheBackgroundAndCandidatesArriveOnTheMainThread) {
    // Passes each lookup on to the real lexicon and records the thread it came from. The lookups
    // are const and may run on another thread, so the list and its mutex are mutable and both the
    // writing and the reading take the lock.
    class ThreadNotingLexicon final : public WordLexicon {
    public:
        explicit ThreadNotingLexicon(const WordLexicon& inner)
            : inner_(inner) {}
        bool isWord(const QString& word) const override {
            note();
            return inner_.isWord(word);
        }
        QStringList guesses(const QString& word) const override {
            note();
            return inner_.guesses(word);
        }
        // Returns a copy made under the lock, so the test can walk it without holding the mutex.
        QList<QThread*> threads() const {
            std::lock_guard lock(mutex_);
            return threads_;
        }

    private:
        void note() const {
            std::lock_guard lock(mutex_);
            threads_.append(QThread::currentThread());
        }
        const WordLexicon& inner_;
        mutable std::mutex mutex_;
        mutable QList<QThread*> threads_;
    };
    const ThreadNotingLexicon noting(lexicon);
    // A watcher of its own, because the fixture's one is already bound to the plain lexicon. The
    // null log function also shows that logging is optional.
    AutoLearnWatcher background(accessibility, workspace, noting, timers, nullptr);
    QList<QThread*> reportedOn;
    background.onCandidates = [&](const AutoLearnWatcher::Candidates& candidates,
                                  const std::optional<QString>&) {
        reportedOn.append(QThread::currentThread());
        EXPECT_EQ(candidates, recieveFixed);
    };
    auto field = fieldHolding(dictated);
    background.watch(FakeAccessibility::handle(field), dictated);
    timers.advance(1s);
    field->value = "Please receive the parcel for Anna.";
    timers.advance(9s);
    // Waits on this watcher directly, since settle() asks only the fixture's.
    ASSERT_TRUE(runEventLoopUntil([&] { return !background.isDiffing(); }, 10s));

    // Comparing the whole list checks two things at once: there was exactly one report, and it
    // came on the test's own thread.
    EXPECT_EQ(reportedOn, QList<QThread*>{QThread::currentThread()});
    const QList<QThread*> lookups = noting.threads();
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(lookups.isEmpty());
    for (QThread* thread : lookups)
        EXPECT_NE(thread, QThread::currentThread()) << "a lookup ran on the main thread";
}

TEST_F(AutoLearnWatcherTest, WatchEndsAfterTwentyChecks) {
    auto field = fieldHolding(dictated);
    watch(field);
    timers.advance(500ms); // the baseline
    const int readsAfterBaseline = field->valueReads;
    // Stops one millisecond short of the twentieth check: nineteen have run, and the end must not
    // have been logged yet.
    timers.advance(60s - 1ms);
    settle();
    EXPECT_TRUE(lines.isEmpty());
    timers.advance(1ms);
    settle();
    EXPECT_EQ(field->valueReads - readsAfterBaseline, 20);
    EXPECT_EQ(lines, QStringList({"autolearn: watch ended in Mail, 0 total candidate(s)"}));
    timers.advance(10s);
    EXPECT_EQ(field->valueReads - readsAfterBaseline, 20);
}

// The change is seen at 3.5 s, but the field becomes unusable before the check at 6.5 s, so the
// text never gets its two unchanged checks. The watch must then diff the last good text it read,
// not the empty, missing or oversized value, or the correction would be lost.
TEST_F(AutoLearnWatcherTest, PendingChangeIsDiffedWhenTheWatchEnds) {
    struct Case {
        const char* name;
        std::function<void(FakeElement&)> end;
    };
    // The last length, 100,001, is the first one above the limit.
    const QList<Case> cases = {
        {"field emptied (message sent)", [](FakeElement& field) { field.value = ""; }},
        {"field gone", [](FakeElement& field) { field.value.reset(); }},
        {"field grown past 100,000 characters",
         [](FakeElement& field) { field.value = QString(100'001, QLatin1Char('x')); }},
    };
    for (const Case& c : cases) {
        reports.clear();
        lines.clear();
        auto field = fieldHolding(dictated);
        watch(field);
        timers.advance(1s);
        field->value = "Please receive the parcel for Anna.";
        timers.advance(3s); // 3.5 s: change seen, not yet steady
        c.end(*field);
        timers.advance(3s);
        settle();
        ASSERT_EQ(reports.size(), 1) << c.name;
        EXPECT_EQ(reports[0].first, recieveFixed) << c.name;
        EXPECT_EQ(lines.last(), "autolearn: watch ended in Mail, 1 total candidate(s)") << c.name;
        // Runs the clock beyond the length of a full watch, so nothing from this case can reach
        // the lists that the next one clears.
        timers.advance(70s);
    }
}

// The second edit changes only the final punctuation, but the text still differs from the baseline
// by the corrected word as well. The watch therefore has to remember what it has already reported.
TEST_F(AutoLearnWatcherTest, SameCorrectionWithinOneWatchIsReportedOnce) {
    auto field = fieldHolding(dictated);
    watch(field);
    timers.advance(1s);
    field->value = "Please receive the parcel for Anna.";
    timers.advance(9s);
    settle();
    ASSERT_EQ(reports.size(), 1);
    // Seen at 12.5 s and steady at 18.5 s, so the 9 s that follow the 10 s mark are enough for a
    // second diff.
    field->value = "Please receive the parcel for Anna!";
    timers.advance(9s);
    settle();
    EXPECT_EQ(reports.size(), 1);
}

// Only "Hello there." was inserted. The corrected word stands in front of it, in text the user
// already had, so it must not be learnt from.
TEST_F(AutoLearnWatcherTest, EditsOfTextThatWasThereBeforeAreNotReported) {
    auto field = fieldHolding("Dear recieve team, " + QString("Hello there."));
    watch(field, "Hello there.");
    timers.advance(1s);
    field->value = "Dear receive team, Hello there.";
    timers.advance(70s);
    settle();
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(lines, QStringList({"autolearn: watch ended in Mail, 0 total candidate(s)"}));
}

// The same letter is written first as "e" plus a combining accent (U+0301) and then as the single
// character U+00E9. The strings differ unit by unit, so a plain comparison would take this for an
// edit.
TEST_F(AutoLearnWatcherTest, ChangeOfNormalisationOnlyIsNoEdit) {
    auto field = fieldHolding("Please deliver the cafe\u0301 order.");
    watch(field, "Please deliver the cafe\u0301 order.");
    timers.advance(1s);
    field->value = "Please deliver the caf\u00e9 order.";
    timers.advance(70s);
    settle();
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(lines, QStringList({"autolearn: watch ended in Mail, 0 total candidate(s)"}));
}

// A baseline is accepted only if it can be read, is not too long and holds the inserted text. Six
// attempts are made, at 0.5 s steps up to 3 s, and then the watch is given up with a single log
// line.
TEST_F(AutoLearnWatcherTest, FieldWithoutAnAcceptableBaselineIsNotWatched) {
    struct Case {
        const char* name;
        std::optional<QString> value;
    };
    const QList<Case> cases = {
        {"unreadable", std::nullopt},
        {"the text went elsewhere", "Completely different words here."},
        {"too long", QString(100'001, QLatin1Char('x'))},
    };
    for (const Case& c : cases) {
        lines.clear();
        auto field = fieldHolding("");
        field->value = c.value;
        field->valueReads = 0;
        watch(field);
        // Five of the six attempts have been made by now, so the refusal must not have been logged
        // yet.
        timers.advance(2999ms);
        EXPECT_TRUE(lines.isEmpty()) << c.name;
        timers.advance(1ms);
        EXPECT_EQ(field->valueReads, 6) << c.name;
        EXPECT_EQ(lines, QStringList({"autolearn: baseline unreadable in Mail — not watching"})) << c.name;
        // Confirms that no checks follow a failed baseline.
        timers.advance(70s);
        EXPECT_EQ(field->valueReads, 6) << c.name;
    }
}

// The reads at 0.5, 1.0 and 1.5 s find an empty field, and the one at 2.0 s finds the text. The
// edit comes at 2.5 s, after that baseline, so it still counts as a change.
TEST_F(AutoLearnWatcherTest, BaselineMayArriveLate) {
    auto field = fieldHolding("");
    watch(field);
    timers.advance(1500ms);
    field->value = dictated;
    timers.advance(1s);
    field->value = "Please receive the parcel for Anna.";
    timers.advance(70s);
    settle();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].first, recieveFixed);
}

// At most three watches run at once, and the newest takes the place of the oldest. The edit to the
// first field is made before it is pushed out, so a report would show that the cancelled watch had
// still diffed.
TEST_F(AutoLearnWatcherTest, FourthWatchCancelsTheOldest) {
    QList<FakeElementPtr> fields;
    for (int i = 0; i < 3; ++i) {
        fields.append(fieldHolding(dictated));
        watch(fields.last());
    }
    timers.advance(1s);
    fields[0]->value = "Please receive the parcel for Anna.";
    fields.append(fieldHolding(dictated));
    watch(fields.last());
    EXPECT_EQ(watcher.taskCount(), 3);

    // The cancelled watch ends at its next check with no diff and no line.
    const int reads = fields[0]->valueReads;
    timers.advance(70s);
    settle();
    EXPECT_EQ(fields[0]->valueReads, reads);
    EXPECT_TRUE(reports.isEmpty());
    // The three remaining watches each log their end; a fourth such line would have come from the
    // cancelled one.
    EXPECT_EQ(lines.count("autolearn: watch ended in Mail, 0 total candidate(s)"), 3);
}

// Cancelling during the baseline phase drops the waits between attempts, not the attempts. One
// read was made at 0.5 s, so the other five follow without the clock moving, and the usual refusal
// is logged.
TEST_F(AutoLearnWatcherTest, CancelledWatchReadsItsRemainingBaselineAtOnce) {
    auto unreadable = fieldHolding("");
    unreadable->value.reset();
    watch(unreadable);
    timers.advance(500ms);
    EXPECT_EQ(unreadable->valueReads, 1);
    for (int i = 0; i < 3; ++i)
        watch(fieldHolding(dictated));
    timers.runDue();
    EXPECT_EQ(unreadable->valueReads, 6);
    EXPECT_EQ(lines, QStringList({"autolearn: baseline unreadable in Mail — not watching"}));
}

// The password check has to come before the first read: not even the baseline may be taken, and no
// task is left behind.
TEST_F(AutoLearnWatcherTest, PasswordFieldIsNeverRead) {
    auto password = fieldHolding(dictated);
    password->password = true;
    watch(password);
    timers.advance(70s);
    EXPECT_EQ(password->valueReads, 0);
    EXPECT_EQ(watcher.taskCount(), 0);
    EXPECT_EQ(lines, QStringList({"autolearn: password field in Mail — not watching"}));
}

// With no frontmost app the report carries an empty optional, while the log shows "?" in its
// place.
TEST_F(AutoLearnWatcherTest, AppWithoutANameIsLoggedAsQuestionMark) {
    workspace.frontmost.reset();
    auto field = fieldHolding(dictated);
    watch(field);
    timers.advance(1s);
    field->value = "Please receive the parcel for Anna.";
    timers.advance(70s);
    settle();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_FALSE(reports[0].second);
    EXPECT_EQ(lines, QStringList({"autolearn: 1 candidate(s) in ?",
                                  "autolearn: watch ended in ?, 1 total candidate(s)"}));
}

// Timers and reads that are still pending can outlive the watcher, so their callbacks must notice
// that it is gone. The local watcher hides the fixture's one so that the test can destroy it
// midway.
TEST_F(AutoLearnWatcherTest, WatchesOfAWatcherThatIsGoneStop) {
    struct Case {
        const char* name;
        bool readUnderWay;
    };
    const QList<Case> cases = {
        {"gone between reads", false},
        {"gone while the field is read", true},
    };
    for (const Case& c : cases) {
        auto watcher = std::make_unique<AutoLearnWatcher>(accessibility, workspace, lexicon, timers, nullptr);
        watcher->onCandidates = [this](const AutoLearnWatcher::Candidates& candidates,
                                       const std::optional<QString>& app) {
            reports.append({candidates, app});
        };
        auto field = fieldHolding(dictated);
        watcher->watch(FakeAccessibility::handle(field), dictated);
        if (c.readUnderWay) {
            accessibility.holding = true;
            timers.advance(500ms); // the baseline's read, held
        }
        // The watcher is destroyed before the held read is answered, so that answer arrives with
        // nobody left to take it.
        watcher.reset();
        accessibility.answer();
        accessibility.holding = false;
        field->value = "Please receive the parcel for Anna.";
        timers.advance(70s);
        // The one read is the baseline that was already under way; nothing may read the field
        // after the watcher has gone.
        EXPECT_EQ(field->valueReads, c.readUnderWay ? 1 : 0) << c.name;
        EXPECT_TRUE(reports.isEmpty()) << c.name;
    }
}

} // namespace
