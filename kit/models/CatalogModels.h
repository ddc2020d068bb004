#pragma once

#include "kit/models/CatalogSection.h"

#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>

// The catalog entries of a section seen as the models of one kind (STTModel, CleanupModel): each
// kind's fromCatalogEntry decides which entries it can stand for.
namespace lark::CatalogModels {

template <typename Model> std::optional<Model> of(const std::optional<CatalogEntry>& entry) {
    return entry ? Model::fromCatalogEntry(*entry) : std::nullopt;
}

template <typename Model> QList<Model> all(const CatalogSection& section) {
    QList<Model> result;
    for (const CatalogEntry& entry : section.entries)
        if (const std::optional<Model> made = Model::fromCatalogEntry(entry)) result.append(*made);
    return result;
}

template <typename Model>
std::optional<Model> resolved(const CatalogSection& section, const QString& modelID) {
    return of<Model>(section.resolve(modelID));
}

// The first section's default, else its first model, else the same from the next section.
template <typename Model> std::optional<Model> defaultOf(std::initializer_list<CatalogSection> sections) {
    for (const CatalogSection& section : sections) {
        if (const std::optional<Model> made = resolved<Model>(section, section.defaultID)) return made;
        if (const QList<Model> models = all<Model>(section); !models.isEmpty()) return models.first();
    }
    return std::nullopt;
}

} // namespace lark::CatalogModels
