#pragma once

#include <QString>

namespace lark {

// Whether Wordlark starts when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    virtual bool isEnabled() const = 0;
    // Each answers false with a user-facing reason in *error when the change could not be made.
    virtual bool registerItem(QString* error) = 0;
    virtual bool unregisterItem(QString* error) = 0;
};

} // namespace lark
