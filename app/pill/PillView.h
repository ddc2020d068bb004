#pragma once

#include "app/pill/PillActions.h"
#include "app/pill/PillGeometry.h"

#include <QPainterPath>
#include <QTimer>
#include <QWidget>

namespace lark {

class AppState;
class WaveformView;

// The pill's window and content, drawn from the application state: a thin capsule when idle, a small
// strip with a gear while the pointer is over it, a red dot and the waveform while recording, a spinner
// while transcribing, and the status line over all of these. The pill controller sizes and places it.
class PillView : public QWidget {
    Q_OBJECT
public:
    static constexpr int gearStripWidth = 8 + 9 + 8;

    PillView(AppState& state, PillActions actions, QWidget* parent = nullptr);
    ~PillView() override;

    PillContent content() const;
    // The capsule at `size`.
    static QPainterPath outline(QSize size);
    // The hovered idle pill's gear: its right end, full height.
    static QRect gearStrip(QSize size);

    WaveformView& waveform() { return *waveform_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct RecordingRow {
        QRectF dot;
        QRect waveform;
        std::optional<QRectF> stop;
    };
    struct TranscribingRow {
        QRectF spinner;
        QRect text;
    };

    void stateChanged();
    void arrange();
    void describe(PillContent now);
    void click(QPoint position);
    RecordingRow recordingRow() const;
    TranscribingRow transcribingRow() const;
    void paintIdle(QPainter& painter);
    void paintIdleHovered(QPainter& painter);
    void paintTranscribing(QPainter& painter);
    void paintRecording(QPainter& painter);
    void paintStatus(QPainter& painter);

    AppState& state_;
    PillActions actions_;
    WaveformView* waveform_;
    QTimer spinnerTimer_;
    int spinnerPhase_ = 0;
    bool pressed_ = false;
};

} // namespace lark
