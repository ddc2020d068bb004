#pragma once

#include "app/platform/DesktopOpener.h"

#include <QDBusConnection>

namespace lark {

// Addresses through Qt's desktop services (xdg-open's choice of program); files through the file
// manager's org.freedesktop.FileManager1 service on the session bus, or, when no file manager answers
// there, their folder through the desktop services.
class FreedesktopOpener final : public DesktopOpener {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString path = QStringLiteral("/org/freedesktop/FileManager1");

    explicit FreedesktopOpener(QDBusConnection connection = QDBusConnection::sessionBus());

    bool openURL(const QUrl& url) override;
    // Asks without waiting; a desktop without a file manager service gets the folder opened instead.
    void revealFile(const QString& path) override;

private:
    QDBusConnection connection_;
};

} // namespace lark
