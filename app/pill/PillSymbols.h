#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace lark {

// The small pictures of the pill and its card, drawn here so they look the same on every desktop,
// whatever icon theme it has (or none).
enum class PillSymbol { microphone, waveform, gear, gearOutline, stop, closeCircle, copy };

// Draws `symbol` centred in the largest square inside `box`. A closed circle's cross is cut out in
// `cutColor`, the colour beneath it.
void paintSymbol(QPainter& painter, PillSymbol symbol, const QRectF& box, const QColor& color,
                 const QColor& cutColor = Qt::black);

// The symbol as an icon of `size` logical pixels, for buttons.
QIcon symbolIcon(PillSymbol symbol, int size, const QColor& color, const QColor& cutColor = Qt::black);

} // namespace lark
