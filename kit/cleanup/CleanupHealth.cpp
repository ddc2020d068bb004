/*
 * Keeps a failure record per cleanup model as one JSON object in the defaults and turns a failing
 * record into a message for the user. A failed call extends the model's record and a successful
 * one deletes it, so a record lives exactly as long as a streak. The functions in the unnamed
 * namespace that load and save take no lock; the public ones take recordLock once around their
 * whole load, change and save. The mutex is not recursive, so code that holds it must use the
 * unlocked helpers and not load, save or warning.
 */
#include "kit/cleanup/CleanupHealth.h"

#include "kit/models/CleanupCatalog.h"
#include "kit/models/ModelGone.h"
#include "kit/storage/JsonCoding.h"
#include "kit/text/Graphemes.h"
#include "kit/transcription/STTError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace lark::CleanupHealth {

namespace {

// Held around every read-modify-write of the record, so concurrent updates never drop one another.
std::mutex recordLock;

// Cuts at a grapheme boundary, so an accented letter or an emoji made of several code units is
// never split. The test reckons with one boundary more than there are characters: with a count of
// 120, a text with 121 boundaries comes back whole, and one with 122 is cut at the boundary with
// index 120.
QString firstCharacters(const QString& text, qsizetype count) {
    const QList<qsizetype> boundaries = text::graphemeBoundaries(text);
    if (boundaries.size() <= count + 1) return text;
    return text.left(boundaries.at(count));
}

// All four members must be present with the right type. Nothing is defaulted, so a record that
// lacks one of them does not decode.
std::optional<ModelState> decodeState(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<qint64> failures = JsonCoding::decodeInteger(object.value("consecutiveFailures"));
    const QJsonValue lastError = object.value("lastError");
    const QJsonValue modelGone = object.value("modelGone");
    const QJsonValue alertShown = object.value("alertShown");
    if (!failures || !lastError.isString() || !modelGone.isBool() || !alertShown.isBool())
        return std::nullopt;
    return ModelState{*failures, lastError.toString(), modelGone.toBool(), alertShown.toBool()};
}

// The caller holds recordLock. An empty map stands for every kind of unusable value, so callers
// need no error path.
QMap<QString, ModelState> loadUnlocked(const Defaults& defaults) {
    const std::optional<QByteArray> data = defaults.data(defaultsKey);
    if (!data) return {};
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject()) return {};
    QMap<QString, ModelState> states;
    const QJsonObject root = document.object();
    for (auto item = root.begin(); item != root.end(); ++item) {
        const std::optional<ModelState> state = decodeState(item.value());
        // One bad record discards the whole map, including the records already read, instead of
        // being skipped.
        if (!state) return {};
        states.insert(item.key(), *state);
    }
    return states;
}

// The caller holds recordLock from before its load until this returns; otherwise an update made in
// between would be overwritten. The member names must match those decodeState reads, or the next
// load yields no records.
void saveUnlocked(Defaults& defaults, const QMap<QString, ModelState>& states) {
    QJsonObject root;
    for (auto item = states.begin(); item != states.end(); ++item) {
        const ModelState& state = item.value();
        root.insert(item.key(), QJsonObject{{"consecutiveFailures", state.consecutiveFailures},
                                            {"lastError", state.lastError},
                                            {"modelGone", state.modelGone},
                                            {"alertShown", state.alertShown}});
    }
    defaults.setData(defaultsKey, QJsonDocument(root).toJson(QJsonDocument::Compact));
}

