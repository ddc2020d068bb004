#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace lark::test {

// Starts a dbus-daemon of the test's own with `configuration`, written into `folder`, and returns the
// bus's address; empty when dbus-daemon is not installed or the bus did not come up.
inline QByteArray startBusDaemon(const QTemporaryDir& folder, const QByteArray& configuration,
                                 QProcess& daemon) {
    const QString program = QStandardPaths::findExecutable("dbus-daemon");
    if (program.isEmpty() || !folder.isValid()) return {};
    const QString config = folder.filePath("bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(configuration) != configuration.size()) return {};
    file.close();
    daemon.start(program, {"--config-file=" + config, "--nofork", "--print-address"});
    if (!daemon.waitForReadyRead(10000)) return {};
    return daemon.readLine().trimmed();
}

// Ends a process the test started, killed when it does not end in time.
inline void endProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) process.kill();
    process.waitForFinished(5000);
}

} // namespace lark::test
