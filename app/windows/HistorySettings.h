#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace lark {

class Defaults;
class FocusWheelComboBox;
class HistoryStore;

// The settings' History tab: the switch that keeps the audio of recent dictations, how long
// dictations are kept, "Clear All", and every stored dictation with a button that copies it. Main
// thread only.
class HistorySettings : public QWidget {
    Q_OBJECT

public:
    // `defaults` holds the keep-audio switch.
    HistorySettings(HistoryStore& history, Defaults& defaults, QWidget* parent = nullptr);

    // The retention choices in picker order: days (0 keeps forever) and title.
    static const QList<std::pair<qint64, QString>>& retentionChoices();
    // The line under a dictation: its date, then " → " and the application, or "  (not inserted)".
    static QString detailLine(const QDateTime& date, const std::optional<QString>& targetApp);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshRetention();
    // Rebuilds the rows now when the tab is on screen, else when it next shows.
    void entriesChanged();
    void refreshEntries();
    void setKeepAudio(bool keep);

    HistoryStore& history_;
    Defaults& defaults_;
    QCheckBox* keepAudio_;
    FocusWheelComboBox* retention_;
    QPushButton* clearAll_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    bool rowsOutdated_ = false;
};

} // namespace lark
