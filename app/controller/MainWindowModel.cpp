/*
 * Holds the main window's state and emits a change signal only when a setter gets a different
 * value, after keeping it, so a slot already reads the new one.
 */
#include "app/controller/MainWindowModel.h"

namespace lark {

MainWindowModel::MainWindowModel(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , defaults_(defaults) {
    if (const std::optional<QString> stored = defaults_.string(sectionKey))
        section_ = fromRawValue<MainSection>(*stored).value_or(MainSection::dictations);
}

void MainWindowModel::setRetryBanner(std::optional<RetryBanner> banner) {
    if (banner == retryBanner_) return;
    retryBanner_ = std::move(banner);
    emit retryBannerChanged();
}

void MainWindowModel::setSection(MainSection section) {
    // Written even when the section stays the same, so a stored text that names no section is
    // replaced by a valid one.
    defaults_.setString(sectionKey, rawValue(section));
    if (section == section_) return;
    section_ = section;
    emit sectionChanged();
}

void MainWindowModel::setDictationHint(DictationHint hint) {
    if (hint == dictationHint_) return;
    dictationHint_ = std::move(hint);
    emit dictationHintChanged();
}

void MainWindowModel::setRevealID(std::optional<QUuid> id) {
    if (id == revealID_) return;
    revealID_ = id;
    emit revealIDChanged();
}

} // namespace lark
