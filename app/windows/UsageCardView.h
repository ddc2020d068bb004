#pragma once

#include "kit/keys/Keychain.h"
#include "kit/usage/UsageDashboard.h"

#include <QGroupBox>
#include <QPointer>
#include <QUrl>

#include <functional>

class QVBoxLayout;

namespace lark {

class AdminKeyRow;

// One provider's card: its name, the "ACTIVE MODEL" badge, the link to its web dashboard, the account's
// usage (or why there is none, with the admin-key field where one is missing) and this device's rows.
// A card keeps its admin-key field, and what is typed in it, while the card is updated.
class UsageCardView : public QGroupBox {
    Q_OBJECT

public:
    // `keychain` must outlive the thread pool's tasks; `openURL` opens a web address in the browser.
    UsageCardView(UsageProvider provider, Keychain& keychain, std::function<void(const QUrl&)> openURL,
                  QWidget* parent = nullptr);

    UsageProvider provider() const { return provider_; }
    void setCard(const UsageDashboard::Card& card);

signals:
    // An admin key was stored on this card.
    void adminKeySaved();

private:
    void showAccount(const UsageDashboard::Card& card);
    void showLocal(const UsageDashboard::Card& card);

    UsageProvider provider_;
    Keychain& keychain_;
    QWidget* badge_;
    QVBoxLayout* account_;
    QVBoxLayout* local_;
    QPointer<AdminKeyRow> adminKeyRow_;
};

} // namespace lark
