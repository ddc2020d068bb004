#pragma once

#include "app/windows/HistoryListModel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QCheckBox;
class QListView;
class QPushButton;

namespace lark {

class Defaults;
class FocusWheelComboBox;

// The settings' History tab: the switch that keeps the audio of recent dictations, how long
// dictations are kept, "Clear All", and every stored dictation, its text cut after three lines, with a
// button that copies it whole (from the keyboard: Ctrl+C or the row's menu). Main thread only.
class HistorySettings : public QWidget {
    Q_OBJECT

public:
    static constexpr int textLines = 3;

    // `defaults` holds the keep-audio switch.
    HistorySettings(HistoryStore& history, Defaults& defaults, QWidget* parent = nullptr);

    // The retention choices in picker order: days (0 keeps forever) and title.
    static const QList<std::pair<qint64, QString>>& retentionChoices();
    // The line under a dictation: its date, then " → " and the application, or "  (not inserted)".
    static QString detailLine(const HistoryEntry& entry);

    // The dictations as listed, newest first.
    QListView* list() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshRetention();
    void refreshClearAll();
    void setKeepAudio(bool keep);
    // A menu of the row's one action, Copy, at `at` (global).
    void openRowMenu(const QModelIndex& index, const QPoint& at);

    HistoryStore& history_;
    Defaults& defaults_;
    QCheckBox* keepAudio_;
    FocusWheelComboBox* retention_;
    QPushButton* clearAll_;
    HistoryListModel rows_;
    QListView* list_;
};

} // namespace lark
