#pragma once

#include "app/windows/OnboardingServices.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace lark {

// One permission: its icon, title, description, a note of what to do when the desktop's settings
// cannot be opened, and "Granted" or the button that asks for it.
class PermissionCard : public QFrame {
    Q_OBJECT

public:
    PermissionCard(const QString& title, const QIcon& icon, QWidget* parent = nullptr);

    // Granted: the checkmark and "Granted" in green; otherwise the card's icon and its button.
    void setState(bool granted, const QString& description, const QString& buttonTitle);
    // A line under the description; empty hides it.
    void setNote(const QString& note);

    bool granted() const { return granted_; }
    QLabel* description() { return description_; }
    QLabel* note() { return note_; }
    QLabel* grantedLabel() { return grantedLabel_; }
    QPushButton* button() { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The card's tint, drawn over the window.
    QColor fill() const;
    QIcon icon_;
    bool granted_ = false;
    QLabel* iconLabel_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* grantedLabel_ = nullptr;
    QPushButton* button_ = nullptr;
};

// Onboarding's second step: the microphone and accessibility, read when the step is built and every
// second while it is on screen, so a card turns green as soon as the user grants the permission.
// Nothing here holds "Continue" back.
class PermissionsStep : public QWidget {
    Q_OBJECT

public:
    static constexpr int tickMilliseconds = 1000;

    explicit PermissionsStep(OnboardingServices& services, QWidget* parent = nullptr);

    // Reads the microphone's status and the accessibility trust again (never asking the desktop to
    // change anything) and shows them.
    void refresh();
    // The microphone card's button: asks when the status is still open, else opens the desktop's
    // sound settings.
    void grantMicrophone();
    // The accessibility card's button: asks the controller to turn on what it can, then opens the
    // desktop's accessibility settings.
    void openAccessibilitySettings();

    PermissionCard* microphoneCard() { return microphone_; }
    PermissionCard* accessibilityCard() { return accessibility_; }
    const QTimer& ticker() const { return ticker_; }

private:
    OnboardingServices& services_;
    PermissionCard* microphone_ = nullptr;
    PermissionCard* accessibility_ = nullptr;
    QTimer ticker_;
    bool micGranted_ = false;
    bool micDenied_ = false;
    bool axGranted_ = false;
    // Set when the desktop had no settings tool to open.
    QString microphoneNote_;
    QString accessibilityNote_;
};

} // namespace lark
