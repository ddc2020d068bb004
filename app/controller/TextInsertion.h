#pragma once

#include <QString>

#include <any>
#include <functional>
#include <optional>

namespace lark {

// Where the text of a dictation went.
struct InsertionOutcome {
    // A focused text field took the text, by whatever way it was delivered.
    bool inserted = false;
    // That field, as the insertion backend knows it: the controller only hands it on to the edit
    // watch. Empty when nothing was inserted.
    std::any element;
    // A line for the status when the text went somewhere the user has to finish (left on the clipboard
    // because a paste could not be confirmed).
    std::optional<QString> status;
    // The field hides what it holds (a password): the text is to be kept nowhere else.
    bool passwordField = false;
    // Pasted, but not seen arriving (a terminal, an application without accessibility): recorded as
    // unconfirmed rather than inserted.
    bool unconfirmed = false;
};

// The insertion step of the dictation road: puts a dictation's final text into the focused field of
// the active application. Main thread only.
class TextInsertion {
public:
    using Done = std::function<void(InsertionOutcome)>;

    virtual ~TextInsertion() = default;

    // Makes its attempts without blocking the main thread, then reports once through `done`, on the
    // main thread.
    virtual void insert(const QString& text, Done done) = 0;
    // Asks the active application to expose its text fields, so they are reachable when the take is
    // inserted; called when a recording starts.
    virtual void enableManualAccessibility() = 0;
};

} // namespace lark
