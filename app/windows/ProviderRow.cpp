/*
 * Implements a provider's row as a radio button that paints itself. QAbstractButton supplies the
 * checked state, the clicks and the keyboard, child labels in a layout supply the text, and
 * paintEvent draws the card, the focus ring and the mark around them. Price, saved key and choice
 * are pushed in from outside.
 */
#include "app/windows/ProviderRow.h"

#include "app/windows/WindowStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lark {

using namespace WindowStyle;

namespace {

// The texts start at 8 + 14 + 8 = 30 pixels: the inset, the mark, and the inset again.
constexpr int inset = 8;
constexpr int markSize = 14;

} // namespace

ProviderRow::ProviderRow(const ProviderChoice& choice, QWidget* parent)
    : QAbstractButton(parent)
    , provider_(choice.provider) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setCheckable(true);
    // Groups the row with its siblings under the same parent: checking one unchecks the others.
    setAutoExclusive(true);
    setAccessibleName(displayName(provider_));

    auto* layout = new QVBoxLayout(this);
    // Room on the left for the radio mark, which paintEvent draws.
    layout->setContentsMargins(inset + markSize + inset, inset, inset, inset);
    layout->setSpacing(1);

    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    auto* name = plainLabel(displayName(provider_), this, false);
    setLook(*name, textFont(bodySize, true));
    line->addWidget(name);
    price_ = plainLabel(QString(), this, false);
    setLook(*price_, textFont(captionSize), secondary(*this));
    line->addWidget(price_);
    keySavedLabel_ = plainLabel(QString::fromUtf8("\u2714 key saved"), this, false);
    setLook(*keySavedLabel_, textFont(caption2Size), success());
    keySavedLabel_->hide();
    line->addWidget(keySavedLabel_);
    line->addStretch(1);
    layout->addLayout(line);

    auto* blurb = plainLabel(choice.blurb, this);
    setLook(*blurb, textFont(captionSize), secondary(*this));
    layout->addWidget(blurb);

    // The labels only show; clicks anywhere go to the row.
    for (QLabel* label : findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Among siblings, Qt ignores false on the row that is checked. To move the choice, pass true to
// the new row.
void ProviderRow::setChosen(bool chosen) {
    setChecked(chosen);
}

void ProviderRow::setPrice(const QString& price) {
    price_->setText(price);
    price_->setVisible(!price.isEmpty());
}

void ProviderRow::setKeySaved(bool saved) {
    keySaved_ = saved;
    keySavedLabel_->setVisible(saved);
}

QSize ProviderRow::sizeHint() const {
    return layout()->sizeHint();
}

QSize ProviderRow::minimumSizeHint() const {
    return layout()->minimumSize();
}

void ProviderRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor border = isChecked() ? accent : secondary(*this);
    if (!isChecked()) border.setAlphaF(0.25f);

    QPainterPath shape;
    // Half a pixel inwards puts the one-pixel outline on pixel centres, so it stays sharp and
    // inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (isChecked()) {
        QColor fill = accent;
        fill.setAlphaF(0.1f);
        painter.fillPath(shape, fill);
    }
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
    if (hasFocus()) {
        // Thicker than the checked card's own border, so the focus shows on it too.
        QPainterPath ring;
        // A pen 3 wide centred 1.5 from the edge covers pixels 0 to 3. The radius drops from 8 to
        // 7 to follow the card's corner.
        ring.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
        painter.setPen(QPen(accent, 3));
        painter.drawPath(ring);
    }

    // The radio mark, level with the provider's name.
    const QRectF mark(inset, inset + 2, markSize, markSize);
    painter.setPen(QPen(isChecked() ? accent : secondary(*this), 1.5));
    painter.setBrush(Qt::NoBrush);
    // The ring is 14 - 2 = 12 across and the dot below 14 - 8 = 6, both on the same centre.
    painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(mark.adjusted(4, 4, -4, -4));
    }
}

} // namespace lark
