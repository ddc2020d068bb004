/*
 * Builds the application's windows on fake services and hands them, one state at a time, to a
 * callback that can inspect or render them. The constructor fills the stores, and forEach then
 * creates each window in its own block, changes the shared state or model behind it, lets the
 * events settle and calls the callback. Windows other than the onboarding, which has a harness of
 * its own, draw on the same members, so a state set for one must be undone before the next. A
 * QApplication has to exist first, since these are widgets.
 */
#pragma once

#include "app/controller/AppState.h"
#include "app/pill/PillCardView.h"
#include "app/pill/PillView.h"
#include "app/windows/AboutWindow.h"
#include "app/windows/AppChooser.h"
#include "app/windows/DictionaryEditor.h"
#include "app/windows/MainWindow.h"
#include "app/windows/OnboardingView.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/UsageSection.h"
#include "app/windows/UserGuideWindow.h"
#include "app/windows/VocabSheet.h"
#include "app/windows/WindowPlacement.h"
#include "kit/dictionary/VocabularyStore.h"
#include "kit/history/HistoryStore.h"
#include "kit/net/HttpClient.h"
#include "kit/storage/ResourceBundle.h"
#include "kit/storage/UsageLedger.h"
#include "tests/support/FakeAudioOutput.h"
#include "tests/support/FakeDesktopOpener.h"
#include "tests/support/OnboardingHarness.h"
#include "tests/support/SettingsHarness.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>

#include <functional>
#include <memory>

namespace lark::test {

// Every window of Wordlark on fakes, with a few dictations and dictionary entries, shown one at a time
// in each of its states: the main window's sections, the settings' tabs, the onboarding's steps, the
// pill's states and its card.
class EveryWindow {
public:
    // The first entry fills in the optional fields and has text long enough to wrap; the second
    // gives only an id, a text and a time, so both kinds of row appear. The dictionary likewise
    // gets one word without variants and one with.
    EveryWindow() {
        HistoryStore& history = harness.state->history();
        history.add(HistoryEntry{QUuid::createUuid(),
                                 "A plain dictation that is long enough to wrap.",
                                 QDateTime::currentDateTimeUtc(),
                                 "Notes",
                                 {},
                                 {},
                                 "groq/whisper-large-v3-turbo",
                                 "basic",
                                 "formal"});
        history.add(
            HistoryEntry{QUuid::createUuid(), "Not inserted anywhere.", QDateTime::currentDateTimeUtc()});
        harness.state->vocabulary().add({QUuid::createUuid(), "Kubernetes", {}});
        harness.state->vocabulary().add({QUuid::createUuid(), "K8s", {"kates"}});
    }

    // What `look` is handed: the window's name and state ("main-dictations", "pill-recording"...) and
    // the window, shown, with the events that showing it posted handled.
    using Look = std::function<void(const QString& name, QWidget& window)>;

