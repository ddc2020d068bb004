#pragma once

#include "kit/storage/RawValues.h"

namespace lark {

// The pages of the desktop's own settings that Wordlark sends the user to.
enum class DesktopSettingsPage { sound, accessibility };

template <> struct RawValues<DesktopSettingsPage> {
    static constexpr std::pair<DesktopSettingsPage, std::string_view> table[] = {
        {DesktopSettingsPage::sound, "sound"},
        {DesktopSettingsPage::accessibility, "accessibility"},
    };
};

// Starts the desktop's settings tool on a page. Main thread only.
class DesktopSettings {
public:
    virtual ~DesktopSettings() = default;

    // False when this desktop has no settings tool that could be started; the caller then says what
    // to do instead.
    virtual bool open(DesktopSettingsPage page) = 0;
};

} // namespace lark
