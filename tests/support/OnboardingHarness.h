#pragma once

#include "app/windows/ModelStep.h"
#include "app/windows/OnboardingWindow.h"
#include "kit/net/HttpClient.h"
#include "kit/transcription/Transcriber.h"
#include "tests/support/AppStateHarness.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeDesktopOpener.h"
#include "tests/support/FakeDesktopSettings.h"
#include "tests/support/FakeMicrophoneAccess.h"
#include "tests/support/ProviderServer.h"

#include <QThreadPool>

#include <chrono>
#include <memory>
#include <vector>

namespace lark::test {

// Onboarding on fakes: an application state on the AppStateHarness, a fake microphone, desktop
// settings and opener, and key tests through the real transcription client (with a one-second idle
// time-out, and retry pauses recorded instead of waited) against loopback servers of all four
// providers, so no test ever reaches a real one.
class OnboardingHarness {
public:
    OnboardingHarness() {
        app.make();
        onboarding = make();
    }
    ~OnboardingHarness() {
        onboarding.reset();
        // Key tests still running use the client and the keyring below.
        QThreadPool::globalInstance()->waitForDone();
    }
    OnboardingHarness(const OnboardingHarness&) = delete;
    OnboardingHarness& operator=(const OnboardingHarness&) = delete;

    AppState& state() { return *app.state; }

    std::unique_ptr<OnboardingWindow> make() {
        return std::make_unique<OnboardingWindow>(OnboardingWindow::Services{
            .state = *app.state,
            .defaults = app.defaults,
            .keychain = app.keychain,
            .microphone = microphone,
            .accessibility = app.accessibility,
            .desktopSettings = desktopSettings,
            .opener = opener,
            .testKey = [this](const STTModel& model, const QString& key) { transcriber.testKey(model, key); },
        });
    }

    // The window, shown and moved on to the Model step, with the keyring's first answer in.
    ModelStep& showModelStep() {
        onboarding->show();
        OnboardingView& view = *onboarding->window();
        view.goOn();
        view.goOn();
        ModelStep& step = *view.modelStep();
        runEventLoopUntil([&] { return step.keysLoaded(); }, std::chrono::seconds(10));
        return step;
    }

    // Waits until no key test runs.
    bool waitForKeyTest() {
        return runEventLoopUntil([this] { return !onboarding->keyTests().running(); },
                                 std::chrono::seconds(20));
    }

    // The stored key of `provider`, or nothing.
    std::optional<QString> storedKey(STTProvider provider) {
        const Keychain::Read read = app.keychain.get(keychainAccount(provider));
        if (read.status != Keychain::Status::found) return std::nullopt;
        return read.key;
    }

    static Transcriber::Options options(std::vector<std::chrono::milliseconds>& waits) {
        Transcriber::Options made;
        made.idleTimeout = std::chrono::seconds(1);
        made.totalTimeout = std::chrono::seconds(10);
        made.wait = [&waits](std::chrono::milliseconds delay) { waits.push_back(delay); };
        return made;
    }

    ProviderServer& server(STTProvider provider) { return servers[static_cast<int>(provider)]; }

    // In the order of STTProvider's cases.
    ProviderServer servers[4]{ProviderServer(STTProvider::groq), ProviderServer(STTProvider::openai),
                              ProviderServer(STTProvider::elevenlabs), ProviderServer(STTProvider::deepgram)};
    AppStateHarness app;
    FakeMicrophoneAccess microphone;
    FakeDesktopSettings desktopSettings;
    FakeDesktopOpener opener;
    HttpClient http;
    std::vector<std::chrono::milliseconds> waits;
    Transcriber transcriber{http, nullptr, options(waits)};
    std::unique_ptr<OnboardingWindow> onboarding;
};

} // namespace lark::test
