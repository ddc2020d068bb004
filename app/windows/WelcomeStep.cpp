/*
 * Lays out a page of rows, each an icon beside a line of text, that explain how dictation is used.
 * The constructor makes the labels and keeps them in lines_ in row order. showKey() then writes
 * the first two with the key the state holds, and runs again whenever the state signals a new
 * choice. lines() reads the labels back as plain text.
 */
#include "app/windows/WelcomeStep.h"

#include "app/controller/AppState.h"
#include "app/windows/AppIcon.h"
#include "app/windows/Symbols.h"
#include "app/windows/WindowStyle.h"

#include <QHBoxLayout>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace lark {

namespace {

// Only the key's name is escaped; `before` goes into the markup as it stands, so it has to be
// valid HTML already. A name such as "A&B" would give "<b>Hold A&amp;B</b>".
QString boldKey(HotkeyChoice key, const char* before) {
    return QStringLiteral("<b>") + QString::fromUtf8(before) + displayName(key).toHtmlEscaped() +
           QStringLiteral("</b>");
}

// The fixed width, 22 for an 18 pixel icon, starts the text of all rows at the same column even if
// a pixmap comes out narrower. Aligning to the top keeps the icon beside the first line of text
// that wraps.
QLabel* iconLabel(const QIcon& icon, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(icon.pixmap(size, size));
    label->setFixedWidth(size + 4);
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return label;
}

} // namespace

QString WelcomeStep::holdLine(HotkeyChoice key) {
    return boldKey(key, "Hold ") +
           QStringLiteral(" and talk. Release, and the text is typed wherever your cursor is.");
}

QString WelcomeStep::doubleTapLine(HotkeyChoice key) {
    return boldKey(key, "Double-tap ") + QStringLiteral(" for hands-free mode. Tap once more to finish.");
}

WelcomeStep::WelcomeStep(AppState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state) {
    using namespace WindowStyle;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    // The welcome is shorter than the tallest step, which sets the window's size: it stands in the
    // middle of its page rather than leaving the page's lower half empty.
    layout->addStretch(1);

    auto* header = new QHBoxLayout;
    auto* mark = new QLabel(this);
    mark->setPixmap(appIcon(44));
    header->addWidget(mark);
    auto* title =
        plainLabel(QStringLiteral("Voice dictation into any app,\nwith the model you choose."), this);
    setLook(*title, textFont(title3Size, true));
    header->addWidget(title, 1);
    layout->addLayout(header);
    layout->addSpacing(6);

    const struct {
        const char* symbol;
        QString text; // plain; the first two are filled in by showKey
    } rows[] = {
        {"keyboard", {}},
        {"keyboard", {}},
        {"clock.arrow.circlepath",
         QStringLiteral(
             "No text field focused? Your words are kept in History and copied to the clipboard.")},
        {"waveform",
         QStringLiteral(
             "The floating pill shows a live waveform while you speak. Click it any time for controls.")},
    };
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(iconLabel(symbolIcon(QLatin1String(row.symbol)), 18, this));
        QLabel* text = plainLabel(row.text, this);
        line->addWidget(text, 1);
        layout->addLayout(line);
        // showKey() finds its labels by position, so the two rows about the key must stay first.
        lines_ << text;
    }

    auto* later = plainLabel(
        QStringLiteral("You can change the key, tone, and pill position later in Settings."), this);
    setLook(*later, textFont(captionSize), secondary(*this));
    layout->addWidget(later);
    layout->addStretch(1);

    // Fills the two rows left empty above; it indexes lines_, so it cannot run before the loop.
    showKey();
    connect(&state_, &AppState::hotkeyChoiceChanged, this, &WelcomeStep::showKey);
}

// The labels start out as plain text, which would show the tags literally, hence the switch to
// rich text before the markup is set.
void WelcomeStep::showKey() {
    // Markup of our own making; the key's name is escaped all the same.
    for (int i = 0; i < 2; ++i)
        lines_[i]->setTextFormat(Qt::RichText);
    lines_[0]->setText(holdLine(state_.hotkeyChoice()));
    lines_[1]->setText(doubleTapLine(state_.hotkeyChoice()));
}

// The text format tells which labels hold markup. Plain ones are returned untouched, since parsing
// them as HTML could alter their characters.
QStringList WelcomeStep::lines() const {
    QStringList plain;
    for (const QLabel* line : lines_)
        plain << (line->textFormat() == Qt::RichText
                      ? QTextDocumentFragment::fromHtml(line->text()).toPlainText()
                      : line->text());
    return plain;
}

} // namespace lark
