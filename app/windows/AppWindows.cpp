/*
 * Routes requests to open Wordlark's windows, from menu actions and from other code, to the window
 * concerned. The main window is built here, on first need, from the attached state; the rest are
 * reached through the callbacks in others_. Until attach() has run, requests for the main window
 * and the settings action do nothing. An event filter on the application hands the settings action
 * to windows as they show.
 */
#include "app/windows/AppWindows.h"

#include "app/controller/AppState.h"
#include "app/windows/MenuLabel.h"
#include "app/windows/SettingsRule.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace lark {

namespace {
// Calling an empty std::function throws, so the check lets a command whose callback was not
// supplied do nothing.
void run(const std::function<void()>& action) {
    if (action) action();
}
} // namespace

AppWindows::AppWindows(MainWindowModel& model, KeptAudioPlayer& player, DesktopOpener& opener,
                       Defaults& defaults, Others others, QObject* parent)
    : QObject(parent)
    , model_(model)
    , player_(player)
    , opener_(opener)
    , defaults_(defaults)
    , others_(std::move(others)) {
    about_.setText(MenuLabel::plain(u"About Wordlark"));
    connect(&about_, &QAction::triggered, this, &AppWindows::showAbout);
    settings_.setText(MenuLabel::plain(u"Settings…"));
    settings_.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(&settings_, &QAction::triggered, this, [this] {
        // Goes through openSettings, not straight to showSettings(), and so needs the attached
        // state.
        if (state_) openSettings(*state_, *this);
    });
    setupAssistant_.setText(MenuLabel::plain(u"Setup Assistant…"));
    connect(&setupAssistant_, &QAction::triggered, this, &AppWindows::showOnboarding);
    userGuide_.setText(MenuLabel::plain(u"Wordlark User Guide"));
    connect(&userGuide_, &QAction::triggered, this, &AppWindows::showUserGuide);
    quit_.setText(MenuLabel::plain(u"Quit Wordlark"));
    quit_.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(&quit_, &QAction::triggered, this, [] { QCoreApplication::quit(); });
    // The application object must exist by now: qApp is null before it.
    qApp->installEventFilter(this);
}

AppWindows::~AppWindows() {
    // Runs before the members are destroyed, so no Show event can reach the filter while settings_
    // is going away.
    qApp->removeEventFilter(this);
}

void AppWindows::attach(AppState& state) {
    state_ = &state;
}

void AppWindows::showMainWindow(std::optional<MainSection> section, std::optional<QUuid> revealID,
                                WindowFocus focus) {
    if (!state_) return;
    // The model is set before the window is made or raised. An absent section or id leaves the
    // model's own value untouched.
    if (section) model_.setSection(*section);
    if (revealID) model_.setRevealID(*revealID);
    makeMainWindow();
    mainWindow_->bringToFront(focus);
}

void AppWindows::prepareMainWindow() {
    if (!state_) return;
    makeMainWindow();
    // Styled, laid out, given its native window (with the window icon at every size) and drawn once off
    // screen, which fills the caches of glyphs and styles its first paint would, so that opening it later
    // only maps and paints it. Whether it takes the keyboard is decided when it shows.
    mainWindow_->ensurePolished();
    if (QLayout* layout = mainWindow_->layout()) layout->activate();
    (void)mainWindow_->winId();
    (void)mainWindow_->grab();
}

// Callers check state_ first, as it is dereferenced here. A window already made is kept, along
// with the history it was given, even if attach() is called again with another state.
void AppWindows::makeMainWindow() {
    if (mainWindow_) return;
    mainWindow_ = std::make_unique<MainWindow>(model_, MainWindow::Parts{
                                                           .history = state_->history(),
                                                           .player = player_,
                                                           .opener = opener_,
                                                           .defaults = defaults_,
                                                           .makeDictionary = others_.makeDictionary,
                                                           .makeUsage = others_.makeUsage,
                                                           .about = &about_,
                                                           .settings = &settings_,
                                                           .setupAssistant = &setupAssistant_,
                                                           .userGuide = &userGuide_,
                                                           .quit = &quit_,
                                                       });
}

// An id that comes while the window is hidden or not yet made is dropped, not kept for the next
// opening.
void AppWindows::revealInMainWindow(const QUuid& id) {
    // Only a window the user can see is pointed at the dictation; nothing is raised.
    if (!mainWindow_ || !mainWindow_->isVisible()) return;
    model_.setSection(MainSection::dictations);
    model_.setRevealID(id);
}

void AppWindows::showOnboarding() {
    run(others_.showOnboarding);
}

void AppWindows::showKeyStep() {
    run(others_.showOnboardingKeyStep);
}

void AppWindows::showSettings() {
    run(others_.showSettings);
}

void AppWindows::showAbout() {
    run(others_.showAbout);
}

void AppWindows::showUserGuide() {
    run(others_.showUserGuide);
}

bool AppWindows::eventFilter(QObject* watched, QEvent* event) {
    // Each window takes the action as it appears, so Ctrl+, works wherever Wordlark has the focus.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        // Menus, tooltips and child widgets fail this test and are left alone. A window shown
        // again is given the same action again, which Qt moves to the end of its list rather than
        // duplicates.
        if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog)) widget->addAction(&settings_);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lark
