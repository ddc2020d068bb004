#include "app/controller/AutoLearnWatcher.h"

#include "kit/dictionary/AutoLearnStore.h"
#include "kit/platform/MainThread.h"
#include "kit/text/Graphemes.h"
#include "kit/text/Normalization.h"

#include <QSet>

#include <utility>

namespace lark {

struct AutoLearnWatcher::Task {
    enum class Phase { baseline, checking, ended };

    AccessibleElement element;
    QString inserted;
    std::optional<QString> app;
    Phase phase = Phase::baseline;
    bool cancelled = false;

    QString baseline;
    QString last;
    bool changed = false;
    int steady = 0;
    int checks = 0;
    QSet<QString> seen;

    // The step that runs when the wait ends; a newer wait replaces (and so cancels) the one before.
    // The timer holds the task weakly, so the task never holds itself.
    std::unique_ptr<ScheduledTask> timer;
    Step next;

    QString appName() const { return app.value_or(QStringLiteral("?")); }
};

AutoLearnWatcher::AutoLearnWatcher(Accessibility& accessibility, const Workspace& workspace,
                                   const WordLexicon& lexicon, Timers& timers, Log log, QObject* parent)
    : QObject(parent)
    , accessibility_(accessibility)
    , workspace_(workspace)
    , lexicon_(lexicon)
    , timers_(timers)
    , log_(std::move(log)) {
    // One diff at a time, so that their results come back in the order they were asked for.
    diffs_.setMaxThreadCount(1);
    // Its thread's name (Qt names a pool's threads after the pool), apart from the shared pool's.
    diffs_.setObjectName(QString::fromLatin1(diffThreadName));
}

// The word list outlives the watcher: a diff still under way finishes before the watcher goes.
AutoLearnWatcher::~AutoLearnWatcher() {
    diffs_.waitForDone();
}

void AutoLearnWatcher::watch(const AccessibleElement& element, const QString& insertedText) {
    // The first diff is seconds away: time enough to load the word list without holding anyone up.
    lexicon_.prepare();
    auto task = std::make_shared<Task>();
    task->element = element;
    task->inserted = insertedText;
    if (const std::optional<FrontmostApp> app = workspace_.frontmostApplication();
        app && !app->name.isEmpty())
        task->app = app->name;
    accessibility_.ask<bool>(
        this, [element](Accessibility& accessibility) { return accessibility.isPasswordField(element); },
        [this, task](bool password) {
            // What the user types into a password field is never read back, let alone learned from.
            if (password) {
                if (log_) log_("autolearn: password field in " + task->appName() + " — not watching");
                return;
            }
            start(task);
        });
}

void AutoLearnWatcher::start(const TaskPtr& task) {
    leaving_.removeIf([](const TaskPtr& listed) { return listed->phase == Task::Phase::ended; });
    while (tasks_.size() >= maxTasks) {
        const TaskPtr oldest = tasks_.takeFirst();
        cancel(oldest);
        if (oldest->phase != Task::Phase::ended) leaving_.append(oldest);
    }
    tasks_.append(task);
    wait(task, baselineInterval, [this](const TaskPtr& task) {
        readField(task, [this](const TaskPtr& task, const std::optional<QString>& value) {
            readBaseline(task, 1, value);
        });
    });
}

void AutoLearnWatcher::wait(const TaskPtr& task, std::chrono::milliseconds delay, Step next) {
    task->next = std::move(next);
    task->timer = timers_.schedule(std::chrono::duration<double>(delay).count(),
                                   [weakTask = std::weak_ptr<Task>(task)] {
                                       const TaskPtr task = weakTask.lock();
                                       if (task && task->next) std::exchange(task->next, {})(task);
                                   });
}

void AutoLearnWatcher::cancel(const TaskPtr& task) {
    task->cancelled = true;
    // The baseline's remaining waits end at once; its reads still happen.
    if (task->phase == Task::Phase::baseline && task->next) wait(task, {}, std::exchange(task->next, {}));
}

void AutoLearnWatcher::readBaseline(const TaskPtr& task, int read, const std::optional<QString>& value) {
    if (value && AutoLearnDiff::matchRatio(task->inserted, *value) >= minimumMatch) {
        task->baseline = *value;
        task->last = *value;
        task->phase = Task::Phase::checking;
        wait(task, checkInterval, [this](const TaskPtr& task) {
            readField(task, [this](const TaskPtr& task, const std::optional<QString>& value) {
                check(task, value);
            });
        });
        return;
    }
    if (read == baselineReads) {
        if (log_) log_("autolearn: baseline unreadable in " + task->appName() + " — not watching");
        task->phase = Task::Phase::ended;
        return;
    }
    const auto delay = task->cancelled ? std::chrono::milliseconds(0) : baselineInterval;
    wait(task, delay, [this, read](const TaskPtr& task) {
        readField(task, [this, read](const TaskPtr& task, const std::optional<QString>& value) {
            readBaseline(task, read + 1, value);
        });
    });
}

void AutoLearnWatcher::check(const TaskPtr& task, const std::optional<QString>& value) {
    // A watch pushed out by a newer one while its field was being read ends here.
    if (task->cancelled) {
        task->phase = Task::Phase::ended;
        return;
    }
    if (!value) {
        finish(task, task->last);
        return;
    }
    if (!text::equalNFC(*value, task->last)) {
        task->changed = true;
        task->steady = 0;
    } else if (task->changed && ++task->steady >= steadyChecks) {
        diff(task, *value);
        task->changed = false;
    }
    // A field emptied (the message was sent): what it last held is the user's final text.
    if (value->isEmpty()) {
        finish(task, task->last);
        return;
    }
    if (task->checks + 1 == maxChecks) {
        finish(task, *value);
        return;
    }
    task->last = *value;
    ++task->checks;
    wait(task, checkInterval, [this](const TaskPtr& task) {
        readField(task,
                  [this](const TaskPtr& task, const std::optional<QString>& value) { check(task, value); });
    });
}

void AutoLearnWatcher::finish(const TaskPtr& task, const QString& edited) {
    task->phase = Task::Phase::ended;
    // The line that ends the watch follows the candidates of the diffs still under way.
    diff(task, task->changed ? std::optional(edited) : std::nullopt,
         [this](const TaskPtr& task) { end(task); });
}

void AutoLearnWatcher::diff(const TaskPtr& task, const std::optional<QString>& edited, Step after) {
    // The word list's lookups and guesses take tens of milliseconds a word: they run in the
    // background, and the candidates come back here in the order the diffs were asked for.
    const auto work = [baseline = task->baseline, edited, inserted = task->inserted,
                       lexicon = &lexicon_]() -> Candidates {
        Candidates fromDictation;
        if (!edited) return fromDictation;
        for (const AutoLearnDiff::Candidate& candidate :
             AutoLearnDiff::candidates(baseline, *edited, lexicon)) {
            // Only words that came from the dictation; edits of text that was there before are the
            // user's own.
            if (AutoLearnDiff::wordRun(candidate.misspelling, inserted)) fromDictation.append(candidate);
        }
        return fromDictation;
    };
    ++diffsUnderWay_;
    runInBackground<Candidates>(
        this, work,
        [this, task, after = std::move(after)](const Candidates& found) {
            --diffsUnderWay_;
            report(task, found);
            if (after) after(task);
        },
        &diffs_);
}

void AutoLearnWatcher::report(const TaskPtr& task, const Candidates& found) {
    Candidates kept;
    for (const AutoLearnDiff::Candidate& candidate : found) {
        const QString key = AutoLearnStore::pairKey(candidate.misspelling, candidate.correct);
        if (task->seen.contains(key)) continue;
        task->seen.insert(key);
        kept.append(candidate);
    }
    if (kept.isEmpty()) return;
    if (log_) log_("autolearn: " + QString::number(kept.size()) + " candidate(s) in " + task->appName());
    if (onCandidates) onCandidates(kept, task->app);
}

void AutoLearnWatcher::end(const TaskPtr& task) {
    if (log_)
        log_("autolearn: watch ended in " + task->appName() + ", " + QString::number(task->seen.size()) +
             " total candidate(s)");
}

void AutoLearnWatcher::readField(const TaskPtr& task,
                                 std::function<void(const TaskPtr&, std::optional<QString>)> next) {
    // A watch pushed out by a newer one reads no more once its baseline is taken.
    if (task->cancelled && task->phase == Task::Phase::checking) {
        task->phase = Task::Phase::ended;
        return;
    }
    accessibility_.ask<std::optional<QString>>(
        this,
        [element = task->element](Accessibility& accessibility) -> std::optional<QString> {
            std::optional<QString> value = accessibility.value(element);
            // Counting characters costs a pass over the text; a text of no more UTF-16 units cannot
            // have more.
            if (value && value->size() > maxCharacters && text::graphemeCount(*value) > maxCharacters)
                return std::nullopt;
            return value;
        },
        [task, next = std::move(next)](std::optional<QString> value) { next(task, std::move(value)); });
}

} // namespace lark
