/*
 * Classifies a failed exchange for program logic and words it for the user. Both methods look at
 * the kind first and consult the libcurl code only for a failed transfer.
 */
#include "kit/net/TransportError.h"

#include <curl/curl.h>

namespace lark {

bool TransportError::isTransient() const {
    if (kind_ != Kind::transfer) return false;
    switch (CURLcode(curlCode_)) {
    case CURLE_OPERATION_TIMEDOUT:   // timed out, or no data for the idle time-out
    case CURLE_COULDNT_CONNECT:      // refused, unreachable, not connected
    case CURLE_COULDNT_RESOLVE_HOST: // name resolution
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SEND_ERROR: // connection lost
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR: // TLS handshake
        return true;
    // Unlisted codes count as lasting, so a further passing failure has to be added above.
    default:
        return false;
    }
}

QString TransportError::sentence(const QString& service) const {
    switch (kind_) {
    case Kind::transfer:
        // Only this kind goes on to the second switch; the others return here, so their code 0
        // never ends up blaming the connection.
        break;
    case Kind::insecureURL:
    case Kind::invalidRequest:
        return "Can't reach " + service + " — its address is not valid";
    case Kind::responseTooLarge:
        return service + " sent an answer too large to read";
    case Kind::cancelled:
        return QStringLiteral("Cancelled");
    }
    switch (CURLcode(curlCode_)) {
    case CURLE_OPERATION_TIMEDOUT:
        return service + " took too long to answer — check your connection";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "Can't reach " + service + " safely — its certificate could not be verified";
    // Also takes lasting failures: CURLE_TOO_MANY_REDIRECTS is not transient, yet reads the same
    // as CURLE_COULDNT_CONNECT.
    default:
        return "Can't reach " + service + " — check your connection";
    }
}

} // namespace lark
