#pragma once

#include "kit/capture/AudioRecorder.h"
#include "tests/support/EventLoop.h"

#include <QByteArray>

#include <chrono>
#include <exception>
#include <optional>

#include <gtest/gtest.h>

namespace lark::test {

// Asks the recorder to start and waits for its answer on the main thread (a generous guard only).
inline std::exception_ptr startNow(AudioRecorder& recorder) {
    std::optional<std::exception_ptr> answer;
    recorder.start([&answer](std::exception_ptr error) { answer = error; });
    EXPECT_TRUE(runEventLoopUntil([&] { return answer.has_value(); }, std::chrono::seconds(10)))
        << "the start answered";
    return answer.value_or(nullptr);
}

// Asks the recorder to stop and waits for the take it answers with.
inline std::optional<QByteArray> stopNow(AudioRecorder& recorder) {
    bool answered = false;
    std::optional<QByteArray> take;
    recorder.stop([&](std::optional<QByteArray> stopped, std::exception_ptr) {
        answered = true;
        take = std::move(stopped);
    });
    EXPECT_TRUE(runEventLoopUntil([&] { return answered; }, std::chrono::seconds(10))) << "the stop answered";
    return take;
}

} // namespace lark::test
