#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace lark {

// What the settings' Updates section shows of the self-updater and asks of it. The application
// passes an adapter over its updater; tests pass a fake. Main thread only.
class UpdateControl : public QObject {
    Q_OBJECT

public:
    enum class State { available, installing, failed, idle, checking, upToDate };

    struct Release {
        QString version;
        std::optional<QString> notes;
    };

    struct Status {
        State state = State::idle;
        QString message;                    // with `installing` (progress) and `failed` (why)
        std::optional<Release> available;   // with `available`
        std::optional<QString> lastError;   // of the last failed automatic check
        std::optional<QDateTime> lastCheck; // of the last successful check
        // Why this copy never checks for updates (no update key or server, a system package)
        std::optional<QString> unavailable{};
    };

    using QObject::QObject;
    ~UpdateControl() override = default;

    virtual Status status() const = 0;
    virtual bool automatic() const = 0;
    virtual void setAutomatic(bool on) = 0;
    // A check the user asked for; returns at once while one runs.
    virtual void checkNow() = 0;
    // Installs the release on offer, then relaunches.
    virtual void installAvailable() = 0;

signals:
    // Any of the above changed.
    void changed();
};

} // namespace lark
