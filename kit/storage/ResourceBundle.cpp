#include "kit/storage/ResourceBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace lark::LarkKit {

namespace {
const QString bundleName = QStringLiteral("LarkKit_LarkKit.bundle");

// The first folder named `name` in the installed resources, beside the executable, or in the source
// tree; empty when there is none.
QString locate(const QString& name) {
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString executableFolder = QCoreApplication::applicationDirPath();
        candidates << executableFolder + "/../share/wordlark" << executableFolder;
    }
    candidates << QStringLiteral(WORDLARK_SOURCE_RESOURCES);
    for (const QString& folder : candidates) {
        const QString found = QDir::cleanPath(folder + "/" + name);
        if (QFileInfo(found).isDir()) return found;
    }
    return {};
}
} // namespace

QString resourceBundle() {
    static const QString bundle = [] {
        const QString found = locate(bundleName);
        if (found.isEmpty()) qFatal("unable to find bundle named LarkKit_LarkKit");
        return found;
    }();
    return bundle;
}

QString userGuideFolder() {
    static const QString folder = locate(QStringLiteral("UserGuide"));
    return folder;
}

} // namespace lark::LarkKit
