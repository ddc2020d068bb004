#pragma once

#include "app/controller/AppState.h"
#include "kit/keys/Keychain.h"
#include "kit/net/HttpClient.h"
#include "kit/platform/Clock.h"
#include "kit/storage/UsageLedger.h"
#include "kit/usage/UsageDashboard.h"

#include <QMap>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace lark {

class UsageCardView;

// The main window's Usage section: a header with "Refresh" and one card per provider whose key is
// stored. It refreshes when it is shown, when the selected speech model changes while it is shown, on
// "Refresh", and after an admin key was stored on a card.
class UsageSection : public QWidget {
    Q_OBJECT

public:
    struct Services {
        AppState& state; // the selected speech model
        // Read and written on the thread pool: must outlive its tasks.
        Keychain& keychain;
        UsageLedger& ledger;
        // Used on the thread pool: must outlive its tasks.
        HttpClient& http;
        // Opens a provider's web dashboard (https) in the desktop's browser.
        std::function<void(const QUrl&)> openURL;
        const Clock& clock = Clock::system();
    };

    explicit UsageSection(Services services, QWidget* parent = nullptr);

    UsageDashboard& dashboard() { return dashboard_; }
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showCards();

    Services services_;
    UsageDashboard dashboard_;
    QLabel* keyringNotice_;
    QStackedWidget* pages_;
    QWidget* blankPage_;
    QWidget* emptyPage_;
    QScrollArea* cardsPage_;
    QVBoxLayout* cardList_;
    QMap<UsageProvider, UsageCardView*> cardViews_;
};

} // namespace lark
