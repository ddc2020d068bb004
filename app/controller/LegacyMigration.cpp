#include "app/controller/LegacyMigration.h"

#include "app/platform/LoginItem.h"
#include "kit/keys/APIKeyCatalog.h"
#include "kit/keys/Keychain.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/Defaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace lark {

namespace {

// Whether the earlier version's settings file holds any settings. It is only looked at: a file that
// is no JSON object stays where it is (opening it as Defaults would move it aside).
bool holdsSettings(const QString& path) {
    const AtomicFile::Contents file = AtomicFile::readContents(path);
    if (file.outcome != AtomicFile::Contents::Outcome::read) return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.bytes);
    return document.isObject() && !document.object().isEmpty();
}

} // namespace

std::optional<QString> LegacyMigration::legacyBundlePrefix(const QString& configured) {
    if (configured.isEmpty() || configured.contains(u'/') || configured.contains(QStringLiteral("..")) ||
        configured.contains(QChar(0)))
        return std::nullopt;
    return configured;
}

QString LegacyMigration::standardDefaultsFilePath(const QString& prefix) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           legacyName(prefix) + "/defaults.json";
}

LegacyMigration::LegacyMigration(Defaults& defaults, Keychain& keychain, LoginItem& loginItem,
                                 std::optional<Legacy> legacy, Log log)
    : defaults_(defaults)
    , keychain_(keychain)
    , loginItem_(loginItem)
    , legacy_(std::move(legacy))
    , log_(std::move(log)) {
    if (legacy_ && !legacyBundlePrefix(legacy_->prefix)) legacy_.reset();
}

void LegacyMigration::migrateSettings() {
    if (defaults_.boolean(settingsMigratedKey).value_or(false) || !legacy_) return;
    if (!holdsSettings(legacy_->defaultsFilePath)) return;
    const Defaults legacySettings(legacy_->defaultsFilePath);

    int count = 0;
    for (const QString& key : legacySettings.keys()) {
        // The earlier version's own flags say what it migrated, not what this one did.
        if (!key.startsWith("lark.") || key == settingsMigratedKey || key == keysMigratedKey) continue;
        if (defaults_.contains(key)) continue;
        if (defaults_.copyValue(legacySettings, key)) ++count;
    }
    defaults_.setBoolean(settingsMigratedKey, true);
    log_("legacy migration: copied " + QString::number(count) + " settings from " +
         legacyName(legacy_->prefix));

    // Starting at login is carried over, never switched on where the user had it off.
    if (!legacy_->loginItem || !legacy_->loginItem->isEnabled() || loginItem_.isEnabled()) return;
    QString error;
    if (!loginItem_.registerItem(&error)) log_("legacy migration: login item not registered: " + error);
}

int LegacyMigration::migrateAPIKeys() {
    if (defaults_.boolean(keysMigratedKey).value_or(false) || !legacy_) return 0;
    // Set first, so an interrupted copy is not attempted again.
    defaults_.setBoolean(keysMigratedKey, true);
    const QString service = legacyName(legacy_->prefix);
    const int count = keychain_.migrateLegacyItems(APIKeyCatalog::allAccounts(), service);
    log_("legacy migration: copied " + QString::number(count) + " API keys from " + service);
    return count;
}

} // namespace lark
