#pragma once

#include "app/controller/MainWindowModel.h"
#include "app/platform/DesktopOpener.h"
#include "app/windows/DictationDelegate.h"
#include "app/windows/HistoryListModel.h"
#include "app/windows/KeptAudioPlayer.h"
#include "kit/history/HistoryStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QSortFilterProxyModel>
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
    QListView* list() { return list_; }
    // The rows the search lets through, in order, with HistoryListModel's roles.
    QAbstractItemModel* shown() { return &shown_; }
    DictationDelegate* delegate() { return delegate_; }
    bool showsPlaceholder() const;
    QString placeholderTitle() const { return placeholderTitle_->text(); }
    QString placeholderDescription() const { return placeholderDescription_->text(); }
    // The shown row of `id`; invalid while the search hides it, or it is not there or not listed yet.
    QModelIndex shownIndex(const QUuid& id) const;
    const std::optional<QUuid>& selection() const { return selection_; }

    // The context menu of a shown row as it would open now; the caller owns it.
    QMenu* makeContextMenu(const QModelIndex& index);
    // Opens that menu at `at` (global); the menu key and Shift+F10 open it under the current row.
    void openContextMenu(const QModelIndex& index, const QPoint& at);

    // Whether `text` contains `search`, ignoring case and how accents are encoded.
    static bool matches(const QString& text, const QString& search);
    // The empty list's description: how to dictate, and what is missing before it works.
    static QString emptyDescription(const MainWindowModel::DictationHint& hint);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Rows the search lets through: each text's search form is worked out once and kept.
    class Search final : public QSortFilterProxyModel {
    public:
        using QSortFilterProxyModel::QSortFilterProxyModel;
        void setSearch(const QString& search);
        // A row's accessible description is its line of facts.
        QVariant data(const QModelIndex& index, int role) const override;

    protected:
        bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

    private:
        QString search_;
    };

    void applySearch();
    void showListOrPlaceholder();
    void reveal();
    // Rows that come or go above the first one in sight leave it where it was, unless the list is at its
    // top, where a new dictation then shows.
    void holdScrollPosition();
    void restoreScrollPosition();

    HistoryStore& history_;
    MainWindowModel& model_;
    KeptAudioPlayer& player_;
    DesktopOpener& opener_;
    HistoryListModel rows_;
    Search shown_;
    QLineEdit* search_ = nullptr;
    QPushButton* clearAll_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QListView* list_ = nullptr;
    DictationDelegate* delegate_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QLabel* placeholderTitle_ = nullptr;
    QLabel* placeholderDescription_ = nullptr;
    std::optional<QUuid> selection_;
    QPersistentModelIndex anchor_;
    int anchorTop_ = 0;
};

} // namespace lark
