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
    Transcriber::Options options;
    options.wait = services_.transcriberWait;
    transcriber_ = std::make_shared<Transcriber>(services_.http, services_.ledger, std::move(options));
}

TakeProcessor::~TakeProcessor() = default;

STTModel TakeProcessor::resolveModel(const QString& selectedModelID) {
    return STTCatalog::model(selectedModelID).value_or(STTCatalog::defaultModel());
}

void TakeProcessor::readKey(STTProvider provider, std::function<void(Keychain::Read)> done) {
    // Whichever comes first answers: the keyring, or the time-out as a keyring that cannot be read (an
    // unlock prompt nobody answers must not hold the take).
    struct Pending {
        std::function<void(Keychain::Read)> done;
        std::unique_ptr<ScheduledTask> timeout;
        void answer(const Keychain::Read& read) {
            timeout.reset();
            if (auto answering = std::exchange(done, nullptr)) answering(read);
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    QPointer<QObject> receiver(receiver_);
    pending->timeout =
        services_.timers.schedule(keyReadTimeout, [weak = std::weak_ptr<Pending>(pending), receiver] {
            const std::shared_ptr<Pending> waiting = weak.lock();
            if (!waiting || !receiver) return;
            waiting->answer({Keychain::Status::unavailable, {}});
        });
    Keychain& keychain = services_.keychain;
    const QString account = keychainAccount(provider);
    runInBackground<Keychain::Read>(
        receiver_, [&keychain, account] { return keychain.get(account); },
        [pending](const Keychain::Read& read) { pending->answer(read); }, keychain.lane());
}

void TakeProcessor::transcribe(const TranscriptionRequest& request, const STTModel& model,
                               const QString& apiKey, std::function<void(Transcription)> done) {
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject* receiver = receiver_;
    std::shared_ptr<Transcriber> transcriber = transcriber_;
    Defaults& defaults = services_.defaults;
    const Clock& clock = services_.clock;
    std::function<void(const ModelSwitch&)> applySwitch = applySwitch_;
    runInBackground<Transcription>(
        receiver,
        [=, &defaults, &clock]() -> Transcription {
            const ModelHealing::Send send = [transcriber](const TranscriptionRequest& r, const STTModel& m,
                                                          const QString& key) {
                return transcriber->transcribe(r, m, key, true);
            };
            // Posted ahead of the answer, so a switch is applied before the answer is handled.
            const ModelHealing::OnSwitch onSwitch = [receiver, applySwitch](const ModelSwitch& change) {
                postToMainThread(receiver, [applySwitch, change] { applySwitch(change); });
            };
            try {
                ModelHealing::Result result =
                    ModelHealing::transcribe(request, model, apiKey, send, onSwitch, defaults, clock);
                return Transcription{Transcript{result.text, result.model, 0}, nullptr, 0, {}, false};
            } catch (const std::exception& error) {
                return Transcription{std::nullopt, std::current_exception(), 0, FailureTexts::describe(error),
                                     Transcriber::isTransient(error)};
            } catch (...) {
                return Transcription{std::nullopt, std::current_exception(), 0,
                                     QStringLiteral("Unknown error"), false};
            }
        },
        [started, done = std::move(done)](Transcription transcription) {
            transcription.seconds = secondsSince(*started);
            if (transcription.transcript) transcription.transcript->seconds = transcription.seconds;
            done(std::move(transcription));
        });
}

void TakeProcessor::runPipeline(const Transcript& transcript, const QString& verb,
                                std::function<void(Delivered)> done) {
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    const Settings settings = settings_();
    const CleanupModel cleanupModel =
        CleanupCatalog::model(settings.cleanupModelID).value_or(CleanupCatalog::defaultModel());
    const DictationPipeline::Services pipelineServices{services_.keychain, services_.defaults,
                                                       services_.ledger, services_.clock};
    DictationPipeline::process(
        receiver_, transcript.raw, settings.stripFiller, settings.falseStartMode, cleanupModel,
        settings.vocabulary, settings.tone, pipelineServices,
        [this, started, transcript, verb, tone = settings.tone,
         done = std::move(done)](DictationPipeline::Output output) {
            for (const ModelSwitch& change : output.modelSwitches)
                applySwitch_(change);
            services_.log(verb + " " + QString::number(text::graphemeCount(output.text)) + " chars (raw " +
                          QString::number(text::graphemeCount(transcript.raw)) + ") stt=" +
                          transcript.model.id() + " cleanup=" + output.cleanup + " tone=" + rawValue(tone) +
                          " " + FailureTexts::timingText(transcript.seconds, secondsSince(*started)));
            done(Delivered{output.text, transcript, output.cleanup, tone});
        });
}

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
        Defaults& defaults = services_.defaults;
        services_.store.run<bool>(
            &history,
            [&defaults, audio, id = entry.id] {
                KeptAudio::keep(defaults, audio, id);
                return true;
            },
            [&history, id = entry.id](bool) { history.noteAudioKept(id); });
    }
    history.add(entry);
    return entry;
}

} // namespace lark
