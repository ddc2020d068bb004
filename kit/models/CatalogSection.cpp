#include "kit/models/CatalogSection.h"

namespace lark {

QList<CatalogEntry> CatalogSection::usable() const {
    QList<CatalogEntry> result;
    for (const CatalogEntry& candidate : entries)
        if (candidate.isUsable()) result.append(candidate);
    return result;
}

std::optional<CatalogEntry> CatalogSection::entry(const QString& modelID) const {
    for (const CatalogEntry& candidate : entries)
        if (candidate.id() == modelID) return candidate;
    return std::nullopt;
}

std::optional<CatalogEntry> CatalogSection::resolve(const QString& modelID) const {
    std::optional<CatalogEntry> current = entry(modelID);
    QSet<QString> visited;
    while (current) {
        if (current->isUsable()) return current;
        const QString id = current->id();
        // If A and B are both retired and name each other, the second visit to A ends the search
        // with nothing.
        if (visited.contains(id) || !current->successor) return std::nullopt;
        visited.insert(id);
        current = entry(*current->successor);
    }
    return std::nullopt;
}

std::optional<CatalogEntry> CatalogSection::replacement(const QString& forGone,
                                                        const QSet<QString>& avoiding) const {
    // The gone model's API key is reused for the replacement, so only its own provider qualifies.
    const QString goneProvider = provider(forGone);
    QSet<QString> excluded = avoiding;
    excluded.insert(forGone);

    // Kept apart from `excluded`: an avoided model is not chosen, but the walk still goes on
    // through it to its successor.
    QSet<QString> visited{forGone};
    std::optional<CatalogEntry> link = entry(forGone);
    std::optional<QString> next = link ? link->successor : std::nullopt;
    while (next) {
        if (visited.contains(*next)) break;
        visited.insert(*next);
        link = entry(*next);
        // An unknown successor ends the chain, not the search: the fallback below still runs.
        if (!link) break;
        if (link->isUsable() && !excluded.contains(link->id()) && link->provider == goneProvider) return link;
        next = link->successor;
    }

    // Status is the outer loop, so a current model late in the list wins over a deprecated one
    // before it.
    for (ModelStatus wanted : {ModelStatus::current, ModelStatus::deprecated})
        for (const CatalogEntry& candidate : entries)
            if (candidate.provider == goneProvider && candidate.status == wanted &&
                !excluded.contains(candidate.id()))
                return candidate;
    return std::nullopt;
}

QString CatalogSection::provider(const QString& modelID) {
    const qsizetype slash = modelID.indexOf(QLatin1Char('/'));
    // Only the first slash splits: "a/b/c" gives "a".
    return slash < 0 ? modelID : modelID.left(slash);
}

} // namespace lark
