#include "app/windows/WindowStyle.h"

#include <QApplication>
#include <QPalette>

namespace lark::WindowStyle {

QFont textFont(double size, bool bold) {
    QFont made = QApplication::font();
    if (made.pointSizeF() > 0)
        made.setPointSizeF(made.pointSizeF() * size / bodySize);
    else
        made.setPixelSize(qRound(made.pixelSize() * size / bodySize));
    made.setBold(bold);
    return made;
}

QColor secondary(const QWidget& widget) {
    return widget.palette().color(QPalette::PlaceholderText);
}

QColor success() {
    return QColor(0x1e, 0x9e, 0x3e);
}

QColor failure() {
    return QColor(0xd0, 0x30, 0x2a);
}

QColor warning() {
    return QColor(0xe0, 0x7b, 0x00);
}

QLabel* plainLabel(const QString& text, QWidget* parent, bool wrap) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    return label;
}

void setLook(QLabel& label, const QFont& font, const QColor& color) {
    label.setFont(font);
    if (!color.isValid()) return;
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

QIcon themeIcon(const QStringList& names, QStyle::StandardPixmap fallback) {
    for (const QString& name : names)
        if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    return QApplication::style()->standardIcon(fallback);
}

} // namespace lark::WindowStyle
