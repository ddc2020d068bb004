#pragma once

#include "kit/keys/Keychain.h"
#include "kit/models/STTModel.h"

#include <QObject>
#include <QString>

#include <functional>

namespace lark {

class AppState;

// Sends a key to the model's provider and answers normally when the provider took it; throws the
// provider's or the network's error otherwise. Blocking: it runs off the main thread.
using KeyTester = std::function<void(const STTModel& model, const QString& key)>;

// What one key test came to.
struct KeyTestOutcome {
    enum class Kind {
        stored,    // the provider took the key and the keyring holds it
        refused,   // the provider or the network said no; nothing was stored
        notStored, // the provider took the key, but the keyring did not store it
    };
    Kind kind = Kind::refused;
    STTProvider provider = STTProvider::groq;
    // The error's description, or the keyring's reason; empty when stored.
    QString message;
};

// Runs the key tests of onboarding, one at a time, so a slow test of an older key can never store
// it over a newer one. A test outlives the window that started it: a key the provider takes is
// stored even when onboarding was closed meanwhile. Main thread only.
class KeyTestRunner : public QObject {
    Q_OBJECT

public:
    // `state`, `keychain` and `tester` must outlive the thread pool's tasks.
    KeyTestRunner(AppState& state, Keychain& keychain, KeyTester tester, QObject* parent = nullptr);

    bool running() const { return running_; }
    // Starts a test of `key` for `model`; false, and nothing starts, while one runs. The key goes
    // to the provider exactly as typed; only a key the provider took is written to the keyring.
    bool start(const STTModel& model, const QString& key);

signals:
    void runningChanged();
    void finished(const lark::KeyTestOutcome& outcome);

private:
    AppState& state_;
    Keychain& keychain_;
    KeyTester tester_;
    bool running_ = false;
};

} // namespace lark
