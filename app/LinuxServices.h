#pragma once

#include "app/controller/AppState.h"
#include "app/controller/AutoLearnWatcher.h"
#include "app/controller/DesktopInsertion.h"
#include "app/controller/LegacyMigration.h"
#include "app/controller/MainWindowModel.h"
#include "app/controller/TextInserter.h"
#include "app/platform/QtTimers.h"
#include "kit/dictionary/SystemLexicon.h"
#include "kit/keys/Keychain.h"
#include "kit/models/ModelCatalogUpdater.h"
#include "kit/net/HttpClient.h"
#include "kit/platform/MicrophoneAccess.h"
#include "kit/storage/Defaults.h"
#include "kit/storage/LarkPaths.h"
#include "kit/storage/UsageLedger.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/atspi/AtspiAccessibilityTrust.h"
#include "platform/linux/autostart/AutostartLoginItem.h"
#include "platform/linux/clipboard/QtPasteboard.h"
#include "platform/linux/cloudstore/FileCloudStore.h"
#include "platform/linux/dbus/NetworkManagerStatus.h"
#include "platform/linux/keyring/LibsecretStore.h"
#include "platform/linux/logind/LogindSleepMonitor.h"
#include "platform/linux/pulse/PulseAudioEngine.h"
#include "platform/linux/spell/EnchantSpellChecker.h"
#include "platform/linux/x11/X11KeyTap.h"
#include "platform/linux/x11/X11TaskbarPresence.h"
#include "platform/linux/x11/X11Workspace.h"
#include "platform/linux/x11/XTestKeyboard.h"

#include <QString>

#include <optional>
#include <string_view>

namespace lark {

// Every thread of the program by the name /proc/PID/task/*/comm, top and gdb show (the kernel keeps 15
// characters of a name), and what lives on it. The store, sync, keyring and learning threads start with
// their first job, the probes' with the start and the quit's with the quit; the others with their object.
inline constexpr std::string_view threadMap[] = {
    // The main thread, named after the program: AppState and everything it owns in memory (settings,
    // history, dictionary, take state), the windows, the pill and the tray, timers, Defaults' values,
    // FileCloudStore's values and folder watch, the workspace, NetworkManagerStatus, LogindSleepMonitor,
    // the accessibility switch (AtspiAccessibilityTrust), the clipboard, the text inserter and the edit
    // watcher. It waits on no process, disk or network: D-Bus calls are asynchronous or bounded to about
    // a second at start-up, the toolkit's own included (ToolkitServicesProbe).
    "wordlark",
    // The recorder's requests to the sound server (CaptureThread); conversion to 16 kHz block by block.
    "wl-capture",
    // libpulse's event thread for the recording stream (PulseConnection).
    "wl-capture-io",
    // libpulse's event thread of kept audio's playback (PulseAudioOutput).
    "wl-playback",
    // X11KeyTap's own X connection: answers grabs at once, queues key events to main.
    "wl-keytap",
    // AtspiAccessibility: every AT-SPI call, on its own GLib main context.
    "wl-a11y",
    // AppState's StoreThread: pending takes, kept audio and history writes, in order.
    "wl-store",
    // FileCloudStore's writer: the sync folder's background writes, in order.
    "wl-sync",
    // Keychain's lane: every background keyring read and write (libsecret), so an unlock prompt nobody
    // answers holds back only keyring work.
    "wl-keyring",
    // Defaults' writer: the settings file's writes.
    "wl-settings",
    // AutoLearnWatcher's pool of one: the diff of a watched field, in order.
    "wl-learn-diff",
    // ToolkitServicesProbe: the start's bounded questions to the accessibility bus and to the
    // StatusNotifierWatcher; either may wait on a mute service for the rest of the toolkit's 25 s.
    "wl-a11y-probe",
    "wl-tray-probe",
    // Only while quitting: ends the process when the quit's budget has passed.
    "wl-quit",
    // Qt's shared pool: requests (transcription, cleanup, usage, catalog, updates), the dictation
    // pipeline, the clipboard's snapshot, spell suggestions and installed-application reads; libcurl's
    // resolver threads take the name of the thread that asks.
    "Thread (pooled)",
    // Qt's own: the X connection's event reader, and the session and system buses' connections.
    "QXcbEventQueue",
    "QDBusConnection",
    // GLib's, for libatspi and libsecret: its worker context and the D-Bus connections' thread.
    "gmain",
    "gdbus",
};

// The application state's services on the Linux desktop's real backends, put together once: the
// program runs on them, and the benchmarks measure the dictation road through them. Needs a
// QGuiApplication (the clipboard, the taskbar). The windows are the caller's; everything here outlives
// the state built on it.
class LinuxServices {
public:
    struct Options {
        QString defaultsFile = Defaults::standardFilePath();
        QString cloudFolder = FileCloudStore::defaultFolder();
        QString libraryFolder = LarkPaths::appSupport();
        // In place of the keyring, the sound server and the insertion, for a benchmark that scripts or
        // times them; null: the real ones. Each must outlive these services.
        SecretStore* secrets = nullptr;
        AudioEngineFactory* audioEngines = nullptr;
        TextInsertion* insertion = nullptr;
    };

    explicit LinuxServices(Options options);
    LinuxServices()
        : LinuxServices(Options{}) {}

    LinuxServices(const LinuxServices&) = delete;
    LinuxServices& operator=(const LinuxServices&) = delete;

    // What the state works with; `windows` opens the caller's windows.
    AppState::Services services(WindowOpeners& windows);

    // Where the stores keep their files.
    const QString libraryFolder;
    Defaults defaults;
    FileCloudStore cloud;
    LibsecretStore keyring;
    Keychain keychain;
    PulseAudioEngineFactory soundServer;
    AudioEngineFactory& audioEngines;
    GrantedMicrophoneAccess microphone;
    HttpClient http;
    UsageLedger ledger;
    ModelCatalogUpdater catalogUpdater;
    X11KeyTap keyTap;
    X11Workspace workspace;
    // The computer's sleep and wake reach the controller as the workspace's.
    LogindSleepMonitor sleepMonitor;
    AutostartLoginItem loginItem;
    AtspiAccessibilityTrust accessibility;
    NetworkManagerStatus network;
    X11TaskbarPresence taskbar;
    MainWindowModel mainWindow;
    QtTimers timers;

    // The text's way into the focused field, and the watch on the field that took it.
    AtspiAccessibility accessibilityTree;
    XTestKeyboard keyboard;
    QtPasteboard pasteboard;
    EnchantSpellChecker spellChecker;
    const SystemLexicon lexicon;
    TextInserter inserter;
    AutoLearnWatcher editWatcher;
    DesktopInsertion desktopInsertion;
    TextInsertion& insertion;

    // An earlier version's settings, keys and login item, when the build names one.
    std::optional<AutostartLoginItem> legacyLoginItem;
    std::optional<LegacyMigration::Legacy> legacy;
};

} // namespace lark
