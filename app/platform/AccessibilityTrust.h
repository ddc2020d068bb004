#pragma once

#include <QObject>
#include <QString>

namespace lark {

// Whether this session lets Wordlark watch the dictation key and reach other applications' text fields.
// Every answer comes from what the backend already knows: asking never waits on another process.
class AccessibilityTrust : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isTrusted() const = 0;
    // Turns on what can be turned on from here; answers the trust known now. A change that takes
    // effect later is announced by trustChanged.
    virtual bool requestTrust() = 0;
    // What the user still has to do, or why it cannot work here (a Wayland session); empty when trusted.
    virtual QString missingReason() const = 0;

signals:
    // The trust or the reason changed: the desktop's setting was flipped or its service came or went.
    void trustChanged();
};

} // namespace lark
