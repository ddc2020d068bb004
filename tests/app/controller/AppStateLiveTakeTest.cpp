// A finished take on its way to the history: the real pending folder, the real pipeline and the
// loopback provider servers, on a fake clock.
#include "app/controller/AppState.h"

#include "app/windows/KeychainKeyRow.h"
#include "kit/capture/WavTake.h"
#include "kit/cleanup/CleanupHealth.h"
#include "kit/history/KeptAudio.h"
#include "kit/keys/APIKeyCatalog.h"
#include "kit/storage/JsonCoding.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/CleanupProviderServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ProviderServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitingSecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

const QString speechModel = QStringLiteral("groq/whisper-large-v3-turbo");
const QString groqKey = QStringLiteral("gsk_live_0123456789");
const FrontmostApp editor{"gedit", "Gedit", {}, "Text Editor", 11};
const QString savedForNextPass =
    QStringLiteral(". Your dictation is saved and will be retried after the next dictation that works.");

// What happened to the files of some folders, in the order the kernel saw it: "wrote <folder>/<name>"
// for a file that appeared with its contents (created or renamed into place), "removed <folder>/<name>".
class FolderEvents {
public:
    explicit FolderEvents(const QStringList& folders)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const QString& folder : folders)
            folders_.insert(inotify_add_watch(fd_, QFile::encodeName(folder).constData(),
                                              IN_CREATE | IN_MOVED_TO | IN_DELETE),
                            QFileInfo(folder).fileName());
    }
    ~FolderEvents() { ::close(fd_); }
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    QStringList read() {
        QStringList seen;
        alignas(inotify_event) char buffer[16384];
        for (ssize_t size; (size = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                if (event->len == 0) continue;
                seen << QString(event->mask & IN_DELETE ? "removed " : "wrote ") + folders_.value(event->wd) +
                            "/" + QFile::decodeName(event->name);
            }
        }
        return seen;
    }

private:
    int fd_;
    QHash<int, QString> folders_;
};

class AppStateLiveTakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.keychain.set(groqKey, "groq-api-key");
        h.defaults.setBoolean("lark.onboarded", true);
        h.workspace.setFrontmost(editor);
    }

    AppState& started() {
        AppState& state = h.make();
        state.start();
        h.settle(); // start-up's pass is scheduled once the pending folder is listed
        h.log.clear();
        h.windows.calls.clear();
        return state;
    }

    // A second of sound, recorded hands-free and finished; true once the take's road has ended.
    bool dictate(AppState& state) {
        state.beginDictation(true);
        state.recorder().waitForCapture(); // the microphone runs
        h.engines.deliver({std::vector<float>(48000, 0.25f)});
        state.finishTake();
        const bool ended =
            test::runEventLoopUntil([&] { return state.dictation() == DictationState::idle(); }, 10s);
        h.settle();
        return ended;
    }
    // The recorder has handed the finished take to its road.
    static bool handedOn(AppState& state) {
        state.recorder().waitForCapture();
        return test::runEventLoopUntil([&] { return !state.recorder().isWaiting(); }, 10s);
    }
    // Waits for a pass that began to end and its files to be settled.
    bool passEnded(AppState&) { return h.passEnded(); }
    // After the back-off's wait: the write attempt, with the pass that follows it when one does.
    bool attemptEnded(AppState& state, bool retried) {
        if (retried) return passEnded(state);
        h.settle();
        return true;
    }

    QString library() const { return h.folder.file("library"); }
    QStringList pending() { return PendingTakes(library(), h.clock).all(); }
    // A take an earlier run left behind.
    QString leaveTake(qint64 secondsAgo) {
        return *PendingTakes(library(), h.clock).save(silentWAV(1), h.clock.now().addSecs(-secondsAgo));
    }
    // The entries the history file holds.
    qsizetype entriesOnDisk() {
        HistoryStore stored(library(), h.defaults, nullptr, h.clock);
        return stored.entries().size();
    }
    // A full disk, as far as the take's files go: a file where the pending folder belongs, a folder
    // where the history file belongs.
    void blockPending() {
        QDir(library() + "/pending").removeRecursively();
        QDir().mkpath(library());
        QFile blocker(library() + "/pending");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    void blockHistory() {
        QFile::remove(library() + "/history.json");
        ASSERT_TRUE(QDir().mkpath(library() + "/history.json/blocked"));
    }
    void freeSpace() {
        QFile::remove(library() + "/pending");
        QDir(library() + "/history.json").removeRecursively();
    }
    // Collects in `statuses` every text the status line shows from now on, in order.
    void watchStatuses(AppState& state) {
        statuses.clear();
        QObject::connect(&state, &AppState::statusMessageChanged, &state, [this, &state] {
            if (state.statusMessage()) statuses << *state.statusMessage();
        });
    }
    QStringList statuses;

    // Declared first, so that it outlives the harness's requests.
    test::ProviderServer groq{STTProvider::groq};
    test::AppStateHarness h;
};

