#pragma once

#include <QDBusConnection>
#include <QObject>

namespace lark {

// The computer's sleep and wake as logind announces them (PrepareForSleep on the system bus). Only
// the owner of org.freedesktop.login1 is listened to: any process on the bus may send a signal of
// that name.
class LogindSleepMonitor : public QObject {
    Q_OBJECT

public:
    static inline const QString service = QStringLiteral("org.freedesktop.login1");

    explicit LogindSleepMonitor(QDBusConnection systemBus = QDBusConnection::systemBus(),
                                QObject* parent = nullptr);

    // False when there is no system bus: sleep and wake then go unnoticed.
    bool isListening() const { return listening_; }

signals:
    void willSleep();
    void didWake();

private slots:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection bus_;
    bool listening_ = false;
};

} // namespace lark
