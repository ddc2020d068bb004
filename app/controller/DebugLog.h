#pragma once

#include "kit/platform/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>

namespace lark {

class Workspace;

// A plain-text log in the product folder: "hotkey-debug.log" has one line per key, take, retry and
// start-up event, each a local timestamp, a blank and the message; "insert-debug.log" one line per
// insertion attempt and edit-watch event, each the time of day, a blank and the message. Each starts
// afresh once it has grown past 1,000,000 bytes. Safe to call from any thread.
class DebugLog {
public:
    static inline const QString fileName = QStringLiteral("hotkey-debug.log");
    static inline const QString insertFileName = QStringLiteral("insert-debug.log");
    static constexpr qint64 sizeLimit = 1'000'000;

    enum class Stamp { dateAndTime, timeOfDay };

    explicit DebugLog(QString filePath, const Clock& clock = Clock::system(),
                      Stamp stamp = Stamp::dateAndTime);

    // The process's logs in the product folder, their places worked out on first use.
    static DebugLog& shared();
    static DebugLog& insertLog();

    // Appends timestamp + " " + message + line feed. Never fails: a line that cannot be written is lost.
    void append(const QString& message);

    // "2025-03-02 09:05:03.250+0100": local date and time with milliseconds, then the offset from UTC
    // as sign and four digits, or "Z" at offset zero.
    static QString timestamp(const QDateTime& moment);

    QString filePath() const { return filePath_; }

private:
    QString filePath_;
    const Clock& clock_;
    Stamp stamp_;
    // One line at a time, so the size check and the append belong to the same line.
    std::mutex mutex_;
};

// Appends a line to the shared log.
void debugLog(const QString& message);
// Appends a line to "insert-debug.log".
void insertLog(const QString& message);

// Writes "launch" and, for as long as `context` lives, "system sleep" and "system wake" as the
// workspace reports them.
void startDebugLog(Workspace& workspace, QObject* context,
                   const std::function<void(const QString&)>& log = debugLog);

} // namespace lark
