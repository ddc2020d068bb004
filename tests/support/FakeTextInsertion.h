#pragma once

#include "app/controller/TextInsertion.h"

#include <QStringList>

#include <vector>

namespace lark::test {

// Records the texts; answers with `outcome` at once, or holds the answers back until the test
// completes them.
class FakeTextInsertion final : public TextInsertion {
public:
    void insert(const QString& text, Done done) override {
        texts << text;
        if (holdAnswers)
            waiting.push_back(std::move(done));
        else
            done(outcome);
    }
    void enableManualAccessibility() override { ++enableCalls; }

    // Answers the oldest held insertion.
    void completeNext() {
        Done done = std::move(waiting.front());
        waiting.erase(waiting.begin());
        done(outcome);
    }

    // Inserted into a field named "field".
    InsertionOutcome outcome{true, QStringLiteral("field"), std::nullopt};
    bool holdAnswers = false;
    std::vector<Done> waiting;
    QStringList texts;
    int enableCalls = 0;
};

} // namespace lark::test
