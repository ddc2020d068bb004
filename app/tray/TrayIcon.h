#pragma once

#include "app/controller/AppState.h"
#include "app/tray/TrayImages.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

namespace lark {

// The tray icon: the application's one permanent presence on the desktop. Its picture follows the
// dictation state, its menu is the tray menu, and a click on it does what starting Wordlark again
// does (`activated`, which opens the main window).
class TrayIcon : public QObject {
    Q_OBJECT

public:
    TrayIcon(AppState& state, QMenu* menu, std::function<void()> activated, QObject* parent = nullptr);

    // False when the desktop has no system tray yet; the icon appears once one starts, and the
    // application runs on without it meanwhile.
    bool show();

    TrayImage image() const { return image_; }
    QSystemTrayIcon& icon() { return icon_; }

private:
    void follow(const DictationState& dictation);

    QSystemTrayIcon icon_;
    TrayImage image_ = TrayImage::idle;
};

} // namespace lark
