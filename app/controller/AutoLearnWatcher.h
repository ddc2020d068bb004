#pragma once

#include "app/platform/Accessibility.h"
#include "app/platform/Workspace.h"
#include "kit/dictionary/AutoLearnDiff.h"
#include "kit/dictionary/WordLexicon.h"
#include "kit/platform/Timers.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lark {

// Follows a field for about a minute after a dictation went into it and reports the words the user
// corrected there: it takes the field's text soon after the insertion as the baseline, reads the field
// every 3 s, and diffs the baseline against each change once the field has stayed the same for two
// further reads, and against any pending change when the watch ends. At most three watches run at
// once; a fourth cancels the oldest. Main thread only; the field is read on the accessibility
// service's own thread, the diffs (with the word list's lookups) run on a thread of the watcher's own,
// their candidates are reported here, and the waits are timers.
class AutoLearnWatcher : public QObject {
    Q_OBJECT
public:
    using Candidates = QList<AutoLearnDiff::Candidate>;
    using Log = std::function<void(const QString&)>;

    static constexpr int maxTasks = 3;
    static constexpr int baselineReads = 6;
    static constexpr std::chrono::milliseconds baselineInterval{500};
    static constexpr std::chrono::milliseconds checkInterval{3000};
    static constexpr int maxChecks = 20;
    // Reads that must see the same text after a change before the change is diffed.
    static constexpr int steadyChecks = 2;
    static constexpr qsizetype maxCharacters = 100'000;
    static constexpr double minimumMatch = 0.6;
    // The name the diffs' own thread carries.
    static constexpr const char* diffThreadName = "wl-learn-diff";

    // `log` receives each line for "insert-debug.log" (the message alone).
    AutoLearnWatcher(Accessibility& accessibility, const Workspace& workspace, const WordLexicon& lexicon,
                     Timers& timers, Log log, QObject* parent = nullptr);
    ~AutoLearnWatcher() override;

    // The new candidates of one check (never empty) and the name of the application they were seen
    // in, when it had one.
    std::function<void(const Candidates&, const std::optional<QString>& app)> onCandidates;

    // Starts watching `element`, into which `insertedText` went; returns at once. A password field is
    // never watched.
    void watch(const AccessibleElement& element, const QString& insertedText);

    // Watches started and not yet pushed out by newer ones, finished or not.
    qsizetype taskCount() const { return tasks_.size(); }
    // True while a diff's candidates have still to come back.
    bool isDiffing() const { return diffsUnderWay_ > 0; }

private:
    struct Task;
    using TaskPtr = std::shared_ptr<Task>;
    using Step = std::function<void(const TaskPtr&)>;

    void start(const TaskPtr& task);
    void wait(const TaskPtr& task, std::chrono::milliseconds delay, Step next);
    void cancel(const TaskPtr& task);
    void readBaseline(const TaskPtr& task, int read, const std::optional<QString>& value);
    void check(const TaskPtr& task, const std::optional<QString>& value);
    // Diffs the baseline against `edited` (when given) in the background, after the diffs asked for
    // before, reports the new candidates, then runs `after`.
    void diff(const TaskPtr& task, const std::optional<QString>& edited, Step after = {});
    void report(const TaskPtr& task, const Candidates& found);
    // Ends the watch, after a last diff against `edited` when the field changed since the last one.
    void finish(const TaskPtr& task, const QString& edited);
    void end(const TaskPtr& task);
    // Reads the field's text, then hands it to `next`: nothing when it cannot be read or is too long to
    // compare.
    void readField(const TaskPtr& task, std::function<void(const TaskPtr&, std::optional<QString>)> next);

    Accessibility& accessibility_;
    const Workspace& workspace_;
    const WordLexicon& lexicon_;
    Timers& timers_;
    Log log_;
    QList<TaskPtr> tasks_;
    // Watches pushed out by newer ones whose last reads are still to come.
    QList<TaskPtr> leaving_;
    int diffsUnderWay_ = 0;
    // Last: it goes first, so a diff still under way finishes while the watcher is whole.
    QThreadPool diffs_;
};

} // namespace lark
