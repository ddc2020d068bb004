#include "platform/linux/dbus/FreedesktopOpener.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDesktopServices>

namespace lark {

FreedesktopOpener::FreedesktopOpener(QDBusConnection connection)
    : connection_(std::move(connection)) {}

bool FreedesktopOpener::openURL(const QUrl& url) {
    if (!isOpenable(url)) return false;
    return QDesktopServices::openUrl(url);
}

void FreedesktopOpener::revealFile(const QString& file) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
    connection_.asyncCall(call);
}

} // namespace lark
