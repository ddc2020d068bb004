#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace lark {

// The application in front of the user, as the desktop reports it.
struct FrontmostApp {
    // What the disabled-apps list stores for it: its desktop entry's StartupWMClass or desktop-file id
    // when an entry matched, else its application id, else its window class.
    QString bundleID;
    QString windowClass;   // the class half of the window's WM_CLASS
    QString applicationID; // the window's _GTK_APPLICATION_ID; empty when it has none
    QString name;          // the desktop entry's localised Name, else the window class
    qint64 pid = 0;        // 0 when the window does not say

    // Every non-empty identifier it goes by, each once: bundleID, applicationID, windowClass.
    QStringList identifiers() const {
        QStringList ids;
        for (const QString& id : {bundleID, applicationID, windowClass})
            if (!id.isEmpty() && !ids.contains(id)) ids << id;
        return ids;
    }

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
