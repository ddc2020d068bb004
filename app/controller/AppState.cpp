/*
 * Keeps the program's settings and status as fields with change signals, and ties them to the
 * defaults, the cloud, the desktop services and the take processor. Construction migrates old
 * settings, reads the fields silently and sends file writes to the store thread; start() then
 * settles the synced values and sets the key tap, the pill and the retries going. A set changes
 * the field, signals, writes the defaults and, for synced settings, pushes to the cloud. Pulls
 * from the cloud use the same setters with suppressCloudPush_ raised, so they don't echo. Status
 * lines share one queue and one timer.
 */
#include "app/controller/AppState.h"

#include "app/controller/AppSettings.h"
#include "app/controller/FailureTexts.h"
#include "kit/models/CleanupCatalog.h"
#include "kit/models/ModelCatalog.h"
#include "kit/models/ModelHealing.h"
#include "kit/models/ModelNotices.h"
#include "kit/models/STTCatalog.h"
#include "kit/platform/MainThread.h"
#include "kit/storage/SyncedSettings.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace lark {

// The comma expression at settingsMigrated_ runs the settings migration in the middle of member
// initialisation, so the stores built after it and the reads in the body meet migrated defaults.
// Moving that member below the stores would let them read the old state. The two callbacks given
// to the processor capture this and read the fields when called, not now.
AppState::AppState(Services services, Seams seams, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
    , seams_(std::move(seams))
    , legacyMigration_(services_.defaults, services_.keychain, services_.loginItem, services_.legacy,
                       services_.log)
    , settingsMigrated_((legacyMigration_.migrateSettings(), true))
    , vocabulary_(services_.libraryFolder, &services_.cloud)
    , history_(services_.libraryFolder, services_.defaults, &services_.cloud, services_.clock, nullptr,
               HistoryStore::Reading::later)
    , autoLearn_(services_.libraryFolder)
    , disabledApps_(services_.defaults)
    , recorder_(services_.audioEngines, services_.microphone, services_.timers, services_.recorderPause)
    , hotkey_(services_.keyTap, services_.log)
    , pendingTakes_(services_.libraryFolder, services_.clock)
    , processor_(
          this,
          TakeProcessor::Services{services_.keychain, services_.defaults, services_.http, services_.ledger,
                                  services_.clock, services_.timers, store_, services_.log,
                                  services_.transcriberWait},
          [this] { return pipelineSettings(); },
          [this](const ModelSwitch& change) { applyModelSwitch(change); }) {

    // Reading sets the fields without the effects of a set: nothing is written back.
    const Defaults& defaults = services_.defaults;
    tone_ = AppSettings::readTone(defaults);
    selectedModelID_ = AppSettings::readSelectedModelID(defaults);
    pillPosition_ = AppSettings::readPillPosition(defaults);
    hotkeyChoice_ = AppSettings::readHotkeyChoice(defaults);
    doubleTapEnabled_ = AppSettings::readDoubleTapEnabled(defaults);
    stripFiller_ = AppSettings::readStripFiller(defaults);
    falseStartMode_ = AppSettings::readFalseStartMode(defaults);
    cleanupModelID_ = AppSettings::readCleanupModelID(defaults);
    showDockIcon_ = AppSettings::readShowDockIcon(defaults);
    // The login item itself is asked, because this switch has no copy in the defaults.
    launchAtLogin_ = services_.loginItem.isEnabled();
    autoLearnEnabled_ = AppSettings::readAutoLearnEnabled(defaults);

    // The history's files are written in the road's order, behind the take's pending file and its kept
    // audio; the step that settles a take's pending file reads the result.
    history_.setWriter([this, written = historyWritten_](std::function<bool()> write) {
        // The result is stored when the queued job runs, not when it is queued, so it has to be
        // read by a later job on the same thread.
        store_.run([write = std::move(write), written] { *written = write(); });
    });
    // The dictionary's and the learned corrections' files too: no disk write waits on the main thread.
    const auto onStoreThread = [this](std::function<void()> write) { store_.run(std::move(write)); };
    vocabulary_.setWriter(onStoreThread);
    autoLearn_.setWriter(onStoreThread);
    // Read on the store thread, ahead of every write, once the event loop runs: a long history must
    // not hold up the tray icon and the key. Takes stored meanwhile are settled once it is in.
    QMetaObject::invokeMethod(
        this,
        [this] {
            history_.load([this](std::function<HistoryStore::Files()> read,
                                 std::function<void(HistoryStore::Files)> done) {
                store_.run<HistoryStore::Files>(this, std::move(read), std::move(done));
            });
        },
        Qt::QueuedConnection);
    connect(&history_, &HistoryStore::loaded, this, [this] {
        // The list is emptied before the loop starts, so an entry can't be settled twice and
        // additions made meanwhile don't disturb the container being walked.
        for (const auto& [path, saved] : std::exchange(settleAfterLoad_, {}))
            settlePendingTake(path, saved);
    });

    // The reason and the keys are not examined: every pull compares before it sets.
    connect(&services_.cloud, &CloudStore::didChangeExternally, this, [this] {
        pullToneFromCloud();
        pullSyncedSettings();
    });
    // Told once per cause; the store keeps trying, and every change stays here meanwhile.
    connect(&services_.cloud, &CloudStore::writesRefused, this,
            [this](CloudStore::Refusal reason) { followStatus(FailureTexts::syncPaused(reason)); });
    // Trust is known without asking; a change of the desktop's mind shows at once.
    connect(&services_.accessibility, &AccessibilityTrust::trustChanged, this,
            [this] { setAccessibilityTrusted(services_.accessibility.isTrusted()); });
}

AppState::~AppState() = default;

// Must run after construction, once the seams can be called with a complete object. The steps
// build on each other: synced values settle before the catalog can change them, keys are migrated
// before anything asks for one, and the retries come after the listeners are in place.
void AppState::start() {
    startDebugLog(services_.workspace, this, services_.log);
    services_.taskbar.setShownInTaskbar(showDockIcon_);
    if (seams_.connectEditWatcher) seams_.connectEditWatcher(*this);
    pullToneFromCloud();
    // Comes before the seeding, so that a model id taken from the defaults is already in canonical
    // form.
    reconcileStoredModelIDs();
    SyncedSettings::seedMissing(services_.defaults, services_.cloud);
    pullSyncedSettings();
    // Connected before the periodic refresh starts, so a catalog change it brings is not missed.
    connect(ModelCatalog::notifier(), &ModelCatalogNotifier::didChange, this, &AppState::healModelIDs);
    if (services_.catalogUpdater) services_.catalogUpdater->startPeriodicRefresh();
    // This raise comes before the keychain listeners below are connected; the direct hint refresh
    // and the first retry make up for it.
    if (legacyMigration_.migrateAPIKeys() > 0) raiseKeychainGeneration();
    refreshAccessibility(true);
    startKeyTap();
    if (seams_.createPill) seams_.createPill(*this);
    if (!isOnboarded(services_.defaults)) services_.windows.showOnboarding();
    // The hint names the hotkey and, if its key is missing, the speech model's provider, so it
    // depends on these three values. The direct call after the loop fills it for the first time.
    for (const auto changed : {&AppState::hotkeyChoiceChanged, &AppState::selectedModelIDChanged,
                               &AppState::keychainGenerationChanged})
        connect(this, changed, this, &AppState::refreshDictationHint);
    refreshDictationHint();
    // A key saved in the Setup Assistant or the settings sends the dictations that waited for it.
    connect(this, &AppState::keychainGenerationChanged, this, [this] {
        if (takeAwaitsKey_) scheduleRetry(0);
    });
    // Takes left pending by an earlier run go at once, or as soon as the history they join is read.
    if (history_.isLoaded())
        scheduleRetry(0);
    else
        connect(&history_, &HistoryStore::loaded, this, [this] { scheduleRetry(0); });
    connect(&services_.workspace, &Workspace::didWake, this, [this] { scheduleRetry(wakeRetryDelay); });
    // Last, after the tray icon and the key: the first dictation then finds the dictionary ready.
    vocabularyPreparer_.prepare(vocabulary_.entries());
    // The first preparation above covers the entries present now; this one repeats it after each
    // change.
    connect(&vocabulary_, &VocabularyStore::entriesChanged, this,
            [this] { vocabularyPreparer_.prepare(vocabulary_.entries()); });
}

// --- published state

void AppState::setDictation(DictationState state) {
    // An unchanged value returns before the signal, here and in the setters down to
    // setAccessibilityTrusted, so a listener that sets the same value again does not start a loop.
    if (state == dictation_) return;
    dictation_ = state;
    emit dictationChanged();
}

void AppState::setPillExpanded(bool expanded) {
    if (expanded == pillExpanded_) return;
    pillExpanded_ = expanded;
    emit pillExpandedChanged();
}

void AppState::setPillHovered(bool hovered) {
    if (hovered == pillHovered_) return;
    pillHovered_ = hovered;
    emit pillHoveredChanged();
    // Hovering also redraws the pill through the seam; expanding just signals.
    refreshPill();
}

void AppState::setStatusMessage(std::optional<QString> message) {
    if (message == statusMessage_) return;
    statusMessage_ = std::move(message);
    emit statusMessageChanged();
}

void AppState::setAccessibilityTrusted(bool trusted) {
    if (trusted == accessibilityTrusted_) return;
    accessibilityTrusted_ = trusted;
    emit accessibilityTrustedChanged();
}

// --- settings

void AppState::setTone(Tone tone) {
    // The setting setters share this shape: the signal needs a change, the write does not. With
    // nothing stored the tone reads as formal, so setTone(Tone::formal) emits nothing yet still
    // puts the choice into the defaults.
    if (tone != tone_) {
        tone_ = tone;
        emit toneChanged();
    }
    // Written after the signal, so a directly connected listener must read the field; the defaults
    // still hold the previous value at that point.
    services_.defaults.setString(AppSettings::toneKey, rawValue(tone));
    pushToCloud(AppSettings::cloudToneKey, rawValue(tone));
}

void AppState::setSelectedModelID(const QString& id) {
    if (id != selectedModelID_) {
        selectedModelID_ = id;
        emit selectedModelIDChanged();
    }
    // The id is stored as given. Callers that get one from outside, as pullSyncedSettings does,
    // make it canonical first.
    services_.defaults.setString(AppSettings::modelKey, id);
    pushToCloud(SyncedSettings::modelKey, id);
}

void AppState::setPillPosition(PillPosition position) {
    if (position != pillPosition_) {
        pillPosition_ = position;
        emit pillPositionChanged();
    }
    // Saved on this computer without a push to the cloud, like the hotkey, the double tap, the
    // dock icon and auto-learning.
    services_.defaults.setString(AppSettings::pillPositionKey, rawValue(position));
    refreshPill();
}

void AppState::setHotkeyChoice(HotkeyChoice choice) {
    if (choice != hotkeyChoice_) {
        hotkeyChoice_ = choice;
        emit hotkeyChoiceChanged();
    }
    services_.defaults.setString(AppSettings::hotkeyKey, rawValue(choice));
    // Passed on even when the choice is unchanged, so setting it again also sets the watched key
    // again.
    hotkey_.setWatchedKey(choice);
}

void AppState::setDoubleTapEnabled(bool enabled) {
    if (enabled != doubleTapEnabled_) {
        doubleTapEnabled_ = enabled;
        emit doubleTapEnabledChanged();
    }
    services_.defaults.setBoolean(AppSettings::doubleTapKey, enabled);
}

void AppState::setStripFiller(bool strip) {
    if (strip != stripFiller_) {
        stripFiller_ = strip;
        emit stripFillerChanged();
    }
    services_.defaults.setBoolean(AppSettings::stripFillerKey, strip);
    pushToCloud(SyncedSettings::stripFillerKey, strip);
}

void AppState::setFalseStartMode(FalseStartMode mode) {
    if (mode != falseStartMode_) {
        falseStartMode_ = mode;
        emit falseStartModeChanged();
    }
    services_.defaults.setString(AppSettings::falseStartModeKey, rawValue(mode));
    pushToCloud(SyncedSettings::falseStartModeKey, rawValue(mode));
}

void AppState::setCleanupModelID(const QString& id) {
    if (id != cleanupModelID_) {
        cleanupModelID_ = id;
        emit cleanupModelIDChanged();
    }
    services_.defaults.setString(AppSettings::cleanupModelKey, id);
    pushToCloud(SyncedSettings::cleanupModelKey, id);
}

void AppState::setShowDockIcon(bool show) {
    if (show != showDockIcon_) {
        showDockIcon_ = show;
        emit showDockIconChanged();
    }
    services_.defaults.setBoolean(AppSettings::showDockIconKey, show);
    services_.taskbar.setShownInTaskbar(show);
}

// Shows the wish first, then brings the desktop into line. If switching on fails, the field goes
// true and signals, then the call with registered = false sets it back and signals again. That
// inner call finds the field's value and the registration equal and stops, so the recursion ends.
void AppState::setLaunchAtLogin(bool enabled) {
    if (enabled != launchAtLogin_) {
        launchAtLogin_ = enabled;
        emit launchAtLoginChanged();
    }
    const bool registered = services_.loginItem.isEnabled();
    // When both already agree the backend is not touched; refreshLaunchAtLogin relies on this to
    // correct the field without registering anything.
    if (enabled == registered) return;
    QString error;
    const bool changed =
        enabled ? services_.loginItem.registerItem(&error) : services_.loginItem.unregisterItem(&error);
    // Nothing is reported: the switch simply shows the real state again.
    if (!changed) setLaunchAtLogin(registered);
}

void AppState::setAutoLearnEnabled(bool enabled) {
    if (enabled != autoLearnEnabled_) {
        autoLearnEnabled_ = enabled;
        emit autoLearnEnabledChanged();
    }
    services_.defaults.setBoolean(AppSettings::autoLearnKey, enabled);
}

void AppState::raiseKeychainGeneration() {
    // The number carries no meaning beyond having changed: each call signals, without a
    // comparison, because the keys themselves are not held here.
    ++keychainGeneration_;
    emit keychainGenerationChanged();
}

void AppState::raiseCatalogGeneration() {
    ++catalogGeneration_;
    emit catalogGenerationChanged();
}

void AppState::setTakeAwaitsKey(bool waits) {
    if (waits == takeAwaitsKey_) return;
    takeAwaitsKey_ = waits;
    emit takeAwaitsKeyChanged();
}

void AppState::pushToCloud(const QString& key, const QVariant& value) {
    // The flag is raised for the length of a pull. Without the check a value just received would
    // be sent back as this device's own change.
    if (!suppressCloudPush_) services_.cloud.setValue(key, value);
}

void AppState::refreshPill() {
    if (seams_.refreshPill) seams_.refreshPill();
}

// --- operations

void AppState::showStatus(const QString& text) {
    showStatuses({text});
}

// Shows the first text and queues the rest, replacing whatever was waiting before. With {A, B}, A
// shows at once, B after 4 s, and the line clears after 8 s. An empty list leaves the current line
// and its timer alone.
void AppState::showStatuses(QStringList texts) {
    if (texts.isEmpty()) return;
    setStatusMessage(texts.takeFirst());
    refreshPill();
    statusQueue_ = std::move(texts);
    // Replacing the handle cancels the earlier clear: the line clears 4 s after the last call, whatever
    // it holds by then.
    statusClearTask_ = services_.timers.schedule(statusSeconds, [this] {
        // The return matters: the nested call has just put a new timer in statusClearTask_, and
        // going on to the reset would cancel it and wipe the next text at once.
        if (!statusQueue_.isEmpty()) {
            showStatuses(std::exchange(statusQueue_, {}));
            return;
        }
        // An empty handle tells followStatus that no timer is left to empty the queue.
        statusClearTask_.reset();
        setStatusMessage(std::nullopt);
        refreshPill();
    });
}

// Waits its turn where showStatus would replace the line and drop the queue. If A has been up for
// 1 s when B comes, B appears 3 s later and stays its own 4 s.
void AppState::followStatus(const QString& text) {
    // Two dictations that met the same trouble tell it once.
    if (statusMessage_ == text || statusQueue_.contains(text)) return;
    // Both must hold before queueing, since the queue is emptied by the running timer alone. A
    // message standing without one is replaced, or the new text would wait for good.
    if (statusMessage_ && statusClearTask_)
        statusQueue_ << text;
    else
        showStatus(text);
}

// A stored but empty key counts as none. Unavailable stays apart from none, so a keyring that
// can't be read is not reported as a missing key.
KeyPresence AppState::keyPresence(const Keychain::Read& read) {
    switch (read.status) {
    case Keychain::Status::found:
        return read.key.isEmpty() ? KeyPresence::none : KeyPresence::found;
    case Keychain::Status::notFound:
        return KeyPresence::none;
    case Keychain::Status::unavailable:
        return KeyPresence::unavailable;
    }
    // Reached only by a status outside the named ones; it is then treated as unreadable, not as
    // missing.
    return KeyPresence::unavailable;
}

// The read goes to the keychain's lane, so the caller does not wait for the keyring and must carry
// on in answer. The job captures the keychain and the account but not this object's fields, which
// may change while it runs.
void AppState::checkKey(const QString& account, std::function<void(KeyPresence)> answer) {
    Keychain& keychain = services_.keychain;
    runInBackground<KeyPresence>(
        this, [&keychain, account] { return keyPresence(keychain.get(account)); }, std::move(answer),
        keychain.lane());
}

void AppState::refreshDictationHint() {
    const STTModel model = STTCatalog::model(selectedModelID_).value_or(STTCatalog::defaultModel());
    const QString key = displayName(hotkeyChoice_);
    // The hotkey's name and the provider are fixed when the question is asked, so the hint fits
    // the key that was looked up. Only a certain none names the provider; an unavailable keyring
    // gives a hint without a warning.
    speechModelHasKey([this, key, provider = model.provider](KeyPresence presence) {
        MainWindowModel::DictationHint hint{key, std::nullopt};
        if (presence == KeyPresence::none) hint.missingKeyProvider = displayName(provider);
        services_.mainWindow.setDictationHint(hint);
    });
}

void AppState::speechModelHasKey(std::function<void(KeyPresence)> answer) {
    // An id the catalog does not know falls back to the default model, so the answer then concerns
    // that model's provider.
    const STTModel model = STTCatalog::model(selectedModelID_).value_or(STTCatalog::defaultModel());
    checkKey(keychainAccount(model.provider), std::move(answer));
}

void AppState::cleanupModelHasKey(std::function<void(KeyPresence)> answer) {
    const CleanupModel model =
        CleanupCatalog::model(cleanupModelID_).value_or(CleanupCatalog::defaultModel());
    checkKey(keychainAccount(model.provider), std::move(answer));
}

void AppState::refreshAccessibility(bool prompt) {
    AccessibilityTrust& trust = services_.accessibility;
    // With prompt the desktop is asked for trust, otherwise its current answer is read; both end
    // in the same field and signal.
    setAccessibilityTrusted(prompt ? trust.requestTrust() : trust.isTrusted());
}

void AppState::refreshLaunchAtLogin() {
    const bool registered = services_.loginItem.isEnabled();
    // Passes the value just read from the login item, so the setter updates the field and normally
    // stops before registering.
    if (registered != launchAtLogin_) setLaunchAtLogin(registered);
}

// Called by the processor and by healModelIDs. The comparison with fromID protects a choice made
// meanwhile: for a switch from A to B, a user who has already picked C keeps C.
void AppState::applyModelSwitch(const ModelSwitch& change) {
    // An id that already moved on is left alone.
    if (change.kind == ModelSwitch::Kind::cleanup) {
        if (cleanupModelID_ == change.fromID) setCleanupModelID(change.toID);
    } else if (selectedModelID_ == change.fromID) {
        setSelectedModelID(change.toID);
    }
    // Raised even when neither id moved. The notice is taken from the defaults, so the text shown
    // comes from there and not from this change.
    raiseCatalogGeneration();
    if (const std::optional<ModelSwitch> unshown = ModelNotices::takeUnshown(services_.defaults))
        showStatus(unshown->message);
}

TakeProcessor::Settings AppState::pipelineSettings() const {
    // The braces fill the struct by position, so this order must follow its declaration. The
    // processor gets here through the callback given at construction and sees the fields as they
    // are at that moment.
    return {stripFiller_, falseStartMode_, cleanupModelID_, vocabulary_.entries(), tone_};
}

QString AppState::friendlyError(const std::exception& error, STTProvider provider) const {
    return FailureTexts::friendlyError(error, provider, services_.network.connectivity());
}

// Rethrows to recover the exception's type, then leaves the wording to the overload above. The
// pointer must hold an exception, as std::rethrow_exception requires.
QString AppState::friendlyError(const std::exception_ptr& error, STTProvider provider) const {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return friendlyError(caught, provider);
    } catch (...) {
    }
    // Left for thrown objects that don't derive from std::exception and so have no text to work
    // from.
    return QStringLiteral("Unknown error");
}

