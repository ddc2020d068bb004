#include "kit/models/ModelGone.h"

#include "kit/transcription/STTError.h"

namespace lark::ModelGone {

bool isModelGone(int status, const QString& body) {
    if (status < 400 || status > 499 || status == 401 || status == 403 || status == 408 || status == 429)
        return false;
    const QString lower = body.toLower();
    for (const char* word :
         {"model_not_found", "model_decommissioned", "unsupported_model", "invalid_model_id"})
        if (lower.contains(QLatin1Char('"') + QLatin1String(word) + QLatin1Char('"'))) return true;
    if (status == 404 && lower.contains(QStringLiteral("not_found_error")) &&
        lower.contains(QStringLiteral("model:")))
        return true;
    return lower.contains(QStringLiteral("no such model"));
}

bool isModelGone(const std::exception& error) {
    const auto* stt = dynamic_cast<const STTError*>(&error);
    return stt && stt->kind() == STTError::Kind::http && isModelGone(stt->status(), stt->body());
}

} // namespace lark::ModelGone
