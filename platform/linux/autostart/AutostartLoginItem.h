#pragma once

#include "app/platform/LoginItem.h"

#include <QString>

#include <optional>

namespace lark {

// The login item as an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<id>.desktop, which every
// desktop that follows the XDG autostart rules starts at login.
class AutostartLoginItem final : public LoginItem {
public:
    // $XDG_CONFIG_HOME/autostart
    static QString standardFolder();
    // The argument the entry starts the program with, so it knows the user did not start it.
    static inline const QString loginArgument = QStringLiteral("--login");

    // `id` names the file; `program` is the absolute path started at login (unused when the item is
    // only read, as the legacy installation's is).
    AutostartLoginItem(QString id, QString program, QString folder = standardFolder());

    QString filePath() const;

    // The file exists, is a desktop entry, and neither Hidden=true nor X-GNOME-Autostart-enabled=false.
    bool isEnabled() const override;
    // Writes an enabled entry, replacing one the user switched off in the desktop's settings.
    bool registerItem(QString* error) override;
    // Removes the entry; an entry that is not there is no failure.
    bool unregisterItem(QString* error) override;

    // The Exec value that starts `program`: the path quoted, with the escapes of the Exec key and of
    // string values, "%" as "%%". Nothing for a path with a control character, which no Exec line can
    // carry. The login item adds `loginArgument`; the launcher's entry is a start by the user.
    static std::optional<QString> execValue(const QString& program);

private:
    QString id_;
    QString program_;
    QString folder_;
};

} // namespace lark
