#pragma once

#include "app/controller/RetryBanner.h"

#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace lark {

// The strip above the main window's section that tells about a dictation being retried, one that
// failed and waits, or earlier ones that came through: an icon by kind, the message, and a button
// that hides it.
class RetryBannerView : public QWidget {
    Q_OBJECT

public:
    RetryBannerView(const RetryBanner& banner, std::function<void()> dismiss, QWidget* parent = nullptr);

    const RetryBanner& banner() const { return banner_; }
    QColor tint() const;
    QLabel* message() { return message_; }
    QToolButton* dismissButton() { return dismiss_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RetryBanner banner_;
    QLabel* message_ = nullptr;
    QToolButton* dismiss_ = nullptr;
};

} // namespace lark
