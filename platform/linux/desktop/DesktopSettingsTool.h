#pragma once

#include "app/platform/DesktopSettings.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lark {

// GNOME's gnome-control-center or KDE's systemsettings, whichever is installed (in that order),
// started on the page with a fixed argument list and no shell. Other desktops have neither.
class DesktopSettingsTool final : public DesktopSettings {
public:
    struct Command {
        QString program; // an absolute path
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };

    // Looks for the tools in `searchPaths`, or in PATH when it is empty.
    explicit DesktopSettingsTool(QStringList searchPaths = {});

    bool open(DesktopSettingsPage page) override;

    // What open starts for the page; nothing when no tool is installed.
    std::optional<Command> command(DesktopSettingsPage page) const;

private:
    QStringList searchPaths_;
};

} // namespace lark
