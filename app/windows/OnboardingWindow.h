#pragma once

#include "app/windows/KeyTestRunner.h"
#include "app/windows/OnboardingServices.h"
#include "app/windows/OnboardingView.h"

#include <QObject>
#include <QPointer>

namespace lark {

class AppState;

// Onboarding's one window. show brings the window that exists to the front, on the step and with the
// text it had (the title bar's close button only hides it), or makes a new one at the first step;
// finishing or skipping drops the window, so the next show starts afresh. Holds the key tests, which
// outlive the window. Main thread only.
class OnboardingWindow : public QObject {
    Q_OBJECT

public:
    struct Services {
        AppState& state;
        Defaults& defaults;
        Keychain& keychain;
        MicrophoneAccess& microphone;
        AccessibilityTrust& accessibility;
        DesktopSettings& desktopSettings;
        DesktopOpener& opener;
        // Run off the main thread; see KeyTestRunner.
        KeyTester testKey;
    };

    explicit OnboardingWindow(Services services, QObject* parent = nullptr);
    ~OnboardingWindow() override;

    void show();
    // Shows the Model step (the API key) without activating the window: the keyboard stays with the
    // application the user types in.
    void showKeyStep();
    // Closes the window and forgets it.
    void close();

    // Null while there is none.
    OnboardingView* window() const { return window_; }
    KeyTestRunner& keyTests() { return keyTests_; }

private:
    void create();

    KeyTestRunner keyTests_;
    OnboardingServices services_;
    QPointer<OnboardingView> window_;
};

} // namespace lark
