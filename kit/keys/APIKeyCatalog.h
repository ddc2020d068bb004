#pragma once

#include "kit/keys/APIKeySlot.h"
#include "kit/models/FalseStartMode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lark::APIKeyCatalog {

// The four speech providers, then Anthropic. (Named so because "slots" is a Qt keyword.)
const QList<APIKeySlot>& keySlots();
// The slots' accounts, in slot order.
QStringList allAccounts();

// "Used for transcription", "Used for cleanup", "Used for transcription + cleanup", or nothing.
std::optional<QString> usage(const APIKeySlot& slot, const QString& speechModelID,
                             FalseStartMode falseStartMode, const QString& cleanupModelID);

} // namespace lark::APIKeyCatalog
