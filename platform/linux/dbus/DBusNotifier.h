#pragma once

#include "kit/platform/Notifier.h"

#include <QDBusConnection>

namespace lark {

// Notifications as signals on the session bus: every process of the session that made one of these
// sees every post, its own included.
class DBusNotifier final : public Notifier {
    Q_OBJECT

public:
    static inline const QString objectPath = QStringLiteral("/org/wordlark/Notifier");
    static inline const QString interfaceName = QStringLiteral("org.wordlark.Notifier");

    explicit DBusNotifier(QDBusConnection connection = QDBusConnection::sessionBus(),
                          QObject* parent = nullptr);

    // False when there is no session bus: posts then go nowhere, which was said once in the log.
    bool isConnected() const { return listening_; }
    void post(const QString& name) override;

private slots:
    void receive(const QString& name);

private:
    QDBusConnection connection_;
    bool listening_ = false;
};

} // namespace lark
