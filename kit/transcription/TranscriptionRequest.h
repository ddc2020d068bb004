#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace lark {

// The input of one transcription.
struct TranscriptionRequest {
    QByteArray audio;     // a WAV take
    QStringList glossary; // dictionary spellings in dictionary order, or empty
    std::optional<QString> language;
};

} // namespace lark
