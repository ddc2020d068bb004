#pragma once

#include "kit/storage/RawValues.h"

namespace lark {

// Deprecated models still work and are still offered; retired ones are never offered and lead to
// their successor.
enum class ModelStatus { current, deprecated, retired };

template <> struct RawValues<ModelStatus> {
    static constexpr std::pair<ModelStatus, std::string_view> table[] = {
        {ModelStatus::current, "current"},
        {ModelStatus::deprecated, "deprecated"},
        {ModelStatus::retired, "retired"},
    };
};

} // namespace lark
