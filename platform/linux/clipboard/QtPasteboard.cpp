#include "platform/linux/clipboard/QtPasteboard.h"

#include "kit/platform/MainThread.h"
#include "platform/linux/clipboard/X11ClipboardReader.h"

#include <QClipboard>
#include <QGuiApplication>

namespace lark {

namespace {

QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

} // namespace

void QtPasteboard::snapshot(QObject* receiver, std::function<void(PasteboardSnapshot)> done) {
    // On X the clipboard's owner is another process, which may answer late or never; elsewhere Qt
    // holds the clipboard in this process.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QDeadlineTimer deadline(snapshotTimeout);
        runInBackground<PasteboardSnapshot>(
            receiver, [deadline] { return X11ClipboardReader::read(deadline); }, std::move(done));
        return;
    }
    PasteboardSnapshot snapshot;
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData(QClipboard::Clipboard) : nullptr;
    if (data && !data->text().isEmpty()) {
        snapshot.formats.append({QStringLiteral("text/plain"), data->text().toUtf8()});
        if (data->hasFormat(secretHint)) snapshot.formats.append({secretHint, data->data(secretHint)});
    }
    done(std::move(snapshot));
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
