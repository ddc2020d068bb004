#pragma once

#include "app/controller/DictationState.h"
#include "kit/storage/RawValues.h"

#include <QIcon>

namespace lark {

// The tray icon's picture for each dictation state: a waveform, with a microphone badge while
// recording and a magnifier badge while a take is transcribed.
enum class TrayImage { idle, recording, transcribing };

template <> struct RawValues<TrayImage> {
    static constexpr std::pair<TrayImage, std::string_view> table[] = {
        {TrayImage::idle, "idle"},
        {TrayImage::recording, "recording"},
        {TrayImage::transcribing, "transcribing"},
    };
};

// Recording counts the same with or without hands-free.
TrayImage trayImage(const DictationState& state);

// Drawn here, so the icon needs neither an icon theme nor an image plug-in.
QIcon drawTrayImage(TrayImage image);

} // namespace lark
