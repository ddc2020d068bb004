#pragma once

#include "app/platform/Accessibility.h"
#include "tests/support/FieldsFixture.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <optional>

namespace lark::test {

// Asks the accessibility service on its own thread and runs the event loop until the answer is back:
// for tests and benchmarks that talk to the real service. A default result when no answer came in time.
template <typename Result>
Result answerOf(Accessibility& accessibility, std::function<Result(Accessibility&)> question,
                int milliseconds = 10000) {
    auto answer = std::make_shared<std::optional<Result>>();
    accessibility.ask<Result>(QCoreApplication::instance(), std::move(question),
                              [answer](Result result) { *answer = std::move(result); });
    runUntil([&] { return answer->has_value(); }, milliseconds);
    return answer->value_or(Result());
}

} // namespace lark::test
