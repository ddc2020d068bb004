#pragma once

#include "app/platform/WindowOpeners.h"

#include <QStringList>

namespace lark::test {

// Records each opening as a line: "main", "main dictations", "main dictations <id>", "reveal <id>",
// "onboarding", "settings".
class FakeWindowOpeners final : public WindowOpeners {
public:
    void showMainWindow(std::optional<MainSection> section, std::optional<QUuid> revealID) override {
        QString call = QStringLiteral("main");
        if (section) call += QLatin1Char(' ') + rawValue(*section);
        if (revealID) call += QLatin1Char(' ') + revealID->toString(QUuid::WithoutBraces);
        calls << call;
    }
    void revealInMainWindow(const QUuid& id) override {
        calls << "reveal " + id.toString(QUuid::WithoutBraces);
    }
    void showOnboarding() override { calls << QStringLiteral("onboarding"); }
    void showSettings() override { calls << QStringLiteral("settings"); }

    QStringList calls;
};

} // namespace lark::test
