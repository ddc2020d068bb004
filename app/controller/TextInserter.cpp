#include "app/controller/TextInserter.h"

#include "kit/text/CharacterProperties.h"
#include "kit/text/Normalization.h"

#include <QCoreApplication>

#include <utility>

namespace lark {

namespace {

// The text without its blanks and line breaks, composed: what a terminal shows of it however its width
// wraps the lines, and whichever line breaks its screen keeps at the wrap.
QString folded(QStringView text) {
    QString kept;
    kept.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        const char32_t codePoint = text::codePointAt(text, at);
        const qsizetype length = text::utf16Length(codePoint);
        if (!text::isWhitespace(codePoint)) kept += text.mid(at, length);
        at += length;
    }
    return text::nfc(kept);
}

// Of what stood on either side of the insertion point, this much (blanks left out) must still stand
// around the text: enough to tell this insertion from the same words elsewhere in the field.
constexpr qsizetype foldedContext = 16;

// Whether the field changed and shows the text in place, between what stood before and after the
// insertion point, blanks and line breaks left out of all three.
bool showsFoldedInsertion(const QString& before, TextRange range, const QString& text, const QString& after) {
    const QString inserted = folded(text);
    if (after == before || inserted.isEmpty()) return false;
    const QString expected = folded(QStringView(before).left(range.start)).right(foldedContext) + inserted +
                             folded(QStringView(before).mid(range.end)).left(foldedContext);
    return folded(after).contains(expected);
}

// Whether `after` is `before` with `range` replaced by `text`: the field changed by the text at the
// insertion point, not merely somewhere holds the text; or, where the field reflows its lines as a
// terminal does, it shows the text in place once blanks and line breaks are left out. A masked field (a
// password) shows only how many characters it holds, one per code point or per UTF-16 unit depending on the
// toolkit.
bool showsInsertion(const QString& before, TextRange range, const QString& text, const QString& after,
                    bool masked) {
    range.start = std::clamp<qsizetype>(range.start, 0, before.size());
    range.end = std::clamp<qsizetype>(range.end, range.start, before.size());
    const qsizetype kept = before.size() - range.length();
    if (masked) {
        const qsizetype grown = after.size() - kept;
        return grown == text.size() || grown == text.toUcs4().size();
    }
    if (after.size() == kept + text.size() && QStringView(after).mid(range.start, text.size()) == text)
        return true;
    // A field may compose accents as they arrive.
    if (text::equalNFC(after, before.left(range.start) + text + before.mid(range.end))) return true;
    return showsFoldedInsertion(before, range, text, after);
}

// Whether the element lies in a web page: the page's document is among its first twenty elements
// upwards.
bool isInWebArea(Accessibility& accessibility, const AccessibleElement& element) {
    AccessibleElement current = element;
    for (int looked = 0; looked < TextInserter::webAreaDepth && current; ++looked) {
        if (accessibility.role(current) == Accessibility::webAreaRole) return true;
        current = accessibility.parent(current);
    }
    return false;
}

// What a look at the focused element found.
struct Look {
    enum class Kind { nothing, terminal, text, webText, webArea, other };
    Kind kind = Kind::nothing;
    AccessibleElement element;
    QString role;
};

Look lookAtFocus(Accessibility& accessibility, qint64 pid) {
    Look found;
    found.element = accessibility.focusedElement(pid);
    if (!found.element) return found;
    found.role = accessibility.role(found.element).value_or(QStringLiteral("?"));
    if (found.role == Accessibility::terminalRole)
        found.kind = Look::Kind::terminal;
    else if (accessibility.isEditableText(found.element))
        found.kind = isInWebArea(accessibility, found.element) ? Look::Kind::webText : Look::Kind::text;
    else
        found.kind = isInWebArea(accessibility, found.element) ? Look::Kind::webArea : Look::Kind::other;
    return found;
}

// The field just before the text goes in.
struct Field {
    bool secret = false;
    std::optional<QString> value;
    std::optional<TextRange> selection;
};

Field readField(Accessibility& accessibility, const AccessibleElement& element) {
    Field field;
    field.secret = accessibility.isPasswordField(element);
    field.value = accessibility.value(element);
    field.selection = accessibility.selection(element);
    return field;
}

// A straight quote opens a quotation where it starts the text or follows a blank or an opening mark;
// elsewhere it closes one.
bool isOpeningStraightQuote(const QString& value, qsizetype at) {
    const char32_t quote = text::codePointBefore(value, at);
    if (quote != U'"' && quote != U'\'') return false;
    const qsizetype quoteAt = at - 1;
    if (quoteAt == 0) return true;
    const char32_t before = text::codePointBefore(value, quoteAt);
    return text::isWhitespace(before) || text::isOpeningPunctuation(before);
}

// One blank between a dictation and the word, mark or emoji it follows; none at the start of the
// field, after a blank, a line break or an opening bracket or quote, nor in a password.
bool needsBlankBefore(const QString& text, const Field& field) {
    if (field.secret || !field.value || !field.selection || text.isEmpty()) return false;
    if (text::isWhitespace(text::firstCodePoint(text))) return false;
    const qsizetype at = std::clamp<qsizetype>(field.selection->start, 0, field.value->size());
    if (at == 0) return false;
    const char32_t before = text::codePointBefore(*field.value, at);
    return !text::isWhitespace(before) && !text::isOpeningPunctuation(before) &&
           !isOpeningStraightQuote(*field.value, at);
}

QString textFor(const QString& dictated, const Field& field) {
    return needsBlankBefore(dictated, field) ? " " + dictated : dictated;
}

// The field, the replacement and the field's text right after it.
struct Replacement {
    Field before;
    QString text;
    bool replaced = false;
    std::optional<QString> after;
};

// A terminal pastes the primary selection with Shift+Insert.
PasteSelections selectionsFor(PasteChord chord) {
    return chord == PasteChord::terminal ? PasteSelections::clipboardAndPrimary : PasteSelections::clipboard;
}

} // namespace

