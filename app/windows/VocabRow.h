#pragma once

#include "kit/dictionary/VocabularyEntry.h"

#include <QWidget>

class QToolButton;

namespace lark {

// One entry of the dictionary editor's list: a plain word with its sparkle, or the misspellings, an
// arrow and the right spelling. Edit and Delete show while the pointer is over the row; a double
// click anywhere on it edits the entry.
class VocabRow : public QWidget {
    Q_OBJECT

public:
    explicit VocabRow(const VocabularyEntry& entry, QWidget* parent = nullptr);

    const VocabularyEntry& entry() const { return entry_; }
    bool showsButtons() const;

signals:
    void editRequested();
    void deleteRequested();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void setHovering(bool hovering);

    VocabularyEntry entry_;
    QToolButton* edit_;
    QToolButton* delete_;
};

} // namespace lark
