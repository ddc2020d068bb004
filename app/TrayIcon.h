#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace lark {

// The tray icon and its menu: the application's one permanent presence on the desktop.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent = nullptr);

    // False when the desktop has no system tray; the application keeps running without the icon.
    bool show();

    QMenu* menu() { return &menu_; }

private:
    QMenu menu_;
    QSystemTrayIcon icon_;
};

} // namespace lark
