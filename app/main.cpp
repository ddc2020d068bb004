#include "app/controller/AppState.h"
#include "app/controller/DebugLog.h"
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
#include "platform/linux/cloudstore/FileCloudStore.h"
#include "platform/linux/dbus/FreedesktopOpener.h"
#include "platform/linux/keyring/LibsecretStore.h"
#include "platform/linux/pulse/PulseAudioEngine.h"
#include "platform/linux/pulse/PulseAudioOutput.h"
#include "platform/linux/signals/QuitOnTermination.h"
#include "platform/linux/x11/X11TaskbarPresence.h"

#include <QApplication>
#include <QThreadPool>

#include <cstdio>

namespace {

// Stand-ins for the desktop services whose backends are not wired yet: nothing is in front, the
// computer never sleeps, there is no login item, no accessibility and no word from the network.
class NoWorkspace final : public lark::Workspace {
public:
    std::optional<lark::FrontmostApp> frontmostApplication() const override { return std::nullopt; }
};

class NoLoginItem final : public lark::LoginItem {
public:
    bool isEnabled() const override { return false; }
    bool registerItem(QString* error) override { return refuse(error); }
    bool unregisterItem(QString* error) override { return refuse(error); }

private:
    static bool refuse(QString* error) {
        if (error) *error = QStringLiteral("Starting at login is not available yet.");
        return false;
    }
};

class NoAccessibilityTrust final : public lark::AccessibilityTrust {
public:
    bool isTrusted() const override { return false; }
    bool requestTrust() override { return false; }
    QString missingReason() const override { return QStringLiteral("Accessibility is not available yet."); }
};

class UnknownNetworkStatus final : public lark::NetworkStatus {
public:
    lark::Connectivity connectivity() const override { return lark::Connectivity::unknown; }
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
    lark::ModelCatalogUpdater catalogUpdater(defaults, http,
                                             lark::ServiceAddresses::baseURL(lark::Service::server),
                                             lark::Clock::system(), lark::debugLog);
    NoWorkspace workspace;
    NoLoginItem loginItem;
    NoAccessibilityTrust accessibility;
    UnknownNetworkStatus network;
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

    lark::AppState state(lark::AppState::Services{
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
        .catalogUpdater = &catalogUpdater,
    });

    windows.attach(state);

    // --- the tray icon and its menu; a tray click and a second launch both open the main window
    const auto reopen = [&windows] { windows.showMainWindow(std::nullopt, std::nullopt); };
    QObject::connect(&instance, &lark::SingleInstance::activated, reopen);
    lark::TrayMenu trayMenu(state, windows,
                            {
                                .beginDictation = {},
                                .finishTake = {},
                                .discardTake = {},
                                .availableUpdate = {},
                                .installUpdate = {},
                                .showUserGuide = [&windows] { windows.showUserGuide(); },
                                .showAbout = [&windows] { windows.showAbout(); },
                                .quit = {},
                            });
    lark::TrayIcon tray(state, trayMenu.menu(), reopen);
    if (!tray.show())
        std::fprintf(stderr, "Wordlark: this desktop has no system tray yet; the tray icon appears when one starts.\n");

    state.start();

    const int result = QApplication::exec();
    // Keyring reads may still run in the background; they use the keychain above.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