TEST_F(AppStateLiveTakeTest, ATakeGoesIntoTheFieldAndTheHistoryAndOlderTakesFollow) {
    KeptAudio::setDirectoryOverride(h.folder.file("recent-audio"));
    h.defaults.setBoolean(KeptAudio::enabledKey, true);
    groq.setTranscript("um, the meeting moves to thursday");
    groq.script({test::ProviderReply(),
                 test::ProviderReply::heldBack()}); // the older take's pass, then the live take
    const QString older = leaveTake(600);
    AppState& state = started();
    h.timers.advance(1); // start-up's own pass over the older take is not this test's business
    ASSERT_TRUE(passEnded(state));
    ASSERT_EQ(state.history().entries().size(), 1);
    h.log.clear();
    h.copied.clear();
    h.windows.calls.clear();
    const QString olderTake = leaveTake(300);
    QList<QUuid> audioKept;
    const QObject listening;
    QObject::connect(&state.history(), &HistoryStore::audioKept, &listening,
                     [&](const QUuid& id) { audioKept << id; });

    state.beginDictation(true);
    state.recorder().waitForCapture(); // the microphone runs
    h.engines.deliver({std::vector<float>(48000, 0.25f)});
    state.finishTake();
    ASSERT_TRUE(handedOn(state));
    // While the take is on its road (its answer held back) its file is on disk, out of the retry passes' way.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return groq.requests().size() == 2; }, 10s));
    state.storeThread().waitForIdle();
    ASSERT_EQ(pending().size(), 2);
    groq.releaseHeld();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return state.dictation() == DictationState::idle(); }, 10s));
    h.settle();

    ASSERT_EQ(h.insertion.texts.size(), 1);
    const QString text = h.insertion.texts.first();
    EXPECT_EQ(text, "The meeting moves to thursday.");
    ASSERT_EQ(state.history().entries().size(), 2);
    const HistoryEntry entry = state.history().entries().first();
    EXPECT_EQ(entry.text, text);
    EXPECT_EQ(entry.date, h.clock.now());
    EXPECT_EQ(entry.targetApp, "Text Editor");
    EXPECT_EQ(entry.raw, "um, the meeting moves to thursday");
    EXPECT_EQ(entry.device, "Linux");
    EXPECT_EQ(entry.model, speechModel);
    EXPECT_EQ(entry.cleanup, "basic");
    EXPECT_EQ(entry.tone, "formal");
    EXPECT_EQ(entriesOnDisk(), 2);
    EXPECT_TRUE(KeptAudio::url(entry.id)) << "the user keeps audio";
    // The lists that drew the row before the audio was written hear of it.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !audioKept.isEmpty(); }, 10s));
    EXPECT_EQ(audioKept, QList<QUuid>{entry.id});
    EXPECT_EQ(h.editWatch.watches, QStringList{"field <- " + text});
    EXPECT_TRUE(h.copied.isEmpty());
    EXPECT_TRUE(h.windows.calls.isEmpty());
    EXPECT_EQ(state.statusMessage(), std::nullopt);
    EXPECT_EQ(pending(), QStringList{olderTake}) << "the live take's file is gone once the history holds it";
    EXPECT_GT(h.ledger.totals(UsageLedger::monthKey(h.clock.now())).value(speechModel).seconds, 0.9);

    ASSERT_EQ(h.log.size(), 2);
    EXPECT_TRUE(h.log.first().startsWith("take ended: audio=32044B levels=[")) << h.log.first().toStdString();
    EXPECT_TRUE(
        QRegularExpression(R"(^transcribed 30 chars \(raw 33\) stt=groq/whisper-large-v3-turbo )"
                           R"(cleanup=basic tone=formal timing=\[stt \d+\.\d\ds pipeline \d+\.\d\ds\]$)")
            .match(h.log.last())
            .hasMatch())
        << h.log.last().toStdString();

    // A pass over the older take follows at once.
    ASSERT_FALSE(h.timers.waiting().empty());
    EXPECT_EQ(h.timers.waiting().back(), 0);
    h.timers.runDue();
    ASSERT_TRUE(passEnded(state));
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(state.history().entries().size(), 3);
    EXPECT_TRUE(h.log.last().startsWith("recovered ")) << h.log.last().toStdString();
    EXPECT_FALSE(QFile::exists(older));
    KeptAudio::setDirectoryOverride({});
}

TEST_F(AppStateLiveTakeTest, ATakesFilesAreWrittenInTheRoadsOrderSoThatAProcessEndedAnywhereLosesNothing) {
    // Each prefix of these steps is what a process that ends there leaves behind: the take stays
    // pending until the history file holds its entry.
    KeptAudio::setDirectoryOverride(h.folder.file("recent-audio"));
    h.defaults.setBoolean(KeptAudio::enabledKey, true);
    for (const QString& folder : {library() + "/pending", h.folder.file("recent-audio")})
        ASSERT_TRUE(QDir().mkpath(folder));
    AppState& state = started();
    FolderEvents events({library(), library() + "/pending", h.folder.file("recent-audio")});
    ASSERT_TRUE(dictate(state));
    ASSERT_EQ(state.history().entries().size(), 1);

    static const QRegularExpression finalNames(R"(/(history\.json|[^/]+\.wav)$)");
    const QStringList seen = events.read().filter(finalNames);
    ASSERT_EQ(seen.size(), 4) << seen.join(", ").toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^wrote pending/\d+-[0-9A-F-]{36}\.wav$)").match(seen[0]).hasMatch())
        << seen[0].toStdString();
    EXPECT_EQ(seen[1],
              "wrote recent-audio/" + JsonCoding::uuidText(state.history().entries().first().id) + ".wav");
    EXPECT_EQ(seen[2], "wrote library/history.json");
    EXPECT_EQ(seen[3], "removed " + seen[0].mid(6));
    EXPECT_TRUE(pending().isEmpty());
    KeptAudio::setDirectoryOverride({});
}

TEST_F(AppStateLiveTakeTest, AProcessEndedJustAfterTheHistoryWriteStoresTheTakeOnce) {
    ASSERT_TRUE(QDir().mkpath(library() + "/pending"));
    AppState& state = started();
    FolderEvents events({library() + "/pending"});
    ASSERT_TRUE(dictate(state));
    static const QRegularExpression takeNames(R"(^wrote pending/[^/]+\.wav$)");
    const QStringList written = events.read().filter(takeNames);
    ASSERT_EQ(written.size(), 1) << written.join(", ").toStdString();
    const QString take =
        library() + "/pending/" + written.first().mid(QStringLiteral("wrote pending/").size());
    ASSERT_EQ(state.history().entries().size(), 1);
    EXPECT_EQ(PendingTakes::takeID(take), state.history().entries().first().id)
        << "the entry carries the id in its take's name";

    // What a process ended between the history write and the pending file's removal leaves behind.
    h.state.reset();
    ASSERT_TRUE(PendingTakes(library(), h.clock).saveAt(take, silentWAV(1)));
    ASSERT_EQ(entriesOnDisk(), 1);

    AppState& next = started();
    h.timers.runDue();
    ASSERT_TRUE(passEnded(next));
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(next.history().entries().size(), 1);
    EXPECT_EQ(entriesOnDisk(), 1);
    EXPECT_EQ(groq.requests().size(), 1u) << "the take is not transcribed again";
    EXPECT_EQ(h.log, QStringList{"pending take already in the history, discarded"});
    EXPECT_EQ(h.mainWindow.retryBanner(), std::nullopt) << "there was nothing to retry";
    EXPECT_TRUE(h.windows.calls.isEmpty());
}

