#include "app/windows/HistorySettings.h"

#include "app/windows/DateText.h"
#include "app/windows/FocusWheelComboBox.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"
#include "kit/history/HistoryStore.h"
#include "kit/history/KeptAudio.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lark {

namespace {

// A dictation's text, cut after three lines with an ellipsis; what shows can be selected and copied.
class ClampedText final : public QLabel {
public:
    ClampedText(QString text, QWidget* parent)
        : QLabel(parent)
        , full_(std::move(text)) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(full_);
    }

    static constexpr int maxLines = 3;

    bool hasHeightForWidth() const override { return true; }
    // At most three lines, whatever the text shown before the cut.
    int heightForWidth(int width) const override {
        const QMargins margins = contentsMargins();
        const int lines =
            std::max(1, std::min(maxLines, lineCount(width - margins.left() - margins.right())));
        return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QString shown = clamped(contentsRect().width());
        if (shown != text()) setText(shown);
    }

private:
    QString withLineSeparators() const {
        QString text = full_;
        return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    }

    int lineCount(int width) const {
        if (width <= 0) return 1;
        QTextLayout layout(withLineSeparators(), font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        for (QTextLine line = layout.createLine(); line.isValid() && count <= maxLines;
             line = layout.createLine()) {
            line.setLineWidth(width);
            ++count;
        }
        layout.endLayout();
        return count;
    }

    QString clamped(int width) const {
        if (width <= 0) return full_;
        const QString text = withLineSeparators();
        QTextLayout layout(text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QString shown;
        for (int count = 1;; ++count) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            if (count < maxLines) {
                shown += text.mid(line.textStart(), line.textLength());
                continue;
            }
            QString rest = text.mid(line.textStart());
            if (layout.createLine().isValid()) {
                rest.replace(QChar::LineSeparator, QLatin1Char(' '));
                rest = fontMetrics().elidedText(rest, Qt::ElideRight, width);
            }
            shown += rest;
            break;
        }
        layout.endLayout();
        return shown;
    }

    QString full_;
};

} // namespace

HistorySettings::HistorySettings(HistoryStore& history, Defaults& defaults, QWidget* parent)
    : QWidget(parent)
    , history_(history)
    , defaults_(defaults) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    keepAudio_ =
        new QCheckBox(QStringLiteral("Keep audio of the last ") + QString::number(KeptAudio::maxCount) +
                          QStringLiteral(" dictations (debugging)"),
                      this);
    connect(keepAudio_, &QCheckBox::clicked, this, &HistorySettings::setKeepAudio);
    layout->addWidget(keepAudio_);
    layout->addWidget(SettingsForm::caption(
        QStringLiteral(
            "Lets you replay what you actually said when a transcript looks wrong — play it from the "
            "dictation in the library. Stays on this computer; turning it off deletes the recordings."),
        this));

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Keep dictations for"), this));
    retention_ = new FocusWheelComboBox(this);
    retention_->setObjectName(QStringLiteral("retention"));
    retention_->setAccessibleName(QStringLiteral("Keep dictations for"));
    retention_->setMinimumWidth(120);
    for (const auto& [days, title] : retentionChoices())
        retention_->addItem(title, days);
    connect(retention_, &QComboBox::activated, this,
            [this](int index) { history_.setRetentionDays(retention_->itemData(index).toLongLong()); });
    row->addWidget(retention_);
    row->addStretch(1);
    clearAll_ = new QPushButton(QStringLiteral("Clear All"), this);
    clearAll_->setAutoDefault(false); // destructive: Return never presses it
    SettingsForm::setTextColor(clearAll_, QColor(0xD7, 0x26, 0x1E));
    connect(clearAll_, &QPushButton::clicked, &history_, &HistoryStore::clear);
    row->addWidget(clearAll_);
    layout->addLayout(row);

    rows_ = new QWidget(this);
    rows_->setObjectName(QStringLiteral("historyList"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    layout->addWidget(rows_, 1);

    connect(&history_, &HistoryStore::entriesChanged, this, &HistorySettings::entriesChanged);
    connect(&history_, &HistoryStore::retentionDaysChanged, this, &HistorySettings::refreshRetention);
    keepAudio_->setChecked(KeptAudio::isEnabled(defaults_));
    refreshRetention();
    refreshEntries();
}

const QList<std::pair<qint64, QString>>& HistorySettings::retentionChoices() {
    static const QList<std::pair<qint64, QString>> choices = {
        {7, QStringLiteral("7 days")},   {30, QStringLiteral("30 days")}, {90, QStringLiteral("90 days")},
        {365, QStringLiteral("1 year")}, {0, QStringLiteral("Forever")},
    };
    return choices;
}

QString HistorySettings::detailLine(const QDateTime& date, const std::optional<QString>& targetApp) {
    return abbreviatedDateTime(date) +
           (targetApp ? QStringLiteral(" → ") + *targetApp : QStringLiteral("  (not inserted)"));
}

void HistorySettings::setKeepAudio(bool keep) {
    defaults_.setBoolean(KeptAudio::enabledKey, keep);
    // Only takes finished from now on are kept; turning it off deletes what was kept.
    if (!keep) KeptAudio::removeAll();
}

void HistorySettings::refreshRetention() {
    const QSignalBlocker blocker(retention_);
    // A period stored outside the choices shows none, and nothing is written back.
    retention_->setCurrentIndex(retention_->findData(history_.retentionDays()));
}

void HistorySettings::entriesChanged() {
    clearAll_->setEnabled(!history_.entries().isEmpty());
    // Every dictation changes the history: a hidden tab does not build its rows for each.
    if (isVisible())
        refreshEntries();
    else
        rowsOutdated_ = true;
}

void HistorySettings::refreshEntries() {
    rowsOutdated_ = false;
    clearAll_->setEnabled(!history_.entries().isEmpty());
    // Rows go later: a row's own button may be running.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const HistoryEntry& entry : history_.entries()) {
        auto* row = new QWidget(rows_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 4, 2);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(new ClampedText(entry.text, row));
        column->addWidget(SettingsForm::caption(detailLine(entry.date, entry.targetApp), row));
        line->addLayout(column, 1);
        auto* copy = new QToolButton(row);
        copy->setAutoRaise(true);
        const QIcon icon = symbolIcon(QStringLiteral("doc.on.doc"));
        copy->setIcon(icon);
        if (icon.isNull()) copy->setText(QStringLiteral("Copy"));
        copy->setToolTip(QStringLiteral("Copy"));
        copy->setAccessibleName(QStringLiteral("Copy"));
        connect(copy, &QToolButton::clicked, this, [text = entry.text] {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text);
        });
        line->addWidget(copy, 0, Qt::AlignTop);
        rowsLayout_->addWidget(row);
        row->show(); // at once, also while the list is on screen
    }
    rowsLayout_->addStretch(1);
}

void HistorySettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (rowsOutdated_) refreshEntries();
    const QSignalBlocker blocker(keepAudio_);
    keepAudio_->setChecked(KeptAudio::isEnabled(defaults_));
}

} // namespace lark
