#pragma once

#include <QString>

#include <stdexcept>

namespace lark {

// The updater's error: one message, which is also what the user is shown.
class UpdateFailure : public std::runtime_error {
public:
    explicit UpdateFailure(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message) {}

    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace lark
