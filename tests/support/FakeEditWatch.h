#pragma once

#include "app/controller/EditWatch.h"

#include <QStringList>

namespace lark::test {

// Records each watch as "<element> <- <text>", the element as the fake insertion names it.
class FakeEditWatch final : public EditWatch {
public:
    void watch(const std::any& element, const QString& insertedText) override {
        const QString* name = std::any_cast<QString>(&element);
        watches << (name ? *name : QStringLiteral("?")) + " <- " + insertedText;
    }

    QStringList watches;
};

} // namespace lark::test
