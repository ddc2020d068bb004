#pragma once

#include "kit/handoff/AppGroup.h"

#include <QString>

#include <optional>

// Where a diagnostic log lives, and the step that folds a log another process of the app group wrote
// into the group's cache folder. Nothing in this application writes that log.
namespace lark::Diag {

// The log file: Documents/diag.log until logToAppGroup points it into the group's cache folder;
// nothing when the desktop reports no Documents folder.
std::optional<QString> logURL();

// Appends container/<name> to container/cache/<name>, removes the source only once its bytes are
// safely in the destination, and points logURL at the destination. `name` must be one file-name
// component ("..", "." and anything with "/" are refused and change nothing). Without an app group
// it does nothing.
void logToAppGroup(const AppGroup& group, const QString& name);

// The library's entry point for a diagnostic line; it writes nothing.
void log(const QString& text);

// Puts logURL back to its first-use value (tests start from a known place).
void resetLogURL();

} // namespace lark::Diag
