#include "app/windows/KeyTestRunner.h"

#include "app/controller/AppState.h"
#include "app/controller/FailureTexts.h"
#include "kit/platform/MainThread.h"

#include <utility>

namespace lark {

KeyTestRunner::KeyTestRunner(AppState& state, Keychain& keychain, KeyTester tester, QObject* parent)
    : QObject(parent)
    , state_(state)
    , keychain_(keychain)
    , tester_(std::move(tester)) {}

bool KeyTestRunner::start(const STTModel& model, const QString& key) {
    if (running_) return false;
    running_ = true;
    emit runningChanged();

    Keychain& keychain = keychain_;
    // The outcome, and for a refusal the technical reason, which only the log gets.
    using Tested = std::pair<KeyTestOutcome, QString>;
    runInBackground<Tested>(
        this,
        [tester = tester_, &keychain, model, key]() -> Tested {
            KeyTestOutcome outcome{KeyTestOutcome::Kind::refused, model.provider, {}};
            try {
                tester(model, key);
            } catch (const std::exception& error) {
                // The user reads what went wrong in words; the provider's answer (its copy of the key
                // blanked out) and libcurl's reason go to the log.
                outcome.message = FailureTexts::keyTestError(error, model.provider);
                return {outcome, FailureTexts::describe(error)};
            }
            const Keychain::WriteResult written = keychain.set(key, keychainAccount(model.provider));
            if (written != Keychain::WriteResult::stored) {
                outcome.kind = KeyTestOutcome::Kind::notStored;
                outcome.message = Keychain::describe(written);
                return {outcome, {}};
            }
            outcome.kind = KeyTestOutcome::Kind::stored;
            return {outcome, {}};
        },
        [this](Tested tested) {
            const KeyTestOutcome& outcome = tested.first;
            running_ = false;
            if (!tested.second.isEmpty())
                state_.log("key test failed for " + displayName(outcome.provider) + ": " + tested.second);
            if (outcome.kind == KeyTestOutcome::Kind::stored) state_.raiseKeychainGeneration();
            emit runningChanged();
            emit finished(outcome);
        });
    return true;
}

} // namespace lark
