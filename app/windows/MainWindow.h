#pragma once

#include "app/controller/MainWindowModel.h"
#include "app/platform/DesktopOpener.h"
#include "app/platform/WindowOpeners.h"
#include "app/windows/KeptAudioPlayer.h"
#include "app/windows/RetryBannerView.h"
#include "kit/history/HistoryStore.h"
#include "kit/storage/Defaults.h"

#include <QAction>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace lark {

// The main window: a sidebar of the three sections beside the retry banner and the selected section.
// Made once and kept: closing only hides it. Its size and place are kept in the defaults. Main
// thread only.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    static inline const QString frameKey = QStringLiteral("LarkMainWindow");
    static constexpr QSize initialSize{760, 500};
    static constexpr QSize smallestSize{620, 380};

    // What the window shows and reaches beyond the model.
    struct Parts {
        HistoryStore& history;
        KeptAudioPlayer& player;
        DesktopOpener& opener;
        // Keeps the window's frame.
        Defaults& defaults;
        // Make the Dictionary and Usage sections afresh each time they are chosen; unset shows an
        // empty section.
        std::function<QWidget*()> makeDictionary;
        std::function<QWidget*()> makeUsage;
        // The items of the menu bar: "About Wordlark", "Settings…", "Setup Assistant…", "Wordlark User
        // Guide" and "Quit Wordlark".
        QAction* about = nullptr;
        QAction* settings = nullptr;
        QAction* setupAssistant = nullptr;
        QAction* userGuide = nullptr;
        QAction* quit = nullptr;
    };

    MainWindow(MainWindowModel& model, Parts parts, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window (centred the first time, unless a frame was kept) and brings it to the front;
    // `behind` opens it below the windows already on screen.
    void bringToFront(WindowFocus focus = WindowFocus::take);

    QListWidget* sidebar() { return sidebar_; }
    QToolButton* sidebarButton() { return sidebarButton_; }
    QLabel* title() { return title_; }
    QMenuBar* menuBar() { return menuBar_; }
    // Null while no banner is posted.
    RetryBannerView* banner() { return banner_; }
    QWidget* sectionView() { return section_; }
    bool sidebarShown() const;

    static QString sectionTitle(MainSection section);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showBanner();
    void showSection();
    // Deletes a section that leaves the window, or keeps it while a sheet of its own is open.
    void retire(QWidget* section);
    void toggleSidebar();
    void saveFrame();

    MainWindowModel& model_;
    Parts parts_;
    QMenuBar* menuBar_ = nullptr;
    QToolButton* sidebarButton_ = nullptr;
    QLabel* title_ = nullptr;
    QSplitter* split_ = nullptr;
    QListWidget* sidebar_ = nullptr;
    QWidget* detail_ = nullptr;
    RetryBannerView* banner_ = nullptr;
    QWidget* bannerDivider_ = nullptr;
    QWidget* section_ = nullptr;
    bool placed_ = false;
    QTimer frameSave_;
    // Open sheets of sections that were switched away, with their sections.
    QHash<QObject*, QPointer<QWidget>> retired_;
};

} // namespace lark
