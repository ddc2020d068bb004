#pragma once

#include "kit/platform/SettingsStore.h"
#include "kit/storage/Defaults.h"

#include <QString>
#include <QStringList>

// The four settings that follow the user from computer to computer, kept under the same keys in the
// user's defaults and in the cloud store.
namespace lark::SyncedSettings {

inline const QString modelKey = QStringLiteral("lark.model");
inline const QString stripFillerKey = QStringLiteral("lark.stripFiller");
inline const QString falseStartModeKey = QStringLiteral("lark.falseStartMode");
inline const QString cleanupModelKey = QStringLiteral("lark.cleanupModel");
inline const QStringList keys = {modelKey, stripFillerKey, falseStartModeKey, cleanupModelKey};

// Copies each setting that the store lacks and the defaults hold into the store, value and type
// unchanged. Never overwrites or removes a value the store has, whatever its type.
void seedMissing(const Defaults& defaults, SettingsStore& store);

} // namespace lark::SyncedSettings
