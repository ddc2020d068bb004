#pragma once

#include "kit/dictionary/VocabularyEntry.h"

#include <QWidget>

class QToolButton;

namespace lark {

// One entry of the dictionary editor's list: a plain word with its sparkle, or the misspellings, an
// arrow and the right spelling. Edit and Delete show while the pointer is over the row or the row has
// the keyboard focus; a double click anywhere on it edits the entry. From the keyboard, Return edits,
// Delete deletes, and the menu key or Shift+F10 opens the menu of both, as a right click does.
class VocabRow : public QWidget {
    Q_OBJECT

public:
    explicit VocabRow(const VocabularyEntry& entry, QWidget* parent = nullptr);

    const VocabularyEntry& entry() const { return entry_; }
    bool showsButtons() const;
    // What a screen reader says of the row.
    static QString accessibleText(const VocabularyEntry& entry);

signals:
    void editRequested();
    void deleteRequested();
    // Up (-1) or Down (+1) asks for the neighbouring row.
    void stepRequested(int step);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showButtons();
    void openMenu(const QPoint& at);

    VocabularyEntry entry_;
    QToolButton* edit_;
    QToolButton* delete_;
    bool hovering_ = false;
};

} // namespace lark
