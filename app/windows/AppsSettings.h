#pragma once

#include "app/controller/InstalledApplications.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace lark {

class AppChooser;
class DisabledAppsStore;

// The settings' Apps tab: the applications in which the dictation key does nothing, each with its
// icon and a button that re-enables dictation there, and "Add App…". Main thread only.
class AppsSettings : public QWidget {
    Q_OBJECT

public:
    // `folders` are where the installed applications are looked for (the standard folders).
    AppsSettings(DisabledAppsStore& store, QStringList folders = InstalledApplications::standardFolders(),
                 QWidget* parent = nullptr);

    // Opens the chooser of applications to add (one at a time); it is also what "Add App…" does.
    AppChooser* addApps();
    // The installed applications have been read once (for the rows' icons).
    bool hasInstalledApplications() const { return installedLoaded_; }

signals:
    void installedApplicationsRead();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    DisabledAppsStore& store_;
    QStringList folders_;
    QList<InstalledApplication> installed_;
    bool installedLoaded_ = false;
    bool installedRequested_ = false;
    QPointer<AppChooser> chooser_;

    QStackedLayout* content_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    QPushButton* add_;
};

} // namespace lark