TEST_F(AppStateLiveTakeTest, TheTextGoesToTheFieldsWatchOrToTheClipboardAndTheList) {
    struct Case {
        const char* name;
        bool inserted;
        bool learning;
        QStringList watches;
        bool copied;
        bool windowOpens;
        std::optional<QString> targetApp;
        std::optional<QString> status = std::nullopt;
        bool unconfirmed = false;
    };
    const QString blind =
        QStringLiteral("Pasted into Text Editor — not confirmed; the text is in Dictations");
    const Case cases[] = {
        {"inserted, learning on", true, true, {"field <- Hello world."}, false, false, "Text Editor"},
        {"inserted, learning off", true, false, {}, false, false, "Text Editor"},
        {"inserted nowhere", false, true, {}, true, true, std::nullopt},
        {"pasted without a confirmation", false, true, {}, true, true, std::nullopt, "Copied — press Ctrl+V"},
        // Sent to the window, which could not show it arriving: recorded as such, and not watched.
        {"pasted, not confirmed", true, true, {}, false, false, "Text Editor", blind, true},
    };
    for (const Case& c : cases) {
        h.insertion.outcome =
            c.inserted ? InsertionOutcome{true, QStringLiteral("field"), c.status, false, c.unconfirmed}
                       : InsertionOutcome{false, {}, c.status};
        h.editWatch.watches.clear();
        h.copied.clear();
        h.defaults.setBoolean("lark.autoLearn", c.learning);
        AppState& state = started();
        ASSERT_TRUE(dictate(state)) << c.name;
        ASSERT_FALSE(state.history().entries().isEmpty()) << c.name;
        const HistoryEntry entry = state.history().entries().first();
        EXPECT_EQ(entry.targetApp, c.targetApp) << c.name;
        EXPECT_EQ(entry.unconfirmed, c.unconfirmed) << c.name;
        EXPECT_EQ(h.editWatch.watches, c.watches) << c.name;
        EXPECT_EQ(h.copied, c.copied ? QStringList{"Hello world."} : QStringList()) << c.name;
        const QString reveal = "main dictations " + entry.id.toString(QUuid::WithoutBraces) + " (no focus)";
        EXPECT_EQ(h.windows.calls, c.windowOpens ? QStringList{reveal} : QStringList()) << c.name;
        if (c.status) {
            EXPECT_EQ(state.statusMessage(), c.status) << c.name;
        }
    }
}

TEST_F(AppStateLiveTakeTest, WithoutAKeyTheTakeWaitsUntilAKeyIsSavedAndComesThroughOnce) {
    h.keychain.remove("groq-api-key");
    AppState& state = started();
    ASSERT_TRUE(dictate(state));

    EXPECT_EQ(state.statusMessage(), "No API key for Groq. Add one in Settings → Models.");
    EXPECT_EQ(pending().size(), 1) << "the take is kept";
    EXPECT_TRUE(state.takeAwaitsKey());
    EXPECT_EQ(h.windows.calls, QStringList{"onboarding key step (no focus)"});
    EXPECT_TRUE(groq.requests().empty());
    EXPECT_EQ(h.log.filter("stt failed").size(), 0) << "a missing key is no failed request";
    EXPECT_TRUE(state.history().entries().isEmpty());

    // A keychain change that brings no key leaves it waiting.
    state.raiseKeychainGeneration();
    h.settle();
    h.timers.runDue();
    ASSERT_TRUE(passEnded(state));
    EXPECT_EQ(pending().size(), 1);
    EXPECT_TRUE(state.takeAwaitsKey());

    // The key saved (as the key step and the settings do) sends it.
    h.keychain.set(groqKey, "groq-api-key");
    state.raiseKeychainGeneration();
    h.settle();
    h.timers.runDue();
    ASSERT_TRUE(passEnded(state));
    EXPECT_FALSE(state.takeAwaitsKey());
    EXPECT_TRUE(pending().isEmpty());
    ASSERT_EQ(state.history().entries().size(), 1);
    EXPECT_EQ(state.history().entries().first().text, "Hello world.");
    EXPECT_EQ(groq.requests().size(), 1u);

    // Saving a key again sends nothing more.
    state.raiseKeychainGeneration();
    h.settle();
    h.timers.runDue();
    EXPECT_EQ(state.history().entries().size(), 1);
    EXPECT_EQ(groq.requests().size(), 1u);
}

TEST_F(AppStateLiveTakeTest, ALockedKeyringKeepsTheTakeForWhenItOpens) {
    h.secrets.unavailable = true;
    AppState& state = started();
    ASSERT_TRUE(dictate(state));

    const QString message = "The keyring is locked or not available, so the Groq API key couldn't be read";
    EXPECT_EQ(state.statusMessage(), message);
    EXPECT_EQ(h.mainWindow.retryBanner(),
              (RetryBanner{RetryBanner::Kind::failed, message + savedForNextPass}));
    EXPECT_EQ(h.windows.calls, QStringList{"main dictations (no focus)"})
        << "no onboarding: the key may well be there";
    ASSERT_EQ(pending().size(), 1);
    EXPECT_TRUE(groq.requests().empty());

    // Once the keyring answers, the next pass recovers the take.
    h.secrets.unavailable = false;
    state.scheduleRetry(0);
    h.settle();
    h.timers.runDue();
    ASSERT_TRUE(passEnded(state));
    EXPECT_TRUE(pending().isEmpty());
    ASSERT_EQ(state.history().entries().size(), 1);
    EXPECT_EQ(state.history().entries().first().text, "Hello world.");
}

TEST_F(AppStateLiveTakeTest, AKeyringReadThatNeverAnswersLeavesTheTakePendingAndTheStateIdle) {
    test::WaitingSecretStore silent; // an unlock prompt nobody answers
    Keychain keychain(silent, QStringLiteral("lark"));
    h.keychainOverride = &keychain;
    AppState& state = started();
    state.beginDictation(true);
    state.recorder().waitForCapture(); // the microphone runs
    h.engines.deliver({std::vector<float>(48000, 0.25f)});
    state.finishTake();
    ASSERT_TRUE(handedOn(state));
    h.settle(); // the take is saved and its key asked for
    ASSERT_EQ(state.dictation(), DictationState::transcribing());
    h.timers.advance(TakeProcessor::keyReadTimeout - 0.1);
    EXPECT_EQ(state.dictation(), DictationState::transcribing());

    h.timers.advance(0.1);
    const QString message = "The keyring is locked or not available, so the Groq API key couldn't be read";
    EXPECT_EQ(state.dictation(), DictationState::idle()) << "the key works again";
    EXPECT_EQ(state.statusMessage(), message);
    EXPECT_EQ(h.mainWindow.retryBanner(),
              (RetryBanner{RetryBanner::Kind::failed, message + savedForNextPass}));
    EXPECT_EQ(pending().size(), 1) << "the take waits for a keyring that answers";

    // The keyring's late answer changes nothing.
    silent.release();
    keychain.waitForLane(QDeadlineTimer::Forever);
    QCoreApplication::processEvents();
    EXPECT_EQ(state.dictation(), DictationState::idle());
    EXPECT_TRUE(groq.requests().empty());
    EXPECT_TRUE(state.history().entries().isEmpty());
    EXPECT_EQ(pending().size(), 1);
    h.state.reset();
}

