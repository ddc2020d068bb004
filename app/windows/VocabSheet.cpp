/*
 * Shows one form for two kinds of entry, with a checkbox that switches between teaching a word and
 * correcting misspellings. Toggling it or typing in either field runs refresh(), which rewrites
 * the caption, placeholder and button from the widgets' current state. The primary button and
 * Return both end in save(), which checks canSave(), builds the entry with saved() and passes it
 * to the callback before closing. The entry given at construction stays as it was, so closing in
 * another way drops the edits with the widgets.
 */
#include "app/windows/VocabSheet.h"

#include "app/windows/AccessibleRole.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"
#include "app/windows/WindowPlacement.h"
#include "app/windows/WindowStyle.h"
#include "kit/text/Trimming.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lark {

namespace {
const QString wordPlaceholder = QStringLiteral("Add a new word");
const QString correctPlaceholder = QStringLiteral("What it should be");
} // namespace

VocabSheet::VocabSheet(const VocabularyEntry& entry, bool isNew,
                       std::function<void(const VocabularyEntry&)> onSave, QWidget* parent)
    : QWidget(parent, Qt::Dialog)
    , entry_(entry)
    , isNew_(isNew)
    , onSave_(std::move(onSave)) {
    setAccessibleRole(*this, QAccessible::Dialog);
    showFocusAtOnce(*this);
    setPalette(WindowStyle::readablePalette(palette()));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    title_ = SettingsForm::plainLabel(
        isNew_ ? QStringLiteral("Add to vocabulary") : QStringLiteral("Edit vocabulary entry"), this);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title_->setFont(titleFont);
    layout->addWidget(title_);
    setWindowTitle(title_->text());

    auto* toggle = new QVBoxLayout;
    toggle->setSpacing(2);
    correction_ = new QCheckBox(QStringLiteral("Correct a misspelling"), this);
    // Ticked before the signal is connected: a toggle at this point would run refresh() while the
    // caption, fields and button it uses do not exist yet.
    correction_->setChecked(!entry_.misspellings.isEmpty());
    connect(correction_, &QCheckBox::toggled, this, &VocabSheet::refresh);
    toggle->addWidget(correction_);
    correctionCaption_ = SettingsForm::caption({}, this);
    toggle->addWidget(correctionCaption_);
    layout->addLayout(toggle);

    correctionFields_ = new QWidget(this);
    auto* fields = new QVBoxLayout(correctionFields_);
    fields->setContentsMargins(0, 0, 0, 0);
    misspellings_ = new QLineEdit(entry_.misspellings.join(QStringLiteral(", ")), correctionFields_);
    misspellings_->setPlaceholderText(QStringLiteral("What the model types (comma-separate multiple)"));
    misspellings_->setAccessibleName(misspellings_->placeholderText());
    connect(misspellings_, &QLineEdit::textChanged, this, &VocabSheet::refresh);
    fields->addWidget(misspellings_);
    const QIcon down = symbolIcon(QStringLiteral("arrow.down"));
    auto* arrow = new QLabel(correctionFields_);
    // Without an icon for this name, a text arrow keeps the two fields visibly linked.
    if (down.isNull())
        arrow->setText(QStringLiteral("↓"));
    else
        arrow->setPixmap(down.pixmap(12, 12));
    SettingsForm::setSecondary(arrow);
    fields->addWidget(arrow, 0, Qt::AlignLeft);
    layout->addWidget(correctionFields_);

    // One field for the spelling in both modes, so what is typed survives the switch.
    word_ = new QLineEdit(entry_.correct, this);
    connect(word_, &QLineEdit::textChanged, this, &VocabSheet::refresh);
    layout->addWidget(word_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(true); // Return on the focused button presses that button
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(cancel);
    primary_ = new QPushButton(this);
    primary_->setAutoDefault(true);
    connect(primary_, &QPushButton::clicked, this, &VocabSheet::save);
    buttons->addWidget(primary_);
    layout->addLayout(buttons);

    // Gives the caption, the word field's placeholder and the primary button their first texts, so
    // it has to come after all the widgets are made.
    refresh();
    (correction_->isChecked() ? misspellings_ : word_)->setFocus(Qt::OtherFocusReason);
}

// The spelling is needed in both modes; the misspellings count only in a correction, so text left
// in the hidden field does not block saving a plain word.
bool VocabSheet::canSave(const QString& word, bool isCorrection, const QString& misspellings) {
    if (text::trimSpaces(word).isEmpty()) return false;
    if (!isCorrection) return true;
    return !text::trimSpaces(misspellings).isEmpty();
}

VocabularyEntry VocabSheet::saved(const VocabularyEntry& entry, const QString& word, bool isCorrection,
                                  const QString& misspellings) {
    VocabularyEntry result = entry;
    result.correct = text::trimSpaces(word);
    // Cleared in both modes: unticking the box on an existing correction saves it as a plain word,
    // even though the hidden field still holds its text.
    result.misspellings.clear();
    if (isCorrection) {
        // Only the comma separates; repeated pieces all stay.
        for (const QString& piece : misspellings.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // The split skips pieces of no length, but one of blanks gets through and is dropped
            // here: "teh , ,hte" saves as "teh" and "hte".
            const QString trimmed = text::trimSpaces(piece);
            if (!trimmed.isEmpty()) result.misspellings << trimmed;
        }
    }
    return result;
}

bool VocabSheet::isCorrection() const {
    return correction_->isChecked();
}

void VocabSheet::setCorrection(bool on) {
    // The checkbox signals a real change only, so refresh() runs when `on` differs from the
    // present state.
    correction_->setChecked(on);
}

QString VocabSheet::title() const {
    return title_->text();
}

bool VocabSheet::canSave() const {
    return canSave(word_->text(), isCorrection(), misspellings_->text());
}

void VocabSheet::save() {
    // Return gets here even while the primary button is disabled, so the check is made again.
    if (!canSave()) return;
    const VocabularyEntry entry = saved(entry_, word_->text(), isCorrection(), misspellings_->text());
    if (onSave_) onSave_(entry);
    close();
}

void VocabSheet::refresh() {
    const bool correction = isCorrection();
    correctionCaption_->setText(
        correction ? QStringLiteral("What the model types will be replaced with your spelling.")
                   : QStringLiteral("Just teach the model a word it doesn't know."));
    correctionFields_->setVisible(correction);
    word_->setPlaceholderText(correction ? correctPlaceholder : wordPlaceholder);
    // The field has no label of its own, so a screen reader is told the placeholder, which changes
    // with the mode.
    word_->setAccessibleName(word_->placeholderText());
    if (!isNew_)
        primary_->setText(QStringLiteral("Save"));
    else
        primary_->setText(correction ? QStringLiteral("Add correction") : QStringLiteral("Add word"));
    primary_->setEnabled(canSave());
    // The width is fixed, so it is the height that follows the misspelling fields as they come and
    // go.
    adjustSize();
}

// Keys arrive here when the focused widget left them unhandled. Return on a focused auto-default
// button is used up by that button, so on "Cancel" it closes the sheet and does not save.
void VocabSheet::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        save();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace lark
