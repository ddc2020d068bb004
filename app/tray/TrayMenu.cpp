/*
 * Builds the tray menu from the application state, and builds it again as a whole when the
 * dictation, the tone or the history changes, so items are not updated in place. The two submenus
 * are members that are emptied, refilled and attached again on each pass. Clicks go out through
 * the window openers, the optional actions or the state itself.
 */
#include "app/tray/TrayMenu.h"

#include "app/windows/MenuLabel.h"
#include "app/windows/SettingsRule.h"
#include "kit/storage/AppInfo.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace lark {

namespace {
constexpr qsizetype copyLastLength = 40;
constexpr qsizetype recentLength = 60;
constexpr qsizetype recentCount = 10;

// Calling an empty std::function throws, so an action that was left unset is skipped.
void run(const std::function<void()>& action) {
    if (action) action();
}
} // namespace

TrayMenu::TrayMenu(AppState& state, WindowOpeners& windows, Actions actions, QObject* parent)
    : QObject(parent)
    , state_(state)
    , windows_(windows)
    , actions_(std::move(actions)) {
    recent_.setTitle(QStringLiteral("Recent Dictations"));
    tone_.setTitle(QStringLiteral("Tone"));
    connect(&state_, &AppState::dictationChanged, this, &TrayMenu::rebuild);
    connect(&state_, &AppState::toneChanged, this, &TrayMenu::rebuild);
    connect(&state_.history(), &HistoryStore::entriesChanged, this, &TrayMenu::rebuild);
    // The signals report only later changes, so the first set of items is built here.
    rebuild();
}

void TrayMenu::rebuild() {
    // Clearing deletes the actions the main menu owns. The submenus belong to this object and
    // survive, so their own entries are cleared separately.
    menu_.clear();
    recent_.clear();
    tone_.clear();

    // Asked anew on each build; an unset callback and an empty answer both leave out the item and
    // its separator.
    if (const std::optional<QString> version =
            actions_.availableUpdate ? actions_.availableUpdate() : std::nullopt) {
        menu_.addAction(
            MenuLabel::plain(QStringLiteral("Install Update ") + *version + QStringLiteral(" and Relaunch")),
            this, [this] { run(actions_.installUpdate); });
        menu_.addSeparator();
    }
    addDictationItems();
    menu_.addSeparator();
    addCopyItems();
    menu_.addSeparator();
    QAction* open = menu_.addAction(MenuLabel::plain(u"Open Wordlark"), this,
                                    [this] { windows_.showMainWindow(std::nullopt, std::nullopt); });
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    menu_.addSeparator();
    addToneMenu();
    menu_.addSeparator();
    QAction* settings =
        menu_.addAction(MenuLabel::plain(u"Settings…"), this, [this] { openSettings(state_, windows_); });
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu_.addAction(MenuLabel::plain(u"Setup Assistant…"), this, [this] { windows_.showOnboarding(); });
    menu_.addAction(MenuLabel::plain(u"User Guide"), this, [this] { run(actions_.showUserGuide); });
    menu_.addAction(MenuLabel::plain(QStringLiteral("About Wordlark ") + AppInfo::shortVersion()), this,
                    [this] { run(actions_.showAbout); });
    QAction* quit = menu_.addAction(MenuLabel::plain(u"Quit Wordlark"), this, [this] {
        if (actions_.quit)
            actions_.quit();
        else
            QCoreApplication::quit();
    });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void TrayMenu::addDictationItems() {
    // While a take is transcribed the only dictation item is a disabled label, so the menu offers
    // no way to start another.
    switch (state_.dictation().kind) {
    case DictationState::Kind::transcribing:
        menu_.addAction(MenuLabel::plain(u"Transcribing…"))->setEnabled(false);
        break;
    case DictationState::Kind::idle:
        menu_.addAction(MenuLabel::plain(u"Start Hands-Free Dictation"), this, [this] {
            if (actions_.beginDictation) actions_.beginDictation(true);
        });
        break;
    case DictationState::Kind::recording:
        menu_.addAction(MenuLabel::plain(u"Stop & Transcribe"), this, [this] { run(actions_.finishTake); });
        menu_.addAction(MenuLabel::plain(u"Cancel Dictation"), this, [this] { run(actions_.discardTake); });
        break;
    }
}

void TrayMenu::addCopyItems() {
    const QList<HistoryEntry>& entries = state_.history().entries();
    if (!entries.isEmpty()) {
        // Captured by value, since the history may change before the click; the click copies this
        // full text, not the shortened label.
        const QString text = entries.first().text;
        menu_.addAction(QStringLiteral("Copy Last: “") + MenuLabel::excerpt(text, copyLastLength, u"…") +
                            QStringLiteral("”"),
                        this, [this, text] { copy(text); });
    }
    if (entries.isEmpty()) {
        recent_.addAction(MenuLabel::plain(u"No dictations yet"))->setEnabled(false);
    } else {
        // Twelve entries give ten items, three give three. The first is the same entry that the
        // Copy Last item offers.
        for (qsizetype i = 0; i < std::min(recentCount, entries.size()); ++i) {
            const QString text = entries[i].text;
            recent_.addAction(MenuLabel::excerpt(text, recentLength), this, [this, text] { copy(text); });
        }
    }
    menu_.addMenu(&recent_);
}

void TrayMenu::addToneMenu() {
    // The actions of the last build are gone with tone_.clear(); their group goes with them.
    delete toneChoices_;
    // The submenu is the group's parent, but clear() removes only actions, so without the delete
    // each rebuild would leave another group behind. On the first build the pointer is null and
    // the delete does nothing.
    toneChoices_ = new QActionGroup(&tone_);
    toneChoices_->setExclusive(true);
    for (const Tone tone : allTones) {
        QAction* choice = tone_.addAction(MenuLabel::plain(displayName(tone)), this,
                                          [this, tone] { state_.setTone(tone); });
        choice->setCheckable(true);
        // Checking an action from code emits toggled, not triggered, so this does not run the
        // lambda that sets the tone.
        choice->setChecked(tone == state_.tone());
        toneChoices_->addAction(choice);
    }
    menu_.addMenu(&tone_);
}

// Writes to the clipboard alone, the default mode of setText; the primary selection keeps its
// content.
void TrayMenu::copy(const QString& text) {
    // setText replaces everything the clipboard held with this one plain text.
    QGuiApplication::clipboard()->setText(text);
    state_.showStatus(QStringLiteral("Copied"));
}

} // namespace lark
