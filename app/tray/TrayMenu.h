#pragma once

#include "app/controller/AppState.h"
#include "app/platform/WindowOpeners.h"

#include <QActionGroup>
#include <QMenu>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lark {

// The tray icon's menu: the update to install, the dictation controls, the recent dictations to copy,
// the main window, the tone, the other windows and Quit. Rebuilt from the state whenever the
// dictation state, the tone or the history changes. Main thread only.
class TrayMenu : public QObject {
    Q_OBJECT

public:
    // What the menu does beyond the state and the window openers. An unset action leaves its item
    // doing nothing; `quit` unset ends the event loop.
    struct Actions {
        std::function<void(bool handsFree)> beginDictation;
        std::function<void()> finishTake;
        std::function<void()> discardTake;
        // The version of the release ready to install, or nothing.
        std::function<std::optional<QString>()> availableUpdate;
        std::function<void()> installUpdate;
        std::function<void()> showUserGuide;
        std::function<void()> showAbout;
        std::function<void()> quit;
    };

    TrayMenu(AppState& state, WindowOpeners& windows, Actions actions, QObject* parent = nullptr);

    QMenu* menu() { return &menu_; }

    // Builds the items again from the state; the menu does so itself on the state's and the history's
    // changes, and the owner of the updater calls it when an update becomes available or goes.
    void rebuild();

private:
    void addDictationItems();
    void addCopyItems();
    void addToneMenu();
    void copy(const QString& text);

    AppState& state_;
    WindowOpeners& windows_;
    Actions actions_;
    QMenu menu_;
    QMenu recent_;
    QMenu tone_;
    QActionGroup* toneChoices_ = nullptr;
};

} // namespace lark
