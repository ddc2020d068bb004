/*
 * Checks two values kept in the group: a mirrored tone, which can be read again and again, and a
 * request, which takeRequest hands out once and removes. Both are stored as text, so the tests
 * also write words that are no tone and expect nothing back.
 */
#include "kit/handoff/ToneRelay.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

class ToneRelayTest : public ::testing::Test {
protected:
    test::TempFolder parent;
    AppGroup group{QStringLiteral("group.test"), parent.path()};
    ToneRelay relay{group};
};

TEST_F(ToneRelayTest, MirrorsTheTone) {
    EXPECT_EQ(relay.mirrored(), std::nullopt);
    relay.mirror(Tone::casual);
    EXPECT_EQ(relay.mirrored(), Tone::casual);
    EXPECT_EQ(group.defaults()->string(ToneRelay::mirrorKey), "casual");
    group.defaults()->setString(ToneRelay::mirrorKey, "loud");
    EXPECT_EQ(relay.mirrored(), std::nullopt);
}

TEST_F(ToneRelayTest, ARequestIsTakenOnce) {
    relay.request(Tone::illiterate);
    // request sets the mirror as well, so the new tone can be read before anyone has taken the
    // request.
    EXPECT_EQ(relay.mirrored(), Tone::illiterate);
    EXPECT_EQ(relay.takeRequest(), Tone::illiterate);
    EXPECT_EQ(relay.takeRequest(), std::nullopt);
    relay.request(Tone::formal);
    relay.clearRequest();
    EXPECT_EQ(relay.takeRequest(), std::nullopt);
}

TEST_F(ToneRelayTest, ARequestThatIsNoToneStaysInPlace) {
    group.defaults()->setString(ToneRelay::requestKey, "shouty");
    EXPECT_EQ(relay.takeRequest(), std::nullopt);
    // Only a request that was understood is removed; an unknown word gives nothing and is left as
    // it was.
    EXPECT_EQ(group.defaults()->string(ToneRelay::requestKey), "shouty");
}

TEST(ToneRelayWithoutGroupTest, DoesNothing) {
    test::TempFolder parent;
    AppGroup group(std::nullopt, parent.path());
    ToneRelay relay(group);
    relay.request(Tone::casual);
    EXPECT_EQ(relay.mirrored(), std::nullopt);
    EXPECT_EQ(relay.takeRequest(), std::nullopt);
}

} // namespace
} // namespace lark
