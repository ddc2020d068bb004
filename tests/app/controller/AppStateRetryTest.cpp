// The retry pass over pending takes: the real pending folder, the real pipeline and the loopback
// provider servers, on a fake clock.
#include "app/controller/AppState.h"

#include "kit/capture/WavTake.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ProviderServer.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace lark {
namespace {

using namespace std::chrono_literals;

// Starts with a full stop, so the reason put in front of it must end without one: "Groq refused
// the recording (error 400)" plus this text reads as two sentences. The refused-take and
// locked-keyring tests compare the result word for word.
const QString savedForNextPass =
    QStringLiteral(". Your dictation is saved and will be retried after the next dictation that works.");

test::ProviderReply transcript(const std::string& text) {
    return test::ProviderReply::with(200, test::ProviderServer::successBody(STTProvider::groq, text));
}

// A test usually leaves takes on disk, builds the state over them with made(), runs a pass with
// pass() and then compares four things: the folder, the history, the banner and what the server
// was asked.
class AppStateRetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a key stored, a pass gets as far as the server. The tests of a missing key and of a
        // locked keyring undo this before they build the state.
        h.keychain.set("gsk_retry", "groq-api-key");
        h.defaults.setBoolean("lark.onboarded", true);
    }

    // The state, built over what earlier runs left; no pass has run yet.
    AppState& made() {
        AppState& state = h.make();
        // Drops what was logged up to here, also by a state of an earlier case in the same test,
        // so that h.log[0] is the first line of the pass.
        h.log.clear();
        return state;
    }
    // Runs one pass to its end.
    bool pass(AppState& state) {
        // Scheduling takes two steps: the folder is listed on the store thread, and only then does
        // a timer start on the main thread. Without settle() in between, runDue() would find no
        // timer and the pass would never begin.
        state.scheduleRetry(0);
        h.settle(); // the pending folder is listed
        h.timers.runDue();
        return passEnded(state);
    }
    // Waits for a pass that began to end and its files to be settled.
    bool passEnded(AppState&) { return h.passEnded(); }

    QString library() const { return h.folder.file("library"); }
    // Reads the folder anew on each call, so it shows what is on disk now and not what the state
    // believes.
    QStringList pending() { return PendingTakes(library(), h.clock).all(); }
    // Saves a take dated the given number of seconds before the fake clock's present and returns
    // its path. A larger number means an older take, and a pass works from the oldest to the
    // newest: of 300, 200 and 100 the one left with 300 goes first.
    QString leaveTake(qint64 secondsAgo, const QByteArray& bytes = silentWAV(1)) {
        return *PendingTakes(library(), h.clock).save(bytes, h.clock.now().addSecs(-secondsAgo));
    }
    QStringList texts(AppState& state) const {
        QStringList list;
        for (const HistoryEntry& entry : state.history().entries())
            list << entry.text;
        return list;
    }
    // The model each request asked for.
    QStringList requestedModels() const {
        QStringList models;
        for (const test::RecordedRequest& request : groq.requests()) {
            // In a multipart body an empty line separates a field's header from its value, so the
            // capture runs from there to the next carriage return. A request without the field
            // adds an empty string, which keeps the list in step with the requests.
            const QRegularExpression field(R"(name="model"\r\n\r\n([^\r]+)\r\n)");
            models << field.match(QString::fromUtf8(request.body)).captured(1);
        }
        return models;
    }

    // Declared before the harness and therefore destroyed after it, so the server is still there
    // while the harness goes away.
    test::ProviderServer groq{STTProvider::groq};
    test::AppStateHarness h;
};

