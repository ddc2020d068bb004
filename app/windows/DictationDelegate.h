#pragma once

#include "app/windows/KeptAudioPlayer.h"
#include "kit/history/HistoryEntry.h"

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

#include <optional>

namespace lark {

// Draws one dictation of a HistoryListModel: its text cut after a few lines, a line of facts (by default
// when, where the text went, which speech model, which cleanup, which tone), a play button while its
// audio is kept and a copy button; a click on a button does what the button says. Every text is drawn
// as plain text.
class DictationDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // One fact of the line under the text; `symbol` names its icon ("date" has none).
    struct Fact {
        QString symbol;
        QString text;
        bool warning = false;
        bool operator==(const Fact&) const = default;
    };
    static QList<Fact> facts(const HistoryEntry& entry);

    struct Look {
        // The most lines of text a row shows.
        int textLines;
        std::function<QList<Fact>(const HistoryEntry&)> facts;
        // Each row as tall as its own text at the list's width (up to textLines), rather than every row
        // as tall as the longest; the list must not ask for uniform item sizes.
        bool rowsFitText = false;
    };

    // Up to two lines of text, each row as tall as its own, the facts above and the play button.
    explicit DictationDelegate(KeptAudioPlayer& player, QObject* parent = nullptr);
    // No play button.
    explicit DictationDelegate(Look look, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The same for every row, so that the list lays out only what it shows; with rowsFitText, as tall as
    // the row's text.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The buttons' places in a row drawn in `row`; the play button's only while its audio is kept.
    static QRect copyRect(const QRect& row);
    static QRect playRect(const QRect& row);
    // What a row drawn in `row` in `font` shows: its lines of text and the facts under them.
    QStringList shownLines(const QModelIndex& index, const QRect& row, const QFont& font) const;
    QList<Fact> shownFacts(const QModelIndex& index) const;
    // The facts' texts as drawn: those that fit, the last cut with "…" when the line is too short.
    QStringList shownFactTexts(const QModelIndex& index, const QRect& row, const QFont& font) const;
    // The line of facts in a row drawn in `row` in `font`.
    QRect factsRect(const QModelIndex& index, const QRect& row, const QFont& font) const;
    // Every fact in full, while the line shows only a part of them.
    std::optional<QString> factsToolTip(const QModelIndex& index, const QRect& row, const QFont& font) const;
    // What the play button says ("Stop" while this row plays); nothing while no audio is kept.
    std::optional<QString> playTitle(const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    struct PlacedFact {
        Fact fact;
        QString shown;
        QRect icon;
        QPoint baseline;
    };

    QRect textRect(const QModelIndex& index, const QRect& row) const;
    // How many lines of text the row has room for: its own with rowsFitText, else textLines.
    int linesOf(const QModelIndex& index, const QRect& row, const QFont& font) const;
    QList<PlacedFact> placedFacts(const QModelIndex& index, const QRect& row, const QFont& font) const;
    // Each icon is drawn once into a picture and kept; a fact's in the colour of its text.
    const QPixmap& symbol(const QString& name, int size, const QColor& color = {}) const;

    KeptAudioPlayer* player_;
    Look look_;
    mutable QHash<QString, QPixmap> symbols_;
};

} // namespace lark
