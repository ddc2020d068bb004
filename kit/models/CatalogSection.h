#pragma once

#include "kit/models/CatalogEntry.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace lark {

// The models of one kind (speech or cleanup) in display order, and the section's default model id.
struct CatalogSection {
    QList<CatalogEntry> entries;
    QString defaultID;

    bool operator==(const CatalogSection&) const = default;

    // The entries that are not retired, in order.
    QList<CatalogEntry> usable() const;

    // The first entry whose id is exactly `modelID`.
    std::optional<CatalogEntry> entry(const QString& modelID) const;

    // The usable entry `modelID` leads to, following the successors of retired entries; nothing for
    // an unknown id, a chain that ends without a usable entry, or a cycle.
    std::optional<CatalogEntry> resolve(const QString& modelID) const;

    // A usable model of the same provider to switch to when the provider no longer serves `forGone`:
    // its successor chain first, then the first current, then the first deprecated model. Models in
    // `avoiding` (already tried) are never chosen.
    std::optional<CatalogEntry> replacement(const QString& forGone, const QSet<QString>& avoiding) const;

    // The text of a model id before its first "/", or the whole id without one.
    static QString provider(const QString& modelID);
};

} // namespace lark
