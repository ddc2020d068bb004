#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

namespace lark::test {

// Saves a picture of `widget` as <name>.png in the build tree's screenshots folder (or the folder in
// WORDLARK_SCREENSHOTS), so a reviewer can look at each state a window test went through.
inline bool saveScreenshot(QWidget& widget, const QString& name) {
    QString folder = qEnvironmentVariable("WORDLARK_SCREENSHOTS");
#ifdef LARK_SCREENSHOT_DIR
    if (folder.isEmpty()) folder = QStringLiteral(LARK_SCREENSHOT_DIR);
#endif
    if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
    return widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace lark::test
