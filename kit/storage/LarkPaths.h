#pragma once

#include <QString>

namespace lark::LarkPaths {

// The product folder that holds every store, log and cache: $XDG_DATA_HOME/Wordlark.
// Computing it creates nothing.
QString appSupport();

// Points appSupport() somewhere else (tests use a temporary folder); an empty path restores the default.
void setAppSupportOverride(const QString& folder);

} // namespace lark::LarkPaths
