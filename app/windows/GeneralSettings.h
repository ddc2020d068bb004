#pragma once

#include "app/windows/UpdateControl.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace lark {

class AccessibilityTrust;
class AppState;
class FocusWheelComboBox;

// The settings' General tab: updates, the dictation key, filler removal, tone, learning, the pill's
// place, the application's options and the accessibility state. Each control shows its setting and
// writes it only when the user changes it; the state stores and applies it. Main thread only.
class GeneralSettings : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> showUserGuide;
        std::function<void()> showAbout;
    };

    // `updates` may be null: the Updates section is then left out.
    GeneralSettings(AppState& state, const AccessibilityTrust& accessibility, UpdateControl* updates,
                    Actions actions, QWidget* parent = nullptr);

    // The Updates section's status line.
    static QString updateStatusText(const UpdateControl::Status& status);
    // "Last checked " + the date + "."
    static QString lastCheckedText(const QDateTime& date);

protected:
    // Each showing of the tab reads the accessibility state and the login item again and makes the
    // windows re-read the keyring.
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeUpdates();
    QWidget* makeDictationKey();
    QWidget* makeCleanup();
    QWidget* makeTone();
    QWidget* makeDictionary();
    QWidget* makePill();
    QWidget* makeApp();
    QWidget* makePermissions();

    void refreshUpdates();
    void refreshSettings();
    void refreshPermissions();

    AppState& state_;
    const AccessibilityTrust& accessibility_;
    UpdateControl* updates_;
    Actions actions_;

    QLabel* availableTitle_ = nullptr;
    QLabel* releaseNotes_ = nullptr;
    QPushButton* install_ = nullptr;
    QPushButton* checkNow_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* updateStatus_ = nullptr;
    QCheckBox* automaticChecks_ = nullptr;

    FocusWheelComboBox* key_ = nullptr;
    QCheckBox* doubleTap_ = nullptr;
    QCheckBox* stripFiller_ = nullptr;
    QButtonGroup* tones_ = nullptr;
    QCheckBox* autoLearn_ = nullptr;
    QButtonGroup* pillPositions_ = nullptr;
    QCheckBox* launchAtLogin_ = nullptr;
    QCheckBox* showInTaskbar_ = nullptr;

    QLabel* permissionIcon_ = nullptr;
    QLabel* permissionText_ = nullptr;
    QLabel* permissionHelp_ = nullptr;
};

} // namespace lark
