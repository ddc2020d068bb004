/*
 * Builds one error for each way a request can fail and compares the sentence made for the user.
 * The kind picks the sentence, and for a failed transfer the libcurl code narrows it further.
 */
#include "kit/net/TransportError.h"

#include "tests/support/QtPrinters.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

namespace lark {
namespace {

// The user reads what failed, naming the service; libcurl's words stay in what() for the log.
TEST(TransportError, SaysWhatFailedInASentenceAndKeepsTheReasonForTheLog) {
    using Kind = TransportError::Kind;
    const struct {
        const char* name;
        // The kinds other than transfer carry code 0, so their sentence has to come from the kind
        // alone.
        TransportError error;
        QString sentence;
    } cases[] = {
        {"refused connection",
         {Kind::transfer, CURLE_COULDNT_CONNECT, "Couldn't connect to server"},
         "Can't reach Groq — check your connection"},
        {"unknown host",
         {Kind::transfer, CURLE_COULDNT_RESOLVE_HOST, "Couldn't resolve host name"},
         "Can't reach Groq — check your connection"},
        {"time-out",
         {Kind::transfer, CURLE_OPERATION_TIMEDOUT, "Operation timed out"},
         "Groq took too long to answer — check your connection"},
        {"certificate",
         {Kind::transfer, CURLE_PEER_FAILED_VERIFICATION, "SSL peer certificate"},
         "Can't reach Groq safely — its certificate could not be verified"},
        {"plain http", {Kind::insecureURL, 0, "not https"}, "Can't reach Groq — its address is not valid"},
        {"too large", {Kind::responseTooLarge, 0, "too large"}, "Groq sent an answer too large to read"},
    };
    for (const auto& c : cases) {
        // The service name is passed in here, not stored in the error, and lands at a different
        // place in the sentence from case to case.
        EXPECT_EQ(c.error.sentence("Groq"), c.sentence) << c.name;
        EXPECT_STRNE(c.error.what(), "") << c.name;
    }
}

} // namespace
} // namespace lark
