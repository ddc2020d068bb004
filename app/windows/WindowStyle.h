#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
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
// `body`, taken as body text, at `size` on that scale.
QFont scaledFont(const QFont& body, double size);

// The colour of the surface `widget` is drawn on: the fill of the nearest panel around it in its window
// (one that declared its fill with setSurface, or a group box), else its window colour.
QColor surface(const QWidget& widget);
// Declares the colour `panel` fills itself with; a translucent fill counts as drawn over the surface
// the panel itself sits on. Call it before the panel's texts are coloured.
void setSurface(QWidget& panel, const QColor& fill);

// `palette` with the colours Qt draws by itself made readable: placeholder text and links on the base
// colour, selected text on the selection (the selection is deepened, its text kept).
QPalette readablePalette(QPalette palette);
// Makes the application's palette readable, for what takes it rather than a window's: menus, combo
// pop-ups, tooltips, and widgets with a style sheet (which take the application's palette, not their
// window's); and gives the style a focus ring that shows. Once, right after the application is made.
void useReadableLook();

// Text colours. Each keeps its hue and is darkened on a light background (lightened on a dark one)
// until it reaches the 4.5:1 contrast readers need; the background is the application's window
// colour unless given.
// Secondary text: the palette's placeholder colour, on the surface the widget is drawn on.
QColor secondary(const QWidget& widget);
QColor secondary(const QPalette& palette, const QColor& background);
QColor success(const QColor& background = {});
QColor failure(const QColor& background = {});
QColor warning(const QColor& background = {});

// `top` as drawn over `below`: itself when opaque.
QColor drawnOver(const QColor& top, const QColor& below);
// The contrast ratio of two colours, from 1 (alike) to 21 (black on white); a translucent `text` is
// taken as drawn over `background`.
double contrast(const QColor& text, const QColor& background);
// `text` at the least change of lightness that reaches 4.5:1 on `background`, hue and saturation kept.
QColor readable(const QColor& text, const QColor& background);

// Frames `widget` with two pixels of the selection colour while it has the focus: for widgets whose
// style shows no focus of its own (flat links, text views) or too thin a one (lists). `type` is its Qt
// class (a style sheet type selector); `look` adds declarations for the widget at all times.
void setFocusFrame(QWidget& widget, const char* type, const QString& look = {});

// Paints the same frame over `widget`, for a widget that draws its focus itself.
void paintFocusFrame(QWidget& widget);

// A button whose action destroys: its label red while it can be pressed, the usual grey when disabled.
void setDestructive(QPushButton& button);

// A label that shows its text as plain text (never guessed as rich text), wrapping when asked.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr, bool wrap = true);
// Gives `label` a font and colour.
void setLook(QLabel& label, const QFont& font, const QColor& color = {});

} // namespace lark::WindowStyle
