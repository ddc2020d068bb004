#pragma once

#include <atomic>
#include <memory>
#include <thread>

typedef struct _XDisplay Display;

namespace lark::test {

// An application that owns the clipboard of the test's display but never hands its content over: it
// does not answer at all, or it lists its formats (text among them) and never sends one.
class X11ClipboardOwner {
public:
    enum class Answers { nothing, formatsOnly };

    explicit X11ClipboardOwner(Answers answers);
    // Gives the clipboard up.
    ~X11ClipboardOwner();

    X11ClipboardOwner(const X11ClipboardOwner&) = delete;
    X11ClipboardOwner& operator=(const X11ClipboardOwner&) = delete;

    // True once the clipboard is ours.
    bool ownsClipboard() const { return owns_; }

private:
    void answerFormats();

    struct Closer {
        void operator()(Display* display) const;
    };
    std::unique_ptr<Display, Closer> display_;
    unsigned long window_ = 0;
    bool owns_ = false;
    std::atomic<bool> stopping_ = false;
    std::thread answering_;
};

} // namespace lark::test
