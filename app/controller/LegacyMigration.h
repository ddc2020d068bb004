#pragma once

#include "kit/storage/BuildSettings.h"

#include <QString>

#include <functional>
#include <optional>

namespace lark {

class Defaults;
class Keychain;
class LoginItem;

// Copies, once, what an earlier version of the application left behind: its "lark." settings and
// its API keys. The earlier version kept everything under one name, its prefix followed by ".mac":
// its settings file $XDG_CONFIG_HOME/<prefix>.mac/defaults.json, its keyring service and its autostart
// entry. Main thread only, during start-up.
class LegacyMigration {
public:
    using Log = std::function<void(const QString& line)>;

    static inline const QString settingsMigratedKey = QStringLiteral("lark.legacyMigrated");
    static inline const QString keysMigratedKey = QStringLiteral("lark.legacyKeysMigrated");

    struct Legacy {
        QString prefix;
        QString defaultsFilePath;
        const LoginItem* loginItem = nullptr; // its login item; null when it had none
    };

    // The configured prefix; nothing when it is empty, or could name another folder or service
    // (it holds "/", ".." or NUL).
    static std::optional<QString>
    legacyBundlePrefix(const QString& configured = BuildSettings::legacyBundlePrefix());
    // <prefix>.mac: the earlier version's settings folder, keyring service and autostart id.
    static QString legacyName(const QString& prefix) { return prefix + ".mac"; }
    // $XDG_CONFIG_HOME/<prefix>.mac/defaults.json
    static QString standardDefaultsFilePath(const QString& prefix);

    // Without `legacy` (no earlier version configured) both parts do nothing. `loginItem` is this
    // application's own.
    LegacyMigration(Defaults& defaults, Keychain& keychain, LoginItem& loginItem,
                    std::optional<Legacy> legacy, Log log);

    // Run before any setting is read. Copies the earlier version's "lark." settings that have no value
    // here yet (never its own migration flags), then registers this application's login item when the
    // earlier version's was registered. An earlier settings file that is missing, empty or unreadable
    // leaves everything as it was, and the next launch looks again.
    void migrateSettings();
    // Copies the API keys of accounts that have none here; attempted once. The number of keys copied.
    int migrateAPIKeys();

private:
    Defaults& defaults_;
    Keychain& keychain_;
    LoginItem& loginItem_;
    std::optional<Legacy> legacy_;
    Log log_;
};

} // namespace lark
