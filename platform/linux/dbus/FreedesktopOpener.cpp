#include "platform/linux/dbus/FreedesktopOpener.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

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
    auto* answer = new QDBusPendingCallWatcher(connection_.asyncCall(call));
    // Without a file manager that answers, the desktop's opener shows the folder that holds the file:
    // our own folder, never an address someone else wrote.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file).absolutePath());
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, answer,
                     [folder](QDBusPendingCallWatcher* call) {
                         if (call->isError()) QDesktopServices::openUrl(folder);
                         call->deleteLater();
                     });
}

} // namespace lark
