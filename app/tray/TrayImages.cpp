/*
 * Paints the tray picture in code on a 64 by 64 canvas. A dictation state is reduced to one of
 * three pictures, which becomes a coloured disc, white bars and, while busy, a badge at the lower
 * right. The helpers share one painter and each sets its own pen and brush, so call order decides
 * only what covers what.
 */
#include "app/tray/TrayImages.h"

#include <QPainter>
#include <QPixmap>

namespace lark {

namespace {

const QColor lark(0xC8, 0x8A, 0x3C);
const QColor recordingRed(0xD0, 0x3A, 0x2F);
const QColor badgeInk(0x2B, 0x2B, 0x2B);

void drawWaveform(QPainter& painter, const QColor& ink) {
    static constexpr qreal heights[] = {14, 26, 36, 24, 12};
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    for (int i = 0; i < 5; ++i) {
        // Bars 4.5 wide start every 7.5, so they span x = 15 to 49.5; each is centred on y = 32,
        // so the tallest runs from 14 to 50.
        const qreal x = 15 + i * 7.5;
        painter.drawRoundedRect(QRectF(x, 32 - heights[i] / 2, 4.5, heights[i]), 2.25, 2.25);
    }
}

void drawMicrophoneBadge(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(38, 38, 26, 26));
    painter.setBrush(recordingRed);
    painter.drawRoundedRect(QRectF(47.5, 42, 7, 12), 3.5, 3.5);
    painter.setPen(QPen(recordingRed, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt takes arc angles in sixteenths of a degree, anticlockwise from three o'clock: 200 to 340
    // degrees is the curve below the microphone.
    painter.drawArc(QRectF(44, 46, 14, 12), 200 * 16, 140 * 16);
    painter.drawLine(QPointF(51, 58), QPointF(51, 61));
}

void drawMagnifierBadge(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(38, 38, 26, 26));
    painter.setPen(QPen(badgeInk, 3, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(43, 43, 12, 12));
    painter.drawLine(QPointF(53.5, 53.5), QPointF(59, 59));
}

} // namespace

TrayImage trayImage(const DictationState& state) {
    switch (state.kind) {
    case DictationState::Kind::recording:
        return TrayImage::recording;
    case DictationState::Kind::transcribing:
        return TrayImage::transcribing;
    case DictationState::Kind::idle:
        break;
    }
    return TrayImage::idle;
}

QIcon drawTrayImage(TrayImage image) {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(image == TrayImage::recording ? recordingRed : lark);
    painter.drawEllipse(QRectF(2, 2, 60, 60));
    drawWaveform(painter, Qt::white);
    if (image == TrayImage::recording) drawMicrophoneBadge(painter);
    if (image == TrayImage::transcribing) drawMagnifierBadge(painter);
    // Painting ends before the icon copies the pixmap, which must not happen under an active
    // painter.
    painter.end();
    return QIcon(pixmap);
}

} // namespace lark
