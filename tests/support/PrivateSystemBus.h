#pragma once

#include "tests/support/BusDaemon.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace lark::test {

// A system bus of the test's own, on which any connection may own any name (so the test can play
// logind or NetworkManager), used by this process from then on (DBUS_SYSTEM_BUS_ADDRESS). As with
// PrivateSessionBus, use one per test process.
class PrivateSystemBus {
public:
    PrivateSystemBus() {
        const QByteArray configuration =
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>system</type>\n"
            "  <listen>unix:dir=" +
            folder_.path().toUtf8() +
            "</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow user=\"*\"/>\n"
            "    <allow own=\"*\"/>\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "  </policy>\n"
            "</busconfig>\n";
        address_ = startBusDaemon(folder_, configuration, bus_);
        if (!address_.isEmpty()) qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_);
    }

    ~PrivateSystemBus() { endProcess(bus_); }

    bool isRunning() const { return !address_.isEmpty(); }

    // A further connection to this bus under its own name, for a service the test plays.
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(QString::fromUtf8(address_), name);
    }

private:
    QTemporaryDir folder_;
    QProcess bus_;
    QByteArray address_;
};

} // namespace lark::test
