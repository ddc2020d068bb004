/*
 * Resolves an app group's container folder and hands out one cached Defaults object for it. The
 * constructor drops an unusable identifier, so the other methods need only test whether one is
 * present. The cached pointer and its opened_ flag change only under the mutex, while the
 * identifier and parent folder stay as constructed and are read without it.
 */
#include "kit/handoff/AppGroup.h"

#include "kit/storage/BuildSettings.h"

#include <QStandardPaths>

namespace lark {

bool AppGroup::isSingleComponent(const QString& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains(QChar(0));
}

// The identifier becomes a folder name: anything that could step out of the parent folder is refused.
AppGroup::AppGroup(const std::optional<QString>& identifier, const QString& parentFolder)
    : identifier_(identifier && isSingleComponent(*identifier) ? identifier : std::nullopt)
    , parentFolder_(parentFolder) {}

AppGroup& AppGroup::shared() {
    static AppGroup group(BuildSettings::appGroup(),
                          QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return group;
}

std::optional<QString> AppGroup::containerFolder() const {
    if (!identifier_) return std::nullopt;
    return parentFolder_ + "/" + *identifier_;
}

std::shared_ptr<Defaults> AppGroup::open() const {
    const std::optional<QString> folder = containerFolder();
    if (!folder) return nullptr;
    return std::make_shared<Defaults>(*folder + "/defaults.json", Defaults::Writers::severalProcesses);
}

std::shared_ptr<Defaults> AppGroup::defaults() {
    std::lock_guard lock(mutex_);
    // A flag is used rather than a null test, because null is a valid cached result when there is
    // no identifier.
    if (!opened_) {
        defaults_ = open();
        opened_ = true;
    }
    return defaults_;
}

void AppGroup::setDefaults(std::shared_ptr<Defaults> defaults) {
    std::lock_guard lock(mutex_);
    defaults_ = std::move(defaults);
    opened_ = true;
}

void AppGroup::refresh() {
    if (!identifier_) return;
    // Opened before the lock is taken, so other threads wait only for the swap. Callers holding
    // the earlier pointer keep that object.
    std::shared_ptr<Defaults> fresh = open();
    std::lock_guard lock(mutex_);
    defaults_ = std::move(fresh);
    opened_ = true;
}

} // namespace lark