QString AppState::timingText(double transcriptionSeconds, double pipelineSeconds) {
    return FailureTexts::timingText(transcriptionSeconds, pipelineSeconds);
}

// --- start-up and outside changes

void AppState::pullToneFromCloud() {
    const QVariant stored = services_.cloud.object(AppSettings::cloudToneKey);
    // A missing value is an invalid QVariant and stops here too. Checking the type first keeps
    // toString from turning, say, a number into text.
    if (stored.typeId() != QMetaType::QString) return;
    const std::optional<Tone> pulled = fromRawValue<Tone>(stored.toString());
    if (!pulled || *pulled == tone_) return;
    // Puts the previous flag back on leaving the scope, by whatever path. The setter still signals
    // and writes the defaults; just the push is held back.
    QScopedValueRollback suppress(suppressCloudPush_, true);
    setTone(*pulled);
}

// One guard covers the four settings, and each is judged alone: a missing, wrongly typed or
// unknown value leaves that setting as it is and the others are still read.
void AppState::pullSyncedSettings() {
    QScopedValueRollback suppress(suppressCloudPush_, true);
    const CloudStore& cloud = services_.cloud;

    // Model ids are applied in their canonical form but never written back: a pull that wrote to the
    // cloud would reach every other device as a change of its own.
    const QVariant model = cloud.object(SyncedSettings::modelKey);
    if (model.typeId() == QMetaType::QString) {
        const QString canonical = STTCatalog::canonicalID(model.toString());
        // If the cloud holds an old id whose canonical form is already selected, nothing is set
        // and the cloud keeps the old id.
        if (canonical != selectedModelID_) setSelectedModelID(canonical);
    }

    const QVariant strip = cloud.object(SyncedSettings::stripFillerKey);
    // The strict type check comes before toBool, which would also accept a number or a string,
    // reading 1 as true.
    if (strip.typeId() == QMetaType::Bool && strip.toBool() != stripFiller_) setStripFiller(strip.toBool());

    const QVariant mode = cloud.object(SyncedSettings::falseStartModeKey);
    if (mode.typeId() == QMetaType::QString) {
        const std::optional<FalseStartMode> pulled = fromRawValue<FalseStartMode>(mode.toString());
        if (pulled && *pulled != falseStartMode_) setFalseStartMode(*pulled);
    }

    const QVariant cleanup = cloud.object(SyncedSettings::cleanupModelKey);
    if (cleanup.typeId() == QMetaType::QString) {
        const QString canonical = CleanupCatalog::canonicalID(cleanup.toString());
        if (canonical != cleanupModelID_) setCleanupModelID(canonical);
    }
}

