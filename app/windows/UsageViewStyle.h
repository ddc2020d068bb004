#pragma once

#include "app/windows/WindowStyle.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QWidget>

// The type and colours of the Usage section's views, derived from the desktop's own font and palette.
namespace lark::UsageViewStyle {

inline QFont scaled(const QWidget* widget, double factor, QFont::Weight weight = QFont::Normal) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

inline QFont caption(const QWidget* widget, QFont::Weight weight = QFont::Normal) {
    return scaled(widget, 0.85, weight);
}
inline QFont smallCaption(const QWidget* widget) {
    return scaled(widget, 0.75, QFont::Bold);
}
inline QFont callout(const QWidget* widget) {
    return scaled(widget, 0.95);
}
inline QFont headline(const QWidget* widget) {
    return scaled(widget, 1.0, QFont::DemiBold);
}

inline QColor secondary(const QWidget* widget) {
    return WindowStyle::secondary(*widget);
}
// Fainter than secondary where the background leaves room, never below a readable contrast.
inline QColor tertiary(const QWidget* widget) {
    QColor color = widget->palette().color(QPalette::PlaceholderText);
    color.setAlphaF(color.alphaF() * 0.6f);
    return WindowStyle::readable(color, WindowStyle::surface(*widget));
}
// The selection's colour, for marks and fills; text in it is made readable where it is drawn.
inline QColor accent(const QWidget* widget) {
    return widget->palette().color(QPalette::Highlight);
}
inline QColor warning(const QWidget* widget) {
    return WindowStyle::warning(WindowStyle::surface(*widget));
}

inline void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// A label for data or a fixed text: never read as rich text, so "a < b" or "<b>" shows as written.
inline QLabel* plainLabel(const QString& text, QWidget* parent = nullptr) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace lark::UsageViewStyle
