#include "app/windows/KeyTestRunner.h"

#include "app/controller/AppState.h"
#include "app/controller/DebugLog.h"
#include "app/controller/FailureTexts.h"
#include "kit/net/TransportError.h"
#include "kit/platform/MainThread.h"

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
    runInBackground<KeyTestOutcome>(
        this,
        [tester = tester_, &keychain, model, key] {
            KeyTestOutcome outcome{KeyTestOutcome::Kind::refused, model.provider, {}};
            try {
                tester(model, key);
            } catch (const TransportError& error) {
                // The user reads what failed; the log keeps libcurl's reason.
                outcome.message = error.sentence(displayName(model.provider));
                debugLog("key test failed for " + displayName(model.provider) + ": " +
                         QString::fromUtf8(error.what()));
                return outcome;
            } catch (const std::exception& error) {
                outcome.message = FailureTexts::describe(error);
                return outcome;
            }
            const Keychain::WriteResult written = keychain.set(key, keychainAccount(model.provider));
            if (written != Keychain::WriteResult::stored) {
                outcome.kind = KeyTestOutcome::Kind::notStored;
                outcome.message = Keychain::describe(written);
                return outcome;
            }
            outcome.kind = KeyTestOutcome::Kind::stored;
            return outcome;
        },
        [this](KeyTestOutcome outcome) {
            running_ = false;
            if (outcome.kind == KeyTestOutcome::Kind::stored) state_.raiseKeychainGeneration();
            emit runningChanged();
            emit finished(outcome);
        });
    return true;
}

} // namespace lark
