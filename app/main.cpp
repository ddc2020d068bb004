#include "app/controller/AppState.h"
#include "app/controller/DebugLog.h"
#include "app/controller/LegacyMigration.h"
#include "app/pill/PillController.h"
#include "app/platform/QtTimers.h"
#include "app/tray/SingleInstance.h"
#include "app/tray/TrayIcon.h"
#include "app/tray/TrayMenu.h"
#include "app/windows/AppWindows.h"
#include "app/windows/KeptAudioPlayer.h"
#include "app/windows/MainWindowModel.h"
#include "kit/keys/Keychain.h"
#include "kit/models/ModelCatalogUpdater.h"
#include "kit/net/HttpClient.h"
#include "kit/net/ServiceAddresses.h"
#include "kit/platform/MicrophoneAccess.h"
#include "kit/storage/Defaults.h"
#include "kit/storage/UsageLedger.h"
#include "platform/linux/atspi/AtspiAccessibilityTrust.h"
#include "platform/linux/autostart/AutostartLoginItem.h"
#include "platform/linux/cloudstore/FileCloudStore.h"
#include "platform/linux/dbus/FreedesktopOpener.h"
#include "platform/linux/dbus/NetworkManagerStatus.h"
#include "platform/linux/keyring/LibsecretStore.h"
#include "platform/linux/logind/LogindSleepMonitor.h"
#include "platform/linux/pulse/PulseAudioEngine.h"
#include "platform/linux/pulse/PulseAudioOutput.h"
#include "platform/linux/signals/QuitOnTermination.h"
#include "platform/linux/x11/X11DesktopStacking.h"
#include "platform/linux/x11/X11KeyTap.h"
#include "platform/linux/x11/X11TaskbarPresence.h"
#include "platform/linux/x11/X11Workspace.h"

#include <QApplication>
#include <QClipboard>
#include <QThreadPool>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Until the text inserter and the edit watcher are wired, every dictation goes to the clipboard and the
// main window, and no field is watched.
class ClipboardOnlyInsertion final : public lark::TextInsertion, public lark::EditWatch {
public:
    void insert(const QString&, Done done) override { done({}); }
    void enableManualAccessibility() override {}
    void watch(const std::any&, const QString&) override {}
};

