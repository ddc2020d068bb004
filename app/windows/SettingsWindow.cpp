/*
 * Builds the settings window and brings it up when asked. The constructor makes the five pages
 * from the services it is handed, then walks a table that turns each page into a tab, some inside
 * a scroll area. bringToFront may be called again and again: it centres the window once, so a
 * window the user has moved comes back where it was left.
 */
#include "app/windows/SettingsWindow.h"

#include "app/controller/AppState.h"
#include "app/windows/AccessibleRole.h"
#include "app/windows/AppsSettings.h"
#include "app/windows/DictionarySettings.h"
#include "app/windows/HistorySettings.h"
#include "app/windows/ModelSettings.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"
#include "app/windows/WindowPlacement.h"
#include "app/windows/WindowStyle.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lark {

SettingsWindow::SettingsWindow(Services services, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setAccessibleRole(*this, QAccessible::Window);
    showFocusAtOnce(*this);
    setPalette(WindowStyle::readablePalette(palette()));
    closeOnEscape(*this);
    setWindowTitle(QStringLiteral("Wordlark Settings"));
    setFixedSize(width, height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    tabs_->setAccessibleName(QStringLiteral("Settings"));
    layout->addWidget(tabs_);

    // The actions are moved out of the by-value services here, so nothing further down may read
    // them.
    general_ = new GeneralSettings(services.state, services.accessibility, services.updates,
                                   std::move(services.actions));
    models_ = new ModelSettings(services.state, services.keychain, services.defaults, services.clock);
    dictionary_ = new DictionarySettings(services.state.vocabulary(), services.windows,
                                         services.state.syncsAcrossDevices());
    apps_ = new AppsSettings(services.disabledApps, services.applicationFolders);
    history_ = new HistorySettings(services.state.history(), services.defaults);

    // The order of the rows is the order of the tabs. A page with scrolls false goes into its tab
    // bare.
    const struct {
        QWidget* content;
        const char* title;
        const char* symbol;
        bool scrolls;
    } pages[] = {
        {general_, "General", "gearshape", true},
        {models_, "Models", "cpu", true},
        {dictionary_, "Dictionary", "character.book.closed", false},
        {apps_, "Apps", "app.badge.checkmark", true},
        {history_, "History", "clock.arrow.circlepath", false},
    };
    for (const auto& page : pages) {
        const QString title = QLatin1String(page.title);
        // The scroll area takes its name from the tab: "Apps" gives "Apps settings".
        QWidget* shown =
            page.scrolls ? SettingsForm::scrolled(page.content, tabs_, title + QStringLiteral(" settings"))
                         : page.content;
        tabs_->addTab(shown, symbolIcon(QLatin1String(page.symbol)), title);
    }
    // The window opens with the tabs in the keyboard's hands: the arrows choose a page.
    tabs_->tabBar()->setFocus();
}

void SettingsWindow::bringToFront() {
    if (!placed_) {
        placed_ = true;
        centreOnScreen(*this);
    }
    show();
    // show() does nothing for a window that is already visible behind others, so raising and
    // activating follow.
    raise();
    activateWindow();
}

} // namespace lark
