#include "platform/linux/clipboard/X11ClipboardReader.h"

#include "platform/linux/clipboard/QtPasteboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <optional>

namespace lark {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

enum AtomName {
    selectionAtom,
    targetsAtom,
    utf8Atom,
    plainUtf8Atom,
    incrAtom,
    hintAtom,
    propertyAtom,
    atomCount
};

// One conversion at a time into one property of one window of our own.
class Requestor {
public:
    Requestor(Display* display, const char* selection, std::chrono::milliseconds& ownerTime,
              const X11ClipboardReader::WaitClock& clock)
        : display_(display)
        , ownerTime_(ownerTime)
        , clock_(clock) {
        const QByteArray hint = QtPasteboard::secretHint.toLatin1();
        std::array<char*, atomCount> names = {
            const_cast<char*>(selection),
            const_cast<char*>("TARGETS"),
            const_cast<char*>("UTF8_STRING"),
            const_cast<char*>("text/plain;charset=utf-8"),
            const_cast<char*>("INCR"),
            const_cast<char*>(hint.constData()),
            const_cast<char*>("WORDLARK_CLIPBOARD"),
        };
        XInternAtoms(display_, names.data(), atomCount, False, atoms_.data());
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        // The owner of a large text hands it over in pieces, each announced by a property change.
        XSelectInput(display_, window_, PropertyChangeMask);
    }
    ~Requestor() { XDestroyWindow(display_, window_); }

    Requestor(const Requestor&) = delete;
    Requestor& operator=(const Requestor&) = delete;

    Atom atom(AtomName name) const { return atoms_[name]; }

    bool selectionHasOwner() { return XGetSelectionOwner(display_, atom(selectionAtom)) != None; }

    // The selection's content as `target`, with its type; nothing when the owner refused or did not
    // answer in time.
    std::optional<std::pair<Atom, QByteArray>> convert(Atom target) {
        XConvertSelection(display_, atom(selectionAtom), target, atom(propertyAtom), window_, CurrentTime);
        XEvent event;
        const bool notified = next(event, [&](const XEvent& candidate) {
            return candidate.type == SelectionNotify && candidate.xselection.requestor == window_;
        });
        if (!notified || event.xselection.property == None) return std::nullopt;
        std::optional<std::pair<Atom, QByteArray>> content = take();
        if (!content || content->first != atom(incrAtom)) return content;
        // Piece by piece: each new value is taken (deleting it asks for the next), until an empty one.
        QByteArray whole;
        Atom type = None;
        for (;;) {
            const bool arrived = next(event, [&](const XEvent& candidate) {
                return candidate.type == PropertyNotify && candidate.xproperty.window == window_ &&
                       candidate.xproperty.atom == atom(propertyAtom) &&
                       candidate.xproperty.state == PropertyNewValue;
            });
            if (!arrived) return std::nullopt;
            const std::optional<std::pair<Atom, QByteArray>> piece = take();
            if (!piece) return std::nullopt;
            if (piece->second.isEmpty()) return std::make_pair(type, whole);
            type = piece->first;
            whole += piece->second;
        }
    }

private:
    // Waits for the first event that `matches`, while the owner's time lasts; the wait is taken from
    // it. An answer that comes after the owner's time is over counts as none.
    template <typename Matches> bool next(XEvent& event, Matches matches) {
        using std::chrono::milliseconds;
        const auto start = clock_();
        const auto left = [&] {
            return ownerTime_ - std::chrono::duration_cast<milliseconds>(clock_() - start);
        };
        for (;;) {
            while (XPending(display_) > 0) {
                XNextEvent(display_, &event);
                if (!matches(event)) continue;
                ownerTime_ = left();
                return ownerTime_ >= milliseconds(0);
            }
            const milliseconds remaining = left();
            if (remaining < milliseconds(0)) {
                ownerTime_ = remaining;
                return false;
            }
            // At least a millisecond: a wait of none would spin while the owner's time is not yet over.
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&connection, 1, int(std::clamp<qint64>(remaining.count(), 1, INT_MAX)));
        }
    }

    // The property's value, deleted as it is read.
    std::optional<std::pair<Atom, QByteArray>> take() {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display_, window_, atom(propertyAtom), 0, LONG_MAX / 4, True,
                                              AnyPropertyType, &type, &format, &items, &left, &data);
        const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
        if (status != Success) return std::nullopt;
        // Items of format 32 are longs in Xlib's hands, whatever their size on the wire.
        const qsizetype itemSize = format == 32 ? qsizetype(sizeof(long)) : format / 8;
        return std::make_pair(type,
                              QByteArray(reinterpret_cast<const char*>(data), qsizetype(items) * itemSize));
    }

    Display* display_;
    // What is left of the owner's time.
    std::chrono::milliseconds& ownerTime_;
    const X11ClipboardReader::WaitClock& clock_;
    std::array<Atom, atomCount> atoms_{};
    Window window_ = None;
};

} // namespace

QList<std::pair<QString, QByteArray>>
X11ClipboardReader::read(Selection selection, std::chrono::milliseconds& ownerTime, const WaitClock& clock) {
    QList<std::pair<QString, QByteArray>> snapshot;
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return snapshot;
    Requestor requestor(display.get(), selection == Selection::primary ? "PRIMARY" : "CLIPBOARD", ownerTime,
                        clock);
    if (!requestor.selectionHasOwner()) return snapshot;
    const std::optional<std::pair<Atom, QByteArray>> targets = requestor.convert(requestor.atom(targetsAtom));
    if (!targets || targets->first != XA_ATOM) return snapshot;
    const auto* offered = reinterpret_cast<const Atom*>(targets->second.constData());
    const qsizetype count = targets->second.size() / qsizetype(sizeof(Atom));
    const auto offers = [&](Atom target) {
        return std::find(offered, offered + count, target) != offered + count;
    };

    // The text in the best of the forms that carry it; Latin-1 only as the last.
    std::optional<QString> text;
    for (const Atom target : {requestor.atom(utf8Atom), requestor.atom(plainUtf8Atom), Atom(XA_STRING)}) {
        if (!offers(target)) continue;
        const std::optional<std::pair<Atom, QByteArray>> content = requestor.convert(target);
        if (!content) return snapshot;
        text =
            target == XA_STRING ? QString::fromLatin1(content->second) : QString::fromUtf8(content->second);
        break;
    }
    if (!text || text->isEmpty()) return snapshot;
    QByteArray hint;
    if (offers(requestor.atom(hintAtom))) {
        const std::optional<std::pair<Atom, QByteArray>> content =
            requestor.convert(requestor.atom(hintAtom));
        if (!content) return snapshot;
        hint = content->second;
    }
    snapshot.append({QStringLiteral("text/plain"), text->toUtf8()});
    if (!hint.isEmpty()) snapshot.append({QtPasteboard::secretHint, hint});
    return snapshot;
}

} // namespace lark
