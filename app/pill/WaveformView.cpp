/*
 * Paints the recorder's latest levels as a row of centred bars, reading them anew at each paint
 * and keeping no copy between paints.
 */
#include "app/pill/WaveformView.h"

#include "kit/capture/AudioRecorder.h"

#include <QPainter>

#include <algorithm>

namespace lark {

WaveformView::WaveformView(const AudioRecorder& recorder, QWidget* parent)
    : QWidget(parent)
    , recorder_(recorder) {
    setFixedSize(frameWidth, frameHeight);
    // Clicks on the bars reach the pill beneath, which handles them as its own.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&recorder, &AudioRecorder::levelsChanged, this, qOverload<>(&QWidget::update));
}

std::array<float, WaveformView::barCount> WaveformView::barLevels(const QList<float>& levels) {
    std::array<float, barCount> bars{};
    // Negative for a short history: 10 levels give -14, so bars 0 to 13 stay 0 and bar 14 shows
    // the oldest.
    const qsizetype first = levels.size() - barCount;
    for (int i = 0; i < barCount; ++i)
        if (first + i >= 0) bars[size_t(i)] = levels[first + i];
    return bars;
}

double WaveformView::barHeight(float level) {
    // Silence still shows as a 2-pixel bar; a level of 0.5 gives 12.
    return std::max(double(level) * frameHeight, minimumBarHeight);
}

void WaveformView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    const std::array<float, barCount> bars = barLevels(recorder_.levels());
    for (int i = 0; i < barCount; ++i) {
        const double height = barHeight(bars[size_t(i)]);
        const QRectF bar(i * (barWidth + barGap), (frameHeight - height) / 2, barWidth, height);
        painter.drawRoundedRect(bar, 1, 1);
    }
}

} // namespace lark
