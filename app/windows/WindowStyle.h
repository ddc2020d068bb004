#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QStringList>
#include <QStyle>

namespace lark::WindowStyle {

// Sizes of the text styles the windows use, relative to body text at 13: the desktop's own font size
// is the body size, and the others scale with it. Captions stay a little larger than the usual 10, as
// desktop fonts are small already.
inline constexpr double bodySize = 13;
inline constexpr double captionSize = 11;
inline constexpr double caption2Size = 10.5;
inline constexpr double subheadlineSize = 12;
inline constexpr double title3Size = 15;
inline constexpr double title2Size = 17;

// The application font at `size` on that scale, bold when asked.
QFont textFont(double size, bool bold = false);

// Secondary text: the palette's placeholder colour.
QColor secondary(const QWidget& widget);
QColor success();
QColor failure();
QColor warning();

// A label that shows its text as plain text (never guessed as rich text), wrapping when asked.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr, bool wrap = true);
// Gives `label` a font and colour.
void setLook(QLabel& label, const QFont& font, const QColor& color = {});

// The first of the desktop theme's `names` that exists, else the style's `fallback` picture.
QIcon themeIcon(const QStringList& names, QStyle::StandardPixmap fallback);

} // namespace lark::WindowStyle
