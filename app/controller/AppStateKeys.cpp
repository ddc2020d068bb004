// The dictation key: wiring the key tap, and the presses it lets through.
#include "app/controller/AppState.h"

namespace lark {

void AppState::startKeyTap() {
    // The manager is the state's own member: its callbacks never outlive the state.
    hotkey_.setWatchedKey(hotkeyChoice_);
    hotkey_.shouldIgnorePress = [this] { return shouldIgnorePress(); };
    hotkey_.beforeRetry = [this] { refreshAccessibility(false); };
    hotkey_.start();
}

bool AppState::shouldIgnorePress() const {
    if (dictation_ != DictationState::idle()) return false;
    const std::optional<FrontmostApp> app = services_.workspace.frontmostApplication();
    if (!app) return false;
    const QSet<QString>& disabled = disabledApps_.bundleIDs();
    const QStringList ids = app->identifiers();
    return std::any_of(ids.begin(), ids.end(), [&](const QString& id) { return disabled.contains(id); });
}

} // namespace lark
