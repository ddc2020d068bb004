#pragma once

#include "kit/models/CatalogEntry.h"
#include "kit/storage/RawValues.h"

#include <QString>

#include <array>
#include <optional>

namespace lark {

// A small language model that cleans transcripts.
struct CleanupModel {
    enum class Provider { anthropic, groq, openai };

    Provider provider = Provider::anthropic;
    QString modelID; // sent as "model"; may contain "/"
    QString displayName;
    QString note;
    RequestOptions request;

    QString id() const;
    bool operator==(const CleanupModel&) const = default;

    // Nothing for a retired entry or one of a provider that does not clean.
    static std::optional<CleanupModel> fromCatalogEntry(const CatalogEntry& entry);
};

template <> struct RawValues<CleanupModel::Provider> {
    static constexpr std::pair<CleanupModel::Provider, std::string_view> table[] = {
        {CleanupModel::Provider::anthropic, "anthropic"},
        {CleanupModel::Provider::groq, "groq"},
        {CleanupModel::Provider::openai, "openai"},
    };
};

namespace CleanupProviders {
inline constexpr std::array<CleanupModel::Provider, 3> allCases{
    CleanupModel::Provider::anthropic, CleanupModel::Provider::groq, CleanupModel::Provider::openai};
} // namespace CleanupProviders

QString displayName(CleanupModel::Provider provider);
// The keyring account of the provider's API key (shared with transcription for Groq and OpenAI).
QString keychainAccount(CleanupModel::Provider provider);
QString keyHint(CleanupModel::Provider provider);

inline QString CleanupModel::id() const {
    return rawValue(provider) + QLatin1Char('/') + modelID;
}

} // namespace lark
