#include "app/LinuxServices.h"
#include "app/controller/AutoLearnWatcher.h"
#include "app/controller/DebugLog.h"
#include "app/controller/LearnedCorrections.h"
#include "app/controller/QuitWaits.h"
#include "app/pill/PillController.h"
#include "app/platform/QtTimers.h"
#include "app/tray/SingleInstance.h"
#include "app/tray/TrayIcon.h"
#include "app/tray/TrayMenu.h"
#include "app/windows/AboutWindow.h"
#include "app/windows/AppIcon.h"
#include "app/windows/AppWindows.h"
#include "app/windows/DictionaryEditor.h"
#include "app/windows/KeptAudioPlayer.h"
#include "app/windows/OnboardingWindow.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/UpdaterControl.h"
#include "app/windows/UsageSection.h"
#include "app/windows/UserGuideWindow.h"
#include "app/windows/WindowPlacement.h"
#include "app/windows/WindowStyle.h"
#include "kit/net/ServiceAddresses.h"
#include "kit/storage/ResourceBundle.h"
#include "kit/transcription/Transcriber.h"
#include "kit/update/InstalledCopy.h"
#include "kit/update/MoveToApplications.h"
#include "kit/update/Updater.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/autostart/AutostartLoginItem.h"
#include "platform/linux/dbus/FreedesktopOpener.h"
#include "platform/linux/dbus/ToolkitServicesProbe.h"
#include "platform/linux/desktop/DesktopSettingsTool.h"
#include "platform/linux/desktop/LauncherEntry.h"
#include "platform/linux/pulse/PulseAudioOutput.h"
#include "platform/linux/signals/QuitOnTermination.h"
#include "platform/linux/x11/X11DesktopStacking.h"
#include "platform/linux/x11/X11TrayHost.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>
#include <optional>
#include <utility>

namespace {
using namespace std::chrono_literals;
// How long quitting waits for work in flight.
constexpr int quitWaitMilliseconds = 1000;
// How long it waits for the sync folder's writes and the keyring's lane after that.
constexpr int quitDrainMilliseconds = 1300;
// From a quit request to the end of the process, whatever still waits.
constexpr std::chrono::milliseconds quitBudget = 1600ms;
// How long the start waits for the desktop services the toolkit asks from the main thread.
constexpr std::chrono::milliseconds toolkitServicesBound = 1000ms;
// Without a tray, the main window of a start by the user opens no sooner than this after the start, and
// takes the keyboard unless a take is underway by then.
constexpr std::chrono::milliseconds soonestWindowAfterStart = 1500ms;
} // namespace

