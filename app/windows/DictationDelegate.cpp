/*
 * Draws a history entry as a row: its text cut to a few lines, a line of small facts below, and
 * Copy and Play buttons at the right. The places of these parts come from a few geometry methods
 * that painting, mouse handling and tooltips share, so a click or a tooltip meets what was drawn
 * there. The width left for the text depends on whether the row has a Play button, the number of
 * text lines depends on that width, and the place of the facts depends on those lines. The sizes
 * must therefore be worked out from the same row width and font throughout.
 */
#include "app/windows/DictationDelegate.h"

#include "app/windows/ClampedText.h"
#include "app/windows/DateText.h"
#include "app/windows/HistoryListModel.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"
#include "app/windows/WindowStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace lark {

namespace {
constexpr int marginX = 8;
constexpr int marginY = 5;
constexpr int button = 24;
constexpr int buttonIcon = 16;
// Between the two buttons, and between the text and the first button.
constexpr int buttonGap = 4;
constexpr int textToButtons = 10;
constexpr int factIcon = 12;
// Between a fact's icon and its text, and between one fact and the next.
constexpr int factIconGap = 3;
constexpr int factGap = 6;
// Between the text's last line and the line of facts.
constexpr int lineGap = 3;
// A fact cut short keeps at least this many characters of its label.
constexpr int leastShownCharacters = 3;

QFont captionFont(const QFont& font) {
    return WindowStyle::scaledFont(font, WindowStyle::captionSize);
}

HistoryEntry entryAt(const QModelIndex& index) {
    return index.data(HistoryListModel::entryRole).value<HistoryEntry>();
}

// The type is checked first because the cast to QMouseEvent holds just for mouse events.
bool isLeftClick(const QEvent* event) {
    const QEvent::Type type = event->type();
    return (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
            type == QEvent::MouseButtonDblClick) &&
           static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}
} // namespace

// At most two lines of text, the facts built by facts(), and rows as tall as their text needs.
DictationDelegate::DictationDelegate(KeptAudioPlayer& player, QObject* parent)
    : QStyledItemDelegate(parent)
    , player_(&player)
    , look_{2, &DictationDelegate::facts, true} {}

// With no player playTitle() gives nothing, so no Play button is drawn and the text runs on up to
// the Copy button.
DictationDelegate::DictationDelegate(Look look, QObject* parent)
    : QStyledItemDelegate(parent)
    , player_(nullptr)
    , look_(std::move(look)) {}

// The order counts: placedFacts() drops from the end, so the date is the last to go. Exactly one
// fact about the destination follows it: the target application, marked as a warning when
// unconfirmed; else "not inserted" when the entry has no device or names the current one; else the
// other device. An entry without a target application from "iPad" thus gets the ipad symbol and
// the text "iPad", and any other device name gets the iphone symbol.
QList<DictationDelegate::Fact> DictationDelegate::facts(const HistoryEntry& entry) {
    QList<Fact> facts{{QStringLiteral("date"), abbreviatedDateTime(entry.date)}};
    if (entry.targetApp && entry.unconfirmed)
        facts << Fact{QStringLiteral("arrow.right.circle"),
                      *entry.targetApp + QStringLiteral(" (unconfirmed)"), true};
    else if (entry.targetApp)
        facts << Fact{QStringLiteral("arrow.right.circle"), *entry.targetApp};
    else if (!entry.device || *entry.device == HistoryEntry::currentDevice)
        facts << Fact{QStringLiteral("tray"), QStringLiteral("not inserted"), true};
    else
        facts << Fact{*entry.device == u"iPad" ? QStringLiteral("ipad") : QStringLiteral("iphone"),
                      *entry.device};
    if (const std::optional<QString> model = entry.modelLabel())
        facts << Fact{QStringLiteral("waveform"), *model};
    // A cleanup that fell back is drawn in the warning colour.
    if (const std::optional<HistoryEntry::CleanupLabel> cleanup = entry.cleanupLabel())
        facts << Fact{QStringLiteral("sparkles"), cleanup->label, cleanup->fellBack};
    if (const std::optional<QString> tone = entry.toneLabel())
        facts << Fact{QStringLiteral("textformat"), *tone};
    return facts;
}

