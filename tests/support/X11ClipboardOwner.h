#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

typedef struct _XDisplay Display;

namespace lark::test {

// The time a clipboard owner takes, for a reader that counts it: it passes only when an owner takes
// it, so the reader sees the same wait however busy the machine is. Any thread.
class OwnerTime {
public:
    std::chrono::steady_clock::time_point now() const {
        return start_ + std::chrono::milliseconds(taken_.load());
    }
    void take(std::chrono::milliseconds time) { taken_ += time.count(); }
    // For the reader.
    std::function<std::chrono::steady_clock::time_point()> clock() const {
        return [this] { return now(); };
    }

private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<qint64> taken_ = 0;
};

// The X server's time, read on a connection of its own: the stamp the server puts on a change of
// nothing to a property of a window of ours. One thread at a time.
class X11ServerTime {
public:
    X11ServerTime();
    ~X11ServerTime();
    X11ServerTime(const X11ServerTime&) = delete;
    X11ServerTime& operator=(const X11ServerTime&) = delete;

    // The server's time, from the first time asked.
    std::chrono::milliseconds now();
    // Returns once `time` has passed on the server's clock.
    void pass(std::chrono::milliseconds time);

private:
    struct Closer {
        void operator()(Display* display) const;
    };
    std::unique_ptr<Display, Closer> display_;
    unsigned long window_ = 0;
    unsigned long property_ = 0;
    unsigned long first_ = 0;
    bool started_ = false;
};

// An application that owns the clipboard of the test's display and answers as told: not at all, with
// its formats (text among them) but never a text, with its text after a delay, or with its text in
// pieces (the INCR transfer that owners use for large texts).
class X11ClipboardOwner {
public:
    enum class Answers { nothing, formatsOnly, text, textInPieces };

    // `text` and `delay` (before the text is handed over) are for the answers that send a text. With
    // `time`, the delay is taken on it instead of waited, also by an owner that never hands its text
    // over (as it keeps the requestor waiting); without, the delay passes on the X server's clock
    // from when the owner got the request, so its answer is stamped at least that late.
    explicit X11ClipboardOwner(Answers answers, QByteArray text = {},
                               std::chrono::milliseconds delay = std::chrono::milliseconds(0),
                               OwnerTime* time = nullptr);
    // Gives the clipboard up.
    ~X11ClipboardOwner();

    X11ClipboardOwner(const X11ClipboardOwner&) = delete;
    X11ClipboardOwner& operator=(const X11ClipboardOwner&) = delete;

    // True once the clipboard is ours.
    bool ownsClipboard() const { return owns_; }
    // How many pieces of a text in pieces were sent, the closing empty one not counted.
    int piecesSent() const { return pieces_; }

    // The size of one piece of a text in pieces.
    static constexpr int pieceSize = 64 * 1024;

private:
    void answer();
    void sendInPieces(unsigned long requestor, unsigned long property);

    struct Closer {
        void operator()(Display* display) const;
    };
    std::unique_ptr<Display, Closer> display_;
    Answers answers_;
    QByteArray text_;
    std::chrono::milliseconds delay_;
    OwnerTime* time_;
    // The X server's clock for a real delay, opened before any request comes; the answering thread's.
    std::unique_ptr<X11ServerTime> serverTime_;
    unsigned long window_ = 0;
    bool owns_ = false;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> pieces_ = 0;
    std::thread answering_;
};

} // namespace lark::test
