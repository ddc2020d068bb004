#include "kit/update/Relaunch.h"

#include "kit/update/UpdateFailure.h"

#include <QProcess>

namespace lark::Relaunch {

QStringList shellArguments(const QString& executable, qint64 waitForPid) {
    const QString script = QStringLiteral("while kill -0 ") + QString::number(waitForPid) +
                           QStringLiteral(" 2>/dev/null; do /bin/sleep 0.2; done; exec \"$0\"");
    return {QStringLiteral("-c"), script, executable};
}

void start(const QString& executable, qint64 waitForPid) {
    // "kill -0 0" asks about the whole process group, which outlives this process: the restart would
    // wait for ever.
    if (waitForPid <= 0)
        throw UpdateFailure(QStringLiteral("Wordlark couldn't tell which process to wait for."));
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), shellArguments(executable, waitForPid)))
        throw UpdateFailure(QStringLiteral("Wordlark couldn't start the shell that restarts it."));
}

} // namespace lark::Relaunch
