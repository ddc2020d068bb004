/*
 * Renders the application's windows to PNG files, one round for each look, and fails when a folder
 * or file can't be written or when the About window or an onboarding step has clipped widgets. A
 * round sets the font and icon theme first, then builds fresh state with sample entries, then
 * opens the windows one after another. Each window lives in a block of its own, so it is gone
 * before the next is built, while the state and services it refers to last until the round ends.
 * Whether the pictures look right is left to the person viewing them.
 */
#include "app/windows/AboutWindow.h"
#include "app/windows/DictionaryEditor.h"
#include "app/windows/MainWindow.h"
#include "app/windows/OnboardingView.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/UsageSection.h"
#include "app/windows/UserGuideWindow.h"
#include "app/windows/VocabSheet.h"
#include "kit/dictionary/VocabularyStore.h"
#include "kit/history/HistoryStore.h"
#include "kit/net/HttpClient.h"
#include "kit/storage/ResourceBundle.h"
#include "kit/storage/UsageLedger.h"
#include "tests/support/FakeAudioOutput.h"
#include "tests/support/FakeDesktopOpener.h"
#include "tests/support/OnboardingHarness.h"
#include "tests/support/SettingsHarness.h"
#include "tests/support/WindowFit.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <optional>

namespace lark {
namespace {

// Every window of Wordlark as a desktop user meets it, at the default font, at a font one and a half
// times as large and with no icon theme, as pictures under <build tree>/screenshots/<look>/ for a
// person to look through.
class WindowScreenshotsTest : public ::testing::Test {
protected:
    struct Look {
        // Names the subfolder and also labels the look in failure messages.
        const char* folder;
        // A factor on the usual font size: 1.0 leaves it alone, 1.5 makes it half as large again.
        double font;
        bool iconTheme;
    };
    // The second and third looks each change one thing from the first, so a flaw seen in just one
    // of them points to the font or to the missing icons. The two changes together are not
    // pictured.
    static constexpr Look looks[] = {
        {"default", 1.0, true},
        {"font-1.5x", 1.5, true},
        {"no-icon-theme", 1.0, false},
    };

