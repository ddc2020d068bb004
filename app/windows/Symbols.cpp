#include "app/windows/Symbols.h"

#include <QApplication>
#include <QStyle>

#include <optional>

namespace lark {

namespace {
struct Symbol {
    const char* name;
    const char* themeName;
    std::optional<QStyle::StandardPixmap> fallback;
};

constexpr Symbol symbols[] = {
    {"magnifyingglass", "edit-find", std::nullopt},
    {"text.quote", "format-justify-left", QStyle::SP_FileDialogDetailedView},
    {"character.book.closed", "accessories-dictionary", QStyle::SP_FileDialogInfoView},
    {"chart.bar", "utilities-system-monitor", QStyle::SP_FileDialogListView},
    {"sidebar.left", "sidebar-show", QStyle::SP_ToolBarHorizontalExtensionButton},
    {"xmark", "window-close", QStyle::SP_DialogCloseButton},
    {"exclamationmark.triangle.fill", "dialog-warning", QStyle::SP_MessageBoxWarning},
    {"checkmark.circle.fill", "emblem-ok", QStyle::SP_DialogApplyButton},
    {"play.circle", "media-playback-start", QStyle::SP_MediaPlay},
    {"stop.circle", "media-playback-stop", QStyle::SP_MediaStop},
    {"doc.on.doc", "edit-copy", std::nullopt},
    {"arrow.right.circle", "go-next", QStyle::SP_ArrowRight},
    {"tray", "mail-inbox", std::nullopt},
    {"ipad", "computer-tablet", std::nullopt},
    {"iphone", "phone", std::nullopt},
    {"waveform", "audio-x-generic", QStyle::SP_MediaVolume},
    {"sparkles", "tools-check-spelling", std::nullopt},
    {"textformat", "format-text-bold", std::nullopt},
    {"plus", "list-add", std::nullopt},
    {"pencil", "document-edit", std::nullopt},
    {"trash", "edit-delete", QStyle::SP_TrashIcon},
    {"arrow.right", "go-next", QStyle::SP_ArrowRight},
    {"arrow.down", "go-down", QStyle::SP_ArrowDown},
    {"minus.circle.fill", "list-remove", std::nullopt},
    {"arrow.triangle.2.circlepath", "view-refresh", QStyle::SP_BrowserReload},
    {"gearshape", "preferences-system", std::nullopt},
    {"cpu", "cpu", QStyle::SP_ComputerIcon},
    {"app.badge.checkmark", "preferences-desktop-default-applications", QStyle::SP_DesktopIcon},
    {"clock.arrow.circlepath", "document-open-recent", std::nullopt},
    {"app", "application-x-executable", QStyle::SP_FileIcon},
};
} // namespace

QIcon symbolIcon(const QString& name) {
    for (const Symbol& symbol : symbols) {
        if (name != QLatin1String(symbol.name)) continue;
        const QIcon themed = QIcon::fromTheme(QString::fromLatin1(symbol.themeName));
        if (!themed.isNull()) return themed;
        if (symbol.fallback) return QApplication::style()->standardIcon(*symbol.fallback);
        return {};
    }
    return {};
}

} // namespace lark
