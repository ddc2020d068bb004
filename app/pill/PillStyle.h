#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QString>

class QFontMetrics;
class QPainter;
class QWidget;

// The look and the window behaviour shared by the pill and its card.
namespace lark::PillStyle {

// White content on black, with a thin light border inside the outline.
inline const QColor background{0, 0, 0};
inline const QColor foreground{255, 255, 255};
inline const QColor border{255, 255, 255, 102};
inline const QColor dimmed{255, 255, 255, 140};
inline const QColor recordingRed{255, 59, 48};

// The small font of captions and status lines.
QFont captionFont();

// Fills `outline` black and draws the 0.5-pixel border inside it.
void paintBackground(QPainter& painter, const QPainterPath& outline);

// `text` on one line (line breaks and tabs become blanks) that fits `width`: cut between
// user-perceived characters and ended by "…" when it is too long.
QString elidedLine(const QString& text, const QFontMetrics& metrics, int width);

// A frameless window above all others that the window manager leaves alone (so it shows on every
// desktop) and that never takes the focus or activates the application, not even when clicked.
// Call before the window is first shown.
void makeFloatingPanel(QWidget& panel);

// The window's see-through corners: translucent where a compositor blends them, else the window is
// cut to `outline`.
void shapePanel(QWidget& panel, const QPainterPath& outline, bool compositing);

} // namespace lark::PillStyle
