#pragma once

#include <QByteArray>
#include <QList>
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
// The 24 hexadecimal digits of the update feed's path on that server.
QString updateFeedToken();
// The Ed25519 public keys (32 bytes each) that updates must be signed with; none means this build
// installs no updates.
QList<QByteArray> updatePublicKeys();

} // namespace lark::BuildSettings
