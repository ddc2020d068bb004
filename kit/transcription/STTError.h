#pragma once

#include "kit/models/STTProvider.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace lark {

// A failed request to a provider, with the text the user is shown. Thrown by the transcription,
// cleanup and usage clients.
class STTError : public std::exception {
public:
    enum class Kind { missingAPIKey, http, badResponse };

    // The most user-perceived characters of a response body an error keeps.
    static constexpr qsizetype bodyLimit = 300;

    static STTError missingAPIKey(STTProvider provider);
    // `body` is read as UTF-8 (an empty text when it is not), every occurrence of `apiKey`, as given
    // and trimmed, is blanked out (providers echo keys in their errors), and the text is cut after
    // bodyLimit characters.
    static STTError http(int status, const QByteArray& body, const QString& apiKey = {});
    static STTError badResponse();

    Kind kind() const { return kind_; }
    std::optional<STTProvider> provider() const { return provider_; }
    int status() const { return status_; }
    const QString& body() const { return body_; }

    QString errorDescription() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    STTError(Kind kind, std::optional<STTProvider> provider, int status, QString body);

    Kind kind_;
    std::optional<STTProvider> provider_;
    int status_ = 0;
    QString body_;
    std::string what_;
};

} // namespace lark
