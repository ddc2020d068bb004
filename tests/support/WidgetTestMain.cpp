#include "app/windows/WindowStyle.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The application's tests run with a widget application, on Qt's offscreen platform unless the
// environment names another, so windows can be built, shown and painted without a display. The
// offscreen screen is the size of the tests' virtual display (1280×800), not Qt's 800×600 default,
// which is smaller than the windows are meant for.
int main(int argc, char** argv) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    QTemporaryDir folder;
    if (platform.isEmpty() || platform == "offscreen") {
        const QString config = folder.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        if (folder.isValid() && file.open(QIODevice::WriteOnly) &&
            file.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1280, "height": 800}]})") >
                0) {
            file.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    QApplication application(argc, argv);
    // As the application's main makes it.
    lark::WindowStyle::useReadableLook();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
