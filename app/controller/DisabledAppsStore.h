#pragma once

#include "app/controller/DisabledApp.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace lark {

class Defaults;

// The applications in which the dictation key is ignored, kept under "lark.disabledApps" in the
// user's settings. Main thread only.
class DisabledAppsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<lark::DisabledApp> apps READ apps WRITE setApps NOTIFY appsChanged)

public:
    static inline const QString defaultsKey = QStringLiteral("lark.disabledApps");

    // Reads the stored list as it was stored; a value that does not decode gives an empty list and
    // stays until the next change.
    explicit DisabledAppsStore(Defaults& defaults, QObject* parent = nullptr);

    const QList<DisabledApp>& apps() const { return apps_; }
    // Stores the list as given.
    void setApps(QList<DisabledApp> apps);
    // Compared exactly (case-sensitive) with the frontmost application's identifiers.
    const QSet<QString>& bundleIDs() const { return bundleIDs_; }

    // Adds the application of a .desktop file. A listed application only gets its name refreshed and
    // keeps its place; a new one is appended and the list sorted by name. A file that is no usable
    // application entry is ignored without a word.
    void add(const QString& desktopFilePath);
    // Removes every entry with this identifier; the list is stored even when none was listed.
    void remove(const QString& bundleID);

signals:
    void appsChanged();

private:
    Defaults& defaults_;
    QList<DisabledApp> apps_;
    QSet<QString> bundleIDs_;
};

} // namespace lark
