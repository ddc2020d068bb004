/*
 * Shows one provider's usage as a card. The constructor builds the lasting header and two empty
 * layouts, one for the account and one for this device; setCard then sets the badge and rebuilds
 * both layouts from the card it is given. Rows, labels and dividers are thrown away at each
 * update. The admin-key row alone is carried over while the card still wants it, so that
 * half-typed text survives a refresh.
 */
#include "app/windows/UsageCardView.h"

#include "app/windows/AccessibleRole.h"
#include "app/windows/AdminKeyRow.h"
#include "app/windows/Symbols.h"
#include "app/windows/UsageRowView.h"
#include "app/windows/UsageViewStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace lark {

using namespace UsageViewStyle;

namespace {

// Removes and deletes every item of a layout, except `keep`, which is only taken out.
void clear(QLayout* layout, QWidget* keep = nullptr) {
    // takeAt hands the item over, and deleting an item does not delete its widget, so both have to
    // be dealt with here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && widget != keep) {
            // deleteLater waits for the event loop. Without hiding, the old widget could still be
            // painted among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // For a nested layout the item is the layout itself: it is emptied first, then deleted
        // below.
        if (QLayout* inner = item->layout()) clear(inner, keep);
        delete item;
    }
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    setAccessibleRole(*line, QAccessible::Separator);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Wraps, as messages can be longer than the card is wide.
QLabel* captionLabel(const QString& text, QWidget* parent, const QColor& color,
                     QFont::Weight weight = QFont::Normal) {
    QLabel* label = plainLabel(text, parent);
    label->setFont(caption(parent, weight));
    label->setWordWrap(true);
    setTextColor(label, color);
    return label;
}

} // namespace

UsageCardView::UsageCardView(UsageProvider provider, Keychain& keychain,
                             std::function<void(const QUrl&)> openURL, QWidget* parent)
    : QGroupBox(parent)
    , provider_(provider)
    , keychain_(keychain) {
    setObjectName(QStringLiteral("usageCard-") + rawValue(provider));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(6, 6, 6, 6);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel* name = plainLabel(displayName(provider), this);
    name->setFont(headline(this));
    header->addWidget(name);

    QLabel* badge = plainLabel(QStringLiteral("ACTIVE MODEL"), this);
    badge->setObjectName(QStringLiteral("activeBadge"));
    badge->setFont(smallCaption(this));
    const QColor tint = accent(this);
    QColor fill = tint;
    fill.setAlphaF(0.15f);
    // The badge's text on its own tint over the card; the link on the card.
    const QColor card = WindowStyle::surface(*this);
    // The tint is see-through, so contrast is measured against the colour it makes over the card,
    // not against the tint alone.
    const QColor badgeText = WindowStyle::readable(tint, WindowStyle::drawnOver(fill, card));
    badge->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 7px;"
                       " padding: 2px 6px; }")
            .arg(badgeText.name())
            .arg(fill.red())
            .arg(fill.green())
            .arg(fill.blue())
            .arg(fill.alphaF()));
    badge_ = badge;
    header->addWidget(badge);
    header->addStretch(1);

    auto* link = new QPushButton(QStringLiteral("Web dashboard"), this);
    link->setObjectName(QStringLiteral("webDashboard"));
    link->setFlat(true);
    link->setAutoDefault(false);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(caption(this));
    // Flat, so it draws no focus of its own: a frame shows it.
    WindowStyle::setFocusFrame(*link, "QPushButton",
                               QStringLiteral("color: %1; padding: 0 2px; background: transparent;")
                                   .arg(WindowStyle::readable(tint, card).name()));
    // The function moves into the click handler, so the constructor must not use openURL after
    // this. An empty one makes the click do nothing.
    connect(link, &QPushButton::clicked, this, [openURL = std::move(openURL), provider] {
        if (openURL) openURL(dashboardURL(provider));
    });
    header->addWidget(link);
    layout->addLayout(header);

    // Both layouts stay empty until the first setCard.
    account_ = new QVBoxLayout;
    account_->setSpacing(8);
    layout->addLayout(account_);
    local_ = new QVBoxLayout;
    local_->setSpacing(8);
    layout->addLayout(local_);
}

