/*
 * Picks the base address of a service: a non-blank environment variable wins, otherwise the
 * built-in address or, for the server, the one from the build settings. Both sources get the same
 * clean-up, so callers see one form.
 */
#include "kit/net/ServiceAddresses.h"

#include "kit/storage/BuildSettings.h"

#include <QtGlobal>

namespace lark::ServiceAddresses {

namespace {

QString withoutTrailingSlash(QString url) {
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString publicAddress(Service service) {
    switch (service) {
    case Service::groq:
        return QStringLiteral("https://api.groq.com");
    case Service::openai:
        return QStringLiteral("https://api.openai.com");
    case Service::elevenlabs:
        return QStringLiteral("https://api.elevenlabs.io");
    case Service::deepgram:
        return QStringLiteral("https://api.deepgram.com");
    case Service::anthropic:
        return QStringLiteral("https://api.anthropic.com");
    case Service::server:
        return BuildSettings::serverURL();
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when a new service lacks a case.
    return {};
}

} // namespace

QByteArray environmentVariable(Service service) {
    switch (service) {
    case Service::groq:
        return "WORDLARK_GROQ_URL";
    case Service::openai:
        return "WORDLARK_OPENAI_URL";
    case Service::elevenlabs:
        return "WORDLARK_ELEVENLABS_URL";
    case Service::deepgram:
        return "WORDLARK_DEEPGRAM_URL";
    case Service::anthropic:
        return "WORDLARK_ANTHROPIC_URL";
    case Service::server:
        return "WORDLARK_SERVER_URL";
    }
    return {};
}

std::optional<QString> baseURL(Service service) {
    QString url = qEnvironmentVariable(environmentVariable(service).constData()).trimmed();
    // An unset, empty or blank variable is no override: trimming leaves each of them empty.
    if (url.isEmpty()) url = publicAddress(service).trimmed();
    url = withoutTrailingSlash(url);
    if (url.isEmpty()) return std::nullopt;
    return url;
}

} // namespace lark::ServiceAddresses
