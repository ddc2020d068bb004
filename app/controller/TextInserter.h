#pragma once

#include "app/platform/Accessibility.h"
#include "app/platform/Keyboard.h"
#include "app/platform/Pasteboard.h"
#include "app/platform/Workspace.h"
#include "kit/platform/Timers.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace lark {

// Where a dictation went.
struct InsertionResult {
    // A focused text field (or an element inside a web page or a terminal) took the text, or it was
    // pasted into another application's active window that has no accessible field.
    bool inserted = false;
    // That focused element; none when nothing was inserted or no field was known.
    AccessibleElement element;
    // Set when the text could not be confirmed in the field: the status line that tells the user so,
    // and where the text is (on the clipboard only when it could not be sent at all).
    std::optional<QString> status;
    // The field hides what it holds (a password).
    bool passwordField = false;
    // The text was pasted, but the window could not show it arriving (a terminal, an application
    // without accessibility): it was sent, not seen in place.
    bool unconfirmed = false;
};

// Puts the final text of a dictation into the focused field of the active application: through the
// accessibility service where the field takes it, else by a synthetic paste with the user's clipboard
// put back a little later, whether or not the text can be seen arriving. Looks for a usable field up to four
// times, 0.3 s apart; when another application's window is active but shows no usable field, the text is
// pasted into it all the same. A dictation that follows a word or a punctuation mark gets one blank before
// it. Main thread only; the accessibility calls run on the service's own thread, the clipboard is read off
// the main thread and every wait is a timer, so the main thread never blocks.
class TextInserter : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const InsertionResult&)>;
    using Log = std::function<void(const QString&)>;

    static constexpr int attempts = 4;
    static constexpr std::chrono::milliseconds attemptInterval{300};
    static constexpr int webAreaDepth = 20;
    // Between offering the text and pressing the keys, so the clipboard is in place.
    static constexpr std::chrono::milliseconds pasteDelay{80};
    // From the keys to putting the user's clipboard back.
    static constexpr std::chrono::milliseconds restoreDelay{600};
    // A field may show its new text a moment late: it is read again this often, this many times,
    // before the text counts as missing (within the restore delay, for a paste).
    static constexpr std::chrono::milliseconds readBackInterval{100};
    static constexpr int readBacks = 5;

    // `log` receives each line for "insert-debug.log" as "[" + frontmost application + "] " + message.
    TextInserter(Accessibility& accessibility, Keyboard& keyboard, Pasteboard& pasteboard,
                 const Workspace& workspace, Timers& timers, Log log, QObject* parent = nullptr);

    // Inserts `text` and reports where it went through `done`, on the main thread, unless the inserter
    // is gone by then.
    void insert(const QString& text, Completion done);

    // Asks the active application to expose its accessibility tree; false when there is no active
    // application. Called when a recording starts and before each insertion.
    bool enableManualAccessibility();

    // "Copied — press Ctrl+V", or the terminal's paste chord: for a text whose keys could not be sent.
    static QString copiedStatus(PasteChord chord);
    // How the text went to the window.
    enum class Sent { pasted, inserted };
    // For a text that went to `application` but could not be seen arriving there (a window without a
    // readable field, or a field that shows something else); a secret text is in no history.
    static QString unconfirmedStatus(Sent sent, const QString& application, bool secret = false);

private:
    struct Insertion;
    using InsertionPtr = std::shared_ptr<Insertion>;

    // Runs `task` after `delay`, unless the inserter is gone by then.
    void later(std::chrono::milliseconds delay, std::function<void()> task);
    void attempt(const InsertionPtr& insertion, int number);
    void giveUp(const InsertionPtr& insertion);
    void insertViaAccessibility(const InsertionPtr& insertion);
    void readBackInsertion(const InsertionPtr& insertion, int readBack, const std::optional<QString>& after);
    void paste(const InsertionPtr& insertion, PasteChord chord);
    void offerForPaste(const InsertionPtr& insertion, PasteChord chord);
    void pressPaste(const InsertionPtr& insertion, PasteChord chord, quint64 ticket);
    void readBackPaste(const InsertionPtr& insertion, int readBack);
    void finishUnconfirmedPaste(const InsertionPtr& insertion);
    void leaveOnClipboard(const InsertionPtr& insertion, const QString& status, quint64 ticket);
    void restoreClipboard(quint64 ticket);
    void finish(const InsertionPtr& insertion, InsertionResult result);
    // Reads the inserted element's text on the service's thread, then hands it to `next`.
    void readValue(const InsertionPtr& insertion, std::function<void(std::optional<QString>)> next);

    bool shows(const InsertionPtr& insertion, const std::optional<QString>& value) const;
    // The frontmost application's name; empty when it has none.
    QString applicationName() const;
    void log(const QString& message) const;

    Accessibility& accessibility_;
    Keyboard& keyboard_;
    Pasteboard& pasteboard_;
    const Workspace& workspace_;
    Timers& timers_;
    Log log_;
    // The waits still to come, each by its number; they end with the inserter.
    std::map<quint64, std::unique_ptr<ScheduledTask>> waits_;
    quint64 lastWait_ = 0;

    // The user's clipboard while one of our texts is on it, to be put back once the last paste is done.
    std::optional<PasteboardSnapshot> userClipboard_;
    // Each paste takes a ticket; only the newest paste's restore runs.
    quint64 restoreTicket_ = 0;
    // The newest paste's text on the clipboard: the user's clipboard comes back only over it.
    Pasteboard::Offer pasteOffer_ = 0;
};

} // namespace lark