int main(int argc, char* argv[]) {
    QElapsedTimer startedAt;
    startedAt.start();
    lark::AtspiAccessibility::keepGlibOffTheMainThread();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wordlark"));
    // Its windows belong to the launcher's entry (see cmake/WriteDesktopEntry.cmake).
    QGuiApplication::setDesktopFileName(QStringLiteral("wordlark"));
    QApplication::setQuitOnLastWindowClosed(false);
    lark::WindowStyle::useReadableLook();
    lark::QuitOnTermination quitOnTermination;

    // An unpacked release puts itself into the desktop's launcher; an install has its entry already.
    // Before the hand-over to a running Wordlark, so a copy started while another runs gets it too.
    if (const std::optional<lark::InstalledCopy> copy = lark::InstalledCopy::running())
        if (const std::optional<QString> problem = lark::LauncherEntry::addIfMissing(
                copy->executable(), copy->root + QStringLiteral("/share/wordlark/wordlark.svg")))
            lark::debugLog(*problem);

    // --- one Wordlark per session: a second launch shows the first one's window and ends
    lark::SingleInstance instance;
    switch (instance.claim()) {
    case lark::SingleInstance::Role::first:
    case lark::SingleInstance::Role::alone:
        break;
    case lark::SingleInstance::Role::second:
        std::fprintf(stderr, "%s\n", qPrintable(lark::SingleInstance::handedOverMessage()));
        return 0;
    case lark::SingleInstance::Role::unanswered:
        lark::debugLog(QStringLiteral("a second launch ended: the running Wordlark did not answer"));
        std::fprintf(stderr, "%s\n", qPrintable(lark::SingleInstance::unansweredMessage()));
        return 1;
    }

    // --- the desktop services the toolkit would wait on from this thread, asked first within a bound
    lark::ToolkitServicesProbe toolkitServices(toolkitServicesBound);
    if (const std::optional<QString>& reason = toolkitServices.accessibilityOff())
        lark::debugLog(QStringLiteral("the toolkit's accessibility bridge stays off for this run: ") +
                       *reason);

    // --- the tray icon first, in its idle picture: its menu and the rest of the start follow before
    // the event loop runs, so nothing can be clicked meanwhile. Made once the toolkit knows whether the
    // desktop hosts tray icons over D-Bus, which it asks with a blocking call.
    lark::QtTimers trayTimers;
    lark::X11TrayHost trayHost;
    std::optional<lark::TrayIcon> tray;
    const bool startedByUser = !QApplication::arguments().contains(lark::AutostartLoginItem::loginArgument);
    const auto makeTray = [&] {
        tray.emplace(trayHost, trayTimers);
        tray->show(startedByUser ? lark::TrayIcon::NoTray::giveUpAtOnce
                                 : lark::TrayIcon::NoTray::waitForOneStarting);
    };
    if (toolkitServices.trayAnswered()) makeTray();
    // Drawn at several sizes, for the windows only: after the icon, and never for a second launch.
    lark::setAppWindowIcon();

    // --- the desktop's services, the text's way into the focused field and the watch on it
    lark::LinuxServices services;
    // The insertion thread has read the accessibility bus's address once it has started.
    if (toolkitServices.accessibilityOff()) (void)services.accessibilityTree.problem();
    toolkitServices.restoreAccessibilityAddress();
    lark::Defaults& defaults = services.defaults;
    lark::Keychain& keychain = services.keychain;
    lark::HttpClient& http = services.http;

    // --- the windows
    lark::PulseAudioOutput audioOutput;
    lark::KeptAudioPlayer keptAudio(audioOutput);
    lark::FreedesktopOpener opener;
    lark::DesktopSettingsTool desktopSettings;
    // Made once the state exists; the openers reach them through these.
    std::optional<lark::OnboardingWindow> onboarding;
    std::optional<lark::SettingsWindow> settings;
    std::function<void()> makeSettings; // the Settings window is made on its first opening
    std::optional<lark::UpdaterControl> updateControl;
    lark::SingleWindow<lark::AboutWindow> about([&] { return std::make_unique<lark::AboutWindow>(opener); });
    lark::SingleWindow<lark::UserGuideWindow> guide([&] {
        return std::make_unique<lark::UserGuideWindow>(lark::LarkKit::userGuideFolder(), opener,
                                                       lark::debugLog);
    });
    lark::AppState* appState = nullptr;
    lark::AppWindows windows(services.mainWindow, keptAudio, opener, defaults,
                             {
                                 .showOnboarding = [&] { onboarding->show(); },
                                 .showOnboardingKeyStep = [&] { onboarding->showKeyStep(); },
                                 .showSettings =
                                     [&] {
                                         if (!settings) makeSettings();
                                         settings->bringToFront();
                                     },
                                 .showAbout = [&] { about.bringToFront(); },
                                 .showUserGuide = [&] { guide.bringToFront(); },
                                 .makeDictionary = [&]() -> QWidget* {
                                     return new lark::DictionaryEditor(appState->vocabulary());
                                 },
                                 .makeUsage = [&]() -> QWidget* {
                                     return new lark::UsageSection(lark::UsageSection::Services{
                                         .state = *appState,
                                         .keychain = keychain,
                                         .ledger = services.ledger,
                                         .http = http,
                                         .openURL = [&opener](const QUrl& url) { opener.openURL(url); },
                                     });
                                 },
                             });

    // --- updates, and the move off read-only media that may end this launch
    lark::Updater updater({.defaults = defaults,
                           .http = http,
                           .timers = services.timers,
                           .serverURL = lark::ServiceAddresses::baseURL(lark::Service::server),
                           .debugLog = lark::debugLog});
    lark::MoveToApplications move(
        {.debugLog = lark::debugLog, .moved = [&loginItem = services.loginItem](const QString& program) {
             // The login item follows the program to its new place.
             if (!loginItem.isEnabled()) return;
             lark::AutostartLoginItem(QStringLiteral("wordlark"), program).registerItem(nullptr);
         }});
    if (move.shouldOffer()) {
        QMessageBox ask(QMessageBox::Question, QStringLiteral("Wordlark"),
                        lark::MoveToApplications::messageText);
        ask.setInformativeText(move.informativeText());
        ask.setTextFormat(Qt::PlainText);
        QPushButton* moveButton =
            ask.addButton(lark::MoveToApplications::moveButton, QMessageBox::AcceptRole);
        ask.addButton(lark::MoveToApplications::notNowButton, QMessageBox::RejectRole);
        ask.exec();
        if (ask.clickedButton() == moveButton) {
            if (const std::optional<QString> failure = move.move()) {
                QMessageBox failed(QMessageBox::Warning, QStringLiteral("Wordlark"),
                                   lark::MoveToApplications::failureMessageText);
                failed.setTextFormat(Qt::PlainText);
                failed.setInformativeText(*failure);
                failed.exec();
            } else {
                return QApplication::exec(); // the queued quit ends this process; the moved copy starts
            }
        }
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

    lark::AppState state(services.services(windows), std::move(seams));

    windows.attach(state);
    appState = &state;
    lark::LearnedCorrections learned(state.vocabulary(), state.autoLearn(), lark::debugLog);
    services.editWatcher.onCandidates = [&state,
                                         &learned](const lark::AutoLearnWatcher::Candidates& candidates,
                                                   const std::optional<QString>&) {
        if (const std::optional<QString> status = learned.handle(candidates)) state.showStatus(*status);
    };
    onboarding.emplace(lark::OnboardingWindow::Services{
        .state = state,
        .defaults = defaults,
        .keychain = keychain,
        .microphone = services.microphone,
        .accessibility = services.accessibility,
        .desktopSettings = desktopSettings,
        .opener = opener,
        .testKey = [&http](const lark::STTModel& model,
                           const QString& key) { lark::Transcriber(http, nullptr).testKey(model, key); },
    });
    updateControl.emplace(updater);
    makeSettings = [&] {
        settings.emplace(lark::SettingsWindow::Services{
            .state = state,
            .disabledApps = state.disabledApps(),
            .keychain = keychain,
            .defaults = defaults,
            .accessibility = services.accessibility,
            .windows = windows,
            .updates = &*updateControl,
            .actions = {.showUserGuide = [&windows] { windows.showUserGuide(); },
                        .showAbout = [&windows] { windows.showAbout(); }},
            .clock = lark::Clock::system(),
        });
    };

    // --- the tray icon and its menu; a tray click and a second launch both open the main window
    const auto reopen = [&windows] { windows.showMainWindow(std::nullopt, std::nullopt); };
    QObject::connect(&instance, &lark::SingleInstance::activated, reopen);
    lark::TrayMenu trayMenu(
        state, windows,
        {
            .beginDictation = [&state](bool handsFree) { state.beginDictation(handsFree); },
            .finishTake = [&state] { state.finishTake(); },
            .discardTake = [&state] { state.discardTake(); },
            .availableUpdate = [&updater]() -> std::optional<QString> {
                if (const auto release = updater.availableRelease()) return release->version;
                return std::nullopt;
            },
            .installUpdate =
                [&updater] {
                    if (const auto release = updater.availableRelease()) updater.install(*release);
                },
            .showUserGuide = [&windows] { windows.showUserGuide(); },
            .showAbout = [&windows] { windows.showAbout(); },
            .quit = {},
        });
    bool openedWithoutTray = false;
    const auto withoutTray = [&windows, &state, &openedWithoutTray, &startedAt,
                              startedByUser](const QString& reason) {
        if (std::exchange(openedWithoutTray, true)) return;
        // Without a tray the main window is the way in, and its menu quits. Started at login, it opens
        // below whatever the user already types in, without taking the keyboard; so it does while a
        // take is recording or on its way, whose text goes to the field the user is in.
        lark::debugLog(QStringLiteral("no tray icon (") + reason +
                       QStringLiteral("): the main window opens"));
        std::fprintf(stderr, "Wordlark: this desktop has no system tray yet, so the main window opens; the "
                             "tray icon appears when a tray starts.\n");
        // Started by the user, it waits for the soonest moment after the start it may take the keyboard:
        // a dictation begun at once keeps the field the user types in.
        const auto sinceStart = std::chrono::milliseconds(startedAt.elapsed());
        const auto wait = startedByUser ? std::max(0ms, soonestWindowAfterStart - sinceStart) : 0ms;
        QTimer::singleShot(wait, &state, [&windows, &state, startedByUser] {
            const bool takeUnderway = state.dictation() != lark::DictationState::idle();
            windows.showMainWindow(std::nullopt, std::nullopt,
                                   startedByUser && !takeUnderway ? lark::WindowFocus::take
                                                                  : lark::WindowFocus::behind);
        });
    };
    const auto attachTray = [&] {
        tray->attach(state, trayMenu.menu(), reopen);
        QObject::connect(&*tray, &lark::TrayIcon::unavailable, withoutTray);
    };
    if (tray) {
        attachTray();
    } else {
        // The toolkit's question waits on the desktop's StatusNotifierWatcher: the window now, and the
        // icon (on the X11 tray, the toolkit's answer being in) once it has its answer.
        QTimer::singleShot(0, &state, [&withoutTray] {
            withoutTray(QStringLiteral("the desktop's StatusNotifierWatcher did not answer"));
        });
        QObject::connect(&toolkitServices, &lark::ToolkitServicesProbe::trayAnsweredLate, [&] {
            makeTray();
            attachTray();
        });
    }
    // With no tray to take the icon, the main window opens a second and a half after the start (after
    // the tray's three tries at login): it is made ahead in the first quiet moment of the event loop, so
    // that its opening is only its showing and a dictation then is not held up. Not while a take is
    // underway: then it is made when it opens.
    QTimer::singleShot(0, &state, [&] {
        if (tray && !trayHost.isRunning() && state.dictation() == lark::DictationState::idle())
            windows.prepareMainWindow();
    });

    QObject::connect(&updater, &lark::Updater::stateChanged, &trayMenu, &lark::TrayMenu::rebuild);
    // Reading a long history leaves megabytes of parsed JSON freed but still resident; hand them back.
    QObject::connect(&state.history(), &lark::HistoryStore::loaded, [] { malloc_trim(0); });

    state.start();
    updater.startAutomaticChecks();

    const int result = QApplication::exec();
    // From here the process ends within the quit's budget whatever a disk, a keyring or a peer does (a
    // destructor can wait on any of them), and at once when asked again.
    quitOnTermination.quitting(result, quitBudget);
    pill.reset();
    settings.reset();
    onboarding.reset();
    // Keyring reads, requests and desktop-entry reads may still run in the background on the objects
    // above, and a request may take minutes: logging out must not wait for it. After a short wait the
    // process ends without taking those objects down under the work; a take still on its way is a
    // pending take at the next start.
    // A dictation that a full disk kept in memory gets one more try; then the waits, in QuitWaits' order,
    // each of which a slow disk or an unanswered unlock prompt can hold.
    state.saveHeldNow();
    const lark::QuitWaits waits{
        .storeThread =
            [&state](QDeadlineTimer deadline) { return state.storeThread().waitForIdle(deadline); },
        .settings = [&defaults](QDeadlineTimer deadline) { return defaults.flush(deadline); },
        .backgroundWork =
            [](QDeadlineTimer deadline) {
                return QThreadPool::globalInstance()->waitForDone(int(deadline.remainingTime()));
            },
        .syncFolder = [&services](QDeadlineTimer deadline) { return services.cloud.waitForIdle(deadline); },
        .keyring = [&services](QDeadlineTimer deadline) { return services.keychain.waitForLane(deadline); },
    };
    // A question to a mute desktop service may still wait on a thread of its own.
    const bool finished =
        waits.run(QDeadlineTimer(quitWaitMilliseconds), QDeadlineTimer(quitDrainMilliseconds)) &&
        toolkitServices.finished();
    if (!finished) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
