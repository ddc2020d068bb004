#include "kit/storage/ResourceBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace lark::LarkKit {

namespace {
const QString bundleName = QStringLiteral("LarkKit_LarkKit.bundle");

QString locate() {
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString executableFolder = QCoreApplication::applicationDirPath();
        candidates << executableFolder + "/../share/wordlark" << executableFolder;
    }
    candidates << QStringLiteral(WORDLARK_SOURCE_RESOURCES);
    for (const QString& folder : candidates) {
        const QString bundle = QDir::cleanPath(folder + "/" + bundleName);
        if (QFileInfo(bundle).isDir()) return bundle;
    }
    qFatal("unable to find bundle named LarkKit_LarkKit");
}
} // namespace

QString resourceBundle() {
    static const QString bundle = locate();
    return bundle;
}

} // namespace lark::LarkKit
