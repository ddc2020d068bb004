#pragma once

#include <QString>

// Settings fixed when the program is built (CMake cache variables of the same names).
namespace lark::BuildSettings {

// Keyring service under which the API keys are stored ("lark" unless configured).
QString bundlePrefix();
QString keychainGroup();
// Folder name of the handoff channel's shared container; empty means the channel is off.
QString appGroup();
// Keyring service of a legacy application whose keys are migrated; empty means none.
QString legacyBundlePrefix();
// The maker's catalog and update server; empty means those features stay idle.
QString serverURL();

} // namespace lark::BuildSettings
