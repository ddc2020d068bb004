#pragma once

#include "app/platform/DesktopSettings.h"

#include <QStringList>

namespace lark::test {

// Records the pages asked for ("sound", "accessibility"); answers as the test says a desktop would.
class FakeDesktopSettings final : public DesktopSettings {
public:
    bool open(DesktopSettingsPage page) override {
        opened << rawValue(page);
        return available;
    }

    bool available = true;
    QStringList opened;
};

} // namespace lark::test
