#pragma once

#include "kit/storage/RawValues.h"

#include <QString>

namespace lark {

// Where the dictation road stands: recording (held, or hands-free until the next key press), idle,
// or transcribing a finished take.
struct DictationState {
    enum class Kind { recording, idle, transcribing };

    Kind kind = Kind::idle;
    bool handsFree = false; // only meaningful while recording

    static DictationState recording(bool handsFree) { return {Kind::recording, handsFree}; }
    static DictationState idle() { return {Kind::idle, false}; }
    static DictationState transcribing() { return {Kind::transcribing, false}; }

    bool isRecording() const { return kind == Kind::recording; }

    // The flag counts only while recording.
    friend bool operator==(const DictationState& a, const DictationState& b) {
        return a.kind == b.kind && (a.kind != Kind::recording || a.handsFree == b.handsFree);
    }

    // As log lines print it: "idle", "transcribing", "recording(handsFree: true)".
    QString description() const;
};

template <> struct RawValues<DictationState::Kind> {
    static constexpr std::pair<DictationState::Kind, std::string_view> table[] = {
        {DictationState::Kind::recording, "recording"},
        {DictationState::Kind::idle, "idle"},
        {DictationState::Kind::transcribing, "transcribing"},
    };
};

inline QString DictationState::description() const {
    if (kind != Kind::recording) return rawValue(kind);
    return rawValue(kind) +
           (handsFree ? QStringLiteral("(handsFree: true)") : QStringLiteral("(handsFree: false)"));
}

} // namespace lark
