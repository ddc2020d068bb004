/*
 * Creates the onboarding view on demand and shows it either activated or merely raised, leaving
 * the keyboard where it is. Both ways go through create(), which keeps a view that already exists.
 * Closing forgets the view, so the next show builds a new one.
 */
#include "app/windows/OnboardingWindow.h"

#include "app/windows/WindowPlacement.h"

namespace lark {

// keyTests_ is declared before services_, so it already exists when services_ is given it.
OnboardingWindow::OnboardingWindow(Services services, QObject* parent)
    : QObject(parent)
    , keyTests_(services.state, services.keychain, std::move(services.testKey))
    , services_{services.state,         services.defaults,        services.keychain, services.microphone,
                services.accessibility, services.desktopSettings, services.opener,   keyTests_} {}

OnboardingWindow::~OnboardingWindow() {
    delete window_;
}

void OnboardingWindow::show() {
    create();
    window_->setAttribute(Qt::WA_ShowWithoutActivating, false);
    window_->show();
    if (window_->isMinimized()) window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

void OnboardingWindow::showKeyStep() {
    create();
    window_->showModelStep();
    // Set before show(), which acts on it. The other method sets it back, since the same view may
    // be shown either way.
    window_->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window_->show();
    if (window_->isMinimized()) window_->showNormal();
    window_->raise();
}

void OnboardingWindow::create() {
    if (window_) return;
    window_ = new OnboardingView(services_, [this] { close(); });
    centreOnScreen(*window_);
}

void OnboardingWindow::close() {
    if (!window_) return;
    OnboardingView* window = window_;
    // Cleared before the view closes, so a close() reached again from there returns at once.
    window_ = nullptr;
    window->close();
    // Finishing runs inside one of the window's own buttons: it goes once that has returned.
    window->deleteLater();
}

} // namespace lark
