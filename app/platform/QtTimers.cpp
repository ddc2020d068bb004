#include "app/platform/QtTimers.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace lark {

namespace {

// The timer stays with the event loop; a cancelled task only stops it from doing anything, so a task
// may cancel itself while it runs.
class QtScheduledTask final : public ScheduledTask {
public:
    QtScheduledTask(double seconds, std::function<void()> task) {
        const int milliseconds = int(std::lround(std::max(0.0, seconds) * 1000));
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, QCoreApplication::instance(),
                           [alive = alive_, task = std::move(task)] {
                               if (*alive) task();
                           });
    }
    ~QtScheduledTask() override { *alive_ = false; }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace

std::unique_ptr<ScheduledTask> QtTimers::schedule(double seconds, std::function<void()> task) {
    return std::make_unique<QtScheduledTask>(seconds, std::move(task));
}

} // namespace lark
