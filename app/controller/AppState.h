#pragma once

#include "app/controller/DebugLog.h"
#include "app/controller/DictationState.h"
#include "app/controller/DisabledAppsStore.h"
#include "app/controller/EditWatch.h"
#include "app/controller/HotkeyChoice.h"
#include "app/controller/HotkeyManager.h"
#include "app/controller/KeyPresence.h"
#include "app/controller/LegacyMigration.h"
#include "app/controller/MainWindowModel.h"
#include "app/controller/PillPosition.h"
#include "app/controller/TakeProcessor.h"
#include "app/controller/TextInsertion.h"
#include "app/platform/AccessibilityTrust.h"
#include "app/platform/KeyTap.h"
#include "app/platform/LoginItem.h"
#include "app/platform/NetworkStatus.h"
#include "app/platform/TaskbarPresence.h"
#include "app/platform/WindowOpeners.h"
#include "app/platform/Workspace.h"
#include "kit/capture/AudioRecorder.h"
#include "kit/cleanup/Tone.h"
#include "kit/cleanup/VocabularyPreparer.h"
#include "kit/dictionary/AutoLearnStore.h"
#include "kit/dictionary/VocabularyStore.h"
#include "kit/history/HistoryStore.h"
#include "kit/keys/Keychain.h"
#include "kit/models/FalseStartMode.h"
#include "kit/models/ModelCatalogUpdater.h"
#include "kit/models/ModelSwitch.h"
#include "kit/models/STTModel.h"
#include "kit/models/STTProvider.h"
#include "kit/net/HttpClient.h"
#include "kit/platform/Clock.h"
#include "kit/platform/CloudStore.h"
#include "kit/platform/Timers.h"
#include "kit/storage/Defaults.h"
#include "kit/storage/LarkPaths.h"
#include "kit/storage/PendingTakes.h"
#include "kit/storage/StoreThread.h"
#include "kit/storage/UsageLedger.h"
#include "kit/transcription/TranscriptionRequest.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lark {

