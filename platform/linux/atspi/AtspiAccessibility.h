#pragma once

#include "app/platform/Accessibility.h"
#include "app/platform/Workspace.h"

#include <chrono>
#include <memory>
#include <optional>

namespace lark {

// The accessibility service of the desktop, AT-SPI 2. The focused element is followed through the
// applications' focus events (delivered by Qt's GLib event loop) and confirmed at use: it must still
// say it is focused, and its process must be the one of the active window, so no other client of the
// accessibility bus can draw dictations to itself with made-up focus events. Every call is bounded by
// `callTimeout`; an application that let a call time out is not called again for a few seconds.
// Wordlark's own windows are never a target. Make it on the main thread once the application object
// exists, and use it there only.
class AtspiAccessibility final : public Accessibility {
public:
    static constexpr std::chrono::milliseconds callTimeout{500};
    static constexpr std::chrono::milliseconds unresponsivePause{3000};

    explicit AtspiAccessibility(const Workspace& workspace);
    ~AtspiAccessibility() override;

    // Why no focused element can be found here (no accessibility bus, an event loop without GLib);
    // nothing when focus is being followed.
    std::optional<QString> problem() const;

    bool enableFor(qint64 pid) override;
    AccessibleElement focusedElement() override;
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
