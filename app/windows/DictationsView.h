#pragma once

#include "app/controller/MainWindowModel.h"
#include "app/platform/DesktopOpener.h"
#include "app/windows/DictationRow.h"
#include "app/windows/KeptAudioPlayer.h"
#include "kit/history/HistoryStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include <optional>

namespace lark {

// The Dictations section: a search field and "Clear All" above the history, newest first, one row per
// dictation, or a placeholder when nothing is there or nothing matches. Carries out the main window's
// requests to reveal a dictation.
class DictationsView : public QWidget {
    Q_OBJECT

public:
    DictationsView(HistoryStore& history, MainWindowModel& model, KeptAudioPlayer& player,
                   DesktopOpener& opener, QWidget* parent = nullptr);

    QLineEdit* searchField() { return search_; }
    QPushButton* clearAllButton() { return clearAll_; }
    QListWidget* list() { return list_; }
    bool showsPlaceholder() const;
    QString placeholderTitle() const { return placeholderTitle_->text(); }
    QString placeholderDescription() const { return placeholderDescription_->text(); }
    // The rows the search lets through, in order.
    QList<DictationRow*> shownRows() const;
    DictationRow* row(const QUuid& id) const;
    const std::optional<QUuid>& selection() const { return selection_; }

    // Whether `text` contains `search`, ignoring case as the user's language does.
    static bool matches(const QString& text, const QString& search);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildRows();
    // Gives each row the height its wrapped text needs at the list's width.
    void fitRows();
    void applySearch();
    void reveal();

    HistoryStore& history_;
    MainWindowModel& model_;
    KeptAudioPlayer& player_;
    DesktopOpener& opener_;
    QLineEdit* search_ = nullptr;
    QPushButton* clearAll_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QListWidget* list_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QLabel* placeholderTitle_ = nullptr;
    QLabel* placeholderDescription_ = nullptr;
    std::optional<QUuid> selection_;
};

} // namespace lark
