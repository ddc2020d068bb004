#include "app/controller/QuitWaits.h"

namespace lark {

namespace {
bool finish(const QuitWaits::Wait& wait, QDeadlineTimer deadline) {
    return !wait || wait(deadline);
}
} // namespace

bool QuitWaits::run(QDeadlineTimer work, QDeadlineTimer drain) const {
    bool finished = finish(storeThread, work);
    // The settings go before the requests: they are written in moments, a request may take minutes.
    finished = finish(settings, drain) && finished;
    finished = finish(backgroundWork, work) && finished;
    finished = finish(syncFolder, drain) && finished;
    finished = finish(keyring, drain) && finished;
    return finished;
}

} // namespace lark