void UsageCardView::setCard(const UsageDashboard::Card& card) {
    badge_->setVisible(card.isActive);
    showAccount(card);
    showLocal(card);
}

void UsageCardView::showAccount(const UsageDashboard::Card& card) {
    // The field is wanted only when there is no account state to show and the card says a key is
    // needed.
    const bool wantsAdminKey =
        card.account.kind == UsageDashboard::AccountState::Kind::none && card.needsAdminKey;
    // The kept row is only taken out of the layout, neither hidden nor deleted, and is added again
    // below. With no row yet the pointer is null and nothing is spared.
    clear(account_, wantsAdminKey ? adminKeyRow_.data() : nullptr);
    // The row was only marked for deletion, so the QPointer would still point at it until the
    // event loop runs. Another setCard before then would put the dying row back.
    if (!wantsAdminKey) adminKeyRow_.clear();

    switch (card.account.kind) {
    case UsageDashboard::AccountState::Kind::loaded: {
        const AccountUsage& usage = card.account.usage;
        if (usage.isEmpty())
            account_->addWidget(
                captionLabel(QStringLiteral("No account usage this month."), this, secondary(this)));
        // The summary rows come first, then those for each model.
        for (const AccountUsage::Row& row : usage.summary + usage.perModel)
            account_->addWidget(new UsageRowView(row, this));
        break;
    }
    case UsageDashboard::AccountState::Kind::failed: {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* icon = new QLabel(this);
        // The icon is a little larger than the text: a 10 point caption gives 14 by 14.
        const int size = caption(this).pointSize() + 4;
        icon->setPixmap(symbolIcon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(size, size));
        line->addWidget(icon, 0, Qt::AlignTop);
        QLabel* text = captionLabel(QStringLiteral("Couldn't fetch account usage — ") + card.account.message,
                                    this, warning(this));
        text->setObjectName(QStringLiteral("accountFailure"));
        line->addWidget(text, 1);
        account_->addLayout(line);
        break;
    }
    case UsageDashboard::AccountState::Kind::loading: {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* spinner = new QProgressBar(this);
        // An empty range turns the bar into a busy indicator, as the time left is unknown.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(48, 8);
        line->addWidget(spinner);
        line->addWidget(captionLabel(QStringLiteral("Fetching account usage…"), this, secondary(this)), 1);
        account_->addLayout(line);
        break;
    }
    case UsageDashboard::AccountState::Kind::none: {
        // The note is shown with or without the key field, which goes beneath it.
        QLabel* text = captionLabel(note(card.provider), this, secondary(this));
        text->setObjectName(QStringLiteral("providerNote"));
        account_->addWidget(text);
        if (!wantsAdminKey) break;
        // Made and connected once. A row kept from the last update skips this, so one save does
        // not send adminKeySaved twice.
        if (!adminKeyRow_) {
            adminKeyRow_ = new AdminKeyRow(card.provider, keychain_, this);
            connect(adminKeyRow_, &AdminKeyRow::saved, this, &UsageCardView::adminKeySaved);
        }
        account_->addWidget(adminKeyRow_);
        break;
    }
    }
}

void UsageCardView::showLocal(const UsageDashboard::Card& card) {
    clear(local_);
    // With rows, they are listed. With none, the "nothing dictated" line appears only if the
    // account part has no state either; when that is loading, loaded or failed, this part stays
    // empty.
    if (!card.localRows.isEmpty()) {
        local_->addWidget(divider(this));
        local_->addWidget(
            captionLabel(QStringLiteral("Sent from this device"), this, secondary(this), QFont::Medium));
        for (const AccountUsage::Row& row : card.localRows)
            local_->addWidget(new UsageRowView(row, this));
    } else if (card.account.kind == UsageDashboard::AccountState::Kind::none) {
        local_->addWidget(divider(this));
        local_->addWidget(captionLabel(QStringLiteral("Nothing dictated from this device this month."), this,
                                       tertiary(this)));
    }
}

} // namespace lark
