#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lark {

// A handle on one element of another application's accessibility tree, or on none. Copies refer to
// the same element; the backend that made it is the only one that can use it, and only on its own
// thread, but copies may be kept and dropped on any thread.
class AccessibleElement {
public:
    // What a backend keeps about the element.
    class Data {
    public:
        virtual ~Data() = default;
    };

    AccessibleElement() = default;
    explicit AccessibleElement(std::shared_ptr<Data> data)
        : data_(std::move(data)) {}

    bool isNull() const { return !data_; }
    explicit operator bool() const { return !isNull(); }

    template <typename T> T* data() const { return dynamic_cast<T*>(data_.get()); }

    friend bool operator==(const AccessibleElement& a, const AccessibleElement& b) {
        return a.data_ == b.data_;
    }

private:
    std::shared_ptr<Data> data_;
};

// A stretch of an element's text, in UTF-16 units of its value as this interface returns it; a caret
// is an empty range.
struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0;

    qsizetype length() const { return end - start; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The desktop's accessibility service, as far as inserting text into the focused field and watching
// it afterwards needs it. Every call answers within the backend's time-out; an element that has gone
// away, or a call that fails or times out, answers as if the element had no such property. The calls
// may wait for another application, so they are made only inside `run`'s work, on the service's own
// thread; `run` and `ask` are for the main thread.
class Accessibility {
public:
    // Role names as the desktop's accessibility service names them.
    static inline const QString webAreaRole = QStringLiteral("document web");
    static inline const QString terminalRole = QStringLiteral("terminal");

    virtual ~Accessibility() = default;

    // Runs `work` on the service's own thread, one piece of work at a time in the order given, then
    // `done` on the main thread unless `receiver` is gone by then.
    virtual void run(QObject* receiver, std::function<void(Accessibility&)> work,
                     std::function<void()> done) = 0;

    // `run` for a result: `answer` gets what `question` returned.
    template <typename Result>
    void ask(QObject* receiver, std::function<Result(Accessibility&)> question,
             std::function<void(Result)> answer) {
        auto result = std::make_shared<std::optional<Result>>();
        run(
            receiver,
            [result, question = std::move(question)](Accessibility& service) { *result = question(service); },
            [result, answer = std::move(answer)] { answer(std::move(**result)); });
    }

    // Asks the application with this process id (and the desktop) to expose its accessibility tree;
    // true when the request was made.
    virtual bool enableFor(qint64 pid) = 0;

    // The element that has the keyboard focus in the active window, whose application has process id
    // `pid`, or none.
    virtual AccessibleElement focusedElement(qint64 pid) = 0;

    virtual std::optional<QString> role(const AccessibleElement& element) = 0;
    virtual AccessibleElement parent(const AccessibleElement& element) = 0;
    // A text the user can edit: it has text and is editable.
    virtual bool isEditableText(const AccessibleElement& element) = 0;
    // A field whose text is hidden from view (a password).
    virtual bool isPasswordField(const AccessibleElement& element) = 0;

    // The element's whole text.
    virtual std::optional<QString> value(const AccessibleElement& element) = 0;
    // The selection, or the caret when nothing is selected.
    virtual std::optional<TextRange> selection(const AccessibleElement& element) = 0;
    // Replaces `range` of the element's text by `text`; false when the element refused or the call
    // failed. Whether the text really arrived is for the caller to read back.
    virtual bool replaceText(const AccessibleElement& element, TextRange range, const QString& text) = 0;
};

} // namespace lark