// The test keyring, watched: every read, and those that came after the key's release while the
// provider had not yet received the take (a read during the upload counts too).
class WatchedSecretStore final : public SecretStore {
public:
    WatchedSecretStore(SecretStore& store, const test::ProviderServer& provider)
        : store_(store)
        , provider_(provider) {}

    Read read(const QString& service, const QString& account) override {
        ++reads;
        if (released && provider_.requests().empty()) ++readsBeforeUpload;
        return store_.read(service, account);
    }
    bool write(const QString& service, const QString& account, const QByteArray& data) override {
        return store_.write(service, account, data);
    }
    bool remove(const QString& service, const QString& account) override {
        return store_.remove(service, account);
    }

    std::atomic<int> reads{0};
    std::atomic<int> readsBeforeUpload{0};
    std::atomic<bool> released{false};

private:
    SecretStore& store_;
    const test::ProviderServer& provider_;
};

TEST_F(AppStateLiveTakeTest, TheKeyIsReadWhileTheUserSpeaksSoNoKeyringCallSitsBetweenReleaseAndUpload) {
    WatchedSecretStore watched(h.secrets, groq);
    Keychain keychain(watched, QStringLiteral("lark"));
    h.keychainOverride = &keychain;
    AppState& state = started();
    // Start-up's own reads (the list's hint) are done.
    keychain.waitForLane(QDeadlineTimer(10s));
    QCoreApplication::processEvents();
    const int beforeTake = watched.reads;

    state.beginDictation(true);
    state.recorder().waitForCapture(); // the microphone runs
    h.engines.deliver({std::vector<float>(48000, 0.25f)});
    // The read begun with the recording answers while the user speaks.
    ASSERT_TRUE(keychain.waitForLane(QDeadlineTimer(10s)));
    QCoreApplication::processEvents();
    EXPECT_EQ(watched.reads.load() - beforeTake, 1) << "one read, begun with the recording";
    watched.released = true;
    state.finishTake();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return state.dictation() == DictationState::idle(); }, 10s));
    h.settle();

    EXPECT_EQ(watched.readsBeforeUpload.load(), 0);
    ASSERT_EQ(groq.requests().size(), 1u);
    EXPECT_EQ(groq.requests()[0].header("Authorization"), "Bearer " + groqKey.toStdString());
    EXPECT_EQ(h.insertion.texts, QStringList{"Hello world."});
    ASSERT_EQ(state.history().entries().size(), 1);
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(h.log.filter(groqKey).size(), 0) << "the key is in no log line";
}

TEST_F(AppStateLiveTakeTest, ATakeShorterThanTheKeyReadWaitsForItAndComesThrough) {
    test::WaitingSecretStore slow; // still reading when the take ends
    Keychain keychain(slow, QStringLiteral("lark"));
    h.keychainOverride = &keychain;
    // Whatever the outcome, the held reads end before the keychain goes.
    struct Release {
        test::WaitingSecretStore& slow;
        Keychain& keychain;
        ~Release() {
            slow.release();
            keychain.waitForLane(QDeadlineTimer::Forever);
        }
    } release{slow, keychain};
    AppState& state = started();
    state.beginDictation(true);
    state.recorder().waitForCapture(); // the microphone runs
    h.engines.deliver({std::vector<float>(4800, 0.25f)});
    state.finishTake();
    ASSERT_TRUE(handedOn(state));
    h.settle(); // the take is saved; its key is still being read
    EXPECT_EQ(state.dictation(), DictationState::transcribing());
    EXPECT_TRUE(groq.requests().empty());
    EXPECT_EQ(pending().size(), 1) << "on disk while it waits";

    slow.release();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return state.dictation() == DictationState::idle(); }, 10s));
    h.settle();
    ASSERT_EQ(groq.requests().size(), 1u);
    EXPECT_EQ(groq.requests()[0].header("Authorization"), "Bearer sk-ant");
    EXPECT_EQ(h.insertion.texts, QStringList{"Hello world."});
    EXPECT_EQ(state.history().entries().size(), 1);
    EXPECT_TRUE(pending().isEmpty());
    h.state.reset();
}

// A keyring whose reads of some accounts wait, as behind an unlock prompt nobody answers, until the test
// lets them go; the other accounts answer from `keys` at once.
class HoldingSecretStore final : public SecretStore {
public:
    explicit HoldingSecretStore(QStringList held)
        : held_(std::move(held)) {}

    Read read(const QString&, const QString& account) override {
        std::unique_lock lock(mutex_);
        if (held_.contains(account)) {
            ++waiting_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
            --waiting_;
        }
        const auto key = keys.constFind(account);
        return key == keys.constEnd() ? Read{Status::notFound, {}} : Read{Status::found, key->toUtf8()};
    }
    bool write(const QString&, const QString&, const QByteArray&) override { return false; }
    bool remove(const QString&, const QString&) override { return false; }

    // True once `count` reads wait at the same time.
    bool waitForWaiting(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return waiting_ >= count; });
    }
    void release() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    QHash<QString, QString> keys; // set before the first read

private:
    const QStringList held_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

TEST_F(AppStateLiveTakeTest, KeyRowsWaitingForAnUnansweredKeyringLeaveTheDictationItsThreads) {
    // The shared pool as small as a four-core computer's: four keyring reads held there would leave
    // the transcription no thread.
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int poolSize = pool.maxThreadCount();
    pool.setMaxThreadCount(4);
    QStringList others;
    for (const APIKeySlot& slot : APIKeyCatalog::keySlots())
        if (slot.keychainAccount != "groq-api-key") others << slot.keychainAccount;
    ASSERT_EQ(others.size(), 4);
    HoldingSecretStore keyring(others);
    keyring.keys.insert("groq-api-key", groqKey);
    Keychain keychain(keyring, QStringLiteral("lark"));
    h.keychainOverride = &keychain;
    // Whatever the outcome, the held reads end before the keychain goes.
    struct Release {
        HoldingSecretStore& keyring;
        Keychain& keychain;
        QThreadPool& pool;
        int poolSize;
        ~Release() {
            keyring.release();
            keychain.waitForLane(QDeadlineTimer::Forever);
            pool.setMaxThreadCount(poolSize);
        }
    } release{keyring, keychain, pool, poolSize};

    // Settings open on the keys of the four other providers, and the keyring asks to be unlocked.
    std::vector<std::unique_ptr<KeychainKeyRow>> rows;
    for (const APIKeySlot& slot : APIKeyCatalog::keySlots()) {
        if (slot.keychainAccount == "groq-api-key") continue;
        rows.push_back(std::make_unique<KeychainKeyRow>(slot, keychain, [] {}));
        rows.back()->load();
    }
    ASSERT_TRUE(keyring.waitForWaiting(4));

    AppState& state = started();
    ASSERT_TRUE(dictate(state)) << "the take never ended";
    EXPECT_EQ(h.insertion.texts, QStringList{"Hello world."});
    ASSERT_EQ(groq.requests().size(), 1u);
    EXPECT_EQ(groq.requests()[0].header("Authorization"), "Bearer " + groqKey.toStdString());
    ASSERT_EQ(state.history().entries().size(), 1);
    EXPECT_TRUE(pending().isEmpty());
    h.state.reset();
}

