#pragma once

#include "kit/models/ModelStatus.h"
#include "kit/models/RequestOptions.h"

#include <QString>

#include <optional>

namespace lark {

// One model of the catalog as the file describes it.
struct CatalogEntry {
    QString provider; // provider raw value
    QString modelID;  // the provider's own id, which may contain "/"
    std::optional<QString> name;
    ModelStatus status = ModelStatus::current;
    std::optional<double> pricePerHour; // US dollars per hour of audio (speech models)
    std::optional<QString> note;        // cleanup models
    std::optional<QString> successor;   // model id of the replacing model, same provider
    RequestOptions request;

    // provider + "/" + modelID
    QString id() const { return provider + QLatin1Char('/') + modelID; }
    bool isUsable() const { return status != ModelStatus::retired; }

    bool operator==(const CatalogEntry&) const = default;
};

} // namespace lark
