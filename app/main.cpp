#include "app/TrayIcon.h"
#include "app/controller/AppState.h"
#include "app/controller/DebugLog.h"
#include "app/controller/LegacyMigration.h"
#include "app/platform/QtTimers.h"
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
#include "platform/linux/dbus/NetworkManagerStatus.h"
#include "platform/linux/keyring/LibsecretStore.h"
#include "platform/linux/logind/LogindSleepMonitor.h"
#include "platform/linux/pulse/PulseAudioEngine.h"
#include "platform/linux/signals/QuitOnTermination.h"
#include "platform/linux/x11/X11KeyTap.h"
#include "platform/linux/x11/X11Workspace.h"

#include <QApplication>
#include <QClipboard>
#include <QThreadPool>

#include <cstdio>
#include <optional>

namespace {

// Remembers the setting for the windows to come.
class RememberedTaskbarPresence final : public lark::TaskbarPresence {
public:
    void setShownInTaskbar(bool shown) override { shown_ = shown; }

private:
    bool shown_ = true;
};

// Until the text inserter and the edit watcher are wired, every dictation goes to the clipboard and the
// main window, and no field is watched.
class ClipboardOnlyInsertion final : public lark::TextInsertion, public lark::EditWatch {
public:
    void insert(const QString&, Done done) override { done({}); }
    void enableManualAccessibility() override {}
    void watch(const std::any&, const QString&) override {}
};

// The windows come later; until then an opening is only reported.
class PendingWindowOpeners final : public lark::WindowOpeners {
public:
    void showMainWindow(std::optional<lark::MainSection>, std::optional<QUuid>, lark::WindowFocus) override {
        report("main");
    }
    void revealInMainWindow(const QUuid&) override {}
    void showOnboarding() override { report("onboarding"); }
    void showSettings() override { report("settings"); }

private:
    static void report(const char* window) {
        std::fprintf(stderr, "Wordlark: the %s window is not built yet.\n", window);
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wordlark"));
    QApplication::setQuitOnLastWindowClosed(false);
    lark::QuitOnTermination quitOnTermination;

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
    RememberedTaskbarPresence taskbar;
    lark::MainWindowModel mainWindow(defaults);
    PendingWindowOpeners windows;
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

    lark::TrayIcon tray;
    if (!tray.show())
        std::fprintf(stderr, "Wordlark: this desktop has no system tray; running without the tray icon.\n");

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
        .keyTap = keyTap,
        .insertion = insertion,
        .editWatch = insertion,
        // Plain text in place of whatever the clipboard held.
        .copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); },
        .catalogUpdater = &catalogUpdater,
        .legacy = legacy,
        .http = http,
        .ledger = &ledger,
    });
    state.start();

    const int result = QApplication::exec();
    // Keyring reads and desktop-entry reads may still run in the background; they use the objects above.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
