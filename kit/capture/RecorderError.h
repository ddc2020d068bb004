#pragma once

#include <QString>

#include <stdexcept>

namespace lark {

// Why a take could not start, in the "Lark" error domain; what() is the text shown to the user.
class RecorderError : public std::runtime_error {
public:
    enum Code { noInputDevice = 1, microphoneDenied = 2 };

    explicit RecorderError(Code code);

    Code code() const { return code_; }
    static QString domain() { return QStringLiteral("Lark"); }

private:
    Code code_;
};

} // namespace lark