struct TextInserter::Insertion {
    // The dictation, and what goes into the field: the dictation with a blank before it if needed.
    QString dictated;
    QString text;
    Completion done;
    AccessibleElement element;
    bool secret = false;
    // The field said it took the text through the accessibility service: never pasted after that.
    bool replaced = false;
    // Pasted into the active window without a field to read back.
    bool blind = false;
    // The field just before the text went in, for the read-back.
    std::optional<QString> before;
    std::optional<TextRange> range;
    bool finished = false;

    // A terminal whose screen and cursor can be read gets its blank as a field does.
    void take(const Field& field) {
        secret = field.secret;
        before = field.value;
        range = field.selection;
        text = textFor(dictated, field);
    }

    InsertionResult result(std::optional<QString> status = std::nullopt) const {
        return {true, element, std::move(status), secret, false};
    }
    // The text went out, but could not be seen arriving.
    InsertionResult unconfirmed(QString status) const {
        return {true, element, std::move(status), secret, true};
    }
};

TextInserter::TextInserter(Accessibility& accessibility, Keyboard& keyboard, Pasteboard& pasteboard,
                           const Workspace& workspace, Timers& timers, Log log, QObject* parent)
    : QObject(parent)
    , accessibility_(accessibility)
    , keyboard_(keyboard)
    , pasteboard_(pasteboard)
    , workspace_(workspace)
    , timers_(timers)
    , log_(std::move(log)) {}

QString TextInserter::copiedStatus(PasteChord chord) {
    return chord == PasteChord::terminal ? QStringLiteral("Copied — press Shift+Insert")
                                         : QStringLiteral("Copied — press Ctrl+V");
}