// The windows still to come; until then an opening is only reported.
void reportPendingWindow(const char* window) {
    std::fprintf(stderr, "Wordlark: the %s window is not built yet.\n", window);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wordlark"));
    QApplication::setQuitOnLastWindowClosed(false);
    lark::QuitOnTermination quitOnTermination;

    // --- one Wordlark per session: a second launch shows the first one's window and ends
    lark::SingleInstance instance;
    if (instance.claim() == lark::SingleInstance::Role::second) {
        std::fprintf(stderr, "%s\n", qPrintable(lark::SingleInstance::handedOverMessage()));
        return 0;
    }

    lark::Defaults defaults(lark::Defaults::standardFilePath());
    lark::FileCloudStore cloud;
    lark::LibsecretStore secrets;
    lark::Keychain keychain(secrets);
    lark::PulseAudioEngineFactory audioEngines;
    lark::GrantedMicrophoneAccess microphone;
    lark::HttpClient http;
    lark::UsageLedger ledger(defaults);
    lark::ModelCatalogUpdater catalogUpdater(defaults, http,
                                             lark::ServiceAddresses::baseURL(lark::Service::server),
                                             lark::Clock::system(), lark::debugLog);
    lark::X11KeyTap keyTap;
    lark::X11Workspace workspace;
    // The computer's sleep and wake reach the controller as the workspace's.
    lark::LogindSleepMonitor sleepMonitor;
    QObject::connect(&sleepMonitor, &lark::LogindSleepMonitor::willSleep, &workspace,
                     &lark::Workspace::willSleep);
    QObject::connect(&sleepMonitor, &lark::LogindSleepMonitor::didWake, &workspace,
                     &lark::Workspace::didWake);
    lark::AutostartLoginItem loginItem(QStringLiteral("wordlark"), QCoreApplication::applicationFilePath());
    lark::AtspiAccessibilityTrust accessibility;
    lark::NetworkManagerStatus network;
    lark::X11TaskbarPresence taskbar;
    lark::MainWindowModel mainWindow(defaults);
    // --- the windows
    lark::PulseAudioOutput audioOutput;
    lark::KeptAudioPlayer keptAudio(audioOutput);
    lark::FreedesktopOpener opener;
    lark::AppWindows windows(mainWindow, keptAudio, opener, defaults,
                             {
                                 .showOnboarding = [] { reportPendingWindow("onboarding"); },
                                 .showSettings = [] { reportPendingWindow("settings"); },
                                 .showAbout = [] { reportPendingWindow("About"); },
                                 .showUserGuide = [] { reportPendingWindow("user guide"); },
                                 .makeDictionary = {},
                                 .makeUsage = {},
                             });
    lark::QtTimers timers;
    ClipboardOnlyInsertion insertion;

    // An earlier version's settings, keys and login item, when the build names one.
    std::optional<lark::AutostartLoginItem> legacyLoginItem;
    std::optional<lark::LegacyMigration::Legacy> legacy;
    if (const std::optional<QString> prefix = lark::LegacyMigration::legacyBundlePrefix()) {
        legacyLoginItem.emplace(lark::LegacyMigration::legacyName(*prefix), QString());
        legacy = lark::LegacyMigration::Legacy{
            *prefix, lark::LegacyMigration::standardDefaultsFilePath(*prefix), &*legacyLoginItem};
    }

    // The pill joins at start-up; it goes before the state, as its last events still write to it.
    lark::X11DesktopStacking desktopStacking;
    std::unique_ptr<lark::PillController> pill;
    lark::AppState::Seams seams;
    seams.createPill = [&pill, &windows, &desktopStacking](lark::AppState& state) {
        pill = std::make_unique<lark::PillController>(
            state,
            lark::PillActions{.startHandsFree = [&state] { state.beginDictation(true); },
                              .finishTake = [&state] { state.finishTake(); }},
            windows, desktopStacking);
        pill->update();
        pill->show();
    };
    seams.refreshPill = [&pill] {
        if (pill) pill->update();
    };

    lark::AppState state(
        lark::AppState::Services{
            .defaults = defaults,
            .cloud = cloud,
            .keychain = keychain,
            .audioEngines = audioEngines,
            .microphone = microphone,
            .loginItem = loginItem,
            .accessibility = accessibility,
            .workspace = workspace,
            .network = network,
            .taskbar = taskbar,
            .mainWindow = mainWindow,
            .windows = windows,
            .timers = timers,
            .keyTap = keyTap,
            .insertion = insertion,
            .editWatch = insertion,
            // Plain text in place of whatever the clipboard held.
            .copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); },
            .catalogUpdater = &catalogUpdater,
            .legacy = legacy,
            .http = http,
            .ledger = &ledger,
        },
        std::move(seams));

    windows.attach(state);

    // --- the tray icon and its menu; a tray click and a second launch both open the main window
    const auto reopen = [&windows] { windows.showMainWindow(std::nullopt, std::nullopt); };
    QObject::connect(&instance, &lark::SingleInstance::activated, reopen);
    lark::TrayMenu trayMenu(
        state, windows,
        {
            .beginDictation = [&state](bool handsFree) { state.beginDictation(handsFree); },
            .finishTake = [&state] { state.finishTake(); },
            .discardTake = [&state] { state.discardTake(); },
            .availableUpdate = {},
            .installUpdate = {},
            .showUserGuide = [&windows] { windows.showUserGuide(); },
            .showAbout = [&windows] { windows.showAbout(); },
            .quit = {},
        });
    lark::TrayIcon tray(state, trayMenu.menu(), reopen);
    if (!tray.show())
        std::fprintf(
            stderr,
            "Wordlark: this desktop has no system tray yet; the tray icon appears when one starts.\n");

    state.start();

    const int result = QApplication::exec();
    pill.reset();
    // Keyring reads and desktop-entry reads may still run in the background; they use the objects above.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
