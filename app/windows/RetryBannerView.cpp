/*
 * Shows one banner as a tinted strip with an icon, a message and a button to hide it. Everything
 * is set up in the constructor from a copy of the banner, so a changed banner needs a new view.
 * The button only runs the callback; taking the strip away is left to whoever supplied it.
 */
#include "app/windows/RetryBannerView.h"

#include "app/windows/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>

namespace lark {

namespace {
const QColor orange(0xFF, 0x95, 0x00);
const QColor green(0x34, 0xC7, 0x59);

// The parent owns the returned widget. Its object name tells which kind was made.
QWidget* makeIcon(RetryBanner::Kind kind, QWidget* parent) {
    if (kind == RetryBanner::Kind::retrying) {
        auto* spinner = new QProgressBar(parent);
        spinner->setRange(0, 0); // busy, without a measure
        spinner->setTextVisible(false);
        spinner->setFixedSize(32, 8);
        spinner->setObjectName(QStringLiteral("spinner"));
        spinner->setAccessibleName(QStringLiteral("Retrying"));
        return spinner;
    }
    auto* icon = new QLabel(parent);
    const bool failed = kind == RetryBanner::Kind::failed;
    const QIcon symbol = symbolIcon(failed ? QStringLiteral("exclamationmark.triangle.fill")
                                           : QStringLiteral("checkmark.circle.fill"));
    // Without a symbol, a text glyph stands in, and only then is the colour set here.
    if (!symbol.isNull()) {
        icon->setPixmap(symbol.pixmap(16, 16));
    } else {
        icon->setText(failed ? QStringLiteral("⚠") : QStringLiteral("✓"));
        QPalette palette = icon->palette();
        palette.setColor(QPalette::WindowText, failed ? orange : green);
        icon->setPalette(palette);
    }
    icon->setObjectName(failed ? QStringLiteral("failedIcon") : QStringLiteral("recoveredIcon"));
    return icon;
}
} // namespace

RetryBannerView::RetryBannerView(const RetryBanner& banner, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , banner_(banner) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(makeIcon(banner_.kind, this), 0, Qt::AlignVCenter);

    message_ = new QLabel(banner_.message, this);
    // Otherwise QLabel guesses the format and could render tags in a message as markup.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(message_, 1, Qt::AlignVCenter);

    dismiss_ = new QToolButton(this);
    dismiss_->setAutoRaise(true);
    const QIcon close = symbolIcon(QStringLiteral("xmark"));
    if (close.isNull())
        dismiss_->setText(QStringLiteral("✕"));
    else
        dismiss_->setIcon(close);
    dismiss_->setToolTip(QStringLiteral("Hide this message"));
    dismiss_->setAccessibleName(QStringLiteral("Hide this message"));
    // The callback is moved into the connection and may be empty, hence the check on each click.
    connect(dismiss_, &QToolButton::clicked, this, [dismiss = std::move(dismiss)] {
        if (dismiss) dismiss();
    });
    row->addWidget(dismiss_, 0, Qt::AlignVCenter);
}

// Only a failure is orange, at 15% opacity; retrying and recovered share the highlight colour at
// 12%.
QColor RetryBannerView::tint() const {
    QColor color = banner_.kind == RetryBanner::Kind::failed ? orange : palette().color(QPalette::Highlight);
    color.setAlphaF(banner_.kind == RetryBanner::Kind::failed ? 0.15f : 0.12f);
    return color;
}

void RetryBannerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tint());
}

} // namespace lark
