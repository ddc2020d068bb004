#include <QApplication>

#include <gtest/gtest.h>

// The application's tests run with a widget application, on Qt's offscreen platform unless the
// environment names another, so windows, menus and the clipboard work without a display.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
