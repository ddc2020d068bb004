#pragma once

#include "app/controller/DisabledAppsStore.h"
#include "app/windows/SettingsWindow.h"
#include "kit/history/KeptAudio.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/FakeUpdateControl.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QWheelEvent>

namespace lark::test {

// What the settings window works with: an application state on fakes (its key tap a fake), a
// disabled-apps list in its defaults, a fake updater, kept audio and an applications
// folder in the test's folder.
class SettingsHarness : public AppStateHarness {
public:
    SettingsHarness() {
        KeptAudio::setDirectoryOverride(folder.file("recent-audio"));
        make();
    }
    // Keyring reads and writes of the windows use this harness's keychain.
    ~SettingsHarness() { QThreadPool::globalInstance()->waitForDone(); }
    SettingsHarness(const SettingsHarness&) = delete;
    SettingsHarness& operator=(const SettingsHarness&) = delete;

    GeneralSettings::Actions actions() {
        return {[this] { opened << QStringLiteral("guide"); }, [this] { opened << QStringLiteral("about"); }};
    }

    SettingsWindow::Services settings() {
        return SettingsWindow::Services{
            .state = *state,
            .disabledApps = disabledApps,
            .keychain = keychain,
            .defaults = defaults,
            .accessibility = accessibility,
            .windows = windows,
            .updates = &updates,
            .actions = actions(),
            .applicationFolders = {applications},
            .clock = clock,
        };
    }

    // A .desktop file in the applications folder (or at a path of its own).
    QString desktopFile(const QString& relativePath, const QByteArray& name, const QByteArray& extra = {}) {
        const QString path =
            QDir::isAbsolutePath(relativePath) ? relativePath : applications + "/" + relativePath;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        const QByteArray content =
            "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=false\n" + extra;
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        return path;
    }

    DisabledAppsStore disabledApps{defaults};
    FakeUpdateControl updates;
    QString applications = folder.file("applications");
    QStringList opened; // "guide", "about"
};

// Picks a row of a combo box as the user does: the current row changes and the choice is announced.
inline void choose(QComboBox& combo, const QString& text) {
    const int index = combo.findText(text);
    ASSERT_GE(index, 0) << "no row " << text.toStdString();
    combo.setCurrentIndex(index);
    emit combo.activated(index);
}

inline QStringList rows(const QComboBox& combo) {
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

// One notch of the mouse wheel over the widget's middle; true when the widget took it.
inline bool turnWheel(QWidget& widget, int notches) {
    const QPointF at = QPointF(widget.rect().center());
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

} // namespace lark::test