QSize DictationDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    int lines = look_.textLines;
    // The height depends on how the text wraps, and so on the viewport's width; a rectangle of no
    // height will do, as linesOf() uses just the width. Outside an item view the full number of
    // lines is assumed.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget); view && look_.rowsFitText)
        lines = linesOf(index, QRect(0, 0, view->viewport()->width(), 0), option.font);
    const int text = lines * QFontMetrics(option.font).lineSpacing();
    const int facts = std::max(factIcon, QFontMetrics(captionFont(option.font)).lineSpacing());
    // The row is at least as tall as a button with its margins. With a line spacing of 16 and a
    // caption line of 13, one line of text gives 10 + max(24, 16 + 3 + 13) = 42.
    return {marginX * 2 + button, marginY * 2 + std::max(button, text + lineGap + facts)};
}

// QRect::right() is the last pixel inside, hence the + 1. A row from 0 with a width of 300 puts
// the button at 299 + 1 - 8 - 24 = 268, which leaves the margin of 8 at its right.
QRect DictationDelegate::copyRect(const QRect& row) {
    return {row.right() + 1 - marginX - button, row.top() + marginY, button, button};
}

// In the same row of 300 this begins at 268 - 24 - 4 = 240.
QRect DictationDelegate::playRect(const QRect& row) {
    return copyRect(row).translated(-button - buttonGap, 0);
}

// No value means that the row has no Play button: textRect(), paint() and helpEvent() all go by
// this answer.
std::optional<QString> DictationDelegate::playTitle(const QModelIndex& index) const {
    if (!player_ || !index.data(HistoryListModel::audioRole).isValid()) return std::nullopt;
    return player_->playingID() == index.data(HistoryListModel::idRole).toUuid()
               ? QStringLiteral("Stop")
               : QStringLiteral("Play the recorded audio");
}

// In a row from 0 with a width of 300 the text gets 240 - 10 - 8 = 222 pixels beside a Play button
// and 268 - 10 - 8 = 250 without one, so the same text may wrap differently.
QRect DictationDelegate::textRect(const QModelIndex& index, const QRect& row) const {
    const int right = (playTitle(index) ? playRect(row) : copyRect(row)).left() - textToButtons;
    return {row.left() + marginX, row.top() + marginY, right - row.left() - marginX,
            row.height() - 2 * marginY};
}

int DictationDelegate::linesOf(const QModelIndex& index, const QRect& row, const QFont& font) const {
    if (!look_.rowsFitText) return look_.textLines;
    // A text that yields no lines, as in a row too narrow for any, still counts as one, so the
    // facts stay below the first line's place.
    return std::max(1, int(shownLines(index, row, font).size()));
}

// Must use the same text, width and limit as the drawing in paint(), or the facts would overlap
// the text or leave a gap.
QStringList DictationDelegate::shownLines(const QModelIndex& index, const QRect& row,
                                          const QFont& font) const {
    return clampedLines(index.data(Qt::DisplayRole).toString(), font, textRect(index, row).width(),
                        look_.textLines);
}

QList<DictationDelegate::Fact> DictationDelegate::shownFacts(const QModelIndex& index) const {
    return look_.facts(entryAt(index));
}

// Uses the row's top and width but not its height, so the facts follow the text directly even in a
// taller row.
QRect DictationDelegate::factsRect(const QModelIndex& index, const QRect& row, const QFont& font) const {
    const QRect text = textRect(index, row);
    const int top = text.top() + linesOf(index, row, font) * QFontMetrics(font).lineSpacing() + lineGap;
    return {text.left(), top, text.width(),
            std::max(factIcon, QFontMetrics(captionFont(font)).lineSpacing())};
}

