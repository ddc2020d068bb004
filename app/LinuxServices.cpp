/*
 * Builds the Linux backends as members of one object and hands them to the application state as a
 * single bundle. The constructor picks the real backend or the caller's replacement for secrets,
 * audio and insertion, forwards sleep and wake to the workspace, and logs a missing bus instead of
 * failing. services() then names these same members, so the state and this object work on shared
 * instances.
 */
#include "app/LinuxServices.h"

#include "app/controller/DebugLog.h"
#include "kit/net/ServiceAddresses.h"

#include <QCoreApplication>

namespace lark {

// Members are built in the order the header declares them, not the order written here. A member
// handed to another's constructor must therefore be declared above it: keyring before keychain,
// spellChecker before lexicon, inserter and editWatcher before desktopInsertion.
LinuxServices::LinuxServices(Options options)
    : libraryFolder(options.libraryFolder)
    , defaults(options.defaultsFile)
    , cloud(options.cloudFolder)
    , keychain(options.secrets ? *options.secrets : keyring)
    , audioEngines(options.audioEngines ? *options.audioEngines : soundServer)
    , ledger(defaults)
    , catalogUpdater(defaults, http, ServiceAddresses::baseURL(Service::server), Clock::system(), debugLog)
    , loginItem(QStringLiteral("wordlark"), QCoreApplication::applicationFilePath())
    , mainWindow(defaults)
    , lexicon(spellChecker)
    , inserter(accessibilityTree, keyboard, pasteboard, workspace, timers, insertLog)
    , editWatcher(accessibilityTree, workspace, lexicon, timers, insertLog)
    , desktopInsertion(inserter, editWatcher)
    , insertion(options.insertion ? *options.insertion : desktopInsertion) {
    QObject::connect(&sleepMonitor, &LogindSleepMonitor::willSleep, &workspace, &Workspace::willSleep);
    QObject::connect(&sleepMonitor, &LogindSleepMonitor::didWake, &workspace, &Workspace::didWake);
    // A missing or silent peer leaves its feature off; the log says which and why.
    if (!sleepMonitor.isListening())
        debugLog(QStringLiteral("no system bus: sleep and wake are not noticed"));
    QObject::connect(&network, &NetworkManagerStatus::unavailable, [](const QString& reason) {
        debugLog(reason + QStringLiteral(": the network state is unknown"));
    });
    // The login item is emplaced first because legacy keeps a pointer to it. The pointer stays
    // good since this object can't be copied and the optional is not filled again.
    if (const std::optional<QString> prefix = LegacyMigration::legacyBundlePrefix()) {
        legacyLoginItem.emplace(LegacyMigration::legacyName(*prefix), QString());
        legacy = LegacyMigration::Legacy{*prefix, LegacyMigration::standardDefaultsFilePath(*prefix),
                                         &*legacyLoginItem};
    }
}

// The copyText closure captures this, so the bundle must not be used after this object is gone.
AppState::Services LinuxServices::services(WindowOpeners& windows) {
    return AppState::Services{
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
        .editWatch = desktopInsertion,
        // Plain text in place of whatever the clipboard held.
        .copyText =
            [this](const QString& text) { pasteboard.setText(text, false, PasteSelections::clipboard); },
        .catalogUpdater = &catalogUpdater,
        .legacy = legacy,
        .libraryFolder = libraryFolder,
        .http = http,
        .ledger = &ledger,
    };
}

} // namespace lark
