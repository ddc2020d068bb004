#pragma once

#include "app/platform/KeyTap.h"

#include <optional>
#include <vector>

namespace lark::test {

// Key events come from the test. Watching fails while the test sets a failure.
class FakeKeyTap final : public KeyTap {
public:
    void setHandler(Handler newHandler) override { handler = std::move(newHandler); }

    std::optional<QString> watch(HotkeyChoice key) override {
        watchRequests.push_back(key);
        if (failure) return failure;
        watchedKey = key;
        return std::nullopt;
    }

    // Delivers one event as a backend does: the handler's answer first, then its follow-up work, which
    // sees `answered` set. True when the event was kept from the applications.
    bool send(KeyEvent::Kind kind, quint32 milliseconds) {
        answered = false;
        if (!handler) return false;
        KeyResponse response = handler(KeyEvent{kind, KeyEventTime{milliseconds}});
        answered = true;
        if (response.then) response.then();
        return response.swallow;
    }
    bool press(quint32 milliseconds) { return send(KeyEvent::Kind::press, milliseconds); }
    bool repeat(quint32 milliseconds) { return send(KeyEvent::Kind::repeat, milliseconds); }
    bool release(quint32 milliseconds) { return send(KeyEvent::Kind::release, milliseconds); }

    Handler handler;
    std::optional<QString> failure; // while set, every watch fails with this reason
    std::optional<HotkeyChoice> watchedKey;
    std::vector<HotkeyChoice> watchRequests;
    bool answered = false; // the current event's answer has been given
};

} // namespace lark::test
