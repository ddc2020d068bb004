#pragma once

#include "app/platform/WindowOpeners.h"

#include <QStringList>

namespace lark::test {

// Records each opening as a line: "main", "main dictations", "main dictations <id>", "main dictations
// (no focus)", "main (behind)", "reveal <id>", "onboarding", "onboarding key step (no focus)", "settings".
class FakeWindowOpeners final : public WindowOpeners {
public:
    void showMainWindow(std::optional<MainSection> section, std::optional<QUuid> revealID,
                        WindowFocus focus) override {
        QString call = QStringLiteral("main");
        if (section) call += QLatin1Char(' ') + rawValue(*section);
        if (revealID) call += QLatin1Char(' ') + revealID->toString(QUuid::WithoutBraces);
        if (focus == WindowFocus::leave) call += QStringLiteral(" (no focus)");
        if (focus == WindowFocus::behind) call += QStringLiteral(" (behind)");
        calls << call;
    }
    void revealInMainWindow(const QUuid& id) override {
        calls << "reveal " + id.toString(QUuid::WithoutBraces);
    }
    void showOnboarding() override { calls << QStringLiteral("onboarding"); }
    void showKeyStep() override { calls << QStringLiteral("onboarding key step (no focus)"); }
    void showSettings() override { calls << QStringLiteral("settings"); }

    QStringList calls;
};

} // namespace lark::test