// The one application state: the user's settings (each kept in the defaults, five mirrored to the
// cloud), the dictation state, the pill's status line and the stores, recorder and helpers of the
// dictation road. Views bind to its properties. Main thread only.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(lark::DictationState dictation READ dictation WRITE setDictation NOTIFY dictationChanged)
    Q_PROPERTY(bool pillExpanded READ pillExpanded WRITE setPillExpanded NOTIFY pillExpandedChanged)
    Q_PROPERTY(bool pillHovered READ pillHovered WRITE setPillHovered NOTIFY pillHoveredChanged)
    Q_PROPERTY(std::optional<QString> statusMessage READ statusMessage WRITE setStatusMessage NOTIFY
                   statusMessageChanged)
    Q_PROPERTY(bool accessibilityTrusted READ accessibilityTrusted NOTIFY accessibilityTrustedChanged)
    Q_PROPERTY(lark::Tone tone READ tone WRITE setTone NOTIFY toneChanged)
    Q_PROPERTY(
        QString selectedModelID READ selectedModelID WRITE setSelectedModelID NOTIFY selectedModelIDChanged)
    Q_PROPERTY(
        lark::PillPosition pillPosition READ pillPosition WRITE setPillPosition NOTIFY pillPositionChanged)
    Q_PROPERTY(
        lark::HotkeyChoice hotkeyChoice READ hotkeyChoice WRITE setHotkeyChoice NOTIFY hotkeyChoiceChanged)
    Q_PROPERTY(
        bool doubleTapEnabled READ doubleTapEnabled WRITE setDoubleTapEnabled NOTIFY doubleTapEnabledChanged)
    Q_PROPERTY(bool stripFiller READ stripFiller WRITE setStripFiller NOTIFY stripFillerChanged)
    Q_PROPERTY(lark::FalseStartMode falseStartMode READ falseStartMode WRITE setFalseStartMode NOTIFY
                   falseStartModeChanged)
    Q_PROPERTY(
        QString cleanupModelID READ cleanupModelID WRITE setCleanupModelID NOTIFY cleanupModelIDChanged)
    Q_PROPERTY(qint64 keychainGeneration READ keychainGeneration NOTIFY keychainGenerationChanged)
    Q_PROPERTY(qint64 catalogGeneration READ catalogGeneration NOTIFY catalogGenerationChanged)
    Q_PROPERTY(bool takeAwaitsKey READ takeAwaitsKey NOTIFY takeAwaitsKeyChanged)
    Q_PROPERTY(bool showDockIcon READ showDockIcon WRITE setShowDockIcon NOTIFY showDockIconChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(
        bool autoLearnEnabled READ autoLearnEnabled WRITE setAutoLearnEnabled NOTIFY autoLearnEnabledChanged)

public:
    // A press held at least this long is a hold; a second press at most doubleTapWindow after a short
    // tap makes a double tap. Both are measured on the key events' own clock.
    static constexpr std::chrono::milliseconds holdThreshold{350};
    static constexpr std::chrono::milliseconds doubleTapWindow{450};
    static constexpr double statusSeconds = 4;
    static constexpr double wakeRetryDelay = 10;

    // What the state works with; main passes the real backends, tests their fakes. Every reference
    // must outlive the state.
    struct Services {
        Defaults& defaults;
        CloudStore& cloud;
        // Read off the main thread (a read may wait on an unlock prompt); must outlive the thread pool's
        // tasks.
        Keychain& keychain;
        AudioEngineFactory& audioEngines;
        MicrophoneAccess& microphone;
        LoginItem& loginItem;
        AccessibilityTrust& accessibility;
        Workspace& workspace;
        NetworkStatus& network;
        TaskbarPresence& taskbar;
        MainWindowModel& mainWindow;
        WindowOpeners& windows;
        Timers& timers;
        // The dictation key, watched once start-up has wired it.
        KeyTap& keyTap;
        // Where the text of a take goes, and the watch on the field that took it.
        TextInsertion& insertion;
        EditWatch& editWatch;
        // Puts a text on the clipboard in place of what it held: a dictation that no field took, the
        // newest recovered one.
        std::function<void(const QString&)> copyText = nullptr;
        // Started at start-up; null leaves the downloaded catalog alone.
        ModelCatalogUpdater* catalogUpdater = nullptr;
        // An earlier version whose settings and keys are copied once; none when none is configured.
        std::optional<LegacyMigration::Legacy> legacy = std::nullopt;
        // The product folder with the stores' files.
        QString libraryFolder = LarkPaths::appSupport();
        const Clock& clock = Clock::system();
        std::function<void(const QString&)> log = debugLog;
        AudioRecorder::Pause recorderPause = AudioRecorder::sleepThread;
        // The providers' APIs, and where the seconds and tokens sent are counted (null: nowhere).
        HttpClient& http = HttpClient::shared();
        UsageLedger* ledger = nullptr;
        // The wait before a transcription's one retry; null waits on a monotonic clock.
        std::function<void(std::chrono::milliseconds)> transcriberWait = nullptr;
    };

    // Where the parts of the dictation road that live elsewhere join the state. Every seam is optional;
    // an unset one does nothing.
    struct Seams {
        // Start-up: the edit watcher's candidates go to the state's learning step, held weakly.
        std::function<void(AppState&)> connectEditWatcher;
        // Start-up: create the pill, refresh it once and bring it to the front without activating.
        std::function<void(AppState&)> createPill;
        // Refreshes the pill when it exists.
        std::function<void()> refreshPill;
    };

    // Builds the stores in the library folder, the disabled-apps list, the recorder and the key's
    // manager, runs the settings migration, reads the settings (nothing is written back) and follows
    // the cloud's external changes and the accessibility trust.
    explicit AppState(Services services, Seams seams = {}, QObject* parent = nullptr);
    ~AppState() override;

    // Start-up, once after construction: the launch line, taskbar presence, the cloud pulls and seeding,
    // the catalog's changes and updater, the key migration, accessibility, key tap, pill, onboarding,
    // the first retry pass and the wake retry; then the dictionary is made ready in the background, and
    // again after each change.
    void start();

    // --- owned objects
    VocabularyStore& vocabulary() { return vocabulary_; }
    // Whether the synced settings and stores reach the user's other devices (a sync folder is set up).
    bool syncsAcrossDevices() const { return services_.cloud.reachesOtherDevices(); }
    HistoryStore& history() { return history_; }
    AutoLearnStore& autoLearn() { return autoLearn_; }
    DisabledAppsStore& disabledApps() { return disabledApps_; }
    AudioRecorder& recorder() { return recorder_; }
    HotkeyManager& hotkey() { return hotkey_; }
    PendingTakes& pendingTakes() { return pendingTakes_; }
    // Where the road's files are written, in order: quitting waits for it.
    StoreThread& storeThread() { return store_; }
    // Makes the dictionary ready for the dictations ahead of them.
    VocabularyPreparer& vocabularyPreparer() { return vocabularyPreparer_; }

    // --- published state
    DictationState dictation() const { return dictation_; }
    void setDictation(DictationState state);
    bool pillExpanded() const { return pillExpanded_; }
    void setPillExpanded(bool expanded);
    bool pillHovered() const { return pillHovered_; }
    // Refreshes the pill when the value changed.
    void setPillHovered(bool hovered);
    const std::optional<QString>& statusMessage() const { return statusMessage_; }
    // Sets the line without touching a pending clear (showStatus is the status line's usual door).
    void setStatusMessage(std::optional<QString> message);
    bool accessibilityTrusted() const { return accessibilityTrusted_; }

    // --- settings; each set writes the defaults (and the cloud or the system) even when unchanged
    Tone tone() const { return tone_; }
    void setTone(Tone tone);
    QString selectedModelID() const { return selectedModelID_; }
    void setSelectedModelID(const QString& id);
    PillPosition pillPosition() const { return pillPosition_; }
    void setPillPosition(PillPosition position);
    HotkeyChoice hotkeyChoice() const { return hotkeyChoice_; }
    void setHotkeyChoice(HotkeyChoice choice);
    bool doubleTapEnabled() const { return doubleTapEnabled_; }
    void setDoubleTapEnabled(bool enabled);
    bool stripFiller() const { return stripFiller_; }
    void setStripFiller(bool strip);
    FalseStartMode falseStartMode() const { return falseStartMode_; }
    void setFalseStartMode(FalseStartMode mode);
    QString cleanupModelID() const { return cleanupModelID_; }
    void setCleanupModelID(const QString& id);
    bool showDockIcon() const { return showDockIcon_; }
    void setShowDockIcon(bool show);
    // Registers or unregisters the login item; a change that fails puts the value back to the item's
    // real state.
    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool enabled);
    bool autoLearnEnabled() const { return autoLearnEnabled_; }
    void setAutoLearnEnabled(bool enabled);

    // Raised by one whenever stored API keys may have changed, so views re-read them.
    qint64 keychainGeneration() const { return keychainGeneration_; }
    void raiseKeychainGeneration();
    // Raised by one when the catalog changed and for every automatic model switch.
    qint64 catalogGeneration() const { return catalogGeneration_; }
    void raiseCatalogGeneration();
    // A dictation is kept because its provider has no API key; the next keychain change sends it.
    bool takeAwaitsKey() const { return takeAwaitsKey_; }

    // --- operations
    // Shows `text` on the status line; the line clears 4 s after the last call.
    void showStatus(const QString& text);
    // Whether the provider of the selected speech (cleanup) model has a non-empty key in the keyring.
    // The keyring is read off the main thread, as a locked one may ask the user to unlock it; the
    // answer arrives on the main thread, unless the state is gone by then.
    void speechModelHasKey(std::function<void(KeyPresence)> answer);
    void cleanupModelHasKey(std::function<void(KeyPresence)> answer);
    // Asks the desktop whether Wordlark may watch keys and reach text fields; `prompt` lets it turn on
    // what it can. The answer goes to accessibilityTrusted.
    void refreshAccessibility(bool prompt);
    // Re-reads the login item's state into launchAtLogin.
    void refreshLaunchAtLogin();
    // Follows an automatic model change when the setting still names the old model, raises
    // catalogGeneration and shows the newest switch notice not shown yet.
    void applyModelSwitch(const ModelSwitch& change);

    // Appends a line to the debug log (never a key, a header or audio).
    void log(const QString& line) const { services_.log(line); }
    // The text of a failed transcription for the status line and the banners, naming `provider`.
    QString friendlyError(const std::exception& error, STTProvider provider) const;
    static QString timingText(double transcriptionSeconds, double pipelineSeconds);

    // --- start-up and outside changes
    // The tone of another device, applied without pushing it back.
    void pullToneFromCloud();
    // The four synced settings of the cloud, applied without pushing them back. A model id is applied in
    // its canonical form; the cloud keeps what it holds.
    void pullSyncedSettings();
    // Writes the canonical model ids over stored ids that differ from them.
    void reconcileStoredModelIDs();
    // After a catalog change: moves model ids that the catalog retired on to their successors.
    void healModelIDs();

    // --- the dictation key
    // A press and a release of the key, with their events' times: how long a press was held comes
    // from these, so a slow recorder start cannot turn a tap into a hold.
    void keyDown(KeyEventTime time);
    void keyUp(KeyEventTime time);
    // Asked before each press: true while idle with an application in front that the disabled-apps
    // list names by any of its identifiers. The press and its release are then both ignored.
    bool shouldIgnorePress() const;
    // Starts recording when idle; the key passes false, the menu and the pill true. The state is
    // recording at once while the recorder starts on its own thread; a recorder that cannot start (or
    // does not answer in time) puts the state back to idle with "Mic error: " on the status line.
    void beginDictation(bool handsFree);
    // Stops recording and hands the take to transcription (a hold's release, the press that ends
    // hands-free recording, the pill, the menu's stop). The state is transcribing at once; the take
    // follows when the recorder has stopped.
    void finishTake();
    // Stops recording and throws the take away (a short tap, the menu's cancel).
    void discardTake();

    // --- retries of pending takes
    // Waits after a transient failure, by retryAttempt; the last one repeats.
    static constexpr double retryBackoff[] = {5, 15, 30, 60, 120, 300};
    // A recovered dictation this recent goes to the clipboard.
    static constexpr qint64 recoveredCopySeconds = 900;
    static constexpr double recoveredBannerSeconds = 15;

    // Starts the retry pass after `seconds` (replacing a waiting one), when a pending take that no live
    // take handles exists; during a pass only asks for another one.
    void scheduleRetry(double seconds);
    // One pass over the pending takes that no live take handles, oldest first: each that comes through
    // goes into the history, dated when it was recorded; a transient failure stops the pass and backs
    // off. Returns at once; the pass goes on on the main thread between its waits.
    void runRetry();
    bool isRetryRunning() const { return retryRunning_; }
    int retryAttempt() const { return retryAttempt_; }
    // "5 seconds", "a minute", "2 minutes".
    static QString retryDelayText(double seconds);

    // Dictations that could not be written (a full disk) wait in memory while writes are tried again
    // after the back-off's waits. Quitting asks for one more try at once, on the store thread.
    bool holdsUnsaved() const { return historyUnwritten_ || !unsavedTakes_.isEmpty(); }
    void saveHeldNow();

    // The key presence a keyring read stands for.
    static KeyPresence keyPresence(const Keychain::Read& read);

