#pragma once

#include "app/controller/InstalledApplications.h"
#include "app/windows/GeneralSettings.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QTabWidget;

namespace lark {

class AccessibilityTrust;
class AppState;
class AppsSettings;
class Clock;
class Defaults;
class DictionarySettings;
class DisabledAppsStore;
class HistorySettings;
class Keychain;
class ModelSettings;
class UpdateControl;
class WindowOpeners;

// "Wordlark Settings": a fixed-size window of five tabs (General, Models, Dictionary, Apps, History),
// each in a scroll area. Made once and kept: closing it only hides it, and the next showing finds
// its tabs as the user left them. Main thread only.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 720;
    static constexpr int height = 460;

    struct Services {
        AppState& state;
        DisabledAppsStore& disabledApps;
        // Read and written off the main thread: must outlive the thread pool's tasks.
        Keychain& keychain;
        Defaults& defaults;
        const AccessibilityTrust& accessibility;
        WindowOpeners& windows;
        // Null leaves the Updates section out.
        UpdateControl* updates = nullptr;
        GeneralSettings::Actions actions{};
        QStringList applicationFolders = InstalledApplications::standardFolders();
        const Clock& clock;
    };

    explicit SettingsWindow(Services services, QWidget* parent = nullptr);

    // Shows the window and makes it the active one; centred on the screen only the first time.
    void bringToFront();

    QTabWidget* tabs() const { return tabs_; }
    GeneralSettings* general() const { return general_; }
    ModelSettings* models() const { return models_; }
    DictionarySettings* dictionary() const { return dictionary_; }
    AppsSettings* apps() const { return apps_; }
    HistorySettings* history() const { return history_; }

private:
    QTabWidget* tabs_;
    GeneralSettings* general_;
    ModelSettings* models_;
    DictionarySettings* dictionary_;
    AppsSettings* apps_;
    HistorySettings* history_;
    bool placed_ = false;
};

} // namespace lark
