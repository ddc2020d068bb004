#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <functional>

namespace lark::test {

// Runs the event loop until `done` holds or the time is up: for waits on other processes, which no
// clock of ours drives. True when `done` held.
inline bool runUntil(const std::function<bool()>& done, int milliseconds = 10000) {
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A fixture application with text fields (tests/fixtures), on the test's display and accessibility
// bus, driven by JSON lines. Offsets count code points.
class FieldsFixture {
public:
    explicit FieldsFixture(const QString& program, const QStringList& arguments = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        environment.remove("NO_AT_BRIDGE");
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, arguments);
        const QJsonObject ready = nextReply();
        if (!ready.value("ready").toBool()) return;
        window = ready.value("window").toInteger();
        otherWindow = ready.value("otherWindow").toInteger();
        pid = ready.value("pid").toInteger();
    }

    ~FieldsFixture() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }

    bool isRunning() const { return window != 0; }

    QJsonObject command(QJsonObject command) {
        process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
        return nextReply();
    }
    bool focus(const QString& field) {
        return command({{"do", "focus"}, {"field", field}}).value("ok").toBool();
    }
    bool set(const QString& field, const QString& text, qint64 start, qint64 end) {
        return command({{"do", "set"}, {"field", field}, {"text", text}, {"start", start}, {"end", end}})
            .value("ok")
            .toBool();
    }
    QString contents(const QString& field) { return command({{"do", "dump"}}).value(field).toString(); }
    // The fixture puts plain text and HTML on the clipboard.
    bool copy(const QString& text, const QString& html) {
        return command({{"do", "copy"}, {"text", text}, {"html", html}}).value("ok").toBool();
    }
    // The clipboard as the fixture sees it: "text", "html" and the list of "formats".
    QJsonObject clipboard() { return command({{"do", "clipboard"}}); }
    void freeze() { ::kill(pid_t(pid), SIGSTOP); }
    void thaw() { ::kill(pid_t(pid), SIGCONT); }

    qint64 window = 0;
    // A second window of the same process, where the fixture has one.
    qint64 otherWindow = 0;
    // The process id as the fixture sees it (inside its own pid namespace, where it has one).
    qint64 pid = 0;

private:
    // The event loop keeps running while waiting, so this process can serve the fixture's clipboard
    // requests.
    QJsonObject nextReply() {
        runUntil([this] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; });
        if (!process_.canReadLine()) return {};
        return QJsonDocument::fromJson(process_.readLine()).object();
    }

    QProcess process_;
};

} // namespace lark::test