// Works on a map already loaded and takes no lock, which lets takeUnshownWarning call it while it
// holds the mutex. Gives nothing for a model without a record or with a streak still below the
// limit.
std::optional<QString> warningFor(const QMap<QString, ModelState>& states, const QString& modelID) {
    const auto found = states.constFind(modelID);
    if (found == states.constEnd() || !found->isFailing()) return std::nullopt;
    const std::optional<CleanupModel> model = CleanupCatalog::model(modelID);
    // A model that the catalog does not list is named by its id, so a record that outlives its
    // catalog entry still gives a readable message.
    const QString name = model ? model->displayName : modelID;
    // Tested before the streak message because a model that is gone counts as failing from its
    // first failure, when "has failed 1 dictations in a row" would miss the point.
    if (found->modelGone)
        return name + QStringLiteral(" no longer exists at its provider (") + found->lastError +
               QStringLiteral(
                   "). Dictations are falling back to Basic rules — pick a different cleanup model.");
    return name + QStringLiteral(" has failed ") + QString::number(found->consecutiveFailures) +
           QStringLiteral(" dictations in a row (last: ") + found->lastError +
           QStringLiteral("). Dictations are falling back to Basic rules — check the provider or pick a "
                          "different model.");
}

} // namespace

QMap<QString, ModelState> load(const Defaults& defaults) {
    std::lock_guard lock(recordLock);
    return loadUnlocked(defaults);
}

void save(Defaults& defaults, const QMap<QString, ModelState>& states) {
    std::lock_guard lock(recordLock);
    saveUnlocked(defaults, states);
}

QString errorSummary(const std::exception& error) {
    if (const auto* stt = dynamic_cast<const STTError*>(&error)) {
        // The limit applies to the body alone and the status comes on top: "HTTP 500 " and a long
        // body give up to 9 + 120 characters.
        if (stt->kind() == STTError::Kind::http)
            return QStringLiteral("HTTP ") + QString::number(stt->status()) + QLatin1Char(' ') +
                   firstCharacters(stt->body(), summaryLimit);
        return firstCharacters(stt->errorDescription(), summaryLimit);
    }
    return firstCharacters(QString::fromUtf8(error.what()), summaryLimit);
}

void recordFailure(Defaults& defaults, const CleanupModel& model, const std::exception& error) {
    std::lock_guard lock(recordLock);
    QMap<QString, ModelState> states = loadUnlocked(defaults);
    // The subscript inserts a zeroed record for a model without one, so the first failure starts
    // the streak at 1; the third makes it 3, which isFailing reports. alertShown is left alone, so
    // more failures in the same streak do not bring the alert back.
    ModelState& state = states[model.id()];
    state.consecutiveFailures += 1;
    state.lastError = errorSummary(error);
    // Once set, the flag holds through later failures of another kind, such as a timeout. Only
    // recordSuccess, which drops the record, clears it.
    state.modelGone = state.modelGone || ModelGone::isModelGone(error);
    saveUnlocked(defaults, states);
}

void recordSuccess(Defaults& defaults, const CleanupModel& model) {
    std::lock_guard lock(recordLock);
    QMap<QString, ModelState> states = loadUnlocked(defaults);
    // Removing the record resets the count, the gone flag and the shown flag together, so a later
    // streak can alert again. With nothing to remove, the usual case for a healthy model, the
    // defaults are not written.
    if (states.remove(model.id()) == 0) return;
    saveUnlocked(defaults, states);
}

std::optional<QString> warning(const Defaults& defaults, const QString& modelID) {
    // The lock is held only while load copies the map; the message is then built from that copy.
    // The shown flag is neither read nor changed, so this can be asked repeatedly.
    return warningFor(load(defaults), modelID);
}

std::optional<QString> takeUnshownWarning(Defaults& defaults, const QString& modelID) {
    std::lock_guard lock(recordLock);
    QMap<QString, ModelState> states = loadUnlocked(defaults);
    const auto found = states.find(modelID);
    // Leaving here does not touch the flag, so a model at two failures keeps its alert for the
    // third.
    if (found == states.end() || !found->isFailing() || found->alertShown) return std::nullopt;
    // The test, the mark and the save happen under one lock, so of two threads asking at once only
    // one gets the message. The mark is saved before the message is returned.
    found->alertShown = true;
    saveUnlocked(defaults, states);
    return warningFor(states, modelID);
}

} // namespace lark::CleanupHealth
