#pragma once

#include <QProxyStyle>

namespace lark {

// The desktop's style with what Wordlark's windows need of it. A focus that reads: a two-pixel ring of
// the selection colour (which the readable palette keeps at 3:1 or more on the window) on the focused
// button, combo box, text field, tab and wherever the style draws its faint focus rectangle (tool
// buttons, check boxes, a list's current row); the style's own marks are a one-pixel outline a shade
// off the usual one. And push buttons with room around their labels at any font size: the style's
// margin is a few pixels whatever the font.
class LarkStyle : public QProxyStyle {
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
};

} // namespace lark
