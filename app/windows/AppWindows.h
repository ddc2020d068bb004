#pragma once

#include "app/controller/MainWindowModel.h"
#include "app/platform/DesktopOpener.h"
#include "app/platform/WindowOpeners.h"
#include "app/windows/KeptAudioPlayer.h"
#include "app/windows/MainWindow.h"
#include "kit/storage/Defaults.h"

#include <QAction>
#include <QObject>

#include <functional>
#include <memory>

namespace lark {

class AppState;

// The application's windows: the main window, made on its first opening and kept, and the openers of
// the other windows. Every window of Wordlark answers Ctrl+, ("Settings…"). Main thread only.
class AppWindows final : public QObject, public WindowOpeners {
    Q_OBJECT

public:
    // The windows made elsewhere, and the Dictionary and Usage sections of the main window. An unset
    // one does nothing (an empty section).
    struct Others {
        std::function<void()> showOnboarding;
        std::function<void()> showOnboardingKeyStep;
        std::function<void()> showSettings;
        std::function<void()> showAbout;
        std::function<void()> showUserGuide;
        std::function<QWidget*()> makeDictionary;
        std::function<QWidget*()> makeUsage;
    };

    AppWindows(MainWindowModel& model, KeptAudioPlayer& player, DesktopOpener& opener, Defaults& defaults,
               Others others, QObject* parent = nullptr);
    ~AppWindows() override;

    // The state exists after the openers it is built with: the main window shows its history, and
    // "Settings…" asks it whether a key is stored. The main window opens only once this is done.
    void attach(AppState& state);

    void showMainWindow(std::optional<MainSection> section, std::optional<QUuid> revealID,
                        WindowFocus focus = WindowFocus::take) override;
    // Makes the main window without showing it, for a desktop where it is soon opened without a tray:
    // the opening then costs only its showing. Nothing when it exists.
    void prepareMainWindow();
    void revealInMainWindow(const QUuid& id) override;
    void showOnboarding() override;
    void showKeyStep() override;
    void showSettings() override;
    void showAbout();
    void showUserGuide();

    // "Settings…" with Ctrl+,; the menus show it, and every window of Wordlark answers its shortcut.
    QAction* settingsAction() { return &settings_; }
    // Null until the main window was first opened.
    MainWindow* mainWindow() { return mainWindow_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeMainWindow();

    MainWindowModel& model_;
    KeptAudioPlayer& player_;
    DesktopOpener& opener_;
    Defaults& defaults_;
    Others others_;
    AppState* state_ = nullptr;
    QAction about_;
    QAction settings_;
    QAction userGuide_;
    QAction setupAssistant_;
    // "Quit Wordlark" with Ctrl+Q: the main window's menu offers it, so Wordlark can end without a tray.
    QAction quit_;
    std::unique_ptr<MainWindow> mainWindow_;
};

} // namespace lark
