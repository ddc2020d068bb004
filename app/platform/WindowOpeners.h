#pragma once

#include "app/controller/MainSection.h"
#include "kit/storage/Defaults.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace lark {

// Whether a window that opens takes the keyboard focus. A window that opens on its own, while the user
// types elsewhere, leaves it where it is; one that opens at a start at login also stays below the
// windows the user already works in.
enum class WindowFocus { take, leave, behind };

// The windows of the application shell that the controller opens. Each brings its window to the
// front and, unless told otherwise, makes it the active one; main thread only.
class WindowOpeners {
public:
    virtual ~WindowOpeners() = default;

    // Opens the main window (created on first use). A given section becomes the shown one, a given
    // dictation id the one the list reveals.
    virtual void showMainWindow(std::optional<MainSection> section, std::optional<QUuid> revealID,
                                WindowFocus focus = WindowFocus::take) = 0;
    // Only while the main window is open and visible: shows the dictations and reveals `id`, without
    // raising or activating the window.
    virtual void revealInMainWindow(const QUuid& id) = 0;
    // Opens onboarding at its first step when it is not open.
    virtual void showOnboarding() = 0;
    // Opens onboarding on its key step, without taking the keyboard focus: a dictation needed a key
    // while the user types elsewhere.
    virtual void showKeyStep() = 0;
    virtual void showSettings() = 0;
};

// Set true by onboarding when the user finishes or skips it.
inline const QString onboardedKey = QStringLiteral("lark.onboarded");

// A missing or non-Boolean value reads as false.
inline bool isOnboarded(const Defaults& defaults) {
    return defaults.boolean(onboardedKey).value_or(false);
}

} // namespace lark
