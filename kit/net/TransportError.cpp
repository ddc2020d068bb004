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
    default:
        return false;
    }
}

} // namespace lark