// Measures the labels, drops facts that cannot fit, finds the common width, then places what is
// left from left to right. Both paint() and the tooltip use the result, so the tooltip knows what
// was cut.
QList<DictationDelegate::PlacedFact>
DictationDelegate::placedFacts(const QModelIndex& index, const QRect& row, const QFont& font) const {
    const QFontMetrics metrics(captionFont(font));
    const QRect line = factsRect(index, row, font);
    // Centres the caption in the line, which is taller than the font when the icon is.
    const int baseline = line.top() + (line.height() - metrics.height()) / 2 + metrics.ascent();

    struct Measure {
        Fact fact;
        bool icon;
        int width; // the whole label's
        int least; // the label cut to its first characters and "…"
    };
    QList<Measure> facts;
    for (const Fact& fact : shownFacts(index)) {
        const int width = metrics.horizontalAdvance(fact.text);
        // The date keeps its time: it is cut only when the line is too short for it alone.
        const int least =
            fact.symbol == u"date"
                ? std::min(width, line.width())
                : metrics.horizontalAdvance(fact.text.left(leastShownCharacters) + QChar(0x2026));
        // The date gets no icon, and a symbol that cannot be found takes no room.
        facts << Measure{fact, fact.symbol != u"date" && !symbol(fact.symbol, factIcon).isNull(), width,
                         least};
    }
    // The widest labels give way first, down to a common width `cap`, so that a long application or
    // model name does not push the facts after it off the line: each keeps its label. What cannot fit
    // even so is left out from the end (the tooltip has every fact).
    const auto needed = [&](qsizetype count, int cap) {
        // The width of the first `count` facts at this cap, with gaps just between them. A label
        // takes the cap, but no less than its least width and no more than its full one.
        int total = 0;
        for (qsizetype i = 0; i < count; ++i)
            total += (i > 0 ? factGap : 0) + (facts[i].icon ? factIcon + factIconGap : 0) +
                     std::min(facts[i].width, std::max(cap, facts[i].least));
        return total;
    };
    const int room = line.width();
    qsizetype count = facts.size();
    // At a cap of 0 every label is at its least width. If even that is too wide, the last fact
    // goes; the first one stays in any case.
    while (count > 1 && needed(count, 0) > room)
        --count;
    int cap = 0;
    // Finds the largest cap that fits by halving steps, which works because the needed width never
    // shrinks as the cap grows. Take a room of 242, a date of 100 and two labels with icons, 90
    // and 40 wide and at least 20: gaps and icons take 42, which leaves 100 for the two labels.
    // The steps 32, 16, 8 and 4 are accepted and the cap is 60, so the label of 90 is cut to 60
    // and the one of 40 stays whole.
    for (int step = 1 << 12; step > 0; step /= 2)
        if (needed(count, cap + step) <= room) cap += step;

    QList<PlacedFact> placed;
    int x = line.left();
    for (qsizetype i = 0; i < count; ++i) {
        const Measure& fact = facts[i];
        // Starts with the full label and a null icon rectangle, which paint() reads as "no icon".
        PlacedFact place{fact.fact, fact.fact.text, {}, {}};
        if (fact.icon) {
            place.icon = QRect(x, line.top() + (line.height() - factIcon) / 2, factIcon, factIcon);
            x += factIcon + factIconGap;
        }
        const int width = std::min(fact.width, std::max(cap, fact.least));
        // An uncut label stays equal to its fact's text, which factsToolTip() relies on.
        if (width < fact.width)
            place.shown =
                metrics.elidedText(fact.fact.text, Qt::ElideRight, std::min(width, line.right() + 1 - x));
        place.baseline = QPoint(x, baseline);
        placed << place;
        // Moves on by the width allotted, even if the elided text came out a little narrower.
        x += width + factGap;
    }
    return placed;
}

QStringList DictationDelegate::shownFactTexts(const QModelIndex& index, const QRect& row,
                                              const QFont& font) const {
    QStringList shown;
    for (const PlacedFact& placed : placedFacts(index, row, font))
        shown << placed.shown;
    return shown;
}

// Pixmaps are kept under name, size and colour, such as "tray@12#ff202020", so a selected row does
// not get the icon of an unselected one. A symbol that gives no pixmap is kept as a null one,
// which callers test for. The result refers to the cache's own entry, and callers draw it before
// asking for another.
const QPixmap& DictationDelegate::symbol(const QString& name, int size, const QColor& color) const {
    const QString key = name + QLatin1Char('@') + QString::number(size) + color.name(QColor::HexArgb);
    auto found = symbols_.find(key);
    if (found == symbols_.end()) found = symbols_.insert(key, symbolIcon(name, color).pixmap(size, size));
    return *found;
}

void DictationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    // The style draws just the row's panel and selection. The text must be cleared after
    // initStyleOption(), which fills it in from the model.
    panel.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);

    const std::optional<QString> play = playTitle(index);
    const QRect row = option.rect;
    const QRect text = textRect(index, row);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;

    painter->save();
    painter->setClipRect(row);
    painter->setFont(option.font);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    drawClampedText(*painter, text, index.data(Qt::DisplayRole).toString(), look_.textLines);

    const QFont caption = captionFont(option.font);
    painter->setFont(caption);
    // Keeps the facts out of the buttons' column. The bottom margin is added so that the lower
    // parts of the letters are not cut off.
    painter->setClipRect(text.adjusted(0, 0, 0, marginY));
    // The warning and secondary colours are chosen against this background, which differs in a
    // selected row.
    const QColor background = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
    for (const PlacedFact& placed : placedFacts(index, row, option.font)) {
        // A warning keeps its own colour in a selected row too.
        const QColor colour = placed.fact.warning ? WindowStyle::warning(background)
                              : selected          ? option.palette.color(group, QPalette::HighlightedText)
                                                  : WindowStyle::secondary(option.palette, background);
        if (!placed.icon.isNull())
            painter->drawPixmap(placed.icon, symbol(placed.fact.symbol, factIcon, colour));
        painter->setPen(colour);
        painter->drawText(placed.baseline, placed.shown);
    }
    // The buttons lie to the right of the clip set for the facts and would not appear with it.
    painter->setClipping(false);

    const auto drawButton = [&](const QRect& place, const QString& name, const QString& fallback) {
        const QPixmap& icon = symbol(name, buttonIcon);
        if (!icon.isNull()) {
            // For a button at 268 the centre is 279, so the icon covers 272 to 287, with 4 pixels
            // free on either side.
            painter->drawPixmap(QRect(place.center() - QPoint(buttonIcon / 2 - 1, buttonIcon / 2 - 1),
                                      QSize(buttonIcon, buttonIcon)),
                                icon);
            return;
        }
        // Without the symbol the button is a word in the caption font.
        painter->setFont(caption);
        painter->setPen(
            option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::ButtonText));
        painter->drawText(place, Qt::AlignCenter, fallback);
    };
    drawButton(copyRect(row), QStringLiteral("doc.on.doc"), QStringLiteral("Copy"));
    if (play) {
        // Compares with the title that playTitle() gives, so a change to that word must be made in
        // both places.
        const bool playing = *play == u"Stop";
        drawButton(playRect(row), playing ? QStringLiteral("stop.circle") : QStringLiteral("play.circle"),
                   playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    }
    painter->restore();
}

bool DictationDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!isLeftClick(event)) return QStyledItemDelegate::editorEvent(event, model, option, index);
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    const bool release = event->type() == QEvent::MouseButtonRelease;
    // The press and the double click over a button are consumed without effect, and the release
    // acts.
    if (copyRect(option.rect).contains(at)) {
        // Copies the whole text, not the lines cut for display.
        if (release) QGuiApplication::clipboard()->setText(index.data(Qt::DisplayRole).toString());
        return true;
    }
    // Without a player or recorded audio the value is invalid, and a click in the Play button's
    // place goes on to the base class like any other.
    const QVariant audio = player_ ? index.data(HistoryListModel::audioRole) : QVariant();
    if (audio.isValid() && playRect(option.rect).contains(at)) {
        if (release) player_->toggle(index.data(HistoryListModel::idRole).toUuid(), audio.toString());
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

std::optional<QString> DictationDelegate::factsToolTip(const QModelIndex& index, const QRect& row,
                                                       const QFont& font) const {
    const QList<Fact> all = shownFacts(index);
    const QStringList shown = shownFactTexts(index, row, font);
    QStringList texts;
    for (const Fact& fact : all)
        texts << fact.text;
    // A shortened label and a fact left out both make the lists differ. When they are equal, the
    // tooltip would say nothing new.
    if (shown == texts) return std::nullopt;
    return SettingsForm::toolTip(texts.join(QStringLiteral(" · ")));
}

bool DictationDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip) {
        std::optional<QString> tip;
        if (copyRect(option.rect).contains(event->pos()))
            tip = QStringLiteral("Copy");
        else if (playRect(option.rect).contains(event->pos()))
            tip = playTitle(index);
        else if (factsRect(index, option.rect, option.font).contains(event->pos()))
            tip = factsToolTip(index, option.rect, option.font);
        // With no tip of its own, the event goes to the base class.
        if (tip) {
            QToolTip::showText(event->globalPos(), *tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace lark
