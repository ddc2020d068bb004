#pragma once

#include "kit/storage/Defaults.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace lark {

// The shared container of the handoff channel: a folder named after the group under the user's data
// folder, holding the group's defaults. Every process of the group that opens the same container sees
// the same state. Safe to use from any thread.
class AppGroup {
public:
    // `identifier` names the container folder inside `parentFolder`; one that is empty or not a single
    // file-name component counts as absent, and then the group has neither container nor defaults.
    AppGroup(const std::optional<QString>& identifier, const QString& parentFolder);

    // The group named when the program was built, in $XDG_DATA_HOME.
    static AppGroup& shared();

    // True when `name` can only name something directly inside its folder: one file-name component,
    // not empty, not "." or "..", without "/" or NUL.
    static bool isSingleComponent(const QString& name);

    const std::optional<QString>& identifier() const { return identifier_; }
    // parentFolder/identifier; nothing without an identifier.
    std::optional<QString> containerFolder() const;

    // The group's defaults (container/defaults.json), created on first use; null without an identifier.
    // Every read sees the latest write of every process of the group.
    std::shared_ptr<Defaults> defaults();
    void setDefaults(std::shared_ptr<Defaults> defaults);
    // Opens the group's defaults afresh. Without an identifier it changes nothing.
    void refresh();

private:
    std::shared_ptr<Defaults> open() const;

    std::optional<QString> identifier_;
    QString parentFolder_;
    std::mutex mutex_;
    std::shared_ptr<Defaults> defaults_;
    bool opened_ = false;
};

} // namespace lark
