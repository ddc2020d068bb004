#pragma once

#include <QObject>
#include <QString>

namespace lark {

// Process-wide named notifications without payload, seen by every process of the user's session
// (this one included). A notification is only a hint to read shared state again: the state decides.
class Notifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~Notifier() override = default;

    // Delivers `name` to every observer at once; nothing is reported when no one listens.
    virtual void post(const QString& name) = 0;

signals:
    // Some process posted `name`.
    void notified(const QString& name);
};

} // namespace lark
