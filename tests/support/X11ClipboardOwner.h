#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

typedef struct _XDisplay Display;

namespace lark::test {

// An application that owns the clipboard of the test's display and answers as told: not at all, with
// its formats (text among them) but never a text, with its text after a delay, or with its text in
// pieces (the INCR transfer that owners use for large texts).
class X11ClipboardOwner {
public:
    enum class Answers { nothing, formatsOnly, text, textInPieces };

    // `text` and `delay` (before the text is handed over) are for the answers that send a text.
    explicit X11ClipboardOwner(Answers answers, QByteArray text = {},
                               std::chrono::milliseconds delay = std::chrono::milliseconds(0));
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
    unsigned long window_ = 0;
    bool owns_ = false;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> pieces_ = 0;
    std::thread answering_;
};

} // namespace lark::test
