/*
 * Puts the cards of a UsageDashboard on screen and keeps them in step with it. refresh() hands the
 * dashboard the selected model. Its two signals both lead to showCards, which reads the whole
 * state again, picks one of three pages and matches the card views to the cards by provider.
 * cardViews_ carries the views from one call to the next.
 */
#include "app/windows/UsageSection.h"

#include "app/windows/AccessibleRole.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"
#include "app/windows/UsageCardView.h"
#include "app/windows/UsageViewStyle.h"
#include "kit/usage/UsageClient.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lark {

using namespace UsageViewStyle;

namespace {

QWidget* emptyState(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("noKeys"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    const QIcon icon = symbolIcon(QStringLiteral("chart.bar"));
    // Where the symbol has no icon the page is built from its two texts alone.
    if (!icon.isNull()) {
        auto* image = new QLabel(page);
        image->setPixmap(icon.pixmap(40, 40));
        image->setAlignment(Qt::AlignCenter);
        layout->addWidget(image);
    }
    QLabel* title = plainLabel(QStringLiteral("No API keys yet"), page);
    title->setFont(scaled(page, 1.3, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    QLabel* description = plainLabel(
        QStringLiteral("Add a provider key in Settings → Models and its usage will show up here."), page);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    setTextColor(description, secondary(page));
    layout->addWidget(description);
    layout->addStretch(1);
    return page;
}

} // namespace

// The dashboard is built from services_, not from the parameter, which has been moved from by
// then. This relies on services_ being declared before dashboard_ in the class.
UsageSection::UsageSection(Services services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
    , dashboard_(UsageDashboard::Services{
          services_.keychain, services_.ledger,
          UsageDashboard::fetchWith(UsageClient(services_.http, services_.clock)), services_.clock}) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    QLabel* title = plainLabel(QStringLiteral("This month"), this);
    title->setFont(caption(this));
    setTextColor(title, secondary(this));
    header->addWidget(title);
    header->addStretch(1);
    auto* refreshButton = new QPushButton(symbolIcon(QStringLiteral("arrow.triangle.2.circlepath")),
                                          QStringLiteral("Refresh"), this);
    refreshButton->setObjectName(QStringLiteral("refresh"));
    // Keeps Return from pressing Refresh should the section ever stand in a dialog.
    refreshButton->setAutoDefault(false);
    connect(refreshButton, &QPushButton::clicked, this, &UsageSection::refresh);
    header->addWidget(refreshButton);
    layout->addLayout(header);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    setAccessibleRole(*line, QAccessible::Separator);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    keyringNotice_ = plainLabel(
        QStringLiteral(
            "The keyring is unavailable or locked, so the API keys can't be read. Unlock it and press "
            "Refresh."),
        this);
    keyringNotice_->setObjectName(QStringLiteral("keyringNotice"));
    keyringNotice_->setWordWrap(true);
    keyringNotice_->setContentsMargins(12, 12, 12, 0);
    setTextColor(keyringNotice_, warning(this));
    keyringNotice_->hide();
    layout->addWidget(keyringNotice_);

    pages_ = new QStackedWidget(this);
    // Until the keyring has answered for the first time there is nothing to say.
    blankPage_ = new QWidget(pages_);
    pages_->addWidget(blankPage_);
    emptyPage_ = emptyState(pages_);
    pages_->addWidget(emptyPage_);

    auto* cards = new QWidget;
    cardList_ = new QVBoxLayout(cards);
    cardList_->setContentsMargins(12, 12, 12, 12);
    cardList_->setSpacing(12);
    // The stretch stays last and holds the cards at the top. showCards inserts at positions from 0
    // up to the number of cards, so each view lands above it.
    cardList_->addStretch(1);
    cardsPage_ = SettingsForm::scrolled(cards, pages_, QStringLiteral("Usage"));
    pages_->addWidget(cardsPage_);
    layout->addWidget(pages_, 1);

    // Both signals are needed: the keyring's state alone can change the notice and the page while
    // the cards stay the same.
    connect(&dashboard_, &UsageDashboard::cardsChanged, this, &UsageSection::showCards);
    connect(&dashboard_, &UsageDashboard::keyringChanged, this, &UsageSection::showCards);
    // A hidden section skips the change, because showEvent refreshes anyway when it is next shown.
    connect(&services_.state, &AppState::selectedModelIDChanged, this, [this] {
        if (isVisible()) refresh();
    });
    // Sets the page and the notice from the dashboard's starting state, before any signal arrives.
    showCards();
}

void UsageSection::refresh() {
    dashboard_.refresh(services_.state.selectedModelID());
}

void UsageSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again by the window (not merely restored from minimised): the figures may be stale.
    if (!event->spontaneous()) refresh();
}

void UsageSection::showCards() {
    const QList<UsageDashboard::Card>& cards = dashboard_.cards();
    const bool keyringUnavailable = dashboard_.keyring() == UsageDashboard::KeyringState::unavailable;
    // The notice is set apart from the page, so it can stand above cards that are still listed.
    keyringNotice_->setVisible(keyringUnavailable);
    if (!cards.isEmpty())
        pages_->setCurrentWidget(cardsPage_);
    else if (dashboard_.keyring() == UsageDashboard::KeyringState::available)
        pages_->setCurrentWidget(emptyPage_);
    else
        pages_->setCurrentWidget(blankPage_);

    // Cards keep their view, and what is typed in it, while their provider stays on the dashboard.
    QMap<UsageProvider, UsageCardView*> kept;
    for (qsizetype index = 0; index < cards.size(); ++index) {
        const UsageDashboard::Card& card = cards[index];
        // take() removes the view from cardViews_, so what is left after the loop belongs to
        // providers no longer listed. With views for A and B and cards for B and C, B is taken, C
        // is made and A is left over.
        UsageCardView* view = cardViews_.take(card.provider);
        if (!view) {
            view =
                new UsageCardView(card.provider, services_.keychain, services_.openURL, cardsPage_->widget());
            // Connected only where the view is made, so a kept view doesn't refresh several times
            // for one saved key.
            connect(view, &UsageCardView::adminKeySaved, this, &UsageSection::refresh);
        }
        view->setCard(card);
        // Taking the view out and inserting it at its card's index moves a kept view when the
        // order changes. A new view isn't in the layout yet, and removing it does nothing.
        cardList_->removeWidget(view);
        cardList_->insertWidget(int(index), view);
        view->show();
        kept.insert(card.provider, view);
    }
    for (UsageCardView* gone : std::as_const(cardViews_)) {
        // Hidden at once because deleteLater waits for the event loop. The delay also keeps a view
        // alive if its own signal led to this call.
        gone->hide();
        gone->deleteLater();
    }
    cardViews_ = kept;
}

} // namespace lark
