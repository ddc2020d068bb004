#pragma once

#include "app/platform/Accessibility.h"

#include <chrono>
#include <memory>
#include <optional>

namespace lark {

// The accessibility service of the desktop, AT-SPI 2, on a thread of its own with a GLib main context
// of its own: every AT-SPI call is made there, so an application that is slow to answer never holds
// the main thread. The focused element is followed through the applications' focus events and
// confirmed at use: it must still say it is focused, and its process must be the one of the active
// window, so no other client of the accessibility bus can draw dictations to itself with made-up focus
// events. Every call is bounded by `callTimeout`; an application that let a call time out is not
// called again for a few seconds. Wordlark's own windows are never a target. Make it on the main
// thread once the application object exists.
class AtspiAccessibility final : public Accessibility {
public:
    static constexpr std::chrono::milliseconds callTimeout{500};
    static constexpr std::chrono::milliseconds unresponsivePause{3000};

    // libatspi attaches each application's direct connection to GLib's default main context, which
    // Qt's main thread would run at the same time as the service's thread uses that connection. Call
    // before the application object is made: Qt's main thread then leaves GLib's default context alone,
    // and the service's thread takes each connection over before using it. The service's constructor
    // clears the setting again, so programs started later do not inherit it.
    static void keepGlibOffTheMainThread();

    // Starts the service's thread, which connects to the accessibility bus.
    AtspiAccessibility();
    // Stops the thread once the call under way, if any, has answered; work not yet begun is dropped.
    ~AtspiAccessibility() override;

    // Why no focused element can be found here (no accessibility bus); nothing when focus is being
    // followed. Waits until the service's thread has connected: for tests and tools, not for the
    // program's main thread.
    std::optional<QString> problem() const;

    void run(QObject* receiver, std::function<void(Accessibility&)> work,
             std::function<void()> done) override;

    bool enableFor(qint64 pid) override;
    AccessibleElement focusedElement(qint64 pid) override;
    std::optional<QString> role(const AccessibleElement& element) override;
    AccessibleElement parent(const AccessibleElement& element) override;
    bool isEditableText(const AccessibleElement& element) override;
    bool isPasswordField(const AccessibleElement& element) override;
    std::optional<QString> value(const AccessibleElement& element) override;
    std::optional<TextRange> selection(const AccessibleElement& element) override;
    bool replaceText(const AccessibleElement& element, TextRange range, const QString& text) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lark
