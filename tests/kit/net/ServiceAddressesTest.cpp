/*
 * Checks how a service gets its base address: the public one by default, or the value of its
 * environment variable when set. Environment variables belong to the whole process, so both tests
 * clear theirs before and after use to keep a developer's shell or an earlier test from deciding
 * the result.
 */
#include "kit/net/ServiceAddresses.h"

#include "kit/storage/BuildSettings.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(ServiceAddressesTest, PublicAddressesAndOverrides) {
    const struct {
        Service service;
        const char* variable;
        const char* address;
    } cases[] = {
        {Service::groq, "WORDLARK_GROQ_URL", "https://api.groq.com"},
        {Service::openai, "WORDLARK_OPENAI_URL", "https://api.openai.com"},
        {Service::elevenlabs, "WORDLARK_ELEVENLABS_URL", "https://api.elevenlabs.io"},
        {Service::deepgram, "WORDLARK_DEEPGRAM_URL", "https://api.deepgram.com"},
        {Service::anthropic, "WORDLARK_ANTHROPIC_URL", "https://api.anthropic.com"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceAddresses::environmentVariable(c.service), c.variable);
        qunsetenv(c.variable);
        EXPECT_EQ(ServiceAddresses::baseURL(c.service), c.address) << c.variable;
        // The override ends in a slash and the address expected below does not, so baseURL has to
        // drop it.
        qputenv(c.variable, "http://127.0.0.1:4321/");
        EXPECT_EQ(ServiceAddresses::baseURL(c.service), "http://127.0.0.1:4321") << c.variable;
        qunsetenv(c.variable);
    }
}

TEST(ServiceAddressesTest, ServerComesFromTheBuildOrTheEnvironment) {
    qunsetenv("WORDLARK_SERVER_URL");
    // A build may carry its own server address, so the absence of one can only be checked when
    // that setting is empty.
    if (BuildSettings::serverURL().isEmpty()) {
        EXPECT_FALSE(ServiceAddresses::baseURL(Service::server)) << "no server: the features stay idle";
    }
    qputenv("WORDLARK_SERVER_URL", "https://models.example.com");
    EXPECT_EQ(ServiceAddresses::baseURL(Service::server), "https://models.example.com");
    qunsetenv("WORDLARK_SERVER_URL");
}

} // namespace
} // namespace lark