// A 503 may hit any take, so the pass gives up at the second one and never sends the third. Both
// stay on disk for a pass that the state schedules by itself.
TEST_F(AppStateRetryTest, ATransientFailureStopsThePassAndTheRestWait) {
    const QString first = leaveTake(300), second = leaveTake(200), third = leaveTake(100);
    // The second take fails, and so does its one retry.
    groq.script({transcript("the first one"), test::ProviderReply::with(503, "{}"),
                 test::ProviderReply::with(503, "{}")});
    AppState& state = made();
    ASSERT_TRUE(pass(state));

    EXPECT_EQ(texts(state), QStringList{"The first one."});
    const HistoryEntry entry = state.history().entries().first();
    // The date comes from the take's file and not from the moment it was transcribed, so a
    // recovered entry is filed five minutes back here.
    EXPECT_EQ(entry.date, PendingTakes::recordedAt(first)) << "dated when it was recorded";
    EXPECT_EQ(entry.targetApp, std::nullopt);
    EXPECT_EQ(entry.device, "Linux");
    EXPECT_EQ(pending(), QStringList({second, third}));
    // One request for the first take and two for the second; a fourth would mean that the third
    // take was tried although the provider was failing.
    EXPECT_EQ(groq.requests().size(), 3u);
    EXPECT_EQ(state.statusMessage(), "Your dictation came through — copied");
    EXPECT_EQ(h.copied, QStringList{"The first one."});
    // The order matters: the window is brought up on its dictations page first, and then the
    // recovered entry is revealed in it.
    EXPECT_EQ(h.windows.calls, QStringList({"main dictations (no focus)",
                                            "reveal " + entry.id.toString(QUuid::WithoutBraces)}));
    EXPECT_EQ(
        h.mainWindow.retryBanner(),
        (RetryBanner{
            RetryBanner::Kind::retrying,
            "Groq is having problems (error 503). Your dictation is saved; trying again in 5 seconds."}));
    // Counts the back-off steps taken so far. This first one waits 5 seconds, the same number the
    // banner names.
    EXPECT_EQ(state.retryAttempt(), 1);
    ASSERT_EQ(h.log.size(), 2);
    // Raw is "the first one", 13 characters; the basic cleanup adds the capital and the full stop,
    // which makes 14. The timings differ from run to run, so only the start of the line is
    // compared.
    EXPECT_TRUE(
        h.log[0].startsWith("recovered 14 chars (raw 13) stt=groq/whisper-large-v3-turbo cleanup=basic "
                            "tone=formal timing=[stt "))
        << h.log[0].toStdString();
    EXPECT_TRUE(
        QRegularExpression(R"(^retry failed after \d+\.\d\ds stt=groq/whisper-large-v3-turbo: 503: \{\}$)")
            .match(h.log[1])
            .hasMatch())
        << h.log[1].toStdString();

    // The back-off pass takes the other two.
    h.timers.advance(5);
    ASSERT_TRUE(passEnded(state));
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(state.history().entries().size(), 3);
    // The status counts what this pass recovered, 2, while the history holds 3 with the one from
    // the pass before.
    EXPECT_EQ(state.statusMessage(), "2 dictations came through — copied");
    // A pass without a transient failure sets the back-off to its start again.
    EXPECT_EQ(state.retryAttempt(), 0);
}

// A provider that no longer knows the model makes the state move to another one in the middle of a
// pass. The take that met the error is sent again with the new model, and the next take starts
// with it.
TEST_F(AppStateRetryTest, AModelReplacedDuringThePassServesTheRestOfIt) {
    leaveTake(300);
    leaveTake(200);
    groq.script({test::ProviderReply::with(404, R"({"error":{"message":"gone","code":"model_not_found"}})")});
    AppState& state = made();
    const qint64 generation = state.catalogGeneration();
    ASSERT_TRUE(pass(state));

    // Two takes make three requests: the first take with the old model, answered by the 404, the
    // same take with the replacement, then the second take. A second "whisper-large-v3-turbo"
    // would mean the pass kept using the choice it began with.
    EXPECT_EQ(requestedModels(),
              QStringList({"whisper-large-v3-turbo", "whisper-large-v3", "whisper-large-v3"}));
    ASSERT_EQ(state.history().entries().size(), 2);
    for (const HistoryEntry& entry : state.history().entries())
        EXPECT_EQ(entry.model, "groq/whisper-large-v3") << "the model that served it";
    EXPECT_EQ(state.selectedModelID(), "groq/whisper-large-v3");
    // One replacement raises the generation once, however many takes the new model then serves.
    EXPECT_EQ(state.catalogGeneration(), generation + 1);
    EXPECT_TRUE(pending().isEmpty());
}

