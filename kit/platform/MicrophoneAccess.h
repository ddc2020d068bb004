#pragma once

namespace lark {

// Whether this program may record the microphone.
class MicrophoneAccess {
public:
    enum class Status { denied, notDetermined, restricted, authorized };

    virtual ~MicrophoneAccess() = default;
    virtual Status status() const = 0;
    // Asks the user; the answer is not awaited.
    virtual void requestAccess() = 0;
};

// Linux desktops grant every program the microphone; a sound server's own policy shows up as a
// start failure instead.
class GrantedMicrophoneAccess final : public MicrophoneAccess {
public:
    Status status() const override { return Status::authorized; }
    void requestAccess() override {}
};

} // namespace lark
