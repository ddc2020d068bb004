#pragma once

#include "kit/cleanup/Tone.h"
#include "kit/dictionary/VocabularyEntry.h"
#include "kit/history/HistoryEntry.h"
#include "kit/keys/Keychain.h"
#include "kit/models/FalseStartMode.h"
#include "kit/models/ModelSwitch.h"
#include "kit/models/STTModel.h"
#include "kit/platform/Clock.h"
#include "kit/platform/Timers.h"
#include "kit/storage/Defaults.h"
#include "kit/storage/StoreThread.h"
#include "kit/transcription/TranscriptionRequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace lark {

class HistoryStore;
class HttpClient;
namespace DictationPipeline {
struct Output;
}
class Transcriber;
class UsageLedger;

// The road of one take from its audio to its history entry, which the live take and the retry pass
// share: the API key read off the main thread, the transcription (with model healing) and the
// dictation pipeline as one background job, the debug-log line with its timing, and the history entry
// with its kept audio. Every step answers on the main thread, unless the receiver is gone by then.
// Main thread only.
class TakeProcessor {
public:
    struct Services {
        Keychain& keychain;
        // Cleanup health and the model-switch log, which background work updates too.
        Defaults& defaults;
        HttpClient& http;
        UsageLedger* ledger;
        const Clock& clock;
        // Bounds the keyring read.
        Timers& timers;
        // Where kept audio is written, ahead of the history write.
        StoreThread& store;
        std::function<void(const QString&)> log;
        // The wait before the transcription's one retry; null waits on a monotonic clock.
        std::function<void(std::chrono::milliseconds)> transcriberWait;
    };

    // What the pipeline works with, read when the take is sent.
    struct Settings {
        bool stripFiller = true;
        FalseStartMode falseStartMode = FalseStartMode::basic;
        QString cleanupModelID;
        QList<VocabularyEntry> vocabulary;
        Tone tone = Tone::formal;
    };

    struct Transcript {
        QString raw;
        STTModel model; // the model that served it; healing may have replaced the one asked for
        double seconds = 0;
    };

    // A transcript, or the error that stopped the transcription.
    struct Transcription {
        std::optional<Transcript> transcript;
        std::exception_ptr error;
        double seconds = 0;
        QString errorDescription; // the error's own text
        bool transient = false;   // worth another try after a wait
    };

    struct Delivered {
        QString text; // the final text; empty when nothing was heard
        Transcript transcript;
        QString cleanup; // the pipeline's labels
        Tone tone = Tone::formal;
    };

    // A transcription and, when it gave a transcript, the pipeline's text.
    struct Processed {
        Transcription transcription;
        std::optional<Delivered> delivered;
    };

    // A keyring read begun ahead of its need (while the user still speaks). Its answer waits here, in
    // memory only, until it is asked for; the key goes with the last holder of the read.
    class KeyRead {
    public:
        explicit KeyRead(STTProvider provider)
            : provider(provider) {}
        const STTProvider provider;

    private:
        friend class TakeProcessor;
        void answer(const Keychain::Read& read);
        std::optional<Keychain::Read> answer_;
        std::function<void(Keychain::Read)> done_;
        std::unique_ptr<ScheduledTask> timeout_;
    };

    // `settings` is asked when a transcript is ready; `applySwitch` gets each automatic model change
    // on the main thread, in order, before the step that caused it answers.
    TakeProcessor(QObject* receiver, Services services, std::function<Settings()> settings,
                  std::function<void(const ModelSwitch&)> applySwitch);
    ~TakeProcessor();

    // The selected speech model, or the catalog's default when the id names none.
    static STTModel resolveModel(const QString& selectedModelID);

    // A keyring read that has not answered after this long counts as an unavailable keyring.
    static constexpr double keyReadTimeout = 5;

    // Starts reading the provider's key on the keyring's lane: a keyring may wait for its unlock.
    std::shared_ptr<KeyRead> startKeyRead(STTProvider provider);
    // Hands the read's answer to `done`: at once when it is there, else when it comes. A read that has
    // not answered keyReadTimeout after this call answers unavailable, and its late answer is dropped.
    void awaitKey(const std::shared_ptr<KeyRead>& read, std::function<void(Keychain::Read)> done);
    // Both at once, for a key needed now.
    void readKey(STTProvider provider, std::function<void(Keychain::Read)> done);

    // One background job from the audio to the text: transcribes with healing (recording the seconds of
    // audio as usage) and runs the pipeline on the transcript. Back on the main thread, once: applies
    // the pipeline's model switches and writes the line `verb` + " N chars (raw M) stt=…".
    void process(const TranscriptionRequest& request, const STTModel& model, const QString& apiKey,
                 const QString& verb, std::function<void(Processed)> done);
    // Each of the two steps on its own, for measuring them apart.
    void transcribe(const TranscriptionRequest& request, const STTModel& model, const QString& apiKey,
                    std::function<void(Transcription)> done);
    void runPipeline(const Transcript& transcript, const QString& verb, std::function<void(Delivered)> done);
    // Builds the entry (the take's id, this device), keeps its audio when the user asked for that and
    // adds it to `history`; the audio goes to the store thread first, so it is written before the
    // history whose writes the application hands to the same thread. `unconfirmed`: pasted into
    // `targetApp` without being seen there.
    HistoryEntry record(HistoryStore& history, const Delivered& delivered, const QUuid& id,
                        const QDateTime& date, const std::optional<QString>& targetApp, bool unconfirmed,
                        const QByteArray& audio);

private:
    // On the main thread, once the pipeline has run: its model switches and the log line.
    Delivered deliver(const Transcript& transcript, const DictationPipeline::Output& output, Tone tone,
                      double pipelineSeconds, const QString& verb);

    QObject* receiver_;
    Services services_;
    std::function<Settings()> settings_;
    std::function<void(const ModelSwitch&)> applySwitch_;
    // Shared with the transcriptions still running when the processor goes.
    std::shared_ptr<Transcriber> transcriber_;
};

} // namespace lark