TEST_F(AppStateLiveTakeTest, ARefusedTakeStaysForTheNextPassWithTheProvidersWords) {
    struct Case {
        const char* name;
        test::ProviderReply reply;
        QString message;
        std::optional<QString> banner = std::nullopt; // when it is not the message + savedForNextPass
    };
    const Case cases[] = {
        {"401", test::ProviderReply::with(401, R"({"error":{"message":"Invalid API Key"}})"),
         "Groq didn't accept the API key (check Settings → Models)"},
        {"a refusal that quotes the key", test::ProviderReply::rejectingKey(),
         "Groq didn't accept the API key (check Settings → Models)"},
        {"404", test::ProviderReply::with(404, R"({"error":{"message":"no route"}})"),
         "Groq refused the recording (error 404)"},
        {"400", test::ProviderReply::with(400, R"({"error":{"message":"bad audio"}})"),
         "Groq refused the recording (error 400)"},
        {"an answer that is no transcript", test::ProviderReply::with(200, "<html>maintenance</html>"),
         "Unexpected response from the transcription service.",
         "Unexpected response from the transcription service. Your dictation is saved and will be retried "
         "after the next dictation that works."},
    };
    for (const Case& c : cases) {
        groq.script({c.reply});
        h.mainWindow.setRetryBanner(std::nullopt);
        for (const QString& path : pending())
            QFile::remove(path);
        AppState& state = started();
        ASSERT_TRUE(dictate(state)) << c.name;

        EXPECT_EQ(state.statusMessage(), c.message) << c.name;
        EXPECT_EQ(h.mainWindow.retryBanner(),
                  (RetryBanner{RetryBanner::Kind::failed, c.banner.value_or(c.message + savedForNextPass)}))
            << c.name;
        EXPECT_EQ(h.windows.calls, QStringList{"main dictations (no focus)"}) << c.name;
        EXPECT_EQ(pending().size(), 1) << c.name;
        EXPECT_EQ(h.timers.waiting(), std::vector<double>({4})) << c.name << ": only the status line's clear";
        EXPECT_EQ(state.retryAttempt(), 0) << c.name;
        ASSERT_EQ(h.log.size(), 2) << c.name;
        EXPECT_TRUE(QRegularExpression(R"(^stt failed after \d+\.\d\ds stt=groq/whisper-large-v3-turbo: .+$)")
                        .match(h.log.last())
                        .hasMatch())
            << c.name << ": " << h.log.last().toStdString();
        // The key travels in a request header only: never in the log, the status or the banner.
        EXPECT_FALSE(h.log.join('\n').contains(groqKey)) << c.name;
        EXPECT_FALSE(state.statusMessage()->contains(groqKey)) << c.name;
        EXPECT_FALSE(h.mainWindow.retryBanner()->message.contains(groqKey)) << c.name;
    }
}

TEST_F(AppStateLiveTakeTest, ATransientFailureBacksOffUntilTheProviderAnswers) {
    // Every attempt is a request and its one retry; seven passes fail before the eighth comes through.
    groq.script(
        std::vector<test::ProviderReply>(16, test::ProviderReply::with(503, R"({"error":"overloaded"})")));
    AppState& state = started();
    ASSERT_TRUE(dictate(state));

    const QString message = "Groq is having problems (error 503)";
    EXPECT_EQ(state.statusMessage(), message + " — retrying");
    EXPECT_EQ(h.mainWindow.retryBanner(),
              (RetryBanner{RetryBanner::Kind::retrying,
                           message + ". Your dictation is saved; trying again in 5 seconds."}));
    EXPECT_EQ(h.windows.calls, QStringList{"main dictations (no focus)"});
    EXPECT_EQ(state.retryAttempt(), 1);
    ASSERT_EQ(pending().size(), 1);

    struct Wait {
        double seconds;
        const char* text;
    };
    const Wait waits[] = {{5, "15 seconds"},  {15, "30 seconds"}, {30, "a minute"},  {60, "2 minutes"},
                          {120, "5 minutes"}, {300, "5 minutes"}, {300, "5 minutes"}};
    for (const Wait& wait : waits) {
        h.timers.advance(wait.seconds - 0.1);
        EXPECT_FALSE(state.isRetryRunning()) << wait.seconds;
        h.timers.advance(0.1);
        ASSERT_TRUE(state.isRetryRunning()) << wait.seconds;
        ASSERT_TRUE(passEnded(state)) << wait.seconds;
        EXPECT_EQ(h.mainWindow.retryBanner()->message,
                  message + ". Your dictation is saved; trying again in " + wait.text + ".")
            << wait.seconds;
    }
    EXPECT_EQ(state.retryAttempt(), 8);
    EXPECT_EQ(groq.requests().size(), 16u);
    EXPECT_EQ(h.windows.calls, QStringList{"main dictations (no focus)"})
        << "a banner that replaces one opens nothing";

    // The eighth pass, after 300 s again, comes through.
    h.timers.advance(300);
    ASSERT_TRUE(passEnded(state));
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(state.history().entries().size(), 1);
    EXPECT_EQ(state.retryAttempt(), 0);
    EXPECT_EQ(h.mainWindow.retryBanner()->kind, RetryBanner::Kind::recovered);
}

