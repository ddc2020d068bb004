/*
 * Turns a take's audio into final text and a history entry, with the slow work on background
 * threads and the results handled on the main thread. The process method runs transcription and
 * cleanup in one job, while transcribe and runPipeline run the halves apart; the text of both
 * routes passes through deliver, whose result record turns into the entry. Settings are copied
 * before a job starts, so a later change does not reach it. The jobs hold references to the
 * defaults and the clock, which must therefore outlive them.
 */
#include "app/controller/TakeProcessor.h"

#include "app/controller/FailureTexts.h"
#include "kit/cleanup/DictationPipeline.h"
#include "kit/history/HistoryStore.h"
#include "kit/history/KeptAudio.h"
#include "kit/models/CleanupCatalog.h"
#include "kit/models/ModelHealing.h"
#include "kit/models/STTCatalog.h"
#include "kit/platform/MainThread.h"
#include "kit/text/Graphemes.h"
#include "kit/transcription/Transcriber.h"

#include <QElapsedTimer>
#include <QPointer>

#include <utility>

namespace lark {

namespace {

// Dividing as a double keeps the fraction: 1,500,000,000 ns gives 1.5 s, where integer division
// would give 1.
double secondsSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

TakeProcessor::TakeProcessor(QObject* receiver, Services services, std::function<Settings()> settings,
                             std::function<void(const ModelSwitch&)> applySwitch)
    : receiver_(receiver)
    , services_(std::move(services))
    , settings_(std::move(settings))
    , applySwitch_(std::move(applySwitch)) {
    // Built from services_ and not from the parameter, which has been moved from by now.
    Transcriber::Options options;
    options.wait = services_.transcriberWait;
    transcriber_ = std::make_shared<Transcriber>(services_.http, services_.ledger, std::move(options));
}

TakeProcessor::~TakeProcessor() = default;

STTModel TakeProcessor::resolveModel(const QString& selectedModelID) {
    return STTCatalog::model(selectedModelID).value_or(STTCatalog::defaultModel());
}

void TakeProcessor::KeyRead::answer(const Keychain::Read& read) {
    if (!done_) {
        // Kept for the take that asks for it (a late answer after the time-out goes with the read).
        answer_ = read;
        return;
    }
    // The time-out has no more to do once an answer is being handed over, whether the keyring gave
    // it or the time-out itself did.
    timeout_.reset();
    // The callback is taken out of done_ before it runs, so it runs at most once: a second answer
    // finds done_ empty and is only stored.
    std::exchange(done_, nullptr)(read);
}

std::shared_ptr<TakeProcessor::KeyRead> TakeProcessor::startKeyRead(STTProvider provider) {
    auto read = std::make_shared<KeyRead>(provider);
    Keychain& keychain = services_.keychain;
    const QString account = keychainAccount(provider);
    // The answer's callback shares ownership of the read, so a caller may drop its own pointer
    // while the keyring is still busy. The job itself gets only the keychain and the account name,
    // and leaves the read to the main thread.
    runInBackground<Keychain::Read>(
        receiver_, [&keychain, account] { return keychain.get(account); },
        [read](const Keychain::Read& answer) { read->answer(answer); }, keychain.lane());
    return read;
}

void TakeProcessor::awaitKey(const std::shared_ptr<KeyRead>& read, std::function<void(Keychain::Read)> done) {
    if (read->answer_) {
        // The key leaves the read as it is handed over.
        const Keychain::Read answer = *std::exchange(read->answer_, std::nullopt);
        done(answer);
        return;
    }
    // Whichever comes first answers: the keyring, or the time-out as a keyring that cannot be read (an
    // unlock prompt nobody answers must not hold the take).
    read->done_ = std::move(done);
    QPointer<QObject> receiver(receiver_);
    // The read owns this task, so the task holds the read weakly; a shared pointer here would make
    // a cycle that keeps both alive. When the read or the receiver is gone, nobody is left to
    // answer and the callback is not run.
    read->timeout_ =
        services_.timers.schedule(keyReadTimeout, [weak = std::weak_ptr<KeyRead>(read), receiver] {
            const std::shared_ptr<KeyRead> waiting = weak.lock();
            if (!waiting || !receiver) return;
            waiting->answer({Keychain::Status::unavailable, {}});
        });
}

void TakeProcessor::readKey(STTProvider provider, std::function<void(Keychain::Read)> done) {
    // The order in which the keyring answers and awaitKey is called does not matter, because the
    // read keeps an early answer.
    awaitKey(startKeyRead(provider), std::move(done));
}

namespace {

// The transcription with healing, on the calling background thread; a switch is posted to the main
// thread ahead of the answer, so it is applied before the answer is handled.
TakeProcessor::Transcription transcribeHere(const std::shared_ptr<Transcriber>& transcriber,
                                            const TranscriptionRequest& request, const STTModel& model,
                                            const QString& apiKey, QObject* receiver,
                                            const std::function<void(const ModelSwitch&)>& applySwitch,
                                            Defaults& defaults, const Clock& clock) {
    // The clock covers the whole healing run, so the seconds include each attempt and each wait
    // between them, not just the request that succeeded.
    QElapsedTimer started;
    started.start();
    const ModelHealing::Send send = [transcriber](const TranscriptionRequest& r, const STTModel& m,
                                                  const QString& key) {
        return transcriber->transcribe(r, m, key, true);
    };
    const ModelHealing::OnSwitch onSwitch = [receiver, applySwitch](const ModelSwitch& change) {
        postToMainThread(receiver, [applySwitch, change] { applySwitch(change); });
    };
    TakeProcessor::Transcription transcription;
    // An exception ends here as data, so the main thread gets a Transcription in either case and
    // the caller tells them apart by whether the transcript is set.
    try {
        ModelHealing::Result result =
            ModelHealing::transcribe(request, model, apiKey, send, onSwitch, defaults, clock);
        transcription.transcript = TakeProcessor::Transcript{result.text, result.model, 0};
    } catch (const std::exception& error) {
        // The pointer keeps the exception with its own type, so the main thread can still rethrow
        // it after this thread has moved on.
        transcription.error = std::current_exception();
        transcription.errorDescription = FailureTexts::describe(error);
        transcription.transient = Transcriber::isTransient(error);
    } catch (...) {
        // Something that is not a std::exception cannot be classified, so transient stays false
        // and it does not count as worth another try.
        transcription.error = std::current_exception();
        transcription.errorDescription = QStringLiteral("Unknown error");
    }
    // Measured after the try block so that a failure has its time too. The transcript was built
    // with 0 seconds and gets the same figure here: a run of 2.4 s shows 2.4 in both places.
    transcription.seconds = secondsSince(started);
    if (transcription.transcript) transcription.transcript->seconds = transcription.seconds;
    return transcription;
}

// The pipeline on the calling background thread, with its own time.
struct Cleaned {
    DictationPipeline::Output output;
    double seconds = 0;
};

// Cleans the raw words with the settings it is given and does not ask for newer ones. A cleanup
// model id the catalog does not know falls back to the default model, so an outdated setting does
// not stop the take.
Cleaned pipelineHere(const QString& raw, const TakeProcessor::Settings& settings,
                     const DictationPipeline::Services& services) {
    QElapsedTimer started;
    started.start();
    const CleanupModel cleanupModel =
        CleanupCatalog::model(settings.cleanupModelID).value_or(CleanupCatalog::defaultModel());
    Cleaned cleaned;
    try {
        cleaned.output = DictationPipeline::run(raw, settings.stripFiller, settings.falseStartMode,
                                                cleanupModel, settings.vocabulary, settings.tone, services);
    } catch (...) {
        // Only the rules themselves could get here (out of memory): the words are kept as spoken.
        cleaned.output = DictationPipeline::Output{raw, QString(), {}};
    }
    cleaned.seconds = secondsSince(started);
    return cleaned;
}

} // namespace

void TakeProcessor::process(const TranscriptionRequest& request, const STTModel& model, const QString& apiKey,
                            const QString& verb, std::function<void(Processed)> done) {
    struct Result {
        Transcription transcription;
        std::optional<Cleaned> cleaned;
    };
    // The members are copied to locals because [=] would otherwise capture this for them, and the
    // job may still run after the processor is gone. The shared pointer keeps the transcriber
    // alive for that case.
    QObject* receiver = receiver_;
    std::shared_ptr<Transcriber> transcriber = transcriber_;
    Defaults& defaults = services_.defaults;
    const Clock& clock = services_.clock;
    std::function<void(const ModelSwitch&)> applySwitch = applySwitch_;
    // Asked before the transcription starts, on the calling thread, so the settings callback is
    // not run in the background and a change made during the request counts from the next take.
    const Settings settings = settings_();
    const DictationPipeline::Services pipelineServices{services_.keychain, services_.defaults,
                                                       services_.ledger, services_.clock};
    runInBackground<Result>(
        receiver,
        [=, &defaults, &clock]() -> Result {
            Result result{
                transcribeHere(transcriber, request, model, apiKey, receiver, applySwitch, defaults, clock),
                std::nullopt};
            // Without a transcript there is nothing to clean: cleaned stays empty, and so does
            // delivered in the result.
            if (result.transcription.transcript)
                result.cleaned =
                    pipelineHere(result.transcription.transcript->raw, settings, pipelineServices);
            return result;
        },
        [this, verb, tone = settings.tone, done = std::move(done)](Result result) {
            Processed processed{std::move(result.transcription), std::nullopt};
            if (result.cleaned)
                processed.delivered = deliver(*processed.transcription.transcript, result.cleaned->output,
                                              tone, result.cleaned->seconds, verb);
            // Called after a failed transcription as well, with delivered unset and the error in
            // the transcription.
            done(std::move(processed));
        });
}

void TakeProcessor::transcribe(const TranscriptionRequest& request, const STTModel& model,
                               const QString& apiKey, std::function<void(Transcription)> done) {
    QObject* receiver = receiver_;
    std::shared_ptr<Transcriber> transcriber = transcriber_;
    Defaults& defaults = services_.defaults;
    const Clock& clock = services_.clock;
    std::function<void(const ModelSwitch&)> applySwitch = applySwitch_;
    // The answer goes straight to the caller without passing through deliver, so no log line is
    // written; a switch of the speech model is still applied through the post in transcribeHere.
    runInBackground<Transcription>(
        receiver,
        [=, &defaults, &clock] {
            return transcribeHere(transcriber, request, model, apiKey, receiver, applySwitch, defaults,
                                  clock);
        },
        std::move(done));
}

void TakeProcessor::runPipeline(const Transcript& transcript, const QString& verb,
                                std::function<void(Delivered)> done) {
    // Read at this call, so after a separate transcribe the pipeline uses the settings of now, not
    // those from when the audio was sent.
    const Settings settings = settings_();
    const DictationPipeline::Services pipelineServices{services_.keychain, services_.defaults,
                                                       services_.ledger, services_.clock};
    runInBackground<Cleaned>(
        receiver_, [=] { return pipelineHere(transcript.raw, settings, pipelineServices); },
        [this, transcript, verb, tone = settings.tone, done = std::move(done)](const Cleaned& cleaned) {
            done(deliver(transcript, cleaned.output, tone, cleaned.seconds, verb));
        });
}

TakeProcessor::Delivered TakeProcessor::deliver(const Transcript& transcript,
                                                const DictationPipeline::Output& output, Tone tone,
                                                double pipelineSeconds, const QString& verb) {
    // These are the pipeline's switches only; those of the speech model were posted during the
    // transcription and are not repeated here.
    for (const ModelSwitch& change : output.modelSwitches)
        applySwitch_(change);
    // Lengths count graphemes, so a letter with a combining accent is one. With "um hello" as raw
    // and "Hello." as text, the line has "6 chars (raw 8)" after the verb. The dictated words
    // themselves stay out of the log.
    services_.log(verb + " " + QString::number(text::graphemeCount(output.text)) + " chars (raw " +
                  QString::number(text::graphemeCount(transcript.raw)) + ") stt=" + transcript.model.id() +
                  " cleanup=" + output.cleanup + " tone=" + rawValue(tone) + " " +
                  FailureTexts::timingText(transcript.seconds, pipelineSeconds));
    return Delivered{output.text, transcript, output.cleanup, tone};
}

// The entry takes its text, model, cleanup label and tone from the delivery, not from the current
// settings, so it tells how this text was really made.
HistoryEntry TakeProcessor::record(HistoryStore& history, const Delivered& delivered, const QUuid& id,
                                   const QDateTime& date, const std::optional<QString>& targetApp,
                                   bool unconfirmed, const QByteArray& audio) {
    HistoryEntry entry{id, delivered.text, date};
    entry.targetApp = targetApp;
    entry.unconfirmed = unconfirmed;
    entry.raw = delivered.transcript.raw;
    entry.device = HistoryEntry::currentDevice;
    entry.model = delivered.transcript.model.id();
    entry.cleanup = delivered.cleanup;
    entry.tone = rawValue(delivered.tone);
    if (KeptAudio::isEnabled(services_.defaults)) {
        // A local reference spares the job from capturing this, since it runs later on the store
        // thread. The audio and the id are captured by value, so the caller's own may go at once.
        Defaults& defaults = services_.defaults;
        services_.store.run<bool>(
            &history,
            [&defaults, audio, id = entry.id] {
                KeptAudio::keep(defaults, audio, id);
                return true;
            },
            [&history, id = entry.id](bool) { history.noteAudioKept(id); });
    }
    // Added only after the audio job is queued: the other way round, the history could reach the
    // disk ahead of the audio that belongs to it.
    history.add(entry);
    return entry;
}

} // namespace lark