// Writes the canonical ids over older stored forms, straight into the defaults: the fields already
// hold them, so there is nothing to signal or push. With nothing stored it writes nothing, which
// leaves the setting free to follow the catalog's default.
void AppState::reconcileStoredModelIDs() {
    Defaults& defaults = services_.defaults;
    if (const auto stored = defaults.string(AppSettings::modelKey); stored && *stored != selectedModelID_)
        defaults.setString(AppSettings::modelKey, selectedModelID_);
    if (const auto stored = defaults.string(AppSettings::cleanupModelKey);
        stored && *stored != cleanupModelID_)
        defaults.setString(AppSettings::cleanupModelKey, cleanupModelID_);
}

// Runs on each catalog change. The two kinds are checked independently, so one change can switch
// both models, each through applyModelSwitch and its notice.
void AppState::healModelIDs() {
    Defaults& defaults = services_.defaults;
    if (auto change = ModelHealing::catalogSwitch(ModelSwitch::Kind::transcription, selectedModelID_,
                                                  defaults, services_.clock))
        applyModelSwitch(*change);
    if (auto change = ModelHealing::catalogSwitch(ModelSwitch::Kind::cleanup, cleanupModelID_, defaults,
                                                  services_.clock))
        applyModelSwitch(*change);
    // Needed for a change that switches nothing, since listeners must still learn of the new
    // catalog. With two switches the generation rises three times, which does no harm to a plain
    // counter.
    raiseCatalogGeneration();
}

} // namespace lark
