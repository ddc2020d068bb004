#pragma once

#include "kit/models/GlossaryBiasing.h"

#include <QString>

#include <optional>

namespace lark {

// Per-model request settings from the catalog; an unset option is left out of the request.
struct RequestOptions {
    std::optional<GlossaryBiasing> glossary; // speech models
    std::optional<double> temperature;       // cleanup models, from here on
    std::optional<qint64> maxTokens;
    std::optional<QString> maxTokensField;  // "max_tokens" or "max_completion_tokens"
    std::optional<QString> reasoningEffort; // chat-completions requests
    std::optional<QString> effort;          // Anthropic requests

    bool operator==(const RequestOptions&) const = default;
};

} // namespace lark
