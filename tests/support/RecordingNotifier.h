#pragma once

#include "kit/platform/Notifier.h"

#include <QStringList>

namespace lark::test {

// Records every post and delivers it back, as the session bus delivers a process its own signals.
class RecordingNotifier final : public Notifier {
public:
    void post(const QString& name) override {
        posts << name;
        emit notified(name);
    }

    QStringList posts;
};

} // namespace lark::test
