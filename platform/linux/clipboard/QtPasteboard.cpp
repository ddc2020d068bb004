#include "platform/linux/clipboard/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSet>

namespace lark {

namespace {

QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

// Targets of the X selection protocol itself, not content.
bool isProtocolTarget(const QString& format) {
    static const QSet<QString> targets = {"TARGETS", "MULTIPLE",         "TIMESTAMP",      "SAVE_TARGETS",
                                          "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY"};
    return targets.contains(format);
}

} // namespace

PasteboardSnapshot QtPasteboard::snapshot() const {
    PasteboardSnapshot snapshot;
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data) return snapshot;
    for (const QString& format : data->formats()) {
        if (isProtocolTarget(format)) continue;
        const QByteArray bytes = data->data(format);
        if (!bytes.isEmpty()) snapshot.formats.append({format, bytes});
    }
    return snapshot;
}

void QtPasteboard::setText(const QString& text, bool secret) {
    auto* data = new QMimeData;
    data->setText(text);
    if (secret) data->setData(secretHint, QByteArrayLiteral("secret"));
    offer(data);
}

void QtPasteboard::restore(const PasteboardSnapshot& snapshot) {
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : snapshot.formats)
        data->setData(format, bytes);
    offer(data);
}

bool QtPasteboard::holdsOwnContent() const {
    QClipboard* board = clipboard();
    return board && offered_ && board->mimeData(QClipboard::Clipboard) == offered_.data();
}

void QtPasteboard::offer(QMimeData* data) {
    QClipboard* board = clipboard();
    if (!board) {
        delete data;
        return;
    }
    board->setMimeData(data, QClipboard::Clipboard);
    offered_ = data;
}

} // namespace lark
