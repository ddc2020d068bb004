#include "platform/linux/atspi/AtspiAccessibility.h"
#include "tests/support/PrivateXServer.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

// libatspi keeps the pending D-Bus call of a call that timed out, as the time-out tests make them; its
// frames show only to the slow unwinder.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:dbind_send_and_allow_reentry\n";
}
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

// Desktop tests run as a GUI application on an X display of their own (the clipboard and the input
// focus are the display's), with the session's accessibility bus. Without Xvfb they run on the
// offscreen platform and skip what needs the display.
int main(int argc, char** argv) {
    lark::test::PrivateXServer server;
    if (server.isRunning()) {
        qputenv("DISPLAY", server.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int status = 0;
    {
        lark::AtspiAccessibility::keepGlibOffTheMainThread();
        QGuiApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
