#pragma once

#include "app/windows/OnboardingServices.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace lark {

class ModelStep;

// The onboarding window: the step on screen (Welcome, Permissions, Model) above a row of "Back", the
// step counter and "Continue" or "Skip for now". Return belongs to the window, not to a default
// button: it continues on the first two steps and is the Model step's on the last, so it can never
// fire "Finish" from the key field. Fixed size, above ordinary windows.
class OnboardingView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize fixedSize{560, 640};
    static constexpr int stepCount = 3;

    // `close` ends onboarding's window once it is finished or skipped.
    OnboardingView(OnboardingServices& services, std::function<void()> close, QWidget* parent = nullptr);

    // 0 Welcome, 1 Permissions, 2 Model.
    int step() const { return step_; }
    void goBack();
    void goOn();
    // Straight to the Model step, where the API key goes.
    void showModelStep();
    // "Skip for now" and the Model step's "Finish": onboarding is done, and the window closes.
    void finish();

    QWidget* stepView() { return stepView_; }
    // Null unless the Model step is on screen.
    ModelStep* modelStep();
    QPushButton* backButton() { return back_; }
    QPushButton* continueButton() { return continue_; }
    QPushButton* skipButton() { return skip_; }
    QLabel* counter() { return counter_; }

    // "Step 2 of 3"
    static QString counterText(int step);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showStep();
    void showSkip();

    OnboardingServices& services_;
    std::function<void()> close_;
    int step_ = 0;
    QWidget* stepHost_ = nullptr;
    QWidget* stepView_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* skip_ = nullptr;
    QLabel* counter_ = nullptr;
};

} // namespace lark
