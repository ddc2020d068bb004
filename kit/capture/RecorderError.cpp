/*
 * Gives each error code a fixed text when the error is made; the runtime_error base keeps it for
 * what().
 */
#include "kit/capture/RecorderError.h"

namespace lark {

namespace {
const char* describe(RecorderError::Code code) {
    switch (code) {
    case RecorderError::microphoneDenied:
        return "Microphone access is denied — enable it in the desktop's sound or privacy settings.";
    case RecorderError::takeTooLong:
        return "The recording is too long to keep.";
    case RecorderError::notAnswering:
        return "The microphone is not answering.";
    case RecorderError::noInputDevice:
        break;
    }
    // Sits after the switch so that a value outside the enum also gets a valid text.
    return "No audio input device available.";
}
} // namespace

RecorderError::RecorderError(Code code)
    : std::runtime_error(describe(code))
    , code_(code) {}

} // namespace lark
