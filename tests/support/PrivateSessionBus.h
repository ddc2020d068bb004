#pragma once

#include "tests/support/BusDaemon.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace lark::test {

// A session bus of the test's own, optionally with an unlocked GNOME keyring and the accessibility
// bus on it, that this process uses from then on (DBUS_SESSION_BUS_ADDRESS). The bus starts no
// services on demand, so only what the test starts is there. D-Bus clients keep their first connection for
// the life of the process, so use one per test process (ctest runs each test in its own).
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        // The standard session configuration without its service folders: nothing is started on demand.
        QFile standard(QStringLiteral("/usr/share/dbus-1/session.conf"));
        if (!standard.open(QIODevice::ReadOnly)) return;
        QByteArray configuration = standard.readAll();
        configuration.replace("<standard_session_servicedirs />", "");
        configuration.replace("<listen>unix:tmpdir=/tmp</listen>",
                              "<listen>unix:dir=" + folder_.path().toUtf8() + "</listen>");
        address_ = startBusDaemon(folder_, configuration, bus_);
        if (!address_.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", address_);
    }

    ~PrivateSessionBus() {
        // A stopped process takes no signal to end until it runs again.
        for (const qint64 pid : stopped_)
            ::kill(pid_t(pid), SIGCONT);
        endProcess(accessibility_);
        endProcess(keyring_);
        endProcess(bus_);
    }

    bool isRunning() const { return !address_.isEmpty(); }

    // Starts gnome-keyring-daemon's secret service on this bus with a new, unlocked login keyring;
    // false when it is not installed or does not come up.
    bool startUnlockedKeyring() {
        const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
        if (daemon.isEmpty() || !isRunning()) return false;
        const QString runtime = folder_.filePath("runtime");
        const QString data = folder_.filePath("data");
        QDir().mkpath(runtime);
        QDir().mkpath(data);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address_));
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("XDG_DATA_HOME", data);
        environment.insert("HOME", folder_.path());
        keyring_.setProcessEnvironment(environment);
        keyring_.start(daemon, {"--foreground", "--unlock", "--components=secrets"});
        if (!keyring_.waitForStarted(10000)) return false;
        keyring_.write("wordlark-test"); // the new login keyring's password, on standard input
        keyring_.waitForBytesWritten(5000);
        keyring_.closeWriteChannel();
        return waitForName("org.freedesktop.secrets");
    }

    // Starts the accessibility bus (at-spi-bus-launcher) for this bus and turns accessibility on, so
    // toolkits expose their widgets; false when it is not installed or does not come up. The launcher
    // gets no X display: it would publish its address on the display's root window, where every
    // client of that display would find it before asking this bus. Its socket goes into a runtime
    // folder of the bus's own, never replacing the test run's.
    bool startAccessibilityBus() {
        const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
        const QString send = QStandardPaths::findExecutable("dbus-send");
        if (!QFile::exists(launcher) || send.isEmpty() || !isRunning()) return false;
        const QString runtime = folder_.filePath("runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address_));
        environment.insert("XDG_RUNTIME_DIR", runtime);
        // It records the switch in the desktop's settings, which this bus has no service for.
        environment.insert("GSETTINGS_BACKEND", "memory");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        accessibility_.setProcessEnvironment(environment);
        accessibility_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        accessibility_.start(launcher, {"--launch-immediately"});
        if (!accessibility_.waitForStarted(10000) || !waitForName("org.a11y.Bus")) return false;
        QProcess enable;
        enable.start(send, {"--bus=" + QString::fromUtf8(address_), "--print-reply", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                            "string:IsEnabled", "variant:boolean:true"});
        return enable.waitForFinished(5000) && enable.exitCode() == 0;
    }

    // Stops the accessibility bus's launcher: org.a11y.Bus keeps its owner, which never answers again.
    // It runs again when the bus ends.
    bool stopAccessibilityBus() {
        if (accessibility_.state() != QProcess::Running) return false;
        stop(accessibility_.processId());
        return true;
    }

    // Stops the AT-SPI registry on the accessibility bus (started first when it is not yet running): the
    // bus answers, the registry never does. It runs again when this bus ends. False when it could not be
    // found.
    bool stopAccessibilityRegistry() {
        const QString accessibilityBus = sendAndRead(
            address_, {"--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"}, "string \"");
        if (accessibilityBus.isEmpty()) return false;
        const QStringList bus{"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus"};
        sendAndRead(accessibilityBus.toUtf8(),
                    bus + QStringList{"org.freedesktop.DBus.StartServiceByName",
                                      "string:org.a11y.atspi.Registry", "uint32:0"},
                    "uint32 ");
        const QString pid = sendAndRead(accessibilityBus.toUtf8(),
                                        bus + QStringList{"org.freedesktop.DBus.GetConnectionUnixProcessID",
                                                          "string:org.a11y.atspi.Registry"},
                                        "uint32 ");
        if (pid.toLongLong() <= 0) return false;
        stop(pid.toLongLong());
        return true;
    }

    // Waits until an application has registered with the AT-SPI registry, as one does when its toolkit
    // bridge has started; false when none did.
    bool waitForAccessibleApplication() {
        const QString accessibilityBus = sendAndRead(
            address_, {"--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"}, "string \"");
        if (accessibilityBus.isEmpty()) return false;
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            const QString children =
                sendAndRead(accessibilityBus.toUtf8(),
                            {"--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                             "org.freedesktop.DBus.Properties.Get", "string:org.a11y.atspi.Accessible",
                             "string:ChildCount"},
                            "int32 ");
            if (children.toInt() > 0) return true;
            QThread::msleep(50);
        }
        return false;
    }

private:
    void stop(qint64 pid) {
        stopped_ << pid;
        ::kill(pid_t(pid), SIGSTOP);
    }

    // A call through dbus-send on the bus at `bus`; the reply's value after `prefix` (without the closing
    // quote of a string), empty when there is none.
    static QString sendAndRead(const QByteArray& bus, const QStringList& arguments, const QString& prefix) {
        const QString send = QStandardPaths::findExecutable("dbus-send");
        if (send.isEmpty()) return {};
        QProcess call;
        call.start(send,
                   QStringList{"--bus=" + QString::fromUtf8(bus), "--print-reply", "--reply-timeout=5000"} +
                       arguments);
        if (!call.waitForFinished(10000) || call.exitCode() != 0) return {};
        const QString reply = QString::fromUtf8(call.readAllStandardOutput());
        const qsizetype at = reply.indexOf(prefix);
        if (at < 0) return {};
        QString value = reply.mid(at + prefix.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
        if (value.endsWith(QLatin1Char('"'))) value.chop(1);
        return value;
    }

    // Waits for a service to come up on the bus (it is another process: no clock of ours drives it).
    bool waitForName(const QString& name) {
        const QString send = QStandardPaths::findExecutable("dbus-send");
        if (send.isEmpty()) return false;
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QProcess probe;
            probe.start(send, {"--bus=" + QString::fromUtf8(address_), "--print-reply",
                               "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.NameHasOwner", "string:" + name});
            if (probe.waitForFinished(5000) && probe.readAllStandardOutput().contains("boolean true"))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    QTemporaryDir folder_;
    QProcess bus_;
    QProcess keyring_;
    QProcess accessibility_;
    QByteArray address_;
    QList<qint64> stopped_;
};

} // namespace lark::test