// The newest recovered take decides whether the clipboard is used. In the first case the older
// take is 899 + 300 = 1199 seconds old and the newest 899, and that is recent enough; at 1200
// seconds the clipboard is left alone and the texts point to the library instead.
TEST_F(AppStateRetryTest, OnlyARecentDictationGoesToTheClipboard) {
    struct Case {
        const char* name;
        qint64 newestSecondsAgo;
        QString status;
        QString banner;
        bool copied;
    };
    const Case cases[] = {
        {"recorded 899 s ago", 899, "2 dictations came through — copied",
         "Your dictation came through. It's in the list below and on the clipboard.", true},
        {"recorded 20 minutes ago", 1200, "2 dictations came through — see the library",
         "Recovered dictations are in the list below.", false},
    };
    for (const Case& c : cases) {
        // The cases share one harness, so a copy made in the first would otherwise show up in the
        // second, which expects none.
        h.copied.clear();
        leaveTake(c.newestSecondsAgo + 300);
        leaveTake(c.newestSecondsAgo);
        AppState& state = made();
        ASSERT_TRUE(pass(state)) << c.name;
        EXPECT_EQ(state.statusMessage(), c.status) << c.name;
        EXPECT_EQ(h.mainWindow.retryBanner(), (RetryBanner{RetryBanner::Kind::recovered, c.banner}))
            << c.name;
        // Two takes came through, but a single text is copied.
        EXPECT_EQ(h.copied, c.copied ? QStringList{"Hello world."} : QStringList()) << c.name;
        // The recovered banner takes itself down after 15 seconds.
        h.timers.advance(15);
        EXPECT_EQ(h.mainWindow.retryBanner(), std::nullopt) << c.name;
    }
}

TEST_F(AppStateRetryTest, TheRecoveredBannerStaysWhenItChangedMeanwhile) {
    leaveTake(60);
    AppState& state = made();
    ASSERT_TRUE(pass(state));
    // Stops just short of the 15 seconds after which the recovered banner is cleared; the 0.1
    // further down completes them.
    h.timers.advance(14.9);
    ASSERT_EQ(h.mainWindow.retryBanner()->kind, RetryBanner::Kind::recovered);
    // The clearing timer is still waiting when this banner takes the place of the one it was set
    // for. It must compare before it clears, or it would wipe out a failure the user has not read
    // yet.
    const RetryBanner other{RetryBanner::Kind::failed, "Something else."};
    h.mainWindow.setRetryBanner(other);
    h.timers.advance(0.1);
    EXPECT_EQ(h.mainWindow.retryBanner(), other);
}

// A 400 concerns this one recording and not the provider, so unlike a 503 it does not stop the
// pass: the next take is still sent. The failed banner wins over the recovered one although a take
// came through.
TEST_F(AppStateRetryTest, ARefusedTakeStaysOnDiskWithTheFailedBanner) {
    const QString refused = leaveTake(200);
    const QString fine = leaveTake(100);
    // A single scripted reply also shows that a 400 is not tried again: a second request for the
    // same take would have met the server's normal success and removed it from the folder.
    groq.script({test::ProviderReply::with(400, R"({"error":{"message":"could not decode"}})")});
    AppState& state = made();
    ASSERT_TRUE(pass(state));

    EXPECT_EQ(pending(), QStringList{refused});
    EXPECT_FALSE(QFile::exists(fine));
    EXPECT_EQ(state.history().entries().size(), 1);
    EXPECT_EQ(h.mainWindow.retryBanner(),
              (RetryBanner{RetryBanner::Kind::failed,
                           "Groq refused the recording (error 400)" + savedForNextPass}));
    // No back-off is counted and no pass is scheduled, since sending the same recording again soon
    // would get the same answer.
    EXPECT_EQ(state.retryAttempt(), 0);
    EXPECT_EQ(h.timers.waiting(), std::vector<double>({4})) << "nothing but the status line's clear";
}