    // Writes one picture, for example no-icon-theme/about.png. The assertion on the folder leaves
    // only this method: the test goes on to the next window with the failure recorded.
    void save(QWidget& window, const Look& look, const char* name) {
        // Layout and repaint requests wait in the event queue after a window is shown or its
        // section changes; without this the picture could show the state before.
        QCoreApplication::processEvents();
        const QString folder = QStringLiteral(LARK_SCREENSHOT_DIR "/") + QLatin1String(look.folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(
            window.grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")))
            << look.folder << "/" << name;
    }

    // Gives the lists something to show at their extremes: a text that has to wrap, an entry with
    // no application name, a name of 300 wide letters, and a word with and without alternative
    // spellings.
    static void fill(AppState& state) {
        HistoryStore& history = state.history();
        history.add(
            HistoryEntry{QUuid::createUuid(),
                         "A plain dictation that is long enough to wrap onto a second line in a window "
                         "of ordinary width, as dictations often are.",
                         QDateTime::currentDateTimeUtc(),
                         "Notes",
                         {},
                         {},
                         "groq/whisper-large-v3-turbo",
                         "basic",
                         "formal"});
        history.add(
            HistoryEntry{QUuid::createUuid(), "Not inserted anywhere.", QDateTime::currentDateTimeUtc()});
        history.add(HistoryEntry{QUuid::createUuid(), "From a very long application name.",
                                 QDateTime::currentDateTimeUtc(), QString(300, QLatin1Char('W'))});
        VocabularyStore& vocabulary = state.vocabulary();
        vocabulary.add({QUuid::createUuid(), "Kubernetes", {}});
        vocabulary.add({QUuid::createUuid(),
                        "International Business Machines Corporation, Armonk, New York, USA",
                        {"international business machines", "eye bee em"}});
    }
};

TEST_F(WindowScreenshotsTest, EveryWindowAtTheDefaultFontALargerFontAndWithoutAnIconTheme) {
    for (const Look& look : looks) {
        // Comes before any window is built, so all of them start out with this font, and as the
        // first local of the round it is destroyed last.
        const test::ScaledFont font(look.font);
        // Stays empty for looks that keep their icons; in the third round emplace() creates the
        // object, which then lasts until the round ends.
        std::optional<test::NoIconTheme> noTheme;
        if (!look.iconTheme) noTheme.emplace();

        // New for each look, so fill() adds its entries to a fresh state rather than on top of the
        // last round's.
        test::SettingsHarness harness;
        fill(*harness.state);
        UsageLedger ledger{harness.defaults, harness.clock};
        HttpClient http;
        MainWindowModel model{harness.defaults};
        test::FakeAudioOutput output;
        KeptAudioPlayer player{output, [](const QString&) {}};
        test::FakeDesktopOpener opener;
        QAction about("About Wordlark"), settings("Settings…"), guide("Wordlark User Guide");
        {
            // The window gets references, pointers and lambdas that capture by reference, so
            // everything named here must outlive it. That is why those objects are declared
            // outside this block.
            MainWindow main(model,
                            MainWindow::Parts{
                                .history = harness.state->history(),
                                .player = player,
                                .opener = opener,
                                .defaults = harness.defaults,
                                .makeDictionary = [&]() -> QWidget* {
                                    return new DictionaryEditor(harness.state->vocabulary());
                                },
                                .makeUsage = [&]() -> QWidget* {
                                    return new UsageSection(UsageSection::Services{
                                        *harness.state, harness.keychain, ledger, http, {}, harness.clock});
                                },
                                .about = &about,
                                .settings = &settings,
                                .userGuide = &guide,
                            });
            main.bringToFront();
            const struct {
                MainSection section;
                const char* name;
            } sections[] = {{MainSection::dictations, "main-dictations"},
                            {MainSection::dictionary, "main-dictionary"},
                            {MainSection::usage, "main-usage"}};
            for (const auto& section : sections) {
                // The section is switched through the model, not the window; save() then runs the
                // event loop before it takes the picture.
                model.setSection(section.section);
                save(main, look, section.name);
            }
            model.setSection(MainSection::dictations);
        }
        {
            SettingsWindow window(harness.settings());
            window.bringToFront();
            // Names are matched to tabs by index: tab 0 is saved as settings-general, tab 1 as
            // settings-models. Adding or moving a tab needs the same change here.
            const char* tabs[] = {"settings-general", "settings-models", "settings-dictionary",
                                  "settings-apps", "settings-history"};
            for (int i = 0; i < window.tabs()->count(); ++i) {
                window.tabs()->setCurrentIndex(i);
                save(window, look, tabs[i]);
            }
        }
        {
            AboutWindow window(opener);
            window.show();
            save(window, look, "about");
            EXPECT_EQ(test::clippedWidgets(window), QStringList()) << look.folder;
        }
        {
            // A blank entry stands for a word about to be added. The callback does nothing, so the
            // sheet has no way to store a word through it.
            VocabSheet word({QUuid::createUuid(), QString(), {}}, true, [](const VocabularyEntry&) {});
            word.show();
            save(word, look, "dictionary-sheet-add");
            // Needs a vocabulary that isn't empty, which fill() has seen to.
            VocabSheet correction(harness.state->vocabulary().entries().last(), false,
                                  [](const VocabularyEntry&) {});
            correction.show();
            save(correction, look, "dictionary-sheet-edit");
        }
        {
            UserGuideWindow window(LarkKit::userGuideFolder(), opener, [](const QString&) {});
            window.show();
            save(window, look, "user-guide");
        }
        {
            test::OnboardingHarness onboarding;
            onboarding.onboarding->show();
            OnboardingView& view = *onboarding.onboarding->window();
            // In the order the view goes through them, since the loop pairs each name with
            // whatever step is showing.
            const char* steps[] = {"onboarding-1-welcome", "onboarding-2-permissions", "onboarding-3-model"};
            for (const char* step : steps) {
                // processEvents() doesn't carry out deleteLater() requests when called like this.
                // Widgets of the previous step that wait for deletion would still belong to the
                // view, and could turn up in the picture and in the clipping check.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                save(view, look, step);
                EXPECT_EQ(test::clippedWidgets(view), QStringList()) << look.folder << " " << step;
                // Moves on only after the picture and the check. It also runs after the third
                // step, when no picture follows.
                view.goOn();
            }
        }
    }
}

} // namespace
} // namespace lark
