/*
 * Opens a page of the desktop's settings by starting the first program of a fixed table that is
 * installed. command makes the choice without starting anything, and open runs what it found.
 */
#include "platform/linux/desktop/DesktopSettingsTool.h"

#include <QProcess>
#include <QStandardPaths>

namespace lark {

namespace {

struct Tool {
    const char* program;
    const char* soundPage;
    const char* accessibilityPage;
};

const Tool tools[] = {
    {"gnome-control-center", "sound", "universal-access"},
    {"systemsettings", "kcm_pulseaudio", "kcm_access"},
};

} // namespace

DesktopSettingsTool::DesktopSettingsTool(QStringList searchPaths)
    : searchPaths_(std::move(searchPaths)) {}

std::optional<DesktopSettingsTool::Command> DesktopSettingsTool::command(DesktopSettingsPage page) const {
    for (const Tool& tool : tools) {
        const QString program =
            QStandardPaths::findExecutable(QString::fromLatin1(tool.program), searchPaths_);
        // An empty path means this program was not found, so the next row is tried.
        if (program.isEmpty()) continue;
        const char* argument = page == DesktopSettingsPage::sound ? tool.soundPage : tool.accessibilityPage;
        return Command{program, {QString::fromLatin1(argument)}};
    }
    return std::nullopt;
}

bool DesktopSettingsTool::open(DesktopSettingsPage page) {
    const std::optional<Command> found = command(page);
    // The program runs on independently of this process; true says that it started, not that the
    // page was shown.
    return found && QProcess::startDetached(found->program, found->arguments);
}

} // namespace lark