TEST_F(AppStateRetryTest, OnlyTakesThatCanNeverComeThroughAreThrownAway) {
    const QString empty = leaveTake(500, QByteArray());
    const QString noWAV = leaveTake(400, "not a recording at all");
    // A file that is there but cannot be read now (here: reading it is an I/O error) is kept.
    const QString unreadable = PendingTakes(library(), h.clock).url("1740900000-unreadable.wav").value();
    ASSERT_TRUE(QFile::link("/proc/self/mem", unreadable));
    const QString dangling = PendingTakes(library(), h.clock).url("1740900001-gone.wav").value();
    // A link whose target does not exist. QFile::exists() follows links and would say false even
    // if the link were still there, so the check below asks isSymLink() instead.
    ASSERT_TRUE(QFile::link(library() + "/nowhere", dangling));
    AppState& state = made();
    // Stands in for what an earlier pass left, so the test can see that a pass with no result and
    // no failure takes the banner down.
    h.mainWindow.setRetryBanner(RetryBanner{RetryBanner::Kind::retrying, "Earlier."});
    ASSERT_TRUE(pass(state));

    EXPECT_FALSE(QFile::exists(empty));
    EXPECT_FALSE(QFile::exists(noWAV));
    EXPECT_FALSE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(pending(), QStringList{unreadable});
    EXPECT_TRUE(groq.requests().empty());
    EXPECT_EQ(h.mainWindow.retryBanner(), std::nullopt) << "nothing came through and nothing failed";
    EXPECT_TRUE(h.windows.calls.isEmpty()) << "a banner that replaces one opens nothing";
    // Removes the link itself, not what it points to.
    QFile::remove(unreadable);
}

TEST_F(AppStateRetryTest, WithoutAKeyEveryTakeStaysAndTheWindowOpensWithoutTheFocus) {
    // Takes back the key that SetUp stored, before the state is built.
    h.keychain.remove("groq-api-key");
    leaveTake(200);
    leaveTake(100);
    AppState& state = made();
    h.mainWindow.setRetryBanner(RetryBanner{RetryBanner::Kind::retrying, "Earlier."});
    ASSERT_TRUE(pass(state));

    EXPECT_EQ(pending().size(), 2);
    EXPECT_EQ(h.mainWindow.retryBanner(),
              (RetryBanner{RetryBanner::Kind::failed,
                           "A dictation is waiting to be transcribed, but there's no Groq "
                           "API key. Add one in Settings → Models."}));
    EXPECT_EQ(h.windows.calls, QStringList{"main dictations (no focus)"}) << "even with a banner showing";
    // The missing key is noticed before anything is sent, so the takes cost no request and stay in
    // the folder.
    EXPECT_TRUE(groq.requests().empty());
}

TEST_F(AppStateRetryTest, ALockedKeyringKeepsEveryTake) {
    // SetUp has stored the key by now, so it exists but cannot be read. The state has to tell this
    // apart from a missing key: the message speaks of the keyring and does not ask for a key.
    h.secrets.unavailable = true;
    leaveTake(100);
    AppState& state = made();
    ASSERT_TRUE(pass(state));
    EXPECT_EQ(pending().size(), 1);
    EXPECT_EQ(h.mainWindow.retryBanner(),
              (RetryBanner{RetryBanner::Kind::failed,
                           "The keyring is locked or not available, so the Groq API key couldn't be read" +
                               savedForNextPass}));
    EXPECT_EQ(h.windows.calls, QStringList{"main dictations (no focus)"});
}

