/*
 * Turns stored defaults into typed settings, each with its own fallback. The readers take the
 * defaults as const and write nothing back, so a fallback or a canonical model id stays in memory
 * until a caller stores it.
 */
#include "app/controller/AppSettings.h"

#include "kit/models/CleanupCatalog.h"
#include "kit/models/STTCatalog.h"

namespace lark::AppSettings {

namespace {

// Falls back at two points: no string under the key, or a string that fromRawValue does not know.
template <typename Enum> Enum readEnum(const Defaults& defaults, const QString& key, Enum fallback) {
    const std::optional<QString> stored = defaults.string(key);
    if (!stored) return fallback;
    return fromRawValue<Enum>(*stored).value_or(fallback);
}

} // namespace

Tone readTone(const Defaults& defaults) {
    return readEnum(defaults, toneKey, Tone::formal);
}

QString readSelectedModelID(const Defaults& defaults) {
    // The fallback id passes through canonicalID as well, so callers can compare the result with
    // other canonical ids.
    return STTCatalog::canonicalID(defaults.string(modelKey).value_or(STTCatalog::defaultModel().id()));
}

PillPosition readPillPosition(const Defaults& defaults) {
    return readEnum(defaults, pillPositionKey, PillPosition::top);
}

HotkeyChoice readHotkeyChoice(const Defaults& defaults) {
    return readEnum(defaults, hotkeyKey, HotkeyChoice::rightCommand);
}

bool readDoubleTapEnabled(const Defaults& defaults) {
    // Only a missing value becomes true; a stored false stays false.
    return defaults.boolean(doubleTapKey).value_or(true);
}

bool readStripFiller(const Defaults& defaults) {
    return defaults.boolean(stripFillerKey).value_or(true);
}

FalseStartMode readFalseStartMode(const Defaults& defaults) {
    return readEnum(defaults, falseStartModeKey, FalseStartMode::basic);
}

QString readCleanupModelID(const Defaults& defaults) {
    return CleanupCatalog::canonicalID(
        defaults.string(cleanupModelKey).value_or(CleanupCatalog::defaultModel().id()));
}

bool readShowDockIcon(const Defaults& defaults) {
    return defaults.boolean(showDockIconKey).value_or(true);
}

bool readAutoLearnEnabled(const Defaults& defaults) {
    return defaults.boolean(autoLearnKey).value_or(true);
}

} // namespace lark::AppSettings
