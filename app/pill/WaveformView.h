#pragma once

#include <QList>
#include <QWidget>

#include <array>

namespace lark {

class AudioRecorder;

// The recording pill's waveform: 24 bars of the recorder's newest levels, the newest at the right.
// Repainted each time the recorder publishes a level, and only its own area.
class WaveformView : public QWidget {
    Q_OBJECT
public:
    static constexpr int barCount = 24;
    static constexpr int barWidth = 3;
    static constexpr int barGap = 2;
    static constexpr int frameHeight = 24;
    static constexpr double minimumBarHeight = 2;
    static constexpr int frameWidth = barCount * barWidth + (barCount - 1) * barGap;

    explicit WaveformView(const AudioRecorder& recorder, QWidget* parent = nullptr);

    // Bar i shows the level at index count - 24 + i, or 0 where a short history has none.
    static std::array<float, barCount> barLevels(const QList<float>& levels);
    static double barHeight(float level);

    QSize sizeHint() const override { return {frameWidth, frameHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const AudioRecorder& recorder_;
};

} // namespace lark