// A take's file name may carry the id its history entry has or will get. That id keeps a take from
// being transcribed twice when its entry was already written, and from bringing back an entry the
// user deleted.
TEST_F(AppStateRetryTest, ATakeWhoseEntryTheHistoryKnowsIsDiscardedAndTheOthersKeepTheirIDs) {
    struct Case {
        const char* name;
        QString fileName;
        enum class History { lacksIt, holdsIt, deletedIt } history;
        bool transcribed;
        std::optional<QUuid> entryID; // the id of the entry the take becomes; none: a new one
    };
    const QUuid known = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    const QUuid deleted = QUuid::fromString(QStringLiteral("0B4B0FC4-9C3F-4E3C-8A05-1D1C2A9F3E77"));
    const QUuid fresh = QUuid::fromString(QStringLiteral("5C2A3C1E-6E5B-4C8E-9B1F-3A2D4E5F6A7B"));
    const Case cases[] = {
        {"in the history", "1740900000-6F9619FF-8B86-D011-B42D-00C04FC964FF.wav", Case::History::holdsIt,
         false, known},
        {"deleted from the history", "1740900000-0B4B0FC4-9C3F-4E3C-8A05-1D1C2A9F3E77.wav",
         Case::History::deletedIt, false, std::nullopt},
        {"not in the history", "1740900000-5C2A3C1E-6E5B-4C8E-9B1F-3A2D4E5F6A7B.wav", Case::History::lacksIt,
         true, fresh},
        {"a name without an id", "1740900000.wav", Case::History::lacksIt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const QString take = PendingTakes(library(), h.clock).url(c.fileName).value();
        ASSERT_TRUE(PendingTakes(library(), h.clock).saveAt(take, silentWAV(1))) << c.name;
        if (c.history != Case::History::lacksIt) {
            // Writes the history with a store of its own, which is gone before made() builds the
            // state that reads the same library.
            HistoryStore history(library(), h.defaults, nullptr, h.clock);
            const QUuid id = *PendingTakes::takeID(take);
            history.add(HistoryEntry{id, QStringLiteral("Said before."), PendingTakes::recordedAt(take)});
            // Adds and then removes, because a deleted id has to be remembered: it is no longer
            // among the entries, yet the take must be recognised by it.
            if (c.history == Case::History::deletedIt) history.remove({id});
        }
        // The server and the library are shared by the cases, so the counts are compared with
        // where this case began.
        const std::size_t requests = groq.requests().size();
        AppState& state = made();
        const qsizetype entries = state.history().entries().size();
        ASSERT_TRUE(pass(state)) << c.name;

        EXPECT_TRUE(pending().isEmpty()) << c.name;
        EXPECT_EQ(groq.requests().size(), requests + (c.transcribed ? 1 : 0)) << c.name;
        EXPECT_EQ(state.history().entries().size(), entries + (c.transcribed ? 1 : 0)) << c.name;
        if (c.transcribed) {
            const HistoryEntry newest = state.history().entries().first();
            EXPECT_EQ(newest.text, "Hello world.") << c.name;
            EXPECT_FALSE(newest.id.isNull()) << c.name;
            // A name without an id leaves nothing to compare with; the entry then just needs some
            // id that is not null, as checked above.
            if (c.entryID) {
                EXPECT_EQ(newest.id, *c.entryID) << c.name;
            }
        } else {
            EXPECT_EQ(h.log, QStringList{"pending take already in the history, discarded"}) << c.name;
        }
        const auto& all = state.history().entries();
        const auto withID = [&](const QUuid& id) {
            return std::count_if(all.begin(), all.end(), [&](const HistoryEntry& e) { return e.id == id; });
        };
        if (c.entryID) {
            EXPECT_EQ(withID(*c.entryID), 1) << c.name;
        }
        // Checked after each case, so the deleted entry may not return through a later state built
        // over the same library either.
        EXPECT_EQ(withID(deleted), 0) << c.name;
    }
}

TEST_F(AppStateRetryTest, AskingDuringAPassStartsAnotherOneRightAfterIt) {
    leaveTake(200);
    AppState& state = made();
    // Starts the pass by hand instead of through pass(), which would also wait for its end.
    state.scheduleRetry(0);
    h.settle();
    h.timers.runDue();
    ASSERT_TRUE(state.isRetryRunning());
    // The pass lists the folder on the store thread; held behind that, it stays running meanwhile.
    std::promise<void> listed;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Blocks the store thread until the test lets go. The future is captured by value, so the task
    // has its own handle on it; listed tells the test that the task is really running and not just
    // queued.
    state.storeThread().run([&listed, released] {
        listed.set_value();
        released.wait();
    });
    listed.get_future().wait();
    const QString newer = leaveTake(10); // not in the running pass's queue
    const std::vector<double> timersBefore = h.timers.waiting();
    // The request is remembered and acted on when the running pass ends. Two passes side by side
    // could send the same take twice.
    state.scheduleRetry(0); // only asks for another pass
    EXPECT_EQ(h.timers.waiting(), timersBefore) << "a pass asked for meanwhile starts no wait of its own";
    release.set_value();
    ASSERT_TRUE(passEnded(state));
    // Only the take that was in the folder when the pass began came through; the newer one waits
    // for the pass asked for.
    EXPECT_EQ(state.history().entries().size(), 1);
    EXPECT_EQ(pending(), QStringList{newer});

    ASSERT_FALSE(h.timers.waiting().empty());
    EXPECT_EQ(h.timers.waiting().back(), 0) << "the pass asked for starts at once";
    h.timers.runDue();
    ASSERT_TRUE(passEnded(state));
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(state.history().entries().size(), 2);
}

TEST_F(AppStateRetryTest, NothingToRetryStartsNoPass) {
    AppState& state = made();
    state.scheduleRetry(0);
    h.settle();
    EXPECT_TRUE(h.timers.waiting().empty());
    h.mainWindow.setRetryBanner(RetryBanner{RetryBanner::Kind::failed, "Kept."});
    // Calls the pass directly, without the listing that would have stopped it. With an empty
    // folder it must end before it touches the banner.
    state.runRetry();
    h.settle();
    EXPECT_FALSE(state.isRetryRunning());
    EXPECT_EQ(h.mainWindow.retryBanner()->message, "Kept.");
}

// The pending folder is listed on the store thread, behind the work asked for before it, never on the
// main thread: a pass asked for while that thread is busy is scheduled once it is through.
TEST_F(AppStateRetryTest, ThePendingFolderIsListedOnTheStoreThread) {
    AppState& state = made();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    state.storeThread().run([released] { released.wait(); });
    // Saved after the store thread was blocked, so the listing, which runs later, still has to
    // find it.
    leaveTake(200);
    state.scheduleRetry(0);
    // Gives the main thread a chance to act too early; a timer that appears now could only come
    // from a listing that did not wait its turn.
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.timers.waiting().empty()) << "the folder was listed while the store thread was busy";
    release.set_value();
    h.settle();
    EXPECT_EQ(h.timers.waiting(), std::vector<double>({0})) << "the pass is scheduled once it is listed";
    h.timers.runDue();
    ASSERT_TRUE(passEnded(state));
    EXPECT_TRUE(pending().isEmpty());
}

// Waits are cut down to whole units, not rounded: 59.9 reads as 59 seconds, 119 / 60 = 1.98 as a
// minute and 179 / 60 = 2.98 as 2 minutes. The minutes begin at exactly 60.
TEST(AppStateRetryDelayTest, WaitsReadInSecondsOrMinutes) {
    const std::pair<double, const char*> cases[] = {
        {5, "5 seconds"},  {15, "15 seconds"}, {30, "30 seconds"}, {59.9, "59 seconds"}, {60, "a minute"},
        {119, "a minute"}, {120, "2 minutes"}, {179, "2 minutes"}, {300, "5 minutes"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(AppState::retryDelayText(seconds), text) << seconds;
}

} // namespace
} // namespace lark