signals:
    void dictationChanged();
    void pillExpandedChanged();
    void pillHoveredChanged();
    void statusMessageChanged();
    void accessibilityTrustedChanged();
    void toneChanged();
    void selectedModelIDChanged();
    void pillPositionChanged();
    void hotkeyChoiceChanged();
    void doubleTapEnabledChanged();
    void stripFillerChanged();
    void falseStartModeChanged();
    void cleanupModelIDChanged();
    void keychainGenerationChanged();
    void catalogGenerationChanged();
    void takeAwaitsKeyChanged();
    void showDockIconChanged();
    void launchAtLoginChanged();
    void autoLearnEnabledChanged();
    // A retry pass has ended, whatever came of it (one with nothing to transcribe ends as it begins).
    void retryPassEnded();

private:
    void setAccessibilityTrusted(bool trusted);
    void setTakeAwaitsKey(bool waits);
    void refreshPill();
    // Tells the main window's empty list the dictation key and whether the speech model has its key.
    void refreshDictationHint();
    void pushToCloud(const QString& key, const QVariant& value);
    void checkKey(const QString& account, std::function<void(KeyPresence)> answer);
    void startKeyTap();
    // The recorder's answers for the recording that beginDictation numbered `recording`.
    void recorderStarted(quint64 recording, std::exception_ptr error);
    void takeStopped(std::optional<QByteArray> take, std::exception_ptr error);
    TakeProcessor::Settings pipelineSettings() const;
    QString friendlyError(const std::exception_ptr& error, STTProvider provider) const;

    // The pending save's answer, which the live take waits for only where it matters: before its
    // history entry or its failure. Main thread only.
    struct SaveAnswer {
        std::optional<bool> saved;
        std::vector<std::function<void(bool)>> waiting;
    };
    // The live take: from a finished recording to idle again.
    struct LiveTake {
        STTModel model;
        TranscriptionRequest request;
        // The take's pending file, and whether it was written (known once afterSave answers); its name
        // holds the take's id.
        QString path;
        bool saved = false;
        std::shared_ptr<SaveAnswer> save;
    };
    // Sends the take with the key read while it was recorded: the upload runs beside the pending save.
    void transcribeTake(const LiveTake& take, const std::shared_ptr<TakeProcessor::KeyRead>& key);
    // Hands the take to `then` once its pending save has answered, with `saved` filled in.
    void afterSave(const LiveTake& take, std::function<void(const LiveTake&)> then);
    void deliverTranscript(const LiveTake& take, const TakeProcessor::Delivered& delivered);
    // After the insertion: the history entry, the edit watch or the clipboard, and idle again.
    void storeTake(const LiveTake& take, const TakeProcessor::Delivered& delivered,
                   const InsertionOutcome& outcome);
    // A take that did not come through: no key, a keyring that cannot be read, or a failed request.
    enum class TakeFailure { missingKey, keyringUnavailable, transcription };
    void failTake(const LiveTake& take, TakeFailure failure,
                  const TakeProcessor::Transcription& transcription = {});
    // Called right after the take's entry went into the history: on the store thread, the pending file
    // goes once the history file holds the entry; until then it stays, out of the retry passes' way.
    // A take with no file on disk (`saved` false) has only the history's write to wait for.
    void settlePendingTake(const QString& path, bool saved);
    // Behind the history write just handed over: once it reached the disk, the pending files of the
    // entries that waited for it go. Answers whether it did.
    void followHistoryWrite(std::optional<QString> path, std::function<void(bool)> written);
    // The history holds an entry that was written nowhere: the user is told, and writes are tried until
    // one works.
    void holdUnwrittenEntry();
    // A take that could not be written and did not come through: kept in memory and retried from there.
    void holdUnsavedTake(const LiveTake& take);
    // Tries again to write what is held in memory, after the back-off's next wait.
    void scheduleSaveAttempt();
    void attemptSave();
    // Once nothing is held any more: the attempts stop and the banner that told of it gives way.
    void heldSaved();
    // The pending file of a take that came out empty.
    void dropPendingTake(const QString& path);
    // The id of the entry a take becomes: the one its pending file's name holds.
    static QUuid entryID(const QString& path);
    // Whether the history holds (or deleted) the entry of the pending take at `path`.
    bool isRecorded(const QString& path) const;
    // Sets the banner about takes waiting, from its text for takes on disk (`saved`) or held in memory;
    // while some are held, the banner says so until they are written.
    void postWaitingBanner(RetryBanner::Kind kind, const std::function<QString(bool saved)>& text);
    // Removes a pending file on the store thread, behind its save.
    void discardPendingTake(const QString& path);

    // The retry pass, step by step.
    struct RetryPass {
        QStringList queue; // fixed when the pass starts
        qsizetype next = 0;
        // Chosen at the start; a model that healing replaced stays replaced for the rest of the pass.
        STTModel model;
        STTProvider provider = STTProvider::groq;
        QString key;
        QList<HistoryEntry> saved;
        std::exception_ptr lastError;
        std::exception_ptr transientError;
    };
    void retryWithKey(const Keychain::Read& read);
    void retryNext();
    struct PendingRead;
    static PendingRead readPendingTake(const QString& path);
    void retryTake(const QString& path, const PendingRead& read);
    void endRetryPass();
    void closeRetryPass();
    // Lists the pending folder on the store thread, behind the writes and removals asked for before,
    // and hands the takes on disk to `then` on the main thread.
    void listPendingTakes(std::function<void(const QStringList& onDisk)> then);
    void startRetryPass(const QStringList& onDisk);
    QStringList freePendingTakes(const QStringList& onDisk) const;
    // The status line shows `texts` one after the other, each for its time.
    void showStatuses(QStringList texts);
    // Shows `text` once the line's current text has had its time.
    void followStatus(const QString& text);
    void showMainWindowQuietly();

    Services services_;
    Seams seams_;

    // First of all: the stores below read settings of their own (the disabled apps, the history's
    // retention), and migrated values must be there before anything reads them.
    LegacyMigration legacyMigration_;
    [[maybe_unused]] bool settingsMigrated_;
    VocabularyStore vocabulary_;
    VocabularyPreparer vocabularyPreparer_;
    HistoryStore history_;
    AutoLearnStore autoLearn_;
    DisabledAppsStore disabledApps_;
    AudioRecorder recorder_;
    HotkeyManager hotkey_;
    PendingTakes pendingTakes_;
    // After the stores, so that it finishes their files before they go. Whether the history's latest
    // write reached the disk lives on it, for the step that settles a pending file.
    StoreThread store_;
    std::shared_ptr<bool> historyWritten_ = std::make_shared<bool>(false);

    DictationState dictation_ = DictationState::idle();
    bool pillExpanded_ = false;
    bool pillHovered_ = false;
    std::optional<QString> statusMessage_;
    bool accessibilityTrusted_ = false;
    Tone tone_ = Tone::formal;
    QString selectedModelID_;
    PillPosition pillPosition_ = PillPosition::top;
    HotkeyChoice hotkeyChoice_ = HotkeyChoice::rightCommand;
    bool doubleTapEnabled_ = true;
    bool stripFiller_ = true;
    FalseStartMode falseStartMode_ = FalseStartMode::basic;
    QString cleanupModelID_;
    qint64 keychainGeneration_ = 0;
    qint64 catalogGeneration_ = 0;
    bool takeAwaitsKey_ = false;
    bool showDockIcon_ = true;
    bool launchAtLogin_ = false;
    bool autoLearnEnabled_ = true;

    // Plain fields of the dictation road.
    // Times of the current press and of the last discarded short tap, on the key events' clock; the
    // menu's and the pill's actions have none.
    std::optional<KeyEventTime> keyDownAt_;
    std::optional<KeyEventTime> lastShortTapAt_;
    // Numbers the recordings begun, so a late answer of the recorder finds out whether its recording
    // is still the one the state shows.
    quint64 recordingNumber_ = 0;
    // The key of the take being recorded, read while the user speaks; held only for that take.
    std::shared_ptr<TakeProcessor::KeyRead> takeKey_;
    // True while values pulled from the cloud are applied, so they are not pushed back.
    bool suppressCloudPush_ = false;
    std::unique_ptr<ScheduledTask> statusClearTask_;
    // What the status line shows next, when its current text has had its time.
    QStringList statusQueue_;
    std::unique_ptr<ScheduledTask> retryTask_;
    std::unique_ptr<ScheduledTask> recoveredBannerClear_;
    bool retryRunning_ = false;
    bool retryAgain_ = false;
    int retryAttempt_ = 0;
    // Pending-take files that live takes handle; retry passes leave them alone.
    QSet<QString> liveTakes_;
    // Pending-take files whose history entry is in the list but not yet in the history file (a write
    // failed): the next write that works takes them along, and retry passes leave them alone.
    QSet<QString> awaitingHistoryWrite_;
    // Takes whose pending file could not be written and that did not come through yet, by the path
    // they are to have: retried from memory, and written as soon as a write works.
    QMap<QString, QByteArray> unsavedTakes_;
    // The history holds entries that are neither in its file nor in a pending file.
    bool historyUnwritten_ = false;
    // The banner that told the user about what could not be written, and the one that replaces it
    // once everything is written.
    std::optional<RetryBanner> unsavedBanner_;
    std::optional<RetryBanner> savedBanner_;
    std::unique_ptr<ScheduledTask> saveTask_;
    int saveAttempt_ = 0;
    // Pending-take files (and whether they were saved) whose entry went in before the history was
    // read; still live takes until then.
    QList<std::pair<QString, bool>> settleAfterLoad_;
    std::unique_ptr<RetryPass> pass_;
    TakeProcessor processor_;
};

} // namespace lark
