#include "platform/linux/autostart/AutostartLoginItem.h"

#include "app/controller/DesktopEntry.h"
#include "kit/storage/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace lark {

AutostartLoginItem::AutostartLoginItem(QString id, QString program, QString folder)
    : id_(std::move(id))
    , program_(std::move(program))
    , folder_(std::move(folder)) {}

QString AutostartLoginItem::standardFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart";
}

QString AutostartLoginItem::filePath() const {
    return folder_ + u'/' + id_ + ".desktop";
}

bool AutostartLoginItem::isEnabled() const {
    const std::optional<DesktopEntry> entry =
        DesktopEntry::read(filePath(), {"Hidden", "X-GNOME-Autostart-enabled"});
    if (!entry) return false;
    return !entry->boolean("Hidden").value_or(false) &&
           entry->boolean("X-GNOME-Autostart-enabled").value_or(true);
}

std::optional<QString> AutostartLoginItem::execValue(const QString& program) {
    if (std::any_of(program.begin(), program.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        return std::nullopt;
    // Inside double quotes the Exec key escapes ", `, $ and \ with a backslash; "%" starts a field
    // code, so a literal one is doubled.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    // As a string value the whole line escapes its backslashes once more.
    return quoted.replace(u'\\', QStringLiteral("\\\\"));
}

bool AutostartLoginItem::registerItem(QString* error) {
    const std::optional<QString> exec = execValue(program_);
    if (!exec || !QFileInfo(program_).isAbsolute()) {
        if (error)
            *error = QStringLiteral("Wordlark's path cannot be written as a command to start at login.");
        return false;
    }
    const QString content = "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Wordlark\n"
                            "Exec=" +
                            *exec + " " + loginArgument +
                            "\n"
                            "Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n";
    if (!AtomicFile::write(filePath(), content.toUtf8())) {
        if (error) *error = "The autostart file " + filePath() + " could not be written.";
        return false;
    }
    return true;
}

bool AutostartLoginItem::unregisterItem(QString* error) {
    const QFileInfo file(filePath());
    if (!file.exists() && !file.isSymLink()) return true;
    QFile entry(filePath());
    if (!entry.remove()) {
        if (error)
            *error = "The autostart file " + filePath() + " could not be removed: " + entry.errorString();
        return false;
    }
    return true;
}

} // namespace lark
