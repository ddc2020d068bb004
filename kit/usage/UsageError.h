#pragma once

#include "kit/usage/UsageProvider.h"

#include <QString>

#include <exception>
#include <string>

namespace lark {

// A key the provider refuses to let read the account's usage.
class UsageError : public std::exception {
public:
    enum class Kind { keyLacksUsagePermission };

    static UsageError keyLacksUsagePermission(UsageProvider provider);

    Kind kind() const { return kind_; }
    UsageProvider provider() const { return provider_; }

    QString errorDescription() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    UsageError(Kind kind, UsageProvider provider);

    Kind kind_;
    UsageProvider provider_;
    std::string what_;
};

} // namespace lark
