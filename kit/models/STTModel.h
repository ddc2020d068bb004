#pragma once

#include "kit/models/CatalogEntry.h"
#include "kit/models/STTProvider.h"

#include <QString>

#include <optional>

namespace lark {

// A speech model as the rest of the system sees it.
struct STTModel {
    STTProvider provider = STTProvider::groq;
    QString modelID;
    QString displayName;
    double pricePerHour = 0;
    GlossaryBiasing glossary = GlossaryBiasing::none;

    // The model id: provider raw value + "/" + modelID.
    QString id() const { return rawValue(provider) + QLatin1Char('/') + modelID; }
    // "$0.04/hr"
    QString priceLabel() const;
    // Provider display name, a blank and the model's name.
    QString fullDisplayName() const;

    bool operator==(const STTModel&) const = default;

    // Nothing for a retired entry or one of a provider that does not transcribe.
    static std::optional<STTModel> fromCatalogEntry(const CatalogEntry& entry);
};

} // namespace lark