TEST_F(AppStateLiveTakeTest, AProcessEndedBetweenTranscriptionAndHistoryLosesNothing) {
    // The AI cleanup holds the pipeline until the test lets go, so the process can end in between.
    h.defaults.setString("lark.falseStartMode", "ai");
    h.defaults.setString("lark.cleanupModel", "anthropic/claude-haiku-4-5");
    h.keychain.set("sk-ant-test", "anthropic-api-key");
    auto cleanup = std::make_unique<test::CleanupProviderServer>(CleanupModel::Provider::anthropic);
    cleanup->respond([](const test::CleanupRequest&) { return test::CleanupAnswer::stalled(); });
    AppState& state = started();
    state.beginDictation(true);
    state.recorder().waitForCapture(); // the microphone runs
    h.engines.deliver({std::vector<float>(48000, 0.25f)});
    state.finishTake();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !cleanup->requests().empty(); }, 10s));
    ASSERT_EQ(groq.requests().size(), 1u);

    h.state.reset(); // the process ends here
    cleanup.reset(); // which lets the stalled request go
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_EQ(pending().size(), 1) << "the transcribed take is still on disk";
    EXPECT_EQ(entriesOnDisk(), 0);

    // The next run's pass recovers it, once.
    test::CleanupProviderServer answering(CleanupModel::Provider::anthropic);
    AppState& next = started();
    h.timers.runDue();
    ASSERT_TRUE(passEnded(next));
    EXPECT_TRUE(pending().isEmpty());
    ASSERT_EQ(next.history().entries().size(), 1);
    EXPECT_EQ(next.history().entries().first().text, "Hello world.");
    EXPECT_EQ(entriesOnDisk(), 1);
    next.runRetry();
    ASSERT_TRUE(passEnded(next));
    EXPECT_EQ(entriesOnDisk(), 1);
}

TEST_F(AppStateLiveTakeTest, AHistoryThatCannotBeWrittenKeepsThePendingFileUntilAWriteWorks) {
    AppState& state = started();
    // The history file cannot be replaced while a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(library() + "/history.json/blocked"));
    ASSERT_TRUE(dictate(state));
    ASSERT_EQ(state.history().entries().size(), 1);
    const QStringList kept = pending();
    ASSERT_EQ(kept.size(), 1) << "the entry lives only in memory: its take stays on disk";

    // A pass leaves it alone: the entry is in the list already.
    state.runRetry();
    ASSERT_TRUE(passEnded(state));
    EXPECT_EQ(state.history().entries().size(), 1);
    EXPECT_EQ(pending(), kept);

    // The next write that works takes the earlier entry along, and both files go.
    ASSERT_TRUE(QDir(library() + "/history.json").removeRecursively());
    ASSERT_TRUE(dictate(state));
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(entriesOnDisk(), 2);
}

TEST_F(AppStateLiveTakeTest, ATakeThatCannotBeSavedIsStillTranscribed) {
    // A file where the pending folder belongs: no take can be saved.
    QDir().mkpath(library());
    QFile blocker(library() + "/pending");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppState& state = started();
    ASSERT_TRUE(dictate(state));
    EXPECT_EQ(h.insertion.texts, QStringList{"Hello world."});
    EXPECT_EQ(state.history().entries().size(), 1);

    // Its failure is retried from memory, as it would be from disk.
    groq.script({test::ProviderReply::with(503, "{}"), test::ProviderReply::with(503, "{}")});
    ASSERT_TRUE(dictate(state));
    EXPECT_EQ(state.statusMessage(), "Groq is having problems (error 503) — retrying");
    ASSERT_TRUE(h.mainWindow.retryBanner());
    EXPECT_EQ(h.mainWindow.retryBanner()->kind, RetryBanner::Kind::retrying);
    EXPECT_EQ(state.retryAttempt(), 1);
}

TEST_F(AppStateLiveTakeTest, ATakeThatComesOutEmptyIsHeardAsNothing) {
    groq.setTranscript("um");
    AppState& state = started();
    ASSERT_TRUE(dictate(state));
    EXPECT_EQ(state.statusMessage(), "Heard nothing");
    EXPECT_TRUE(state.history().entries().isEmpty());
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_TRUE(h.insertion.texts.isEmpty());
    EXPECT_EQ(h.timers.waiting(), std::vector<double>({4})) << "no pass follows";
    ASSERT_EQ(h.log.size(), 2);
    EXPECT_TRUE(h.log.last().startsWith("transcribed 0 chars (raw 2) ")) << h.log.last().toStdString();
}

TEST_F(AppStateLiveTakeTest, AFailingCleanupModelIsToldOncePerStreak) {
    const QString cleanupModel = QStringLiteral("groq/llama-3.1-8b-instant");
    CleanupHealth::save(h.defaults, {{cleanupModel, CleanupHealth::ModelState{3, "HTTP 500", false, false}}});
    AppState& state = started();
    ASSERT_TRUE(dictate(state));
    EXPECT_EQ(state.statusMessage(), "Cleanup model failing — using Basic (see Settings)");
    EXPECT_EQ(h.insertion.texts, QStringList{"Hello world."});

    h.timers.advance(4);
    ASSERT_TRUE(dictate(state));
    EXPECT_EQ(state.statusMessage(), std::nullopt);
}

TEST_F(AppStateLiveTakeTest, WhatATakeHasToTellIsShownOneAfterTheOther) {
    const QString cleanupModel = QStringLiteral("groq/llama-3.1-8b-instant");
    const QString cleanupFailing = QStringLiteral("Cleanup model failing — using Basic (see Settings)");
    struct Case {
        const char* name;
        InsertionOutcome outcome;
        bool cleanupFails;
        QStringList statuses;
    };
    const Case cases[] = {
        {"a paste left unconfirmed, a failing cleanup model",
         {true, QStringLiteral("field"), QStringLiteral("Copied — press Ctrl+V")},
         true,
         {"Copied — press Ctrl+V", cleanupFailing}},
        {"a password field, a failing cleanup model",
         {true, QStringLiteral("field"), std::nullopt, true},
         true,
         {"Password field — not kept in the history", cleanupFailing}},
        {"a failing cleanup model", {true, QStringLiteral("field"), std::nullopt}, true, {cleanupFailing}},
        {"a paste left unconfirmed",
         {true, QStringLiteral("field"), QStringLiteral("Copied — press Ctrl+V")},
         false,
         {"Copied — press Ctrl+V"}},
    };
    for (const Case& c : cases) {
        CleanupHealth::save(
            h.defaults,
            {{cleanupModel, CleanupHealth::ModelState{c.cleanupFails ? 3 : 0,
                                                      c.cleanupFails ? "HTTP 500" : "", false, false}}});
        h.insertion.outcome = c.outcome;
        AppState& state = started();
        watchStatuses(state);
        ASSERT_TRUE(dictate(state)) << c.name;
        for (const QString& status : c.statuses) {
            EXPECT_EQ(state.statusMessage(), status) << c.name;
            h.timers.advance(AppState::statusSeconds);
        }
        EXPECT_EQ(state.statusMessage(), std::nullopt) << c.name;
        EXPECT_EQ(statuses, c.statuses) << c.name;
    }
}