    // The window passed to `look` lives only until its block ends, so the callback must not keep
    // the reference. The names are distinct, which lets a caller use them as keys.
    void forEach(const Look& look) {
        {
            std::unique_ptr<MainWindow> main = mainWindow();
            main->bringToFront(WindowFocus::take);
            const std::pair<MainSection, const char*> sections[] = {
                {MainSection::dictations, "main-dictations"},
                {MainSection::dictionary, "main-dictionary"},
                {MainSection::usage, "main-usage"}};
            for (const auto& [section, name] : sections) {
                // The window follows the model, so the section is changed there and not on the
                // window.
                model.setSection(section);
                settle();
                look(QLatin1String(name), *main);
            }
            // The model outlives this window, so a second round or a later mainWindow() starts
            // from the dictations again.
            model.setSection(MainSection::dictations);
        }
        {
            SettingsWindow window(harness.settings());
            window.bringToFront();
            // One name per tab, in the order of the tabs. The loop runs to the window's own tab
            // count, so adding or moving a tab means changing this list as well.
            const char* tabs[] = {"settings-general", "settings-models", "settings-dictionary",
                                  "settings-apps", "settings-history"};
            for (int i = 0; i < window.tabs()->count(); ++i) {
                window.tabs()->setCurrentIndex(i);
                settle();
                look(QLatin1String(tabs[i]), window);
            }
        }
        {
            AboutWindow window(opener);
            bringToFront(window);
            settle();
            look(QStringLiteral("about"), window);
        }
        {
            UserGuideWindow window(LarkKit::userGuideFolder(), opener, [](const QString&) {});
            bringToFront(window);
            settle();
            look(QStringLiteral("user-guide"), window);
        }
        {
            // Needs at least one entry in the vocabulary, which the constructor provides; `last`
            // on an empty list is not allowed.
            VocabSheet sheet(harness.state->vocabulary().entries().last(), false,
                             [](const VocabularyEntry&) {});
            bringToFront(sheet);
            settle();
            look(QStringLiteral("dictionary-sheet"), sheet);
        }
        {
            AppChooser chooser(harness.disabledApps, {harness.applications});
            bringToFront(chooser);
            settle();
            look(QStringLiteral("add-apps"), chooser);
        }
        {
            // Has a harness of its own, so going through the steps leaves the shared one alone.
            OnboardingHarness onboarding;
            onboarding.onboarding->show();
            OnboardingView& view = *onboarding.onboarding->window();
            view.activateWindow();
            // Each name is the step showing before goOn() moves to the next, so the order here
            // must match the order of the steps. goOn() is also called after the last one has been
            // looked at.
            for (const char* step :
                 {"onboarding-1-welcome", "onboarding-2-permissions", "onboarding-3-model"}) {
                settle();
                look(QLatin1String(step), view);
                view.goOn();
            }
        }
        {
            AppState& state = *harness.state;
            PillView pill(state, PillActions{});
            pill.show();
            // One pill stays up through all the states, so this also exercises the changes from
            // one to the next.
            const std::pair<DictationState, const char*> states[] = {
                {DictationState::idle(), "pill-idle"},
                {DictationState::recording(false), "pill-recording"},
                {DictationState::transcribing(), "pill-transcribing"}};
            for (const auto& [dictation, name] : states) {
                state.setDictation(dictation);
                settle();
                look(QLatin1String(name), pill);
            }
            // The message is looked at with the dictation back at idle, so the transcribing state
            // does not mix with it.
            state.setDictation(DictationState::idle());
            state.setStatusMessage(QStringLiteral("Copied — paste with Ctrl+V"));
            settle();
            look(QStringLiteral("pill-status"), pill);
            // Cleared before the card is made, because the card reads the same state; it also
            // leaves nothing behind for a second round.
            state.setStatusMessage(std::nullopt);
            PillCardView card(state, PillActions{}, harness.windows);
            card.show();
            settle();
            look(QStringLiteral("pill-card"), card);
        }
    }

    // Each call makes a new window, but the model, player, actions and stores behind it belong to
    // this object, and the two factories capture `this`. The window must therefore be destroyed
    // before the EveryWindow.
    std::unique_ptr<MainWindow> mainWindow() {
        return std::make_unique<MainWindow>(
            model, MainWindow::Parts{
                       .history = harness.state->history(),
                       .player = player,
                       .opener = opener,
                       .defaults = harness.defaults,
                       .makeDictionary = [this]() -> QWidget* {
                           return new DictionaryEditor(harness.state->vocabulary());
                       },
                       .makeUsage = [this]() -> QWidget* {
                           return new UsageSection(UsageSection::Services{
                               *harness.state, harness.keychain, ledger, http, {}, harness.clock});
                       },
                       .about = &about,
                       .settings = &settingsAction,
                       .userGuide = &guide,
                   });
    }

    // Deferred deletions are sent explicitly, because processEvents alone leaves out objects given
    // to deleteLater at the same event loop level. Without it, replaced widgets could still be
    // there when `look` is called. The second call then handles layout, paint and other pending
    // events.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // The order of these members matters: the ledger and the model are built from the harness, and
    // the player from the output, so each must come after what it refers to and is destroyed
    // before it.
    SettingsHarness harness;
    UsageLedger ledger{harness.defaults, harness.clock};
    HttpClient http;
    MainWindowModel model{harness.defaults};
    FakeAudioOutput output;
    KeptAudioPlayer player{output, [](const QString&) {}};
    FakeDesktopOpener opener;
    QAction about{QStringLiteral("About Wordlark")};
    QAction settingsAction{QStringLiteral("Settings…")};
    QAction guide{QStringLiteral("Wordlark User Guide")};
};

} // namespace lark::test
