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

namespace lark {

// Which thread each object lives on (names as /proc/PID/task/*/comm, top and gdb show them).
//
// main          AppState and everything it owns in memory (settings, history, dictionary, take state),
//               the windows, the pill and the tray, timers, Defaults' values, FileCloudStore's values
//               and folder watch, the workspace, NetworkManagerStatus, LogindSleepMonitor, the
//               accessibility switch (AtspiAccessibilityTrust), the clipboard, the text inserter and
//               the edit watcher. It waits on no process, disk or network: D-Bus calls are asynchronous
//               or bounded to about a second at start-up.
// wl-capture    the sound server's connection and the recording stream (libpulse's event thread);
//               conversion to 16 kHz block by block while recording.
// wl-keytap     X11KeyTap's own X connection: answers grabs at once, queues key events to main.
// wl-a11y       AtspiAccessibility: every AT-SPI call, on its own GLib main context.
// wl-store      AppState's StoreThread: pending takes, kept audio and history writes, in order.
// wl-sync       FileCloudStore's writer: the sync folder's background writes, in order.
// wl-keyring    Keychain's lane: every background keyring read and write (libsecret), so an unlock
//               prompt nobody answers holds back only keyring work.
// settings      Defaults' writer: the settings file's writes (the writer names its own thread).
// playback      kept audio's playback: libpulse's event thread of its own ("wordlark-playback").
// pooled        Qt's shared pool ("Thread (pooled)"): requests (transcription, cleanup, usage, catalog,
//               updates), the dictation pipeline, the clipboard's snapshot, spell suggestions and
//               installed-application reads.
// wl-quit       only while quitting: ends the process when the quit's budget has passed.
//
// The store, sync and keyring threads start with their first job; the others with their object.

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
