#pragma once

#include "app/platform/Accessibility.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

namespace lark::test {

// One element of the scripted tree. Tests change its fields at any time, as the user or the
// application would.
struct FakeElement : AccessibleElement::Data {
    // How the element answers a replacement of its text.
    enum class Replace {
        applies,     // the text arrives at once
        refuses,     // the call fails and nothing changes
        ignores,     // the call succeeds and nothing changes
        appliesLate, // the call succeeds; the text arrives after `lateReads` further reads
        mangles,     // the call succeeds and the field holds something else
    };

    std::optional<QString> role; // nothing: the role cannot be read
    bool editable = false;       // has text and is editable
    bool password = false;
    std::optional<QString> value; // nothing: the value cannot be read
    TextRange selection;
    bool selectionReadable = true;
    std::shared_ptr<FakeElement> parent;
    Replace replace = Replace::applies;
    int lateReads = 0;

    int valueReads = 0;
    QList<std::pair<TextRange, QString>> replacements;

    // What an application does with typed or pasted text: replaces the selection and puts the caret
    // after it.
    void type(const QString& text) {
        QString current = value.value_or(QString());
        const qsizetype start = std::clamp<qsizetype>(selection.start, 0, current.size());
        const qsizetype end = std::clamp<qsizetype>(selection.end, start, current.size());
        value = current.left(start) + text + current.mid(end);
        selection = {start + text.size(), start + text.size()};
    }

    // The replacement waiting for the late element.
    std::optional<std::pair<TextRange, QString>> pendingLate;
};

using FakeElementPtr = std::shared_ptr<FakeElement>;

// A scripted accessibility tree: the test makes the elements and says which one has the focus. Work
// runs at once, inside `run`, unless the test holds it to play a service that has not answered yet.
class FakeAccessibility final : public Accessibility {
public:
    static FakeElementPtr textField(const QString& value, TextRange selection = {-1, -1}) {
        auto element = std::make_shared<FakeElement>();
        element->role = QStringLiteral("text");
        element->editable = true;
        element->value = value;
        element->selection = selection.start < 0 ? TextRange{value.size(), value.size()} : selection;
        return element;
    }
    static FakeElementPtr element(const QString& role, FakeElementPtr parent = nullptr) {
        auto element = std::make_shared<FakeElement>();
        element->role = role;
        element->parent = std::move(parent);
        return element;
    }

    static AccessibleElement handle(const FakeElementPtr& element) { return AccessibleElement(element); }

    void run(QObject* receiver, std::function<void(Accessibility&)> work,
             std::function<void()> done) override {
        held_.append(
            [this, guard = QPointer<QObject>(receiver), work = std::move(work), done = std::move(done)] {
                work(*this);
                if (done && guard) done();
            });
        if (!holding) answer();
    }

    // Runs the work held so far, and what it asks for in turn, in order.
    void answer() {
        while (!held_.isEmpty())
            held_.takeFirst()();
    }
    qsizetype heldWork() const { return held_.size(); }

    bool enableFor(qint64 pid) override {
        enabledPids.append(pid);
        return true;
    }
    AccessibleElement focusedElement(qint64) override {
        ++focusLookups;
        return focused ? AccessibleElement(focused) : AccessibleElement();
    }
    std::optional<QString> role(const AccessibleElement& element) override {
        FakeElement* fake = element.data<FakeElement>();
        return fake ? fake->role : std::nullopt;
    }
    AccessibleElement parent(const AccessibleElement& element) override {
        FakeElement* fake = element.data<FakeElement>();
        return fake && fake->parent ? AccessibleElement(fake->parent) : AccessibleElement();
    }
    bool isEditableText(const AccessibleElement& element) override {
        FakeElement* fake = element.data<FakeElement>();
        return fake && fake->editable;
    }
    bool isPasswordField(const AccessibleElement& element) override {
        FakeElement* fake = element.data<FakeElement>();
        return fake && fake->password;
    }
    std::optional<QString> value(const AccessibleElement& element) override {
        FakeElement* fake = element.data<FakeElement>();
        if (!fake) return std::nullopt;
        ++fake->valueReads;
        if (fake->pendingLate && fake->lateReads-- <= 0) {
            apply(*fake, fake->pendingLate->first, fake->pendingLate->second);
            fake->pendingLate.reset();
        }
        if (!fake->value || !fake->password) return fake->value;
        return QString(fake->value->size(), QChar(0x2022));
    }
    std::optional<TextRange> selection(const AccessibleElement& element) override {
        FakeElement* fake = element.data<FakeElement>();
        if (!fake || !fake->selectionReadable || !fake->value) return std::nullopt;
        return fake->selection;
    }
    bool replaceText(const AccessibleElement& element, TextRange range, const QString& text) override {
        FakeElement* fake = element.data<FakeElement>();
        if (!fake) return false;
        fake->replacements.append({range, text});
        switch (fake->replace) {
        case FakeElement::Replace::applies:
            apply(*fake, range, text);
            return true;
        case FakeElement::Replace::refuses:
            return false;
        case FakeElement::Replace::ignores:
            return true;
        case FakeElement::Replace::appliesLate:
            fake->pendingLate = {{range, text}};
            return true;
        case FakeElement::Replace::mangles:
            fake->value = fake->value.value_or(QString()) + "?";
            return true;
        }
        return false;
    }

    FakeElementPtr focused;
    QList<qint64> enabledPids;
    int focusLookups = 0;
    bool holding = false;

private:
    QList<std::function<void()>> held_;

    static void apply(FakeElement& element, TextRange range, const QString& text) {
        element.selection = range;
        element.type(text);
    }
};

} // namespace lark::test
