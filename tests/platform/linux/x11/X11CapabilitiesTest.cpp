// Needs the virtual X display of scripts/test (WORDLARK_TEST_DISPLAY); skips without one.
#include "platform/linux/x11/X11Capabilities.h"

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(X11CapabilitiesTest, TheTestServerOffersWhatTheKeyAndInsertionNeed) {
    const QString display = qEnvironmentVariable("WORDLARK_TEST_DISPLAY");
    if (display.isEmpty()) GTEST_SKIP() << "no test display (run through scripts/test)";
    const X11Capabilities capabilities = X11Capabilities::probe(display);
    // Asked one by one before the combined answer, so a failure names what the display lacks.
    EXPECT_TRUE(capabilities.reachable);
    EXPECT_TRUE(capabilities.xinput21);
    EXPECT_TRUE(capabilities.xtest);
    EXPECT_TRUE(capabilities.sufficient());
}

TEST(X11CapabilitiesTest, NoDisplayOffersNothing) {
    // A null name and a display number on which no server is expected. Both must come back as an
    // ordinary result with nothing offered, so callers need no separate path for a missing
    // display.
    for (const QString& name : {QString(), QStringLiteral(":64999")}) {
        const X11Capabilities capabilities = X11Capabilities::probe(name);
        EXPECT_FALSE(capabilities.reachable) << name.toStdString();
        EXPECT_FALSE(capabilities.sufficient()) << name.toStdString();
    }
}

} // namespace
} // namespace lark
