/*
 * Builds a speech model from a catalog entry and formats its name and price for display.
 */
#include "kit/models/STTModel.h"

#include "kit/storage/NumberFormat.h"

namespace lark {

QString STTModel::priceLabel() const {
    return QStringLiteral("$") + NumberFormat::fixed(pricePerHour, 2) + QStringLiteral("/hr");
}

QString STTModel::fullDisplayName() const {
    // The qualifier is needed because the member displayName hides the free function of that name.
    return lark::displayName(provider) + QLatin1Char(' ') + displayName;
}

std::optional<STTModel> STTModel::fromCatalogEntry(const CatalogEntry& entry) {
    if (entry.status == ModelStatus::retired) return std::nullopt;
    const std::optional<STTProvider> provider = fromRawValue<STTProvider>(entry.provider);
    if (!provider) return std::nullopt;
    return STTModel{*provider, entry.modelID, entry.name.value_or(entry.modelID),
                    entry.pricePerHour.value_or(0), entry.request.glossary.value_or(GlossaryBiasing::none)};
}

} // namespace lark
