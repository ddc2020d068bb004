#pragma once

#include "kit/models/CatalogSection.h"

#include <QString>

#include <optional>

namespace lark {

// A whole catalog: both sections and the edition text of the file it came from.
struct ModelCatalogData {
    CatalogSection transcription;
    CatalogSection cleanup;
    std::optional<QString> updated;

    bool operator==(const ModelCatalogData&) const = default;
};

} // namespace lark
