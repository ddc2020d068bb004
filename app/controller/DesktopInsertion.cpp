/*
 * Passes insertions to the text inserter and edit watches to the watcher, carrying the field
 * between the two steps inside a std::any.
 */
#include "app/controller/DesktopInsertion.h"

namespace lark {

DesktopInsertion::DesktopInsertion(TextInserter& inserter, AutoLearnWatcher& watcher)
    : inserter_(inserter)
    , watcher_(watcher) {}

void DesktopInsertion::insert(const QString& text, Done done) {
    inserter_.insert(text, [done = std::move(done)](const InsertionResult& result) {
        InsertionOutcome outcome{.inserted = result.inserted,
                                 .element = {},
                                 .status = result.status,
                                 .passwordField = result.passwordField,
                                 .unconfirmed = result.unconfirmed};
        // Without an insertion the element stays empty, and watch() then does nothing with it.
        if (result.inserted) outcome.element = result.element;
        done(std::move(outcome));
    });
}

void DesktopInsertion::enableManualAccessibility() {
    inserter_.enableManualAccessibility();
}

void DesktopInsertion::watch(const std::any& element, const QString& insertedText) {
    // The pointer form of any_cast gives null for an empty or differently typed value instead of
    // throwing.
    if (const auto* field = std::any_cast<AccessibleElement>(&element)) watcher_.watch(*field, insertedText);
}

} // namespace lark
