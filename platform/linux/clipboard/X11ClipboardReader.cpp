#include "platform/linux/clipboard/X11ClipboardReader.h"

#include "platform/linux/clipboard/QtPasteboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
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
    clockAtom,
    atomCount
};

// One conversion at a time into one property of one window of our own.
class Requestor {
public:
    Requestor(Display* display, const char* selection, std::chrono::milliseconds& ownerTime,
              const X11ClipboardReader::WaitClock& clock, const X11ClipboardReader::Wait& wait)
        : display_(display)
        , ownerTime_(ownerTime)
        , clock_(clock)
        , wait_(wait) {
        const QByteArray hint = QtPasteboard::secretHint.toLatin1();
        std::array<char*, atomCount> names = {
            const_cast<char*>(selection),
            const_cast<char*>("TARGETS"),
            const_cast<char*>("UTF8_STRING"),
            const_cast<char*>("text/plain;charset=utf-8"),
            const_cast<char*>("INCR"),
            const_cast<char*>(hint.constData()),
            const_cast<char*>("WORDLARK_CLIPBOARD"),
            const_cast<char*>("WORDLARK_CLOCK"),
        };
        XInternAtoms(display_, names.data(), atomCount, False, atoms_.data());
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        // The owner of a large text hands it over in pieces, each announced by a property change; and
        // every property change comes stamped with the X server's time.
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
        Asked asked = ask();
        XConvertSelection(display_, atom(selectionAtom), target, atom(propertyAtom), window_, CurrentTime);
        XEvent event;
        const bool notified = answer(asked, event, [&](const XEvent& candidate) {
            return candidate.type == SelectionNotify && candidate.xselection.requestor == window_;
        });
        if (!notified || event.xselection.property == None) return std::nullopt;
        // Taking the value deletes it, which asks an owner that hands it over in pieces for the next.
        asked = ask();
        std::optional<std::pair<Atom, QByteArray>> content = take();
        if (!content || content->first != atom(incrAtom)) return content;
        // Piece by piece, until an empty one.
        QByteArray whole;
        Atom type = None;
        for (;;) {
            const bool arrived = answer(asked, event, [&](const XEvent& candidate) {
                return candidate.type == PropertyNotify && candidate.xproperty.window == window_ &&
                       candidate.xproperty.atom == atom(propertyAtom) &&
                       candidate.xproperty.state == PropertyNewValue;
            });
            if (!arrived) return std::nullopt;
            asked = ask();
            const std::optional<std::pair<Atom, QByteArray>> piece = take();
            if (!piece) return std::nullopt;
            if (piece->second.isEmpty()) return std::make_pair(type, whole);
            type = piece->first;
            whole += piece->second;
        }
    }

private:
    using milliseconds = std::chrono::milliseconds;
    // Far beyond any owner's time, and beyond the time a loaded machine keeps this thread waiting.
    static constexpr milliseconds serverSilence{3000};

    // When a request was made on the owner's clock; on the X server's, once the stamp of the probe
    // sent just before it has come back.
    struct Asked {
        std::optional<milliseconds> at;
        quint64 probe = 0;
    };

    // Marks a request about to be sent.
    Asked ask() {
        if (clock_) return {ownerNow(), 0};
        probe();
        return {std::nullopt, probesSent_};
    }

    // Waits for the first event that `matches` the answer to the request `asked`, while the owner's
    // time lasts; the owner's time from the request to its answer is taken from it. On the X server's
    // clock both are the server's stamps, so an answer that waited in our queue while this thread
    // was late is still on time; and the owner's time is over only once the server says so.
    template <typename Matches> bool answer(Asked& asked, XEvent& event, Matches matches) {
        auto heard = std::chrono::steady_clock::now();
        for (;;) {
            while (XPending(display_) > 0) {
                heard = std::chrono::steady_clock::now();
                XNextEvent(display_, &event);
                stamp(event);
                if (!asked.at && !clock_ && probesSeen_ >= asked.probe) asked.at = ownerNow();
                if (!matches(event)) continue;
                ownerTime_ -= ownerNow() - asked.at.value_or(ownerNow());
                return ownerTime_ >= milliseconds(0);
            }
            const milliseconds left = asked.at ? ownerTime_ - (ownerNow() - *asked.at) : ownerTime_;
            // A server that sends nothing at all, not even its time, is not answering: given up on by
            // this process's own clock.
            if (!clock_ && std::chrono::steady_clock::now() - heard > serverSilence) {
                ownerTime_ = milliseconds(-1);
                return false;
            }
            if (left < milliseconds(0)) {
                ownerTime_ = left;
                return false;
            }
            // At least a millisecond: a wait of none would spin while the owner's time is not yet over.
            const milliseconds longest = std::max(left, milliseconds(1));
            if (wait_) {
                wait_(ConnectionNumber(display_), longest);
            } else {
                pollfd connection{ConnectionNumber(display_), POLLIN, 0};
                ::poll(&connection, 1, int(std::min<qint64>(longest.count(), INT_MAX)));
            }
            // The server's time moves for us only with the events it stamps: once nothing came in
            // what was left, it is asked for its time.
            if (!clock_ && probesSeen_ == probesSent_ && XPending(display_) == 0) probe();
        }
    }

    // Asks the X server for its time: a change of nothing to a property of our own window comes
    // back stamped, after everything the server sent us before it. It goes out with the request that
    // follows it (the next read of the connection sends both), so the server handles them together.
    void probe() {
        XChangeProperty(display_, window_, atom(clockAtom), XA_STRING, 8, PropModeAppend, nullptr, 0);
        ++probesSent_;
    }

    // Keeps the X server's time of the events it stamps for our window.
    void stamp(const XEvent& event) {
        if (event.type != PropertyNotify || event.xproperty.window != window_) return;
        if (!firstStamp_) firstStamp_ = event.xproperty.time;
        // The server's time is 32 bits of milliseconds that wrap around.
        serverTime_ = milliseconds(quint32(event.xproperty.time - *firstStamp_));
        if (event.xproperty.atom == atom(clockAtom)) ++probesSeen_;
    }

    milliseconds ownerNow() const {
        if (clock_) return std::chrono::duration_cast<milliseconds>(clock_().time_since_epoch());
        return serverTime_;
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
    milliseconds& ownerTime_;
    const X11ClipboardReader::WaitClock& clock_;
    const X11ClipboardReader::Wait& wait_;
    std::array<Atom, atomCount> atoms_{};
    Window window_ = None;
    // The X server's time of the last event it stamped for us, from the first.
    std::optional<Time> firstStamp_;
    milliseconds serverTime_{0};
    quint64 probesSent_ = 0;
    quint64 probesSeen_ = 0;
};

} // namespace

QList<std::pair<QString, QByteArray>> X11ClipboardReader::read(Selection selection,
                                                               std::chrono::milliseconds& ownerTime,
                                                               const WaitClock& clock, const Wait& wait) {
    QList<std::pair<QString, QByteArray>> snapshot;
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return snapshot;
    Requestor requestor(display.get(), selection == Selection::primary ? "PRIMARY" : "CLIPBOARD", ownerTime,
                        clock, wait);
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
