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

QList<std::pair<QString, QByteArray>> formatsIn(QClipboard::Mode mode) {
    QList<std::pair<QString, QByteArray>> formats;
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData(mode) : nullptr;
    if (data && !data->text().isEmpty()) {
        formats.append({QStringLiteral("text/plain"), data->text().toUtf8()});
        if (data->hasFormat(QtPasteboard::secretHint))
            formats.append({QtPasteboard::secretHint, data->data(QtPasteboard::secretHint)});
    }
    return formats;
}

QMimeData* textData(const QString& text, bool secret) {
    auto* data = new QMimeData;
    data->setText(text);
    if (secret) data->setData(QtPasteboard::secretHint, QByteArrayLiteral("secret"));
    return data;
}

} // namespace

void QtPasteboard::snapshot(PasteSelections selections, QObject* receiver,
                            std::function<void(PasteboardSnapshot)> done) {
    const bool withPrimary = selections == PasteSelections::clipboardAndPrimary;
    // On X the clipboard's owner is another process, which may answer late or never; elsewhere Qt
    // holds the clipboard in this process.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        runInBackground<PasteboardSnapshot>(
            receiver,
            [clock = waitClock_, withPrimary] {
                std::chrono::milliseconds ownerTime = snapshotTimeout;
                PasteboardSnapshot snapshot{
                    X11ClipboardReader::read(X11ClipboardReader::Selection::clipboard, ownerTime, clock)};
                if (withPrimary)
                    snapshot.primary =
                        X11ClipboardReader::read(X11ClipboardReader::Selection::primary, ownerTime, clock);
                return snapshot;
            },
            std::move(done));
        return;
    }
    PasteboardSnapshot snapshot{formatsIn(QClipboard::Clipboard)};
    if (withPrimary) snapshot.primary = formatsIn(QClipboard::Selection);
    done(std::move(snapshot));
}

Pasteboard::Offer QtPasteboard::setText(const QString& text, bool secret, PasteSelections selections) {
    const Offer made = offer(textData(text, secret));
    QClipboard* board = clipboard();
    if (selections == PasteSelections::clipboardAndPrimary && board && board->supportsSelection()) {
        auto* data = textData(text, secret);
        board->setMimeData(data, QClipboard::Selection);
        offeredPrimary_ = data;
    }
    return made;
}

Pasteboard::Offer QtPasteboard::restore(const PasteboardSnapshot& snapshot) {
    QClipboard* board = clipboard();
    // The primary selection comes back only over our own text: a selection the user made since is theirs.
    if (snapshot.primary && board && offeredPrimary_ &&
        board->mimeData(QClipboard::Selection) == offeredPrimary_.data()) {
        if (snapshot.primary->isEmpty()) {
            board->clear(QClipboard::Selection);
        } else {
            auto* data = new QMimeData;
            for (const auto& [format, bytes] : *snapshot.primary)
                data->setData(format, bytes);
            board->setMimeData(data, QClipboard::Selection);
        }
        offeredPrimary_.clear();
    }
    // An empty clipboard was not saved: the text stays there.
    if (snapshot.formats.isEmpty()) return offers_;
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
