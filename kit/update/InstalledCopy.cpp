/*
 * Finds the installed copy around a path and judges whether its folder may be replaced. running()
 * and holding() turn a program's path into a folder for at(), which reads the build information
 * and has layoutProblem() compare the folder with its manifest. readManifest() supplies the listed
 * paths, and firstForeignEntry() walks the disk for something that isn't among them. The layout
 * verdict is a snapshot taken in at() and kept in foreignLayout, while the media and permission
 * questions ask the system again at each call.
 */
#include "kit/update/InstalledCopy.h"

#include "kit/storage/AppInfo.h"
#include "kit/update/PathParts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <variant>

namespace lark {

namespace {

// lstat looks at the entry itself, so a link to a folder is not a real folder; neither is a path
// that can't be examined.
bool isRealFolder(const QString& path) {
    struct stat info {};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// `path` is `folder` or lies below it.
bool isUnder(const QString& path, const QString& folder) {
    // The closing slash makes the comparison stop at a whole name: "/usrlocal/x" is not under
    // "/usr", but "/usr" itself is.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix) || path + QLatin1Char('/') == prefix;
}

// 1 MiB; a manifest larger than this is answered like a missing one, before it is read into
// memory.
const qint64 maxManifestBytes = 1 << 20;

// The manifest's paths, or why it can't be trusted as a list of files: it can't be read, or a line
// is not a plain relative path to a file (a folder listed would cover whatever else is put in it).
std::variant<QSet<QString>, QString> readManifest(const QString& root) {
    const QString path = InstalledCopy::manifestPath(root);
    const QString missing = QStringLiteral(" has no list of the files Wordlark installed");
    QFile file(path);
    struct stat info {};
    // The type is tested before the open, so a link, a folder or a pipe in the manifest's place is
    // never opened.
    if (::lstat(path.toLocal8Bit().constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > maxManifestBytes || !file.open(QIODevice::ReadOnly))
        return missing;
    QSet<QString> paths;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The newline that ends the last line leaves an empty piece behind it.
        if (line.isEmpty()) continue;
        const QString entry = QString::fromUtf8(line);
        const PathParts::Split split = PathParts::split(entry);
        if (split.problem == PathParts::Problem::absolute)
            return " lists " + entry + QStringLiteral(", a path outside it");
        if (split.problem == PathParts::Problem::stepsOut)
            return " lists " + entry + QStringLiteral(", a path outside it");
        // "./" has no problem but no parts either, so the empty list needs its own test.
        if (split.problem || split.parts.isEmpty())
            return " lists " + entry + QStringLiteral(", which isn't a plain path");
        // Joined again from its parts, "./bin/wordlark" becomes "bin/wordlark", the form
        // firstForeignEntry() builds from the disk and looks up.
        const QString relative = split.parts.join(QLatin1Char('/'));
        if (isRealFolder(root + QLatin1Char('/') + relative))
            return " lists " + relative + QStringLiteral(", a folder, among its files");
        paths.insert(relative);
    }
    return paths;
}

// The first entry below `folder` (its path relative to the install, `prefix`) that is neither listed
// nor a folder on the way to a listed path; links are never followed.
std::optional<QString> firstForeignEntry(const QString& folder, const QString& prefix,
                                         const QSet<QString>& files, const QSet<QString>& folders) {
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString relative = prefix + name;
        // A listed entry passes without a look inside. That hides nothing, since readManifest()
        // refused a list that names a real folder.
        if (files.contains(relative)) continue;
        const QString path = folder + QLatin1Char('/') + name;
        // A folder on the way to a listed path must be a real one: a link or file in its place is
        // itself foreign, and the walk doesn't enter it.
        if (!folders.contains(relative) || !isRealFolder(path)) return relative;
        if (auto found = firstForeignEntry(path, relative + QLatin1Char('/'), files, folders)) return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> InstalledCopy::layoutProblem(const QString& root) {
    if (QFileInfo(root).fileName() != folderName) return root + QStringLiteral(" isn't a Wordlark folder");
    const std::variant<QSet<QString>, QString> manifest = readManifest(root);
    if (const QString* problem = std::get_if<QString>(&manifest)) return root + *problem;
    const QSet<QString>* files = std::get_if<QSet<QString>>(&manifest);
    QSet<QString> allowed = *files;
    // The manifest need not list itself, so its own name is added before the walk.
    allowed.insert(QFileInfo(manifestPath(root)).fileName());
    // Each slash in a listed path ends one folder on the way: "share/wordlark/build-info.json"
    // gives "share" and "share/wordlark".
    QSet<QString> folders;
    for (const QString& file : *files)
        for (qsizetype slash = file.indexOf(QLatin1Char('/')); slash > 0;
             slash = file.indexOf(QLatin1Char('/'), slash + 1))
            folders.insert(file.left(slash));
    if (const std::optional<QString> foreign = firstForeignEntry(root, {}, allowed, folders))
        return root + QStringLiteral(" also holds ") + *foreign +
               QStringLiteral(", which Wordlark didn't install");
    return std::nullopt;
}

std::optional<InstalledCopy> InstalledCopy::at(const QString& root) {
    // Without the cleaning, a trailing "/" would leave layoutProblem() an empty file name to
    // compare with the folder's.
    const QString cleaned = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    if (!isRealFolder(cleaned)) return std::nullopt;
    InstalledCopy copy{cleaned, {}, 0};
    QFile info(buildInfoPath(cleaned));
    if (!QFileInfo(copy.executable()).isFile() || !info.open(QIODevice::ReadOnly)) return std::nullopt;
    const AppInfo::BuildInfo buildInfo = AppInfo::decodeBuildInfo(info.read(65536));
    copy.identifier = AppInfo::identifier(buildInfo);
    copy.build = AppInfo::buildNumber(buildInfo);
    copy.version = AppInfo::shortVersion(buildInfo);
    // A foreign layout doesn't make the copy nothing: it is still returned, and callers must ask
    // ownsItsFolder() before replacing it.
    copy.foreignLayout = layoutProblem(cleaned).value_or(QString());
    return copy;
}

std::optional<InstalledCopy> InstalledCopy::holding(const QString& executablePath) {
    const QFileInfo executable(executablePath);
    const QString folder = executable.absolutePath();
    if (executable.fileName() != QStringLiteral("wordlark") ||
        QFileInfo(folder).fileName() != QStringLiteral("bin"))
        return std::nullopt;
    // Two levels up from the program: "/opt/Wordlark/bin/wordlark" gives "/opt/Wordlark".
    return at(QFileInfo(folder).absolutePath());
}

std::optional<InstalledCopy> InstalledCopy::running() {
    // The program's path is known only once the application object exists; before that the answer
    // is nothing.
    if (!QCoreApplication::instance()) return std::nullopt;
    return holding(QCoreApplication::applicationFilePath());
}

QStringList InstalledCopy::standardMediaRoots() {
    return {QStringLiteral("/media/"), QStringLiteral("/run/media/")};
}

bool InstalledCopy::isOnReadOnlyMedia(const QStringList& mediaRoots) const {
    // The place alone decides here, so a copy on a writable stick under "/media/" counts too.
    for (const QString& media : mediaRoots)
        if (isUnder(root, media)) return true;
    struct statvfs volume {};
    return ::statvfs(root.toLocal8Bit().constData(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
}

bool InstalledCopy::isManagedBySystem() const {
    // Under /usr the answer is yes even when the user, root for example, could write there.
    return isUnder(root, QStringLiteral("/usr")) || !canBeReplaced();
}

bool InstalledCopy::canBeReplaced() const {
    // Swapping changes entries in the parent folder, so write access to the copy alone isn't
    // enough.
    const QString parent = QFileInfo(root).absolutePath();
    return ::access(root.toLocal8Bit().constData(), W_OK) == 0 &&
           ::access(parent.toLocal8Bit().constData(), W_OK) == 0;
}

} // namespace lark
