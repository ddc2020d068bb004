/*
 * Cuts a relative path into its parts at the slashes and names the problem when it isn't a plain
 * one.
 */
#include "kit/update/PathParts.h"

namespace lark::PathParts {

Split split(const QString& path) {
    if (path.startsWith(QLatin1Char('/'))) return {{}, Problem::absolute};
    QString rest = path;
    if (rest.startsWith(QStringLiteral("./"))) rest.remove(0, 2);
    // Only "./" ends here; an empty path goes on, splits into one empty part and is a problem.
    if (rest.isEmpty() && !path.isEmpty()) return {};
    if (rest.endsWith(QLatin1Char('/'))) rest.chop(1);
    Split result;
    for (const QString& part : rest.split(QLatin1Char('/'))) {
        if (part == QStringLiteral("..")) return {{}, Problem::stepsOut};
        // The loop goes on, since a later ".." takes precedence: "a//../b" is stepsOut, not empty.
        if (part.isEmpty() || part == QStringLiteral(".")) result.problem = Problem::empty;
        result.parts << part;
    }
    if (result.problem) result.parts.clear();
    return result;
}

} // namespace lark::PathParts
