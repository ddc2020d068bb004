#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace lark {

// The application in front of the user, as the desktop reports it.
struct FrontmostApp {
    QString bundleID; // the desktop-file id or window class that identifies the application
    QString name;     // the name shown to the user
    qint64 pid = 0;   // 0 when the window does not say

    friend bool operator==(const FrontmostApp&, const FrontmostApp&) = default;
};

// The desktop around Wordlark: which application is in front, and when the computer sleeps and wakes.
class Workspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Answers from what the backend already knows; never waits on the display server.
    virtual std::optional<FrontmostApp> frontmostApplication() const = 0;

signals:
    void frontmostApplicationChanged();
    void willSleep();
    void didWake();
};

} // namespace lark
