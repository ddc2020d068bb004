#include "app/windows/VocabRow.h"

#include "app/windows/ElidedLabel.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace lark {

namespace {

QLabel* symbolLabel(const QString& symbol, const QString& fallback, QWidget* parent) {
    auto* label = new QLabel(parent);
    const QIcon icon = symbolIcon(symbol);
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
    if (icon.isNull()) button->setText(title);
    button->setToolTip(title);
    button->setAccessibleName(title);
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true); // the row does not jump when they appear
    button->setSizePolicy(policy);
    button->hide();
    return button;
}

} // namespace

VocabRow::VocabRow(const VocabularyEntry& entry, QWidget* parent)
    : QWidget(parent)
    , entry_(entry) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);

    auto* correct = new ElidedLabel(entry_.correct, this);
    QFont medium = correct->font();
    medium.setWeight(QFont::Medium);
    correct->setFont(medium);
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
    row->addStretch(1);

    edit_ = rowButton(QStringLiteral("pencil"), QStringLiteral("Edit"), this);
    connect(edit_, &QToolButton::clicked, this, &VocabRow::editRequested);
    row->addWidget(edit_);
    delete_ = rowButton(QStringLiteral("trash"), QStringLiteral("Delete"), this);
    connect(delete_, &QToolButton::clicked, this, &VocabRow::deleteRequested);
    row->addWidget(delete_);
}

bool VocabRow::showsButtons() const {
    return !edit_->isHidden();
}

void VocabRow::setHovering(bool hovering) {
    edit_->setVisible(hovering);
    delete_->setVisible(hovering);
}

void VocabRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovering(true);
}

void VocabRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

void VocabRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit editRequested();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace lark
