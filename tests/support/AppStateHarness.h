#pragma once

#include "app/controller/AppState.h"
#include "tests/support/FakeAccessibilityTrust.h"
#include "tests/support/FakeAudioEngine.h"
#include "tests/support/FakeCloudStore.h"
#include "tests/support/FakeEditWatch.h"
#include "tests/support/FakeKeyTap.h"
#include "tests/support/FakeLoginItem.h"
#include "tests/support/FakeNetworkStatus.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FakeTaskbarPresence.h"
#include "tests/support/FakeTextInsertion.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/FakeWindowOpeners.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThreadPool>

#include <memory>

namespace lark::test {

// An application state on fakes: defaults in a temporary file, the stores in a temporary library
// folder, one device of a fake cloud, an in-memory keyring, a key tap the test presses, time that
// moves only when the test moves it, and the debug log's lines collected in `log`.
class AppStateHarness {
public:
    AppStateHarness() = default;
    ~AppStateHarness() {
        state.reset();
        // Keyring reads and requests still running use the fakes below.
        QThreadPool::globalInstance()->waitForDone();
    }
    AppStateHarness(const AppStateHarness&) = delete;
    AppStateHarness& operator=(const AppStateHarness&) = delete;

    AppState::Services services() {
        return AppState::Services{
            .defaults = defaults,
            .cloud = cloudStore,
            .keychain = keychainOverride ? *keychainOverride : keychain,
            .audioEngines = engines,
            .microphone = microphone,
            .loginItem = loginItem,
            .accessibility = accessibility,
            .workspace = workspace,
            .network = network,
            .taskbar = taskbar,
            .mainWindow = mainWindow,
            .windows = windows,
            .timers = timers,
            .keyTap = keyTapOverride ? *keyTapOverride : keyTap,
            .insertion = insertion,
            .editWatch = editWatch,
            .copyText = [this](const QString& text) { copied << text; },
            .catalogUpdater = catalogUpdater,
            .legacy = legacy,
            .libraryFolder = folder.file("library"),
            .clock = clock,
            .log = [this](const QString& line) { log << line; },
            .recorderPause = recorderPause,
            .http = http,
            .ledger = &ledger,
            // The transcription's one retry comes at once.
            .transcriberWait = [](std::chrono::milliseconds) {},
        };
    }

    // Builds the state (again) from what the fakes and the defaults hold now.
    AppState& make() {
        state.reset();
        state = std::make_unique<AppState>(services(), seams);
        settle(); // the history is read
        return *state;
    }

    // Lets the store thread finish the files the state asked for, and their answers reach the state.
    void settle() {
        if (!state) return;
        // Idle twice in a row: a job that ends just after the events were processed has its answer
        // taken by the next round.
        for (int idle = 0; idle < 2;) {
            state->storeThread().waitForIdle();
            QCoreApplication::processEvents();
            idle = state->storeThread().waitForIdle(QDeadlineTimer(0)) ? idle + 1 : 0;
        }
    }

    TempFolder folder;
    Defaults defaults{folder.file("config/defaults.json")};
    FakeCloud cloud;
    FakeCloudStore cloudStore{cloud};
    FakeSecretStore secrets;
    Keychain keychain{secrets, QStringLiteral("lark")};
    Keychain* keychainOverride = nullptr; // used instead of `keychain` when set
    FakeAudioEngineFactory engines;
    GrantedMicrophoneAccess microphone;
    FakeLoginItem loginItem;
    FakeAccessibilityTrust accessibility;
    FakeWorkspace workspace;
    FakeNetworkStatus network;
    FakeTaskbarPresence taskbar;
    MainWindowModel mainWindow{defaults};
    FakeWindowOpeners windows;
    TestClock clock{QDateTime(QDate(2025, 3, 2), QTime(9, 0), Qt::UTC)};
    FakeTimers timers{&clock};
    FakeKeyTap keyTap;
    KeyTap* keyTapOverride = nullptr; // used instead of `keyTap` when set
    FakeTextInsertion insertion;
    FakeEditWatch editWatch;
    QStringList copied; // what went to the clipboard
    HttpClient http;
    UsageLedger ledger{defaults, clock};
    AudioRecorder::Pause recorderPause = [](double) {}; // between the recorder's start attempts
    std::optional<LegacyMigration::Legacy> legacy;
    QStringList log;
    AppState::Seams seams;
    ModelCatalogUpdater* catalogUpdater = nullptr;
    std::unique_ptr<AppState> state;
};

// Cloud writes of the settings (the stores upload their own keys).
inline int settingWrites(const FakeCloud& cloud) {
    int writes = 0;
    for (const char* key :
         {"lark.tone", "lark.model", "lark.stripFiller", "lark.falseStartMode", "lark.cleanupModel"})
        writes += cloud.writes.value(QString::fromLatin1(key));
    return writes;
}

} // namespace lark::test
