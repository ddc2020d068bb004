/*
 * Presents the application's Updater through the interface the settings use. Four updater signals
 * come out as the single changed(), which does not say what changed; status() builds a fresh
 * snapshot from the updater at each call.
 */
#include "app/windows/UpdaterControl.h"

namespace lark {

UpdaterControl::UpdaterControl(Updater& updater, QObject* parent)
    : UpdateControl(parent)
    , updater_(updater) {
    // The list compiles only while the four signals have the same signature.
    for (auto signal : {&Updater::stateChanged, &Updater::lastErrorChanged, &Updater::lastCheckChanged,
                        &Updater::automaticChanged})
        connect(&updater_, signal, this, &UpdateControl::changed);
}

UpdateControl::Status UpdaterControl::status() const {
    const UpdaterState& state = updater_.state();
    Status status;
    // Matched by name, so the two enums need not share an order or numbering.
    switch (state.kind) {
    case UpdaterState::Kind::available:
        status.state = State::available;
        break;
    case UpdaterState::Kind::installing:
        status.state = State::installing;
        break;
    case UpdaterState::Kind::failed:
        status.state = State::failed;
        break;
    case UpdaterState::Kind::idle:
        status.state = State::idle;
        break;
    case UpdaterState::Kind::checking:
        status.state = State::checking;
        break;
    case UpdaterState::Kind::upToDate:
        status.state = State::upToDate;
        break;
    }
    status.message = state.text;
    if (state.release) status.available = Release{state.release->version, state.release->notes};
    // An empty text or invalid date becomes an unset optional.
    if (!updater_.lastError().isEmpty()) status.lastError = updater_.lastError();
    if (updater_.lastCheck().isValid()) status.lastCheck = updater_.lastCheck();
    if (const QString reason = updater_.unavailableReason(); !reason.isEmpty()) status.unavailable = reason;
    return status;
}

void UpdaterControl::installAvailable() {
    // Does nothing when no release is on offer.
    if (const std::optional<UpdateRelease> release = updater_.availableRelease()) updater_.install(*release);
}

} // namespace lark
