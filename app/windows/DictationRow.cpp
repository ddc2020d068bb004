/*
 * Builds the widget for one history entry, laying out its text, facts and buttons once from its
 * own copy of the entry. After that only the audio state changes: refreshAudio stores the path in
 * audio_, and the play button, its click and the context menu all read it from there. It runs at
 * the end of construction, when the player reports another playing id, and before a menu is built.
 * The history, player and opener are held by reference and must outlive the row.
 */
#include "app/windows/DictationRow.h"

#include "app/windows/DateText.h"
#include "app/windows/MenuLabel.h"
#include "app/windows/Symbols.h"
#include "kit/history/KeptAudio.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lark {

namespace {
// Colours the facts that need attention: a text that was not inserted, or a cleanup that fell
// back.
const QColor orange(0xFF, 0x95, 0x00);

// Falls back to the word when there is no icon, so the button is not blank. Icon, text and style
// are all set again on each call, because the play button switches between two symbols.
void setIconOrText(QToolButton* button, const QString& symbol, const QString& text) {
    const QIcon icon = symbolIcon(symbol);
    button->setIcon(icon);
    button->setText(icon.isNull() ? text : QString());
    button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
}
} // namespace

DictationRow::DictationRow(const HistoryEntry& entry, HistoryStore& history, KeptAudioPlayer& player,
                           DesktopOpener& opener, QWidget* parent)
    : QWidget(parent)
    , entry_(entry)
    , history_(history)
    , player_(player)
    , opener_(opener) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(10);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    text_ = new QLabel(entry_.text, this);
    // A QLabel guesses the format by default, so a dictated "<b>" could otherwise be read as
    // markup.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text_);

    auto* facts = new QHBoxLayout;
    facts->setSpacing(6);
    addFact(facts, QStringLiteral("date"), abbreviatedDateTime(entry_.date), false);
    // The first case that fits decides. A target app is named as it is; without one, an entry with
    // no device or from this device shows the "not inserted" warning; an entry from another device
    // shows that device's name, with the tablet icon for "iPad" and the phone icon for the rest.
    if (entry_.targetApp)
        addFact(facts, QStringLiteral("arrow.right.circle"), *entry_.targetApp, false);
    else if (!entry_.device || *entry_.device == HistoryEntry::currentDevice)
        addFact(facts, QStringLiteral("tray"), QStringLiteral("not inserted"), true);
    else
        addFact(facts, *entry_.device == u"iPad" ? QStringLiteral("ipad") : QStringLiteral("iphone"),
                *entry_.device, false);
    // The model, cleanup and tone are left out when absent, so with the date and destination the
    // line has from two to five facts.
    if (const std::optional<QString> model = entry_.modelLabel())
        addFact(facts, QStringLiteral("waveform"), *model, false);
    if (const std::optional<HistoryEntry::CleanupLabel> cleanup = entry_.cleanupLabel())
        addFact(facts, QStringLiteral("sparkles"), cleanup->label, cleanup->fellBack);
    if (const std::optional<QString> tone = entry_.toneLabel())
        addFact(facts, QStringLiteral("textformat"), *tone, false);
    facts->addStretch(1);
    column->addLayout(facts);
    row->addLayout(column, 1);

    play_ = new QToolButton(this);
    play_->setAutoRaise(true);
    // Reads audio_ at the click, so it uses the path found by the latest refreshAudio and does
    // nothing when there is none.
    connect(play_, &QToolButton::clicked, this, [this] {
        if (audio_) player_.toggle(entry_.id, *audio_);
    });
    row->addWidget(play_, 0, Qt::AlignTop);

    copy_ = new QToolButton(this);
    copy_->setAutoRaise(true);
    setIconOrText(copy_, QStringLiteral("doc.on.doc"), QStringLiteral("Copy"));
    // With an icon showing, the button has no text; the tooltip and accessible name still carry
    // the word.
    copy_->setToolTip(QStringLiteral("Copy"));
    copy_->setAccessibleName(QStringLiteral("Copy"));
    connect(copy_, &QToolButton::clicked, this, [this] { copy(entry_.text); });
    row->addWidget(copy_, 0, Qt::AlignTop);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = makeContextMenu();
        // The menu has no parent and popup returns at once, so the menu must delete itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(at));
    });
    // Fires for other rows' audio too, which is how this row goes back to "Play" when another one
    // takes over.
    connect(&player_, &KeptAudioPlayer::playingIDChanged, this, &DictationRow::refreshAudio);
    // Must come after play_ is created, which it uses without a check.
    refreshAudio();
}

