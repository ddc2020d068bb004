#pragma once

#include "app/platform/AccessibilityTrust.h"
#include "app/platform/DesktopOpener.h"
#include "app/platform/DesktopSettings.h"
#include "app/windows/KeyTestRunner.h"
#include "kit/keys/Keychain.h"
#include "kit/platform/MicrophoneAccess.h"
#include "kit/storage/Defaults.h"

namespace lark {

class AppState;

// What onboarding's window and steps work with; main passes the real backends, tests their fakes.
// Every reference outlives the onboarding window.
struct OnboardingServices {
    AppState& state;
    // Where "lark.onboarded" is kept.
    Defaults& defaults;
    // Read off the main thread (a locked keyring may ask the user to unlock it).
    Keychain& keychain;
    MicrophoneAccess& microphone;
    AccessibilityTrust& accessibility;
    DesktopSettings& desktopSettings;
    DesktopOpener& opener;
    // The one runner of key tests, kept by OnboardingWindow.
    KeyTestRunner& keyTests;
};

} // namespace lark
