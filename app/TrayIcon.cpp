/*
 * Draws the tray icon in memory, gives it a menu with a quit entry, and shows it when asked,
 * provided the desktop has a tray.
 */
#include "app/TrayIcon.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

namespace lark {

namespace {
// A lark-coloured dot with a microphone stem, drawn here so the icon needs no image plug-in.
QIcon drawIcon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC8, 0x8A, 0x3C));
    painter.drawEllipse(QRectF(4, 4, 56, 56));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(25, 14, 14, 24), 7, 7);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: from
    // 200° over 140° to 340°, the open-topped curve under the stem.
    painter.drawArc(QRectF(19, 22, 26, 24), 200 * 16, 140 * 16);
    painter.drawLine(QPointF(32, 46), QPointF(32, 52));
    return QIcon(pixmap);
}
} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent) {
    QAction* quit = menu_.addAction(QStringLiteral("Quit Wordlark"));
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);
    icon_.setIcon(drawIcon());
    icon_.setToolTip(QStringLiteral("Wordlark"));
    // The icon does not take ownership of the menu; menu_ is declared before icon_ and so is
    // destroyed after it.
    icon_.setContextMenu(&menu_);
}

bool TrayIcon::show() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    icon_.show();
    return true;
}

} // namespace lark
