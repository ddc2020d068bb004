#include "app/windows/OnboardingView.h"

#include "app/platform/WindowOpeners.h"
#include "app/windows/AccessibleRole.h"
#include "app/windows/ModelStep.h"
#include "app/windows/PermissionsStep.h"
#include "app/windows/WelcomeStep.h"
#include "app/windows/WindowPlacement.h"
#include "app/windows/WindowStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace lark {

using namespace WindowStyle;

OnboardingView::OnboardingView(OnboardingServices& services, std::function<void()> close, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint)
    , services_(services)
    , close_(std::move(close)) {
    setAccessibleRole(*this, QAccessible::Window);
    showFocusAtOnce(*this);
    setPalette(WindowStyle::readablePalette(palette()));
    closeOnEscape(*this);
    setWindowTitle(QStringLiteral("Welcome to Wordlark"));
    setFixedSize(fixedSize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    stepHost_ = new QWidget(this);
    auto* hostLayout = new QVBoxLayout(stepHost_);
    hostLayout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(stepHost_, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    setAccessibleRole(*line, QAccessible::Separator);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* navigation = new QHBoxLayout;
    navigation->setContentsMargins(16, 16, 16, 16);
    back_ = new QPushButton(QStringLiteral("Back"), this);
    connect(back_, &QPushButton::clicked, this, &OnboardingView::goBack);
    navigation->addWidget(back_);
    navigation->addStretch(1);
    counter_ = plainLabel(QString(), this, false);
    setLook(*counter_, textFont(captionSize), secondary(*this));
    navigation->addWidget(counter_);
    navigation->addStretch(1);
    continue_ = new QPushButton(QStringLiteral("Continue"), this);
    connect(continue_, &QPushButton::clicked, this, &OnboardingView::goOn);
    navigation->addWidget(continue_);
    skip_ = new QPushButton(QStringLiteral("Skip for now"), this);
    connect(skip_, &QPushButton::clicked, this, &OnboardingView::finish);
    navigation->addWidget(skip_);
    layout->addLayout(navigation);

    // One size for every step, the largest any of them needs at this font: each is built once, from
    // the last, and the window grows to it before the first is shown.
    for (step_ = stepCount - 1; step_ > 0; --step_)
        showStep();
    showStep();
}

QString OnboardingView::counterText(int step) {
    return QStringLiteral("Step ") + QString::number(step + 1) + QStringLiteral(" of ") +
           QString::number(stepCount);
}

ModelStep* OnboardingView::modelStep() {
    return qobject_cast<ModelStep*>(stepView_);
}

void OnboardingView::goBack() {
    if (step_ < 1) return;
    --step_;
    showStep();
}

void OnboardingView::goOn() {
    if (step_ > 1) return;
    ++step_;
    showStep();
}

void OnboardingView::showModelStep() {
    if (step_ == stepCount - 1) return;
    step_ = stepCount - 1;
    showStep();
}

void OnboardingView::finish() {
    services_.defaults.setBoolean(onboardedKey, true);
    close_();
}

void OnboardingView::showStep() {
    // Each step is built anew when it comes on screen, so it starts from what holds now.
    if (stepView_) {
        stepView_->hide();
        stepView_->deleteLater();
    }
    switch (step_) {
    case 0:
        stepView_ = new WelcomeStep(services_.state, stepHost_);
        break;
    case 1:
        stepView_ = new PermissionsStep(services_, stepHost_);
        break;
    default: {
        auto* model = new ModelStep(
            services_, [this] { finish(); }, stepHost_);
        // One button ends onboarding: "Skip for now" only while "Finish" cannot.
        connect(model, &ModelStep::canFinishChanged, this, &OnboardingView::showSkip);
        stepView_ = model;
        break;
    }
    }
    stepHost_->layout()->addWidget(stepView_);
    stepView_->show();

    back_->setVisible(step_ >= 1);
    continue_->setVisible(step_ <= 1);
    showSkip();
    counter_->setText(counterText(step_));
    // Grows for a step that needs more room at a large font, and keeps that size for the others.
    fixSizeToContent(*this, size().expandedTo(fixedSize));
}

void OnboardingView::showSkip() {
    const ModelStep* model = step_ > 1 ? modelStep() : nullptr;
    skip_->setVisible(model && !model->canFinish());
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (step_ <= 1) {
        goOn();
        return;
    }
    if (ModelStep* model = modelStep()) model->handleReturn();
}

} // namespace lark
