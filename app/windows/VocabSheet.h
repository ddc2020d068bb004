#pragma once

#include "kit/dictionary/VocabularyEntry.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lark {

// The form that adds or edits one dictionary entry, over the dictionary editor: a word the model
// should know, or a correction of what the model types into the right spelling. Return saves when the
// entry can be saved (or presses the focused button), Escape and "Cancel" close it without a change.
// The saved entry keeps the given entry's id.
class VocabSheet : public QWidget {
    Q_OBJECT

public:
    VocabSheet(const VocabularyEntry& entry, bool isNew, std::function<void(const VocabularyEntry&)> onSave,
               QWidget* parent = nullptr);

    // Whether the primary button is enabled for these field values.
    static bool canSave(const QString& word, bool isCorrection, const QString& misspellings);
    // The entry these field values save: `entry` with the spelling and misspellings trimmed of blanks
    // at both ends, misspellings split at commas with empty pieces dropped.
    static VocabularyEntry saved(const VocabularyEntry& entry, const QString& word, bool isCorrection,
                                 const QString& misspellings);

    bool canSave() const;
    // Saves when the entry can be saved, then closes the sheet.
    void save();

    bool isNew() const { return isNew_; }
    bool isCorrection() const;
    void setCorrection(bool on);
    QLineEdit* wordField() const { return word_; }
    QLineEdit* misspellingsField() const { return misspellings_; }
    QPushButton* primaryButton() const { return primary_; }
    QString title() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    VocabularyEntry entry_;
    bool isNew_;
    std::function<void(const VocabularyEntry&)> onSave_;

    QLabel* title_;
    QCheckBox* correction_;
    QLabel* correctionCaption_;
    QWidget* correctionFields_;
    QLineEdit* misspellings_;
    QLineEdit* word_;
    QPushButton* primary_;
};

} // namespace lark
