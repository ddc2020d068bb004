#include "app/windows/LarkStyle.h"

#include <QPainter>
#include <QStyleOption>

namespace lark {

namespace {

// Given by the keyboard, as the style's own focus marks are: a click shows none.
bool keyboardFocus(const QStyleOption& option) {
    return (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
}

void drawRing(QPainter& painter, const QStyleOption& option, const QRect& around) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(option.palette.color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(around).adjusted(1, 1, -1, -1), 2, 2);
    painter.restore();
}

} // namespace

void LarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (element == PE_FrameFocusRect) {
        if (option->state & State_KeyboardFocusChange) drawRing(*painter, *option, option->rect);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // A text field shows its focus however it got it: the text cursor alone is too thin to find.
    if (element == PE_PanelLineEdit && (option->state & State_HasFocus)) {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (frame && frame->lineWidth > 0) drawRing(*painter, *option, option->rect);
    }
}

void LarkStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if ((element == CE_PushButtonBevel || element == CE_TabBarTabShape) && keyboardFocus(*option)) {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        // A flat button draws no bevel: its focus is its own (a link's frame).
        if (button && (button->features & QStyleOptionButton::Flat)) return;
        drawRing(*painter, *option, option->rect);
    }
}

void LarkStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox && keyboardFocus(*option)) drawRing(*painter, *option, option->rect);
}

QSize LarkStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const {
    QSize made = QProxyStyle::sizeFromContents(type, option, size, widget);
    // Half an "m" more on each side of a label.
    if (type == CT_PushButton && option)
        made.rwidth() += option->fontMetrics.horizontalAdvance(QLatin1Char('m'));
    return made;
}

} // namespace lark
