#pragma once

#include "kit/storage/RawValues.h"

#include <QString>

namespace lark {

// The banner above the main window's list that tells about dictations waiting to be transcribed.
struct RetryBanner {
    enum class Kind {
        retrying,  // a retry is scheduled
        failed,    // the take waits for a later pass
        recovered, // earlier takes came through
    };

    Kind kind = Kind::failed;
    QString message;

    friend bool operator==(const RetryBanner&, const RetryBanner&) = default;
};

template <> struct RawValues<RetryBanner::Kind> {
    static constexpr std::pair<RetryBanner::Kind, std::string_view> table[] = {
        {RetryBanner::Kind::retrying, "retrying"},
        {RetryBanner::Kind::failed, "failed"},
        {RetryBanner::Kind::recovered, "recovered"},
    };
};

} // namespace lark
