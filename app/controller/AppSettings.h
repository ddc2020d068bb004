#pragma once

#include "app/controller/HotkeyChoice.h"
#include "app/controller/PillPosition.h"
#include "kit/cleanup/Tone.h"
#include "kit/models/FalseStartMode.h"
#include "kit/storage/Defaults.h"
#include "kit/storage/SyncedSettings.h"

#include <QString>

// The user's settings in the defaults: their keys and how a stored value is read. A value that is
// missing, of another type or no known raw value reads as the setting's default.
namespace lark::AppSettings {

inline const QString toneKey = QStringLiteral("lark.tone");
inline const QString modelKey = SyncedSettings::modelKey;
inline const QString pillPositionKey = QStringLiteral("lark.pillPosition");
inline const QString hotkeyKey = QStringLiteral("lark.hotkey");
inline const QString doubleTapKey = QStringLiteral("lark.doubleTap");
inline const QString stripFillerKey = SyncedSettings::stripFillerKey;
inline const QString falseStartModeKey = SyncedSettings::falseStartModeKey;
inline const QString cleanupModelKey = SyncedSettings::cleanupModelKey;
inline const QString showDockIconKey = QStringLiteral("lark.showDockIcon");
inline const QString autoLearnKey = QStringLiteral("lark.autoLearn");
// The tone is mirrored to the cloud under the same key.
inline const QString cloudToneKey = toneKey;

Tone readTone(const Defaults& defaults);
// The stored id or the catalog's default model, either in its canonical form.
QString readSelectedModelID(const Defaults& defaults);
PillPosition readPillPosition(const Defaults& defaults);
HotkeyChoice readHotkeyChoice(const Defaults& defaults);
bool readDoubleTapEnabled(const Defaults& defaults);
bool readStripFiller(const Defaults& defaults);
FalseStartMode readFalseStartMode(const Defaults& defaults);
QString readCleanupModelID(const Defaults& defaults);
bool readShowDockIcon(const Defaults& defaults);
bool readAutoLearnEnabled(const Defaults& defaults);

} // namespace lark::AppSettings