QString TextInserter::unconfirmedStatus(Sent sent, const QString& application, bool secret) {
    const QString how =
        sent == Sent::pasted ? QStringLiteral("Pasted into ") : QStringLiteral("Inserted into ");
    // A password is kept nowhere, not even in the history.
    return how + (application.isEmpty() ? QStringLiteral("the window") : application) +
           (secret ? QStringLiteral(" — not confirmed")
                   : QStringLiteral(" — not confirmed; the text is in Dictations"));
}

bool TextInserter::enableManualAccessibility() {
    const std::optional<FrontmostApp> app = workspace_.frontmostApplication();
    if (!app || app->pid <= 0) return false;
    accessibility_.run(this, [pid = app->pid](Accessibility& accessibility) { accessibility.enableFor(pid); },
                       {});
    return true;
}

void TextInserter::insert(const QString& text, Completion done) {
    enableManualAccessibility();
    auto insertion = std::make_shared<Insertion>();
    insertion->dictated = text;
    insertion->text = text;
    insertion->done = std::move(done);
    attempt(insertion, 0);
}

void TextInserter::later(std::chrono::milliseconds delay, std::function<void()> task) {
    const quint64 number = ++lastWait_;
    waits_[number] = timers_.schedule(std::chrono::duration<double>(delay).count(),
                                      [this, number, task = std::move(task)] {
                                          waits_.erase(number);
                                          task();
                                      });
}

void TextInserter::attempt(const InsertionPtr& insertion, int number) {
    const std::optional<FrontmostApp> app = workspace_.frontmostApplication();
    accessibility_.ask<Look>(
        this,
        [pid = app ? app->pid : 0](Accessibility& accessibility) { return lookAtFocus(accessibility, pid); },
        [this, insertion, number](const Look& found) {
            const QString prefix = "attempt " + QString::number(number) + ": ";
            switch (found.kind) {
            case Look::Kind::nothing:
                log(prefix + "no focused element");
                break;
            case Look::Kind::terminal:
                // A terminal's text is its screen, not its input: the text goes to the shell as a paste.
                insertion->element = found.element;
                log(prefix + "terminal role=" + found.role);
                paste(insertion, PasteChord::terminal);
                return;
            case Look::Kind::text:
            case Look::Kind::webText:
                insertion->element = found.element;
                log(prefix + "text element role=" + found.role);
                if (found.kind == Look::Kind::text) {
                    insertViaAccessibility(insertion);
                } else {
                    log(QStringLiteral("web text element → paste"));
                    paste(insertion, PasteChord::standard);
                }
                return;
            case Look::Kind::webArea:
                insertion->element = found.element;
                log(prefix + "web-area fallback role=" + found.role);
                paste(insertion, PasteChord::standard);
                return;
            case Look::Kind::other:
                log(prefix + "focused role=" + found.role + " not text, no web area");
                break;
            }
            if (number == attempts - 1) {
                giveUp(insertion);
                return;
            }
            later(attemptInterval, [this, insertion, number] { attempt(insertion, number + 1); });
        });
}

void TextInserter::giveUp(const InsertionPtr& insertion) {
    // Another application's window has the keyboard, though it shows no field we can reach (a terminal
    // or a toolkit without accessibility): the paste goes there, where the user is typing. It may be any
    // terminal, where Ctrl+V is a control character for the program: Shift+Insert with the text in both
    // selections pastes in terminals and toolkits alike.
    const std::optional<FrontmostApp> app = workspace_.frontmostApplication();
    if (app && app->pid != QCoreApplication::applicationPid()) {
        log(QStringLiteral("no accessible field → paste into the active window"));
        insertion->blind = true;
        paste(insertion, PasteChord::terminal);
        return;
    }
    log(QStringLiteral("giving up — history/clipboard fallback"));
    finish(insertion, {});
}

