#pragma once

#include <QString>

#include <stdexcept>

namespace lark {

// Why a take could not start or be kept, in the "Lark" error domain; what() is the text shown to the user.
class RecorderError : public std::runtime_error {
public:
    // takeTooLong: the take does not fit a WAV file's 32-bit size fields (over 37 hours at 16 kHz).
    // notAnswering: the sound server did not answer a start in time.
    enum Code { noInputDevice = 1, microphoneDenied = 2, takeTooLong = 3, notAnswering = 4 };

    explicit RecorderError(Code code);

    Code code() const { return code_; }
    static QString domain() { return QStringLiteral("Lark"); }

private:
    Code code_;
};

} // namespace lark
