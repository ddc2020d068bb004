/*
 * Checks the general settings tab against a real application state whose surroundings are fakes
 * from the harness. The tests work in both directions: they click a control and read the state,
 * the stored defaults and the fakes, or they change one of those and read the widgets. Updates
 * come in through an UpdateControl, mostly the harness's fake, whose status the tests set by hand.
 * Widgets are found by object name or by their visible text, so the wording of the labels is part
 * of what is tested.
 */
#include "app/windows/GeneralSettings.h"

#include "app/controller/AppSettings.h"
#include "app/windows/DateText.h"
#include "app/windows/UpdaterControl.h"
#include "kit/net/HttpClient.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"
#include "tests/support/SettingsHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace lark {
namespace {

using State = UpdateControl::State;

// Local time, so that the expected "9:05 AM" holds in whatever time zone the test runs.
const QDateTime checkedAt(QDate(2025, 3, 2), QTime(9, 5), Qt::LocalTime);

// Finds a button by its exact text among the children of the given type. When there is none it
// records a failure naming the text and returns null; ADD_FAILURE does not end the test by itself.
template <typename Button> Button* button(QWidget& parent, const QString& text) {
    for (Button* candidate : parent.findChildren<Button*>())
        if (candidate->text() == text) return candidate;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

class GeneralSettingsTest : public ::testing::Test {
protected:
    // The expected dates and times are in US English form, whatever the computer's own locale. The
    // default locale belongs to the whole process, so TearDown sets the system's again for the
    // tests that follow.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Builds the tab on the harness's state and fakes with the given updater. The tab is returned
    // hidden, so a test that asks isVisible() has to show it first. A null updater makes a tab
    // without the updates section.
    std::unique_ptr<GeneralSettings> make(UpdateControl* updates) {
        auto tab = std::make_unique<GeneralSettings>(*harness.state, harness.accessibility, updates,
                                                     harness.actions());
        tab->resize(720, 1100);
        return tab;
    }

    QString statusLine(GeneralSettings& tab) { return tab.findChild<QLabel*>("updateStatus")->text(); }

    test::SettingsHarness harness;
    // Bound once to the state the harness holds at construction, so it must come after the
    // harness.
    AppState& state = *harness.state;
};

TEST_F(GeneralSettingsTest, LastCheckedTextUsesTheAbbreviatedDateAndShortTime) {
    EXPECT_EQ(GeneralSettings::lastCheckedText(checkedAt), "Last checked Mar 2, 2025, 9:05 AM.");
}

// Each status is checked twice: through the static function that words it, and through the label
// after the fake updater announces it. One tab goes through the states in turn, so a line left
// over from the state before would show up as a mismatch.
TEST_F(GeneralSettingsTest, StatusLineOfEachUpdaterState) {
    const QString checked = GeneralSettings::lastCheckedText(checkedAt);
    const struct {
        const char* name;
        // The fields are, in order, the state, the progress or failure message, the release on
        // offer, the error of the last automatic check, and the time of the last check.
        UpdateControl::Status status;
        QString line;
    } cases[] = {
        {"available",
         {State::available, {}, UpdateControl::Release{"1.5", std::nullopt}, {}, checkedAt},
         "It's checked as signed by Wordlark's developer before anything is replaced."},
        {"installing",
         {State::installing, "Verifying the signature…", {}, {}, checkedAt},
         "Verifying the signature…"},
        {"failed",
         {State::failed, "The download was cut short.", {}, {}, checkedAt},
         "The download was cut short."},
        {"checking", {State::checking, {}, {}, {}, checkedAt}, "Checking…"},
        {"idle after a failed automatic check",
         {State::idle, {}, {}, QString("No connection."), checkedAt},
         "The last check didn't work: No connection. It tries again within the hour."},
        {"idle", {State::idle, {}, {}, {}, checkedAt}, checked},
        {"idle, never checked", {State::idle, {}, {}, {}, std::nullopt}, "Not checked yet."},
        {"up to date", {State::upToDate, {}, {}, {}, checkedAt}, "You have the latest version. " + checked},
        {"up to date, never checked",
         {State::upToDate, {}, {}, {}, std::nullopt},
         "You have the latest version. Not checked yet."},
    };
    auto tab = make(&harness.updates);
    for (const auto& c : cases) {
        EXPECT_EQ(GeneralSettings::updateStatusText(c.status), c.line) << c.name;
        harness.updates.set(c.status);
        EXPECT_EQ(statusLine(*tab), c.line) << c.name << " (shown)";
    }
}

TEST_F(GeneralSettingsTest, UpdatesSectionFollowsTheUpdater) {
    auto tab = make(&harness.updates);
    // A child of a hidden window reports isVisible() as false, so the visibility checks below need
    // the tab on screen.
    tab->show();
    auto* install = button<QPushButton>(*tab, "Install and Relaunch");
    auto* check = button<QPushButton>(*tab, "Check Now");
    auto* spinner = tab->findChild<QProgressBar*>("updateSpinner");
    auto* notes = tab->findChild<QLabel*>("releaseNotes");
    auto* status = tab->findChild<QLabel*>("updateStatus");
    // The label's ordinary text colour, taken before any status is set, to compare the failed and
    // idle states with.
    const QColor normal = status->palette().color(QPalette::WindowText);

    harness.updates.set(
        {State::available, {}, UpdateControl::Release{"1.5", QString("Faster start.")}, {}, {}});
    EXPECT_TRUE(install->isVisible());
    EXPECT_TRUE(check->isEnabled());
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(notes->isVisible());
    EXPECT_EQ(notes->text(), "Faster start.");
    // The headline label is looked for by its text among the visible labels, so a hidden label
    // with the right words does not count.
    bool headline = false;
    for (QLabel* label : tab->findChildren<QLabel*>())
        headline = headline || (label->isVisible() && label->text() == "Wordlark 1.5 is available");
    EXPECT_TRUE(headline);
    test::saveScreenshot(*tab, "settings-general-update-available");
    install->click();
    check->click();
    // While an update is on offer both buttons work, and the calls are recorded in the order of
    // the clicks.
    EXPECT_EQ(harness.updates.calls, (QStringList{"install", "check"}));

    // The notes are present here but hold an empty string, unlike a release with no notes at all,
    // so testing the optional alone would leave an empty label showing.
    harness.updates.set({State::available, {}, UpdateControl::Release{"1.5", QString()}, {}, {}});
    EXPECT_FALSE(notes->isVisible()) << "empty notes are left out";

    // During an installation there is nothing to press: the install button goes, the check button
    // stays but is disabled, and the message of the updater takes over the status line.
    harness.updates.set({State::installing, "Unpacking…", {}, {}, {}});
    EXPECT_FALSE(install->isVisible());
    EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(status->text(), "Unpacking…");

    harness.updates.set({State::failed, "The signature does not match.", {}, {}, {}});
    // A failure ends the work, so the spinner goes and the user can check again.
    EXPECT_TRUE(check->isEnabled());
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_NE(status->palette().color(QPalette::WindowText), normal) << "a failure shows in orange";
    test::saveScreenshot(*tab, "settings-general-update-failed");

    // The error sits in the field for automatic checks and the state is idle, so the label also
    // has to go back from the failure colour to the ordinary one.
    harness.updates.set({State::idle, {}, {}, QString("No connection."), {}});
    EXPECT_EQ(status->palette().color(QPalette::WindowText), normal) << "a failed automatic check does not";

    auto* daily = button<QCheckBox>(*tab, "Check for updates daily");
    EXPECT_TRUE(daily->isChecked());
    daily->click();
    // The list still holds "install" and "check" from the earlier clicks, so only its last entry
    // is compared.
    EXPECT_EQ(harness.updates.calls.last(), "automatic off");
}

// Every copy built without an update key (any scripts/run build) or server: no check that does nothing.
TEST_F(GeneralSettingsTest, ACopyThatCannotUpdateSaysWhyInsteadOfOfferingACheck) {
    HttpClient http;
    test::FakeTimers timers;
    struct Case {
        const char* name;
        // The server is absent in both cases. With no keys the line names the missing key, so that
        // reason comes first; the second case supplies a 32-byte key to get past it to the missing
        // server.
        QList<QByteArray> keys;
        QString line;
    };
    const Case cases[] = {
        {"no update key", {}, "This build of Wordlark has no update key, so it can't verify updates."},
        {"no update server",
         {QByteArray(32, 'k')},
         "This build of Wordlark has no update server, so it doesn't check for updates."},
    };
    for (const Case& c : cases) {
        Updater updater({.defaults = harness.defaults,
                         .http = http,
                         .timers = timers,
                         .serverURL = std::nullopt,
                         .publicKeys = c.keys,
                         .running = std::nullopt});
        // The real control around a real updater stands here in place of the harness's fake. It is
        // declared before the tab, so the tab is destroyed before the control it was given.
        UpdaterControl control(updater);
        auto tab = make(&control);
        tab->show();
        EXPECT_EQ(statusLine(*tab), c.line) << c.name;
        // The button still exists and is found by its text; as the tab is shown, a false
        // isVisible() means that the button itself or something around it was hidden.
        EXPECT_FALSE(button<QPushButton>(*tab, "Check Now")->isVisible()) << c.name;
        EXPECT_FALSE(button<QCheckBox>(*tab, "Check for updates daily")->isVisible()) << c.name;
        test::saveScreenshot(*tab, QStringLiteral("settings-general-updates-unavailable"));
    }
}

// Here the widgets are not built at all, so looking them up gives null. This differs from an
// updater that cannot update, where the section stays and explains itself.
TEST_F(GeneralSettingsTest, WithoutAnUpdaterTheUpdatesSectionIsLeftOut) {
    auto tab = make(nullptr);
    EXPECT_EQ(tab->findChild<QWidget*>("updates"), nullptr);
    EXPECT_EQ(tab->findChild<QLabel*>("updateStatus"), nullptr);
}

TEST_F(GeneralSettingsTest, KeyPickerShowsThisKeyboardsKeysAndMovesTheKeyTap) {
    auto tab = make(&harness.updates);
    auto* key = tab->findChild<QComboBox*>("key");
    EXPECT_EQ(test::rows(*key),
              (QStringList{"Menu", "Right Super", "Right Alt", "Right Ctrl", "F13", "F16"}));
    // Nothing has been stored yet, so this is the default key.
    EXPECT_EQ(key->currentText(), "Right Super");
    state.hotkey().start(); // the tap watches a key, as after start-up

    test::choose(*key, "F13");
    EXPECT_EQ(state.hotkeyChoice(), HotkeyChoice::f13);
    // The tap was already started, so the choice has to reach it while it runs and not only the
    // stored setting.
    EXPECT_EQ(harness.keyTap.watchedKey, HotkeyChoice::f13);
    EXPECT_EQ(harness.defaults.string(AppSettings::hotkeyKey), "f13")
        << "the stored value stays the raw value";

    // The label on screen and the stored value are different things: the row "Menu" stands for
    // HotkeyChoice::fn and is stored as "fn".
    test::choose(*key, "Menu");
    EXPECT_EQ(harness.keyTap.watchedKey, HotkeyChoice::fn);
    EXPECT_EQ(harness.defaults.string(AppSettings::hotkeyKey), "fn");
}

// Filling a control with its current value can set off the same signals as a user's change. If the
// tab took those for choices, merely opening it would store defaults as if the user had picked
// them, so building and showing it twice must leave every fake untouched.
TEST_F(GeneralSettingsTest, BuildingAndFollowingTheStateWritesNoSetting) {
    auto tab = make(&harness.updates);
    tab->show();
    tab->hide();
    tab->show();
    // contains() tells a stored value from a default one, which reading the value would not.
    for (const QString& key : {AppSettings::hotkeyKey, AppSettings::toneKey, AppSettings::doubleTapKey,
                               AppSettings::stripFillerKey, AppSettings::autoLearnKey,
                               AppSettings::pillPositionKey, AppSettings::showDockIconKey})
        EXPECT_FALSE(harness.defaults.contains(key)) << key.toStdString();
    EXPECT_TRUE(harness.keyTap.watchRequests.empty());
    EXPECT_TRUE(harness.taskbar.calls.empty());
    EXPECT_EQ(harness.loginItem.registerCalls + harness.loginItem.unregisterCalls, 0);

    // A change made elsewhere shows here without a write of its own.
    state.setTone(Tone::casual);
    state.setPillPosition(PillPosition::bottom);
    EXPECT_TRUE(button<QRadioButton>(*tab, "Casual — Caps where appropriate, less punctuation")->isChecked());
    EXPECT_TRUE(button<QPushButton>(*tab, "Bottom of screen")->isChecked());
    // The synced value is still the one that setTone gave, after the radio button has followed the
    // change.
    EXPECT_EQ(harness.cloudStore.object(AppSettings::cloudToneKey).toString(), "casual");
}

// Each click is followed by a look at the state, and for some controls also at the stored default
// or the fake behind it. The check boxes are switched from their defaults, so those that start on
// must read false after one click, while launching at login starts off and must read true.
TEST_F(GeneralSettingsTest, EachControlWritesItsSetting) {
    auto tab = make(&harness.updates);
    button<QCheckBox>(*tab, "Double-tap for hands-free mode")->click();
    EXPECT_FALSE(state.doubleTapEnabled());
    EXPECT_EQ(harness.defaults.boolean(AppSettings::doubleTapKey), false);

    button<QCheckBox>(*tab, "Remove filler words (“um”, “uh”, “you know” asides)")->click();
    EXPECT_FALSE(state.stripFiller());

    button<QRadioButton>(*tab, "Illiterate — no cap's no punctuation worse grammar then ever")->click();
    EXPECT_EQ(state.tone(), Tone::illiterate);

    button<QCheckBox>(*tab, "Learn corrections from your edits")->click();
    EXPECT_FALSE(state.autoLearnEnabled());

    button<QPushButton>(*tab, "Bottom of screen")->click();
    EXPECT_EQ(state.pillPosition(), PillPosition::bottom);
    // The two position buttons exclude each other, so choosing the bottom must release the top.
    EXPECT_FALSE(button<QPushButton>(*tab, "Top of screen")->isChecked());

    button<QCheckBox>(*tab, "Show icon in taskbar")->click();
    EXPECT_FALSE(state.showDockIcon());
    // The fake taskbar keeps one entry per call, so this also shows that the click made a single
    // call.
    EXPECT_EQ(harness.taskbar.calls, std::vector<bool>{false});

    button<QCheckBox>(*tab, "Launch at login")->click();
    EXPECT_TRUE(harness.loginItem.enabled);

    button<QPushButton>(*tab, "User Guide…")->click();
    button<QPushButton>(*tab, "About Wordlark")->click();
    EXPECT_EQ(harness.opened, (QStringList{"guide", "about"}));
}

TEST_F(GeneralSettingsTest, LaunchAtLoginThatCannotChangeShowsTheRealState) {
    // Makes the fake login item refuse the change.
    harness.loginItem.failWith = "No autostart folder.";
    auto tab = make(&harness.updates);
    auto* login = button<QCheckBox>(*tab, "Launch at login");
    login->click();
    // A click ticks the box by itself before the request is refused, so finding it unticked shows
    // that the tab put it back to the real state.
    EXPECT_FALSE(login->isChecked());
    EXPECT_FALSE(state.launchAtLogin());
}

TEST_F(GeneralSettingsTest, EachShowingReadsTrustAndLoginItemAndRaisesTheKeychainGeneration) {
    harness.accessibility.trusted = false;
    harness.accessibility.reason = "Turn on the desktop's accessibility support.";
    auto tab = make(&harness.updates);
    // Read after the tab is built and before it is shown, so the steps of one below belong to the
    // showings.
    const qint64 generation = state.keychainGeneration();
    tab->show();
    auto* permission = tab->findChild<QLabel*>("permission");
    auto* help = tab->findChild<QLabel*>("permissionHelp");
    EXPECT_EQ(permission->text(), "Accessibility access needed for the dictation key and text insertion");
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->text(), "Turn on the desktop's accessibility support.");
    // Reading whether access is granted and asking for it are separate calls; opening the tab may
    // only do the first.
    EXPECT_EQ(harness.accessibility.requests, 0) << "showing the tab never asks for trust";
    EXPECT_EQ(state.keychainGeneration(), generation + 1);
    test::saveScreenshot(*tab, "settings-general-untrusted");

    // Both values are changed directly in the fakes, and the next showing has to pick them up.
    harness.accessibility.trusted = true;
    harness.loginItem.enabled = true;
    tab->hide();
    tab->show();
    EXPECT_EQ(permission->text(), "Accessibility access granted");
    EXPECT_FALSE(help->isVisible());
    EXPECT_TRUE(button<QCheckBox>(*tab, "Launch at login")->isChecked());
    // One step for each of the two showings.
    EXPECT_EQ(state.keychainGeneration(), generation + 2);
    EXPECT_EQ(harness.loginItem.registerCalls, 0) << "reading the login item changes nothing";
    test::saveScreenshot(*tab, "settings-general");
}

TEST_F(GeneralSettingsTest, VersionLineCanBeSelected) {
    auto tab = make(&harness.updates);
    auto* version = tab->findChild<QLabel*>("versionLine");
    EXPECT_TRUE(version->text().startsWith("Version "));
    // The version can be marked and copied with the mouse, and plain text format keeps Qt from
    // reading it as markup.
    EXPECT_TRUE(version->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(version->textFormat(), Qt::PlainText);
}

} // namespace
} // namespace lark