void TextInserter::insertViaAccessibility(const InsertionPtr& insertion) {
    accessibility_.ask<Replacement>(
        this,
        [element = insertion->element, dictated = insertion->dictated](Accessibility& accessibility) {
            Replacement replacement;
            replacement.before = readField(accessibility, element);
            // Without the field's text there is nothing to read back, so the text goes in only once, by
            // paste.
            if (!replacement.before.value || !replacement.before.selection) return replacement;
            replacement.text = textFor(dictated, replacement.before);
            replacement.replaced =
                accessibility.replaceText(element, *replacement.before.selection, replacement.text);
            replacement.after = accessibility.value(element);
            return replacement;
        },
        [this, insertion](const Replacement& replacement) {
            insertion->take(replacement.before);
            insertion->replaced = replacement.replaced;
            // A refusal that changed nothing is safe to follow with a paste; anything else is read back.
            if (!insertion->before || !insertion->range ||
                (!replacement.replaced && replacement.after == insertion->before)) {
                log(QStringLiteral("AX insert failed or unverified → paste"));
                paste(insertion, PasteChord::standard);
                return;
            }
            readBackInsertion(insertion, 0, replacement.after);
        });
}

void TextInserter::readBackInsertion(const InsertionPtr& insertion, int readBack,
                                     const std::optional<QString>& after) {
    if (shows(insertion, after)) {
        log(QStringLiteral("AX insert verified"));
        finish(insertion, insertion->result());
        return;
    }
    if (readBack + 1 < readBacks) {
        later(readBackInterval, [this, insertion, readBack] {
            readValue(insertion, [this, insertion, readBack](const std::optional<QString>& value) {
                readBackInsertion(insertion, readBack + 1, value);
            });
        });
        return;
    }
    if (insertion->replaced && (!after || after == insertion->before)) {
        // The field said it took the text and may show it later still: a paste could put it in twice.
        log(QStringLiteral("AX insert accepted, not shown yet → counted as inserted"));
        finish(insertion, insertion->result());
        return;
    }
    if (after == insertion->before) {
        log(QStringLiteral("AX insert failed or unverified → paste"));
        paste(insertion, PasteChord::standard);
        return;
    }
    // The field changed, but not into the expected text (or can no longer be read): a paste now could
    // put the text in twice. The text most likely arrived, so the user's clipboard stays theirs and the
    // history keeps the text.
    log(QStringLiteral("AX insert changed the field unexpectedly → unconfirmed"));
    finish(insertion,
           insertion->unconfirmed(unconfirmedStatus(Sent::inserted, applicationName(), insertion->secret)));
}

void TextInserter::paste(const InsertionPtr& insertion, PasteChord chord) {
    accessibility_.ask<Field>(
        this,
        [element = insertion->element](Accessibility& accessibility) {
            return readField(accessibility, element);
        },
        [this, insertion, chord](const Field& field) {
            insertion->take(field);
            // While an earlier paste's text is still on the clipboard, the user's own content is the one
            // saved then: never save (and later restore) our own text. A terminal's paste also needs the
            // primary selection, which an earlier paste into a field did not save.
            if (userClipboard_ && pasteboard_.holds(pasteOffer_) &&
                (chord == PasteChord::standard || userClipboard_->primary)) {
                offerForPaste(insertion, chord);
                return;
            }
            pasteboard_.snapshot(selectionsFor(chord), this,
                                 [this, insertion, chord](PasteboardSnapshot snapshot) {
                                     if (!userClipboard_ || !pasteboard_.holds(pasteOffer_)) {
                                         userClipboard_ = std::move(snapshot);
                                     } else if (!userClipboard_->primary) {
                                         // Our earlier text is on the clipboard: only the selection is the
                                         // user's.
                                         userClipboard_->primary = std::move(snapshot.primary);
                                     }
                                     offerForPaste(insertion, chord);
                                 });
        });
}

void TextInserter::offerForPaste(const InsertionPtr& insertion, PasteChord chord) {
    const quint64 ticket = ++restoreTicket_;
    pasteOffer_ = pasteboard_.setText(insertion->text, insertion->secret, selectionsFor(chord));
    later(pasteDelay, [this, insertion, chord, ticket] { pressPaste(insertion, chord, ticket); });
}