// Records the fact for facts() whether or not its icon exists, for example as "tray: not
// inserted", then adds a small icon and label to the line.
void DictationRow::addFact(QLayout* line, const QString& symbol, const QString& text, bool warning) {
    facts_ << symbol + QStringLiteral(": ") + text;
    auto* item = new QWidget(this);
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    QFont caption = font();
    // A 10 point font gives a caption of 8.5 points.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    QPalette palette = item->palette();
    palette.setColor(QPalette::WindowText, warning ? orange : palette.color(QPalette::PlaceholderText));
    if (symbol != u"date") {
        const QIcon icon = symbolIcon(symbol);
        if (!icon.isNull()) {
            auto* image = new QLabel(item);
            image->setPixmap(icon.pixmap(12, 12));
            layout->addWidget(image);
        }
    }
    auto* label = new QLabel(text, item);
    label->setTextFormat(Qt::PlainText);
    label->setFont(caption);
    label->setPalette(palette);
    layout->addWidget(label);
    line->addWidget(item);
}

void DictationRow::refreshAudio() {
    // Looked up anew each time, since the audio may have come or gone since the last call; an
    // empty result hides the button.
    audio_ = KeptAudio::url(entry_.id);
    play_->setVisible(audio_.has_value());
    const bool playing = player_.playingID() == entry_.id;
    setIconOrText(play_, playing ? QStringLiteral("stop.circle") : QStringLiteral("play.circle"),
                  playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    const QString tip = playing ? QStringLiteral("Stop") : QStringLiteral("Play the recorded audio");
    play_->setToolTip(tip);
    play_->setAccessibleName(tip);
}

QMenu* DictationRow::makeContextMenu() {
    // Brings audio_ up to date, so that the audio actions match what is kept as the menu opens.
    refreshAudio();
    auto* menu = new QMenu;
    // The menu outlives this row when a deletion rebuilds the list, so its actions hold copies only.
    const QString text = entry_.text;
    menu->addAction(MenuLabel::plain(u"Copy"), menu, [text] { QGuiApplication::clipboard()->setText(text); });
    // Offered only when it would copy something else: a raw "um hello" beside the text "Hello"
    // adds the action, an identical raw text does not.
    if (entry_.raw && *entry_.raw != entry_.text) {
        const QString raw = *entry_.raw;
        menu->addAction(MenuLabel::plain(u"Copy Original Transcript"), menu,
                        [raw] { QGuiApplication::clipboard()->setText(raw); });
    }
    if (audio_) {
        const bool playing = player_.playingID() == entry_.id;
        // Pointers to the shared objects are captured instead of this, which may be gone when the
        // action runs.
        KeptAudioPlayer* player = &player_;
        DesktopOpener* opener = &opener_;
        const QUuid id = entry_.id;
        const QString audio = *audio_;
        menu->addAction(MenuLabel::plain(playing ? u"Stop Audio" : u"Play Audio"), menu,
                        [player, id, audio] { player->toggle(id, audio); });
        menu->addAction(MenuLabel::plain(u"Show Audio in File Manager"), menu,
                        [opener, audio] { opener->revealFile(audio); });
    }
    HistoryStore* history = &history_;
    const QUuid id = entry_.id;
    // Deleting rebuilds the list, this row included: it happens once the menu's signal is done.
    menu->addAction(MenuLabel::plain(u"Delete"), menu, [history, id] {
        // With the history as context, Qt drops the queued call if the history is destroyed first.
        QMetaObject::invokeMethod(
            history, [history, id] { history->remove({id}); }, Qt::QueuedConnection);
    });
    return menu;
}

void DictationRow::copy(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

} // namespace lark
