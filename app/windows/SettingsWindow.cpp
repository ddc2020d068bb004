#include "app/windows/SettingsWindow.h"

#include "app/controller/AppState.h"
#include "app/windows/AppsSettings.h"
#include "app/windows/DictionarySettings.h"
#include "app/windows/HistorySettings.h"
#include "app/windows/ModelSettings.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"
#include "app/windows/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lark {

SettingsWindow::SettingsWindow(Services services, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    closeOnEscape(*this);
    setWindowTitle(QStringLiteral("Wordlark Settings"));
    setFixedSize(width, height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    layout->addWidget(tabs_);

    general_ = new GeneralSettings(services.state, services.accessibility, services.updates,
                                   std::move(services.actions));
    models_ = new ModelSettings(services.state, services.keychain, services.defaults, services.clock);
    dictionary_ = new DictionarySettings(services.state.vocabulary(), services.windows,
                                         services.state.syncsAcrossDevices());
    apps_ = new AppsSettings(services.disabledApps, services.applicationFolders);
    history_ = new HistorySettings(services.state.history(), services.defaults);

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
        QWidget* shown = page.scrolls ? SettingsForm::scrolled(page.content, tabs_) : page.content;
        tabs_->addTab(shown, symbolIcon(QLatin1String(page.symbol)), QLatin1String(page.title));
    }
}

void SettingsWindow::bringToFront() {
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    activateWindow();
}

} // namespace lark
