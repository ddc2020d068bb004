/*
 * Shows how many entries the dictionary has and offers a button that opens the main window at its
 * dictionary section. The count is read from the store at construction and again at every
 * entriesChanged, through refresh() and countLine(). The button and the Return key both end in
 * openDictionary().
 */
#include "app/windows/DictionarySettings.h"

#include "app/platform/WindowOpeners.h"
#include "app/windows/SettingsForm.h"
#include "app/windows/Symbols.h"
#include "kit/dictionary/VocabularyStore.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lark {

DictionarySettings::DictionarySettings(VocabularyStore& vocabulary, WindowOpeners& windows, bool synced,
                                       QWidget* parent)
    : QWidget(parent)
    , vocabulary_(vocabulary)
    , windows_(windows)
    , synced_(synced) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch(1);

    const QIcon book = symbolIcon(QStringLiteral("character.book.closed"));
    if (!book.isNull()) {
        auto* icon = new QLabel(this);
        icon->setPixmap(book.pixmap(36, 36));
        layout->addWidget(icon, 0, Qt::AlignHCenter);
    }
    count_ = SettingsForm::plainLabel({}, this);
    count_->setObjectName(QStringLiteral("count"));
    count_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(count_, 0, Qt::AlignHCenter);
    QLabel* explanation =
        SettingsForm::caption(QStringLiteral("Teach the model words it doesn't know, and set "
                                             "up auto-corrections for words it keeps getting "
                                             "wrong."),
                              this);
    explanation->setAlignment(Qt::AlignHCenter);
    layout->addWidget(explanation);
    open_ = new QPushButton(QStringLiteral("Open Dictionary…"), this);
    open_->setAutoDefault(true); // Return on the focused button presses it
    connect(open_, &QPushButton::clicked, this, &DictionarySettings::openDictionary);
    layout->addWidget(open_, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(&vocabulary_, &VocabularyStore::entriesChanged, this, &DictionarySettings::refresh);
    // The label starts without text, and the signal reports only later changes.
    refresh();
}

QString DictionarySettings::countLine(qsizetype count, bool synced) {
    // Zero has its own sentence, which leaves out where the dictionary is kept. One gives "1
    // vocabulary entry", two gives "2 vocabulary entries", each followed by the sync ending.
    if (count == 0) return QStringLiteral("Your dictionary is empty.");
    return QString::number(count) + QStringLiteral(" vocabulary ") +
           (count == 1 ? QStringLiteral("entry") : QStringLiteral("entries")) +
           (synced ? QStringLiteral(", synced across your devices.")
                   : QStringLiteral(", kept on this computer."));
}

void DictionarySettings::refresh() {
    // synced_ is fixed at construction, so only the number can change here.
    count_->setText(countLine(vocabulary_.entries().size(), synced_));
}

void DictionarySettings::openDictionary() {
    windows_.showMainWindow(MainSection::dictionary, std::nullopt);
}

void DictionarySettings::keyPressEvent(QKeyEvent* event) {
    // The tab's default button: Return anywhere on the tab opens the dictionary.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openDictionary();
        // The event stays accepted and goes no further up. When the button has the focus it
        // handles Return itself, so the dictionary is not opened twice. Other keys take the base
        // class's path.
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace lark
