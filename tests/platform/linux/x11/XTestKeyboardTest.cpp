/*
 * Checks the key events that XTestKeyboard sends, on an X server private to each test. The fixture
 * opens its own connection, gives a window the input focus and then builds the keyboard, which
 * connects by display name. What the keyboard sends therefore travels through the server and comes
 * back as events of that window, or shows in the server's key state. The last test does without a
 * server and expects the reason as an answer.
 */
#include "platform/linux/x11/XTestKeyboard.h"

#include "tests/support/PrivateXServer.h"

// Before Xlib, whose macros (None, Bool, Status) would break it.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <string>
#include <vector>

using namespace lark;
using namespace lark::test;

namespace {

// A window of our own with the input focus on a display of the test's own, recording the keys it gets.
class XTestKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.isRunning()) GTEST_SKIP() << "Xvfb is not installed";
        display = XOpenDisplay(server.display().constData());
        ASSERT_TRUE(display);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(display, window, KeyPressMask | KeyReleaseMask | FocusChangeMask);
        // Has to come before the focus request, since the server refuses focus to a window that is
        // not viewable.
        XMapWindow(display, window);
        XSync(display, False);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        keyboard = std::make_unique<XTestKeyboard>(QString::fromLatin1(server.display()));
        ASSERT_FALSE(keyboard->problem());
    }
    // Also runs after a skipped SetUp, when both pointers are still null.
    void TearDown() override {
        keyboard.reset();
        if (display) XCloseDisplay(display);
    }

    // The key events that have reached the window, as "+Control_L" for a press and "-v" for a release.
    std::vector<std::string> keys() {
        // The round trip brings in the events the server has already sent, and False keeps them
        // queued. Reading removes them, so the next call returns only newer keys.
        XSync(display, False);
        std::vector<std::string> seen;
        XEvent event;
        while (XCheckWindowEvent(display, window, KeyPressMask | KeyReleaseMask, &event)) {
            // Group 0 and level 0 give the unshifted symbol, so a key has the same name whatever
            // modifiers are held.
            const KeySym symbol = XkbKeycodeToKeysym(display, KeyCode(event.xkey.keycode), 0, 0);
            seen.push_back((event.type == KeyPress ? "+" : "-") + std::string(XKeysymToString(symbol)));
        }
        return seen;
    }

    bool isDown(KeySym symbol) {
        std::array<char, 32> pressed{};
        XQueryKeymap(display, pressed.data());
        const KeyCode key = XKeysymToKeycode(display, symbol);
        // The server reports 256 keys as one bit each: keycode 38 is bit 6 of byte 4.
        return pressed[key / 8] & (1 << (key % 8));
    }

    PrivateXServer server;
    Display* display = nullptr;
    Window window = 0;
    std::unique_ptr<XTestKeyboard> keyboard;
};

TEST_F(XTestKeyboardTest, PasteChordsReachTheFocusedWindow) {
    // The result is the problem, if there was one, so false means the keys were sent.
    EXPECT_FALSE(keyboard->sendPaste(PasteChord::standard));
    EXPECT_EQ(keys(), std::vector<std::string>({"+Control_L", "+v", "-v", "-Control_L"}));

    // A terminal gets Shift+Insert: no Control, which a terminal passes on as a control character.
    EXPECT_FALSE(keyboard->sendPaste(PasteChord::terminal));
    EXPECT_EQ(keys(), std::vector<std::string>({"+Shift_L", "+Insert", "-Insert", "-Shift_L"}));
}

TEST_F(XTestKeyboardTest, HeldModifiersAreReleasedButNoOtherKeys) {
    for (KeySym symbol : {XK_Super_R, XK_Shift_L, XK_Alt_R, XK_a})
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), True, CurrentTime);
    // The keyboard uses another connection, so the presses must have reached the server before it
    // looks for held keys.
    XSync(display, False);
    ASSERT_TRUE(isDown(XK_Super_R));
    ASSERT_TRUE(isDown(XK_Alt_R));

    keyboard->releaseHeldModifiers();
    XSync(display, False);
    EXPECT_FALSE(isDown(XK_Super_R));
    EXPECT_FALSE(isDown(XK_Shift_L));
    EXPECT_FALSE(isDown(XK_Alt_R));
    EXPECT_TRUE(isDown(XK_a));
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_a), False, CurrentTime);
    XSync(display, False);
}

TEST(XTestKeyboardWithoutDisplayTest, SaysWhyNoKeysCanBeSent) {
    XTestKeyboard keyboard(":999");
    EXPECT_EQ(keyboard.problem(), "no X display");
    EXPECT_EQ(keyboard.sendPaste(PasteChord::standard), "no X display");
    // Has no result to check: it only has to return without a display.
    keyboard.releaseHeldModifiers();
}

} // namespace
