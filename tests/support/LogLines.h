/*
 * Collects Qt log messages through the process-wide message handler: the static handler finds the
 * living collector by a static pointer, keeps messages whose category matches exactly, and drops
 * the rest without passing them to the earlier handler.
 */
#pragma once

#include <QMessageLogContext>
#include <QStringList>

#include <algorithm>
#include <mutex>

namespace lark::test {

// Collects the log lines of the given categories, from any thread, while it lives; one at a time.
class LogLines {
public:
    explicit LogLines(QStringList categories)
        : categories_(std::move(categories)) {
        // Set before the handler is installed, so the first message already finds its collector;
        // the destructor undoes both in reverse.
        current_ = this;
        previous_ = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    QStringList lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Counts lines, not occurrences: a line holding the text twice adds one. Case matters.
    qsizetype linesNaming(const QString& text) const {
        const QStringList all = lines();
        return std::count_if(all.begin(), all.end(),
                             [&](const QString& line) { return line.contains(text); });
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        LogLines* current = current_;
        if (!current || !current->categories_.contains(QLatin1String(context.category))) return;
        std::lock_guard lock(current->mutex_);
        current->lines_ << message;
    }

    static inline LogLines* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    // Never changes after construction, so the handler reads it before taking the lock.
    const QStringList categories_;
    mutable std::mutex mutex_;
    QStringList lines_;
};

} // namespace lark::test
