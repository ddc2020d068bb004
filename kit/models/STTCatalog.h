#pragma once

#include "kit/models/STTModel.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The speech models of the current catalog. Every call copies the transcription section under the
// catalog lock and works on the copy, so any thread may call; two calls may straddle an update.
namespace lark::STTCatalog {

// The current and deprecated models of the four providers, in catalog order.
QList<STTModel> models();

// The model `modelID` resolves to (following the successors of retired models).
std::optional<STTModel> model(const QString& modelID);

// The section's default, else the first model.
STTModel defaultModel();

// The id of the model `storedID` resolves to; `storedID` unchanged when it resolves to none.
QString canonicalID(const QString& storedID);

// A same-provider model to use instead of one the provider reports gone.
std::optional<STTModel> replacement(const QString& goneID, const QSet<QString>& tried);

// The name of the entry with exactly this id (no successor followed).
std::optional<QString> displayName(const QString& modelID);

} // namespace lark::STTCatalog
