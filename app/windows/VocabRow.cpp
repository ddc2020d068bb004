/*
 * Shows one vocabulary entry as a list row and turns mouse, keyboard and menu input into signals
 * to edit, delete or step to another row. It changes no data and moves no focus itself; whoever
 * receives the signals does. hovering_ and the focus together decide whether the two buttons show,
 * and each event that changes either one calls showButtons.
 */
#include "app/windows/VocabRow.h"

#include "app/windows/AccessibleRole.h"
#include "app/windows/ElidedLabel.h"
#include "app/windows/MenuLabel.h"
#include "app/windows/RowKeys.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"
#include "app/windows/WindowStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace lark {

namespace {

QLabel* symbolLabel(const QString& symbol, const QString& fallback, QWidget* parent) {
    auto* label = new QLabel(parent);
    const QIcon icon = symbolIcon(symbol);
    // Without an icon for the symbol, the fallback character stands in its place.
    if (icon.isNull())
        label->setText(fallback);
    else
        label->setPixmap(icon.pixmap(12, 12));
    return label;
}

QToolButton* rowButton(const QString& symbol, const QString& title, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    const QIcon icon = symbolIcon(symbol);
    button->setIcon(icon);
    // A button without an icon shows its title, so it isn't blank.
    if (icon.isNull()) button->setText(title);
    button->setToolTip(title);
    button->setAccessibleName(title);
    // The keyboard reaches them through the row, which shows them while it has the focus.
    button->setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true); // the row does not jump when they appear
    button->setSizePolicy(policy);
    // Starts hidden until the row is hovered or focused; showButtons brings it back.
    button->hide();
    return button;
}

} // namespace

VocabRow::VocabRow(const VocabularyEntry& entry, QWidget* parent)
    : QWidget(parent)
    , entry_(entry) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(*this, QAccessible::ListItem);
    setAccessibleName(accessibleText(entry_));
    setAccessibleDescription(QStringLiteral("Return edits, Delete deletes, the menu key shows both."));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);

    auto* correct = new ElidedLabel(entry_.correct, this);
    QFont medium = correct->font();
    medium.setWeight(QFont::Medium);
    correct->setFont(medium);
    // A plain word stands alone with a mark after it. Any other entry reads from left to right as
    // a replacement, such as "teh, hte → the".
    if (entry_.isPlainWord()) {
        row->addWidget(correct);
        QLabel* sparkle = symbolLabel(QStringLiteral("sparkles"), QStringLiteral("✦"), this);
        sparkle->setToolTip(QStringLiteral("Vocabulary word — sent to the model as a hint"));
        row->addWidget(sparkle);
    } else {
        auto* misspellings = new ElidedLabel(entry_.misspellings.join(QStringLiteral(", ")), this);
        SettingsForm::setSecondary(misspellings);
        row->addWidget(misspellings);
        QLabel* arrow = symbolLabel(QStringLiteral("arrow.right"), QStringLiteral("→"), this);
        SettingsForm::setSecondary(arrow);
        row->addWidget(arrow);
        row->addWidget(correct);
    }
    // Takes up the spare width, so the buttons sit at the right edge.
    row->addStretch(1);

    edit_ = rowButton(QStringLiteral("pencil"), QStringLiteral("Edit"), this);
    connect(edit_, &QToolButton::clicked, this, &VocabRow::editRequested);
    row->addWidget(edit_);
    delete_ = rowButton(QStringLiteral("trash"), QStringLiteral("Delete"), this);
    connect(delete_, &QToolButton::clicked, this, &VocabRow::deleteRequested);
    row->addWidget(delete_);
}

bool VocabRow::showsButtons() const {
    // isHidden tells what showButtons last set, even while the window itself isn't on screen,
    // where isVisible would be false. One button answers for both, as they are switched together.
    return !edit_->isHidden();
}

QString VocabRow::accessibleText(const VocabularyEntry& entry) {
    if (entry.isPlainWord()) return entry.correct + QStringLiteral(", vocabulary word");
    return entry.misspellings.join(QStringLiteral(", ")) + QStringLiteral(", replaced with ") + entry.correct;
}

void VocabRow::showButtons() {
    // Either reason is enough: when the pointer leaves a row that has the focus, the buttons stay.
    const bool shown = hovering_ || hasFocus();
    edit_->setVisible(shown);
    delete_->setVisible(shown);
}

void VocabRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovering_ = true;
    showButtons();
}

void VocabRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovering_ = false;
    showButtons();
}

void VocabRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    showButtons();
    // Asks for a repaint, because paintEvent draws the frame only while the row has the focus;
    // focusOutEvent does the same to remove it.
    update();
}

void VocabRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    showButtons();
    update();
}

void VocabRow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // A frame rather than the style's faint tint: it shows at a glance, and the row's grey text stays
    // on the surface it was made readable on.
    if (hasFocus()) WindowStyle::paintFocusFrame(*this);
}

void VocabRow::keyPressEvent(QKeyEvent* event) {
    // Enter on the numeric keypad arrives with KeypadModifier, so that one is let through. Return
    // with Shift or Ctrl doesn't count as plain and falls to the tests below.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit editRequested();
    } else if (plain && event->key() == Qt::Key_Delete) {
        emit deleteRequested();
    } else if (plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        // Sends -1 for up and 1 for down. The row doesn't know its neighbours, so stopping at the
        // ends of the list is left to the receiver.
        emit stepRequested(event->key() == Qt::Key_Up ? -1 : 1);
    } else if (opensRowMenu(*event)) {
        // There is no pointer position to go by, so the menu opens at the row's lower edge, 16
        // pixels in from the left.
        openMenu(mapToGlobal(QPoint(16, height())));
    } else {
        // The base class leaves the key unaccepted, so a parent can still use it; returning here
        // skips the accept below.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void VocabRow::contextMenuEvent(QContextMenuEvent* event) {
    // A menu asked for from the keyboard opens at the same spot as in keyPressEvent, not wherever
    // the pointer happens to be.
    openMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                         : mapToGlobal(QPoint(16, height())));
    event->accept();
}

void VocabRow::openMenu(const QPoint& at) {
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu deletes itself on closing. Otherwise each opening would
    // leave another one behind as a child of the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The row may be gone when an action runs (a deletion rebuilds the list): signals go after it.
    menu->addAction(MenuLabel::plain(u"Edit"), this, &VocabRow::editRequested, Qt::QueuedConnection);
    menu->addAction(MenuLabel::plain(u"Delete"), this, &VocabRow::deleteRequested, Qt::QueuedConnection);
    menu->popup(at);
}

void VocabRow::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only the left button edits; a double click with another button takes Qt's usual course.
    if (event->button() == Qt::LeftButton) {
        emit editRequested();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace lark