TEST_F(AppStateLiveTakeTest, NothingOfADictationIntoAPasswordFieldIsKept) {
    KeptAudio::setDirectoryOverride(h.folder.file("recent-audio"));
    h.defaults.setBoolean(KeptAudio::enabledKey, true);
    struct Case {
        const char* name;
        InsertionOutcome outcome;
        QStringList statuses;
    };
    const Case cases[] = {
        {"inserted and seen in the field",
         {true, QStringLiteral("field"), std::nullopt, true},
         {"Password field — not kept in the history"}},
        {"pasted without a confirmation",
         {true, QStringLiteral("field"), QStringLiteral("Copied — press Ctrl+V"), true},
         {"Copied — press Ctrl+V", "Password field — not kept in the history"}},
    };
    for (const Case& c : cases) {
        h.insertion.outcome = c.outcome;
        h.copied.clear();
        h.editWatch.watches.clear();
        AppState& state = started();
        watchStatuses(state);
        ASSERT_TRUE(dictate(state)) << c.name;
        h.timers.advance(2 * AppState::statusSeconds);

        EXPECT_EQ(statuses, c.statuses) << c.name;
        EXPECT_EQ(h.insertion.texts.last(), "Hello world.") << c.name;
        EXPECT_TRUE(state.history().entries().isEmpty()) << c.name;
        EXPECT_EQ(entriesOnDisk(), 0) << c.name;
        EXPECT_FALSE(h.cloud.values.value(HistoryStore::cloudKey).toByteArray().contains("Hello")) << c.name;
        EXPECT_TRUE(QDir(h.folder.file("recent-audio")).isEmpty()) << c.name << ": no kept audio";
        EXPECT_TRUE(pending().isEmpty()) << c.name << ": not even the recording";
        EXPECT_TRUE(h.copied.isEmpty()) << c.name;
        EXPECT_TRUE(h.editWatch.watches.isEmpty()) << c.name;
        EXPECT_TRUE(h.windows.calls.isEmpty()) << c.name;
        EXPECT_FALSE(h.log.join('\n').contains("Hello")) << c.name;
    }
    KeptAudio::setDirectoryOverride({});
}

TEST_F(AppStateLiveTakeTest, ATakeThatCouldNotBeSavedNorTranscribedWaitsInMemoryUntilItComesThrough) {
    const QString notSaved =
        QStringLiteral(". Your dictation couldn't be saved: free some disk space and keep Wordlark open. ");
    const QString busy = QStringLiteral("Groq is having problems (error 503)");
    const QString locked =
        QStringLiteral("The keyring is locked or not available, so the Groq API key couldn't be read");
    const test::ProviderReply unavailable = test::ProviderReply::with(503, "{}");
    struct Case {
        const char* name;
        bool keyringLocked;
        std::vector<test::ProviderReply> replies; // the live take's request and its one retry, the pass's
        QString status;
        RetryBanner banner;
        RetryBanner bannerOnceSaved; // once space is free and the next try wrote the take
        bool retried;                // a retry pass follows the write attempt, else it runs alone
    };
    const Case cases[] = {
        {"a transient failure",
         false,
         {unavailable, unavailable, unavailable, unavailable},
         busy + " — retrying",
         {RetryBanner::Kind::retrying, busy + notSaved + "Trying again in 5 seconds."},
         {RetryBanner::Kind::retrying, busy + ". Your dictation is saved; trying again in 15 seconds."},
         true},
        {"a locked keyring",
         true,
         {},
         locked,
         {RetryBanner::Kind::failed,
          locked + notSaved + "It will be retried after the next dictation that works."},
         {RetryBanner::Kind::failed, locked + savedForNextPass},
         false},
    };
    for (const Case& c : cases) {
        h.secrets.unavailable = c.keyringLocked;
        groq.script(c.replies);
        h.mainWindow.setRetryBanner(std::nullopt);
        blockPending();
        AppState& state = started();
        const qsizetype entriesBefore = state.history().entries().size();
        const qint64 recorded = h.clock.now().toSecsSinceEpoch();
        ASSERT_TRUE(dictate(state)) << c.name;

        EXPECT_EQ(state.statusMessage(), c.status) << c.name;
        EXPECT_EQ(h.mainWindow.retryBanner(), c.banner) << c.name;
        ASSERT_EQ(h.windows.calls.size(), 1) << c.name;
        EXPECT_TRUE(h.windows.calls.first().startsWith("main dictations")) << c.name;
        EXPECT_EQ(h.log.filter("pending save failed").size(), 1) << c.name;
        h.timers.advance(AppState::statusSeconds);
        EXPECT_EQ(state.statusMessage(), "Couldn't save the dictation — free some disk space") << c.name;

        // Once there is room, the next try writes the take, and it waits on disk as any other.
        freeSpace();
        h.timers.advance(AppState::retryBackoff[0] - AppState::statusSeconds);
        ASSERT_TRUE(attemptEnded(state, c.retried)) << c.name;
        EXPECT_EQ(pending().size(), 1) << c.name;
        EXPECT_EQ(h.mainWindow.retryBanner(), c.bannerOnceSaved) << c.name;

        h.secrets.unavailable = false;
        state.scheduleRetry(0);
        h.settle();
        h.timers.runDue();
        ASSERT_TRUE(passEnded(state)) << c.name;
        EXPECT_TRUE(pending().isEmpty()) << c.name;
        ASSERT_EQ(state.history().entries().size(), entriesBefore + 1) << c.name;
        EXPECT_EQ(state.history().entries().first().text, "Hello world.") << c.name;
        EXPECT_EQ(state.history().entries().first().date.toSecsSinceEpoch(), recorded) << c.name;
    }
}

