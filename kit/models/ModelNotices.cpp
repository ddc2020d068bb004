#include "kit/models/ModelNotices.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>

namespace lark::ModelNotices {

namespace {

std::mutex recordsLock;

double secondsSince1970(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

// A log with any switch that does not decode reads as empty, as a whole.
QList<ModelSwitch> decodeLog(const std::optional<QByteArray>& data) {
    if (!data) return {};
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isArray()) return {};
    QList<ModelSwitch> switches;
    for (const QJsonValue item : document.array()) {
        const std::optional<ModelSwitch> decoded = ModelSwitch::fromJson(item);
        if (!decoded) return {};
        switches.append(*decoded);
    }
    return switches;
}

} // namespace

QList<ModelSwitch> log(const Defaults& defaults) {
    return decodeLog(defaults.data(logKey));
}

void record(Defaults& defaults, const ModelSwitch& change) {
    std::lock_guard lock(recordsLock);
    QList<ModelSwitch> switches = log(defaults);
    switches.append(change);
    if (switches.size() > keptSwitches) switches = switches.mid(switches.size() - keptSwitches);
    QJsonArray array;
    for (const ModelSwitch& item : switches)
        array.append(item.toJson());
    defaults.setData(logKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<ModelSwitch> takeUnshown(Defaults& defaults) {
    std::lock_guard lock(recordsLock);
    const QList<ModelSwitch> switches = log(defaults);
    if (switches.isEmpty()) return std::nullopt;
    const ModelSwitch& newest = switches.last();
    const double shown = defaults.number(shownKey).value_or(0);
    const double dated = secondsSince1970(newest.date);
    if (dated <= shown) return std::nullopt;
    defaults.setNumber(shownKey, dated);
    return newest;
}

std::optional<QString> settingsNotice(const Defaults& defaults, ModelSwitch::Kind kind,
                                      const QString& selectedID, const QDateTime& now) {
    const QList<ModelSwitch> switches = log(defaults);
    for (auto it = switches.crbegin(); it != switches.crend(); ++it) {
        const double age = secondsSince1970(now) - secondsSince1970(it->date);
        if (it->kind == kind && it->toID == selectedID && age < double(settingsNoticeSeconds))
            return it->message;
    }
    return std::nullopt;
}

} // namespace lark::ModelNotices
