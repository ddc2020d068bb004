#pragma once

#include "app/platform/Workspace.h"

namespace lark::test {

// The frontmost application is whatever the test says; sleep and wake are emitted by the test.
class FakeWorkspace final : public Workspace {
public:
    std::optional<FrontmostApp> frontmostApplication() const override { return frontmost; }

    void setFrontmost(std::optional<FrontmostApp> app) {
        frontmost = std::move(app);
        emit frontmostApplicationChanged();
    }

    std::optional<FrontmostApp> frontmost;
};

} // namespace lark::test