TEST_F(AppStateLiveTakeTest, AFullDiskIsToldAndTheDictationWrittenOnceThereIsRoom) {
    const test::ProviderReply unavailable = test::ProviderReply::with(503, "{}");
    struct Case {
        const char* name;
        std::vector<test::ProviderReply> replies; // the live take's request and its one retry, the pass's
        QString window;
        bool retried; // a retry pass follows each write attempt, else the attempts run alone
    };
    const Case cases[] = {
        {"the provider answers", {}, "main dictations (no focus)", false},
        {"the provider fails as well",
         {unavailable, unavailable, unavailable, unavailable},
         "main dictations",
         true},
    };
    for (const Case& c : cases) {
        groq.script(c.replies);
        h.mainWindow.setRetryBanner(std::nullopt);
        AppState& state = started();
        watchStatuses(state);
        blockPending();
        blockHistory();
        ASSERT_TRUE(dictate(state)) << c.name;
        h.timers.advance(AppState::statusSeconds);

        EXPECT_TRUE(statuses.contains("Couldn't save the dictation — free some disk space"))
            << c.name << ": " << statuses.join(" | ").toStdString();
        ASSERT_TRUE(h.mainWindow.retryBanner()) << c.name;
        EXPECT_TRUE(h.mainWindow.retryBanner()->message.contains(
            "couldn't be saved: free some disk space and keep Wordlark open"))
            << c.name << ": " << h.mainWindow.retryBanner()->message.toStdString();
        ASSERT_EQ(h.windows.calls.size(), 1) << c.name;
        EXPECT_TRUE(h.windows.calls.first().startsWith("main dictations")) << c.name;

        // Still full: the next try changes nothing, and nothing is lost.
        h.timers.advance(AppState::retryBackoff[0] - AppState::statusSeconds);
        ASSERT_TRUE(attemptEnded(state, c.retried)) << c.name;
        EXPECT_TRUE(pending().isEmpty()) << c.name;
        EXPECT_FALSE(QFileInfo(library() + "/history.json").isFile()) << c.name;

        freeSpace();
        h.timers.advance(AppState::retryBackoff[1]);
        ASSERT_TRUE(attemptEnded(state, c.retried)) << c.name;
        EXPECT_EQ(entriesOnDisk(), state.history().entries().size()) << c.name;
        EXPECT_EQ(state.history().entries().first().text, "Hello world.") << c.name;
        EXPECT_TRUE(pending().isEmpty()) << c.name;
        if (h.mainWindow.retryBanner()) {
            EXPECT_FALSE(h.mainWindow.retryBanner()->message.contains("disk space")) << c.name;
        }
    }
}

TEST_F(AppStateLiveTakeTest, ATroubleTheStatusLineShowsIsNotToldAgainAndADifferentOneInBetweenIs) {
    const QString unsaved = QStringLiteral("Couldn't save the dictation — free some disk space");
    const QString locked =
        QStringLiteral("The keyring is locked or not available, so the Groq API key couldn't be read");
    enum class Trouble { historyUnwritable, keyringLocked };
    struct Case {
        const char* name;
        std::vector<Trouble> dictations; // one after another, on a disk with no room
        // The first dictation's history write answers only once the second recording has begun, so
        // the second's trouble comes while the first's is on the line, with no press in between.
        bool firstAnsweredAfterTheNextPress;
        QStringList told; // every text the line showed, in order
        int clearAfter;   // status times after the last dictation until the line is clear
    };
    const Case cases[] = {
        {"the same trouble while the line shows it",
         {Trouble::historyUnwritable, Trouble::historyUnwritable},
         true,
         {unsaved},
         1},
        {"the same trouble after a press cleared the line",
         {Trouble::historyUnwritable, Trouble::historyUnwritable},
         false,
         {unsaved, unsaved},
         1},
        {"a different trouble in between",
         {Trouble::historyUnwritable, Trouble::keyringLocked},
         false,
         {unsaved, locked, unsaved},
         2},
    };
    for (const Case& c : cases) {
        QDir(library()).removeRecursively();
        AppState& state = started();
        blockPending();
        blockHistory();
        watchStatuses(state);
        std::optional<std::promise<void>> storeHeld;
        for (size_t i = 0; i < c.dictations.size(); ++i) {
            h.secrets.unavailable = c.dictations[i] == Trouble::keyringLocked;
            const bool answeredLate = i == 0 && c.firstAnsweredAfterTheNextPress;
            h.insertion.holdAnswers = answeredLate;
            state.beginDictation(true);
            if (storeHeld) storeHeld->set_value();
            state.recorder().waitForCapture(); // the microphone runs
            h.engines.deliver({std::vector<float>(48000, 0.25f)});
            state.finishTake();
            if (answeredLate) {
                ASSERT_TRUE(test::runEventLoopUntil([&] { return !h.insertion.waiting.empty(); }, 10s))
                    << c.name;
                // Held behind this, the history's write and its answer come after the next press.
                storeHeld.emplace();
                state.storeThread().run([held = storeHeld->get_future().share()] { held.wait(); });
                h.insertion.holdAnswers = false;
                h.insertion.completeNext();
                // The pending save's answer, queued before the hold, may still be on its way.
                ASSERT_TRUE(
                    test::runEventLoopUntil([&] { return state.dictation() == DictationState::idle(); }, 10s))
                    << c.name;
                continue;
            }
            ASSERT_TRUE(
                test::runEventLoopUntil([&] { return state.dictation() == DictationState::idle(); }, 10s))
                << c.name;
            h.settle();
        }
        h.secrets.unavailable = false;
        int steps = 0;
        for (; state.statusMessage() && steps <= c.clearAfter; ++steps) {
            h.timers.advance(AppState::statusSeconds);
            h.settle();
        }
        EXPECT_EQ(statuses, c.told) << c.name;
        EXPECT_EQ(steps, c.clearAfter) << c.name;
        freeSpace();
    }
}

TEST_F(AppStateLiveTakeTest, QuittingTriesOnceMoreToWriteWhatAFullDiskKeptInMemory) {
    const test::ProviderReply unavailable = test::ProviderReply::with(503, "{}");
    struct Case {
        const char* name;
        std::vector<test::ProviderReply> replies;
        qsizetype pendingAfter;
        qsizetype entriesAfter;
    };
    const Case cases[] = {
        {"a take that did not come through", {unavailable, unavailable}, 1, 0},
        {"a dictation the history could not write", {}, 0, 1},
    };
    for (const Case& c : cases) {
        QDir(library()).removeRecursively();
        groq.script(c.replies);
        AppState& state = started();
        blockPending();
        blockHistory();
        ASSERT_TRUE(dictate(state)) << c.name;
        ASSERT_TRUE(state.holdsUnsaved()) << c.name;

        freeSpace(); // and the user quits before the next try
        state.saveHeldNow();
        h.state.reset();
        EXPECT_EQ(pending().size(), c.pendingAfter) << c.name;
        EXPECT_EQ(entriesOnDisk(), c.entriesAfter) << c.name;
    }
}

} // namespace
} // namespace lark
