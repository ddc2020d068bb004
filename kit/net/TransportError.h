#pragma once

#include <QString>

#include <stdexcept>

namespace lark {

// An exchange that produced no HTTP response. Carries libcurl's result code when the transfer itself
// failed, so callers can tell passing network trouble from lasting faults.
class TransportError : public std::runtime_error {
public:
    enum class Kind {
        transfer,         // libcurl failed: see curlCode()
        insecureURL,      // not https, and not http to a loopback address (a redirect's too)
        invalidRequest,   // a malformed URL, method or header
        responseTooLarge, // the body passed the request's size limit
        cancelled,        // the request's stop token fired
    };

    TransportError(Kind kind, int curlCode, const QString& message)
        : std::runtime_error(message.toStdString())
        , kind_(kind)
        , curlCode_(curlCode) {}

    Kind kind() const { return kind_; }
    // CURLcode of a failed transfer; 0 for the other kinds.
    int curlCode() const { return curlCode_; }

    // Time-outs, refused or lost connections, name resolution and TLS handshake failures. A
    // certificate that does not verify is not passing trouble.
    bool isTransient() const;

    // What failed, in a sentence for the user that names `service` ("Can't reach Groq — check your
    // connection"); what() keeps the technical reason for the log.
    QString sentence(const QString& service) const;

private:
    Kind kind_;
    int curlCode_;
};

} // namespace lark
