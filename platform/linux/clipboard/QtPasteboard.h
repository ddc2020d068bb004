#pragma once

#include "app/platform/Pasteboard.h"
#include "platform/linux/clipboard/X11ClipboardReader.h"

#include <QMimeData>
#include <QPointer>

namespace lark {

// The desktop's clipboard through Qt (QClipboard's clipboard mode, and its selection mode for the
// primary selection). Needs a QGuiApplication. On X the
// snapshot is read apart from Qt, off the main thread, waiting for the owner no longer than
// `snapshotTimeout`: Qt's own reading waits on the main thread for an owner that may never answer.
class QtPasteboard final : public Pasteboard {
public:
    // The owner's time is counted on the X server's clock, or on `waitClock` (a test's clock moves
    // only when its owner says).
    explicit QtPasteboard(X11ClipboardReader::WaitClock waitClock = {})
        : waitClock_(std::move(waitClock)) {}

    // The format that tells clipboard managers (KDE's and others) to keep a text out of their history.
    static inline const QString secretHint = QStringLiteral("x-kde-passwordManagerHint");

    void snapshot(PasteSelections selections, QObject* receiver,
                  std::function<void(PasteboardSnapshot)> done) override;
    Offer setText(const QString& text, bool secret, PasteSelections selections) override;
    Offer restore(const PasteboardSnapshot& snapshot) override;
    bool holdsOwnContent() const override;
    bool holds(Offer offer) const override;

private:
    Offer offer(QMimeData* data);

    X11ClipboardReader::WaitClock waitClock_;
    // What this process last put on the clipboard; Qt owns it and deletes it once it is replaced.
    QPointer<QMimeData> offered_;
    // What this process last put in the primary selection, the same way.
    QPointer<QMimeData> offeredPrimary_;
    Offer offers_ = 0;
};

} // namespace lark
