#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace lark::test {

// Writes what `widget` shows to <build tree>/screenshots/<name>.png, where a person can look at each
// state of a window; true when the file was written.
inline bool saveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(LARK_SCREENSHOT_DIR);
    return QDir().mkpath(folder) &&
           widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace lark::test
