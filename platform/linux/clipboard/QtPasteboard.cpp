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

Pasteboard::Offer QtPasteboard::setText(const QString& text, bool secret) {
    auto* data = new QMimeData;
    data->setText(text);
    if (secret) data->setData(secretHint, QByteArrayLiteral("secret"));
    return offer(data);
}

Pasteboard::Offer QtPasteboard::restore(const PasteboardSnapshot& snapshot) {
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : snapshot.formats)
        data->setData(format, bytes);
    return offer(data);
}

bool QtPasteboard::holdsOwnContent() const {
    QClipboard* board = clipboard();
    return board && offered_ && board->mimeData(QClipboard::Clipboard) == offered_.data();
}

bool QtPasteboard::holds(Offer offer) const {
    return offer == offers_ && holdsOwnContent();
}

Pasteboard::Offer QtPasteboard::offer(QMimeData* data) {
    ++offers_;
    QClipboard* board = clipboard();
    if (!board) {
        delete data;
        return offers_;
    }
    board->setMimeData(data, QClipboard::Clipboard);
    offered_ = data;
    return offers_;
}

} // namespace lark
