#pragma once

#include <QString>

#include <optional>

namespace lark {

// The outside services the system talks to.
enum class Service { groq, openai, elevenlabs, deepgram, anthropic, server };

// Base addresses (scheme and host, no trailing "/") of the outside services: the providers' public
// https addresses, and the maker's catalog and update server from the build settings. Each can be
// overridden by its environment variable WORDLARK_<SERVICE>_URL, which is how tests and staging
// point the program elsewhere.
namespace ServiceAddresses {

// Nothing only for the maker's server when neither the build nor the environment names one.
std::optional<QString> baseURL(Service service);

// The environment variable that overrides `service`, e.g. "WORDLARK_GROQ_URL".
QByteArray environmentVariable(Service service);

} // namespace ServiceAddresses

} // namespace lark
