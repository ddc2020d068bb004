/*
 * Draws its text on one line, cut to the present width, and works out the cut afresh at each paint
 * and resize.
 */
#include "app/windows/ElidedLabel.h"

#include "app/windows/SettingsForm.h"

#include <QPainter>
#include <QStyle>

namespace lark {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ElidedLabel::shownText() const {
    QString line = text();
    // A line break becomes a space, so text with one counts as elided even when it fits, and gets
    // the tooltip.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return fontMetrics().elidedText(line, Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    // Only the width of "…" is required; QLabel's own hint would keep a layout from shrinking the
    // label below its text.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawn as one string by itself: never read as markup.
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(),
                          isEnabled(), shownText(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    SettingsForm::setToolTip(*this, isElided() ? text() : QString());
}

} // namespace lark