void TextInserter::pressPaste(const InsertionPtr& insertion, PasteChord chord, quint64 ticket) {
    keyboard_.releaseHeldModifiers();
    if (const std::optional<QString> problem = keyboard_.sendPaste(chord)) {
        log("paste keys not sent (" + *problem + ") → text left on clipboard");
        leaveOnClipboard(insertion, copiedStatus(chord), ticket);
        return;
    }
    // The keys went out, so the text most likely arrived: whatever the read-back finds, the user's
    // clipboard comes back.
    later(restoreDelay, [this, ticket] { restoreClipboard(ticket); });
    if (insertion->blind || !insertion->before || !insertion->range) {
        // Nothing to read back: the dictation counts as sent, not as seen in place.
        log(QStringLiteral("paste sent, unverified"));
        finishUnconfirmedPaste(insertion);
        return;
    }
    later(readBackInterval, [this, insertion] { readBackPaste(insertion, 0); });
}

void TextInserter::readBackPaste(const InsertionPtr& insertion, int readBack) {
    readValue(insertion, [this, insertion, readBack](const std::optional<QString>& value) {
        if (shows(insertion, value)) {
            log(QStringLiteral("paste verified"));
            finish(insertion, insertion->result());
            return;
        }
        if (readBack + 1 < readBacks) {
            later(readBackInterval, [this, insertion, readBack] { readBackPaste(insertion, readBack + 1); });
            return;
        }
        log(QStringLiteral("paste unverified"));
        finishUnconfirmedPaste(insertion);
    });
}

void TextInserter::finishUnconfirmedPaste(const InsertionPtr& insertion) {
    finish(insertion,
           insertion->unconfirmed(unconfirmedStatus(Sent::pasted, applicationName(), insertion->secret)));
}

void TextInserter::leaveOnClipboard(const InsertionPtr& insertion, const QString& status, quint64 ticket) {
    // The text never went out: it stays for the user to paste; a later paste that has already begun
    // keeps its restore.
    if (ticket == restoreTicket_) {
        userClipboard_.reset();
        ++restoreTicket_;
    }
    finish(insertion, insertion->unconfirmed(status));
}

void TextInserter::restoreClipboard(quint64 ticket) {
    if (ticket != restoreTicket_) return;
    const std::optional<PasteboardSnapshot> saved = std::exchange(userClipboard_, std::nullopt);
    // Once anyone has put something else there (another application, or this one copying a recovered
    // dictation), the clipboard is theirs; an empty snapshot leaves the text there.
    if (saved && !saved->isEmpty() && pasteboard_.holds(pasteOffer_)) pasteboard_.restore(*saved);
}

void TextInserter::finish(const InsertionPtr& insertion, InsertionResult result) {
    if (insertion->finished) return;
    insertion->finished = true;
    result.passwordField = insertion->secret;
    const Completion done = std::move(insertion->done);
    if (done) done(result);
}

void TextInserter::readValue(const InsertionPtr& insertion,
                             std::function<void(std::optional<QString>)> next) {
    accessibility_.ask<std::optional<QString>>(
        this,
        [element = insertion->element](Accessibility& accessibility) { return accessibility.value(element); },
        std::move(next));
}

bool TextInserter::shows(const InsertionPtr& insertion, const std::optional<QString>& value) const {
    if (!value || !insertion->before || !insertion->range) return false;
    return showsInsertion(*insertion->before, *insertion->range, insertion->text, *value, insertion->secret);
}

QString TextInserter::applicationName() const {
    const std::optional<FrontmostApp> app = workspace_.frontmostApplication();
    return app && !app->name.isEmpty() ? app->name : QString();
}

void TextInserter::log(const QString& message) const {
    if (!log_) return;
    const QString name = applicationName();
    log_("[" + (name.isEmpty() ? QStringLiteral("?") : name) + "] " + message);
}

} // namespace lark
