#pragma once

#include "kit/models/CleanupModel.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// The cleanup models of the current catalog. Every call copies the cleanup section under the catalog
// lock and works on the copy, so any thread may call.
namespace lark::CleanupCatalog {

// Every usable model of the three providers, in catalog order.
QList<CleanupModel> models();

// The section's default, else the first model.
CleanupModel defaultModel();

// The model `modelID` resolves to (following the successors of retired models).
std::optional<CleanupModel> model(const QString& modelID);

// The id of the model `storedID` resolves to; `storedID` unchanged when it resolves to none.
QString canonicalID(const QString& storedID);

// Model id -> name of every retired entry that has a name (the first one wins for a repeated id).
QMap<QString, QString> retiredNames();

// A same-provider model to use instead of one the provider reports gone.
std::optional<CleanupModel> replacement(const QString& goneID, const QSet<QString>& tried);

// The name of the entry with exactly this id (no successor followed).
std::optional<QString> displayName(const QString& modelID);

} // namespace lark::CleanupCatalog
