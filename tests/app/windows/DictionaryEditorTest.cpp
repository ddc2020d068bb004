/*
 * Drives the dictionary editor and its add/edit sheet through GoogleTest, from pure text rules up
 * to synthetic mouse and key events. The fixture joins an editor to a real vocabulary store in a
 * temporary folder, so a test can act on the window and read the result from the store, or change
 * the store and read what the list shows. Search and the save rules are checked as static
 * functions fed from case tables. The other tests fill the store, open a sheet or send events to a
 * row, then compare spellings, ids, order and focus. Several also save screenshots along the way.
 */
#include "app/windows/DictionaryEditor.h"

#include "app/windows/ElidedLabel.h"
#include "app/windows/VocabRow.h"
#include "app/windows/VocabSheet.h"
#include "kit/dictionary/VocabularyStore.h"
#include "tests/support/KeyPress.h"
#include "tests/support/MenuText.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempFolder.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lark {

// GoogleTest finds this through the entry's namespace, so it stands outside the unnamed one. The
// id is not printed: two entries that differ only in id look alike in a failure message.
inline void PrintTo(const VocabularyEntry& entry, std::ostream* out) {
    *out << entry.correct.toStdString() << " [" << entry.misspellings.join(", ").toStdString() << "]";
}

namespace {

// Every call makes a new id, so two calls with the same text give two different entries. A test
// that edits, removes or compares an entry by id has to keep the returned value.
VocabularyEntry word(const QString& correct, const QStringList& misspellings = {}) {
    return {QUuid::createUuid(), correct, misspellings};
}

// Keeps the order of the entries, so comparing the result with a list also checks their places.
QStringList spellings(const QList<VocabularyEntry>& entries) {
    QStringList list;
    for (const VocabularyEntry& entry : entries)
        list << entry.correct;
    return list;
}

// Delivers the key straight to the widget and returns once it is handled. Focus and an active
// window play no part, so it also works on a sheet whose editor was never shown.
void press(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&widget, &event);
}

class DictionaryEditorTest : public ::testing::Test {
protected:
    // A fixed starting size gives layout and screenshots the same room in each test; the test of
    // long entries narrows it.
    DictionaryEditorTest() { editor.resize(640, 420); }

    // Finds a visible row by its exact spelling. Visibility is asked relative to the editor, so
    // rows that are hidden in the list are skipped while the editor itself need not be on screen.
    // A miss records a failure and returns null.
    VocabRow* row(const QString& correct) {
        for (VocabRow* candidate : editor.findChildren<VocabRow*>())
            if (candidate->isVisibleTo(&editor) && candidate->entry().correct == correct) return candidate;
        ADD_FAILURE() << "no row " << correct.toStdString();
        return nullptr;
    }
    // Matches the whole label exactly and returns null when there is none, without recording a
    // failure.
    static QPushButton* button(QWidget& parent, const QString& text) {
        for (QPushButton* candidate : parent.findChildren<QPushButton*>())
            if (candidate->text() == text) return candidate;
        return nullptr;
    }

    // The order of these three matters: the store is built on the folder's path and the editor on
    // the store. They are destroyed in reverse, so the editor goes first and the folder last.
    test::TempFolder folder;
    VocabularyStore vocabulary{folder.path(), nullptr};
    DictionaryEditor editor{vocabulary};
};

TEST_F(DictionaryEditorTest, AnEmptyDictionaryAndAnEmptySearchSayWhatToDo) {
    editor.show();
    EXPECT_EQ(editor.searchField()->placeholderText(), "Search dictionary");
    EXPECT_EQ(editor.emptyTitle(), "No dictionary entries");
    EXPECT_EQ(editor.emptyDescription(),
              "Add words the model should know — names, jargon, product names — or "
              "corrections for things it keeps getting wrong.");
    test::saveScreenshot(editor, "dictionary-editor-empty");
    // The store is still empty here, so a search text decides the message even when there are no
    // entries at all.
    editor.searchField()->setText("kube");
    EXPECT_EQ(editor.emptyTitle(), "No matches");
    EXPECT_EQ(editor.emptyDescription(), "Nothing matches “kube”.");
}

TEST_F(DictionaryEditorTest, SearchMatchesSpellingsAndMisspellingsAsTyped) {
    // "Helm" carries a misspelling with a blank in it, so it can be found by text that its own
    // spelling lacks. The two spellings of café differ only in the accent.
    const QList<VocabularyEntry> entries = {word("Kubernetes"), word("Helm", {"Kuber Nettis"}), word("café"),
                                            word("cafe"), word("New York")};
    // Case is ignored but accents are not: "e" finds "cafe" and not "café". The search is not
    // trimmed: " " finds "New York" and, through "Kuber Nettis", "Helm", while "york " finds
    // nothing because no blank follows "York". Results keep the order of the entries.
    const struct {
        const char* search;
        QStringList found;
    } cases[] = {
        {"", {"Kubernetes", "Helm", "café", "cafe", "New York"}},
        {"kube", {"Kubernetes", "Helm"}},
        {"KUBER NETTIS", {"Helm"}},
        {"é", {"café"}},
        {"e", {"Kubernetes", "Helm", "cafe", "New York"}},
        {" ", {"Helm", "New York"}},
        {"york ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spellings(DictionaryEditor::filtered(entries, c.search)), c.found)
            << '"' << c.search << '"';
}

TEST_F(DictionaryEditorTest, ALongEntryEndsInAnEllipsisAndKeepsEditAndDeleteInSight) {
    const QString longWord =
        QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis and the rest of a very long entry");
    const QString longCorrection =
        QStringLiteral("International Business Machines Corporation, Armonk, New York, USA");
    const QStringList longMisspellings{QStringLiteral("international business machines corporation"),
                                       QStringLiteral("eye bee em")};
    vocabulary.add(word("Kubernetes"));
    vocabulary.add(word(longWord));
    vocabulary.add(word(longCorrection, longMisspellings));
    // Guards the premise of the test: with shorter texts nothing might need cutting, and the
    // checks below would lose their point.
    ASSERT_GE(longWord.size(), 60);
    ASSERT_GE(longCorrection.size(), 60);
    editor.resize(480, 420);
    editor.show();
    // Lets pending layout work run, so that the viewport measured next has its final size.
    QApplication::processEvents();
    QWidget* viewport = editor.findChild<QScrollArea*>()->viewport();
    const QRect visible = viewport->rect();

    for (const QString& correct : {QStringLiteral("Kubernetes"), longWord, longCorrection}) {
        VocabRow* shown = row(correct);
        ASSERT_TRUE(shown);
        // The buttons show under the pointer, so an enter event stands in for the mouse before
        // they are measured.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(shown, &enter);
        QApplication::processEvents();
        const std::string name = correct.toStdString();
        EXPECT_LE(shown->width(), visible.width()) << name << ": no row wider than the list";
        const QList<QToolButton*> buttons = shown->findChildren<QToolButton*>();
        // Without this the loop below would pass on a row that has no buttons at all.
        EXPECT_GE(buttons.size(), 2) << name;
        for (QToolButton* button : buttons) {
            // Button positions are relative to their parent, so they are mapped into the viewport
            // first. The rectangle must then lie wholly inside it; a button cut at the edge fails.
            const QRect place(button->mapTo(viewport, QPoint(0, 0)), button->size());
            EXPECT_TRUE(visible.contains(place))
                << name << ": " << button->toolTip().toStdString() << " at " << place.x() << "," << place.y()
                << " outside " << visible.width() << "x" << visible.height();
        }
        bool cut = false;
        for (ElidedLabel* label : shown->findChildren<ElidedLabel*>()) {
            if (label->isElided()) {
                cut = true;
                EXPECT_TRUE(label->shownText().endsWith(QStringLiteral("…")))
                    << label->shownText().toStdString();
                // The tool tip holds the full text in HTML-escaped form, so the label's text is
                // escaped the same way before the search.
                EXPECT_TRUE(label->toolTip().contains(label->text().toHtmlEscaped()))
                    << label->toolTip().toStdString();
            } else {
                EXPECT_TRUE(label->toolTip().isEmpty()) << label->text().toStdString();
            }
        }
        // "Kubernetes" fits and must not be cut anywhere; each of the two long entries must have
        // at least one cut label.
        EXPECT_EQ(cut, correct != u"Kubernetes") << name;
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(shown, &leave);
    }
    // The loop ended with a leave event, so the last row is entered again to have its buttons in
    // the screenshot.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row(longCorrection), &enter);
    test::saveScreenshot(editor, "dictionary-editor-long-entries");
}

TEST_F(DictionaryEditorTest, RowsShowWordsAndCorrectionsAndFollowTheStore) {
    vocabulary.add(word("Kubernetes"));
    vocabulary.add(word("Wordlark", {"word lark", "world ark"}));
    editor.show();
    EXPECT_EQ(spellings(editor.shownEntries()), (QStringList{"Kubernetes", "Wordlark"}));
    EXPECT_FALSE(row("Kubernetes")->showsButtons());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row("Wordlark"), &enter);
    EXPECT_TRUE(row("Wordlark")->showsButtons()) << "Edit and Delete show under the pointer";
    test::saveScreenshot(editor, "dictionary-editor");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row("Wordlark"), &leave);
    EXPECT_FALSE(row("Wordlark")->showsButtons());

    // A change from elsewhere (a learned correction) shows at once.
    vocabulary.add(word("Qt"));
    // No events are processed between the add and this check, so the list has to follow the store
    // within the call.
    EXPECT_EQ(spellings(editor.shownEntries()), (QStringList{"Kubernetes", "Wordlark", "Qt"}));
}

TEST_F(DictionaryEditorTest, AddNewOpensAnEmptySheetAndCancelLeavesNothingBehind) {
    vocabulary.add(word("Kubernetes"));
    EXPECT_NE(editor.findChild<QShortcut*>(), nullptr);
    // The standard "New" key is compared rather than a fixed combination, since Qt maps it per
    // platform.
    EXPECT_EQ(editor.findChild<QShortcut*>()->key(), QKeySequence(QKeySequence::New));
    button(editor, "Add New")->click();
    VocabSheet* sheet = editor.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "Add to vocabulary");
    EXPECT_FALSE(sheet->isCorrection());
    EXPECT_EQ(sheet->wordField()->placeholderText(), "Add a new word");
    // Asks whether the field would show if the sheet did, so the answer does not depend on the
    // sheet being on screen.
    EXPECT_FALSE(sheet->misspellingsField()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->primaryButton()->text(), "Add word");
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
    test::saveScreenshot(*sheet, "dictionary-sheet-add-word");

    // Switching the kind changes the open sheet in place: the same word field gets another hint
    // and the misspellings field appears.
    sheet->setCorrection(true);
    EXPECT_EQ(sheet->primaryButton()->text(), "Add correction");
    EXPECT_TRUE(sheet->misspellingsField()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->misspellingsField()->placeholderText(),
              "What the model types (comma-separate multiple)");
    EXPECT_EQ(sheet->wordField()->placeholderText(), "What it should be");

    // Text is entered first so that Cancel has something to throw away.
    sheet->wordField()->setText("Helm");
    button(*sheet, "Cancel")->click();
    EXPECT_EQ(spellings(vocabulary.entries()), QStringList{"Kubernetes"});
}

TEST_F(DictionaryEditorTest, CanSaveRules) {
    // A word needs something other than blanks, and a correction needs that in both fields. Tab,
    // no-break space and em space count as blanks but a line break does not, so QString::trimmed()
    // would be too broad a test: it would empty "\n" and fail the last case. The text ", ," passes
    // because commas are not blanks, although saving it leaves no misspellings.
    const struct {
        const char* name;
        QString word;
        bool correction;
        QString misspellings;
        bool canSave;
    } cases[] = {
        {"a word", "Helm", false, "", true},
        {"an empty word", "", false, "", false},
        {"blanks only", QString::fromUtf8(" \t\u00A0\u2003"), false, "", false},
        {"a correction", "Helm", true, "helm", true},
        {"a correction without misspellings", "Helm", true, "", false},
        {"a correction with blank misspellings", "Helm", true, "  \t", false},
        {"a correction without its word", " ", true, "helm", false},
        {"commas are not blank", "Helm", true, ", ,", true},
        {"a line break is not a blank", "\n", false, "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VocabSheet::canSave(c.word, c.correction, c.misspellings), c.canSave) << c.name;
}

TEST_F(DictionaryEditorTest, SavedEntries) {
    // Starts with a misspelling of its own, so the cases show that saving replaces the old list
    // and keeps only the id.
    const VocabularyEntry entry = word("old", {"was"});
    // In the first case "teh, tehh ,, teh" splits at the commas into "teh", " tehh ", "" and "
    // teh". Trimming and dropping the empty piece leaves "teh", "tehh", "teh", with the repeat
    // kept. When no piece is left, as with ", ,", the result is a plain word.
    const struct {
        const char* name;
        QString word;
        bool correction;
        QString misspellings;
        QString correct;
        QStringList saved;
    } cases[] = {
        {"pieces trimmed, empty ones dropped, repeats kept",
         "teh fix",
         true,
         "teh, tehh ,, teh",
         "teh fix",
         {"teh", "tehh", "teh"}},
        {"commas and blanks only make a plain word", "Helm", true, ", ,", "Helm", {}},
        {"a word keeps its inner space", "  New York\t", false, "", "New York", {}},
        {"a plain word drops the misspellings field", "Helm", false, "helm", "Helm", {}},
        {"only the comma separates", "a", true, "x;y, z", "a", {"x;y", "z"}},
    };
    for (const auto& c : cases) {
        const VocabularyEntry saved = VocabSheet::saved(entry, c.word, c.correction, c.misspellings);
        EXPECT_EQ(saved.id, entry.id) << c.name;
        EXPECT_EQ(saved.correct, c.correct) << c.name;
        EXPECT_EQ(saved.misspellings, c.saved) << c.name;
    }
}

TEST_F(DictionaryEditorTest, ReturnInTheSheetAddsTheEntryAtTheEnd) {
    vocabulary.add(word("Kubernetes"));
    editor.addNew();
    VocabSheet* sheet = editor.sheet();
    // The word is still empty, so the sheet has to stay open and leave the store alone.
    press(*sheet->wordField(), Qt::Key_Return);
    EXPECT_TRUE(editor.sheet()) << "Return does nothing while the entry cannot be saved";
    sheet->setCorrection(true);
    sheet->misspellingsField()->setText("word lark");
    // The blanks around the word check that saving through the sheet trims it as well.
    sheet->wordField()->setText(" Wordlark ");
    press(*sheet->wordField(), Qt::Key_Return);
    // The sheet is still read after it closed, so closing must hide it and not destroy it on the
    // spot.
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_EQ(vocabulary.entries().size(), 2);
    EXPECT_EQ(vocabulary.entries().last().correct, "Wordlark");
    EXPECT_EQ(vocabulary.entries().last().misspellings, QStringList{"word lark"});
}

TEST_F(DictionaryEditorTest, EscapeClosesTheSheetWithoutAChange) {
    const VocabularyEntry helm = word("Helm", {"helm"});
    vocabulary.add(helm);
    editor.edit(helm);
    VocabSheet* sheet = editor.sheet();
    // A changed word makes the check meaningful: had Escape saved, the store would now hold
    // "Changed".
    sheet->wordField()->setText("Changed");
    press(*sheet->wordField(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(vocabulary.entries(), QList<VocabularyEntry>{helm});
}

TEST_F(DictionaryEditorTest, EditingACorrectionIntoAWordKeepsItsIdAndPlace) {
    const VocabularyEntry first = word("Kubernetes");
    // Placed between two others, so that an entry removed and appended again would be noticed by
    // its index.
    const VocabularyEntry teh = word("the", {"teh", "tehh"});
    const VocabularyEntry last = word("Qt");
    vocabulary.add(first);
    vocabulary.add(teh);
    vocabulary.add(last);
    editor.show();
    // The point lies right of the row's short text and is sent to the row itself, so no label or
    // button receives the click first.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(300, 5), QPointF(300, 5), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row("the"), &doubleClick);
    VocabSheet* sheet = editor.sheet();
    ASSERT_TRUE(sheet) << "a double click on the row's blank part edits it";
    EXPECT_EQ(sheet->title(), "Edit vocabulary entry");
    EXPECT_TRUE(sheet->isCorrection());
    // The list is joined with a comma and a blank, a form that splits back into the same pieces on
    // saving.
    EXPECT_EQ(sheet->misspellingsField()->text(), "teh, tehh");
    EXPECT_EQ(sheet->wordField()->text(), "the");
    EXPECT_EQ(sheet->primaryButton()->text(), "Save");
    test::saveScreenshot(*sheet, "dictionary-sheet-edit-correction");

    // Turning the correction into a plain word is what drops its misspellings on saving; the field
    // is not cleared by hand.
    sheet->setCorrection(false);
    EXPECT_EQ(sheet->wordField()->placeholderText(), "Add a new word");
    sheet->primaryButton()->click();
    ASSERT_EQ(vocabulary.entries().size(), 3);
    EXPECT_EQ(vocabulary.entries()[1].id, teh.id);
    EXPECT_EQ(vocabulary.entries()[1].correct, "the");
    EXPECT_TRUE(vocabulary.entries()[1].misspellings.isEmpty());
}

TEST_F(DictionaryEditorTest, AnEntryRemovedWhileItsSheetIsOpenComesBackAtTheEnd) {
    const VocabularyEntry helm = word("Helm");
    vocabulary.add(helm);
    vocabulary.add(word("Qt"));
    editor.edit(helm);
    // Removing the entry must leave the open sheet usable, as the next lines go on typing and
    // saving in it.
    vocabulary.remove({helm.id}); // another computer's change
    editor.sheet()->wordField()->setText("Helm 3");
    editor.sheet()->save();
    EXPECT_EQ(spellings(vocabulary.entries()), (QStringList{"Qt", "Helm 3"}));
    // The entry comes back under its old id, not as a new one; only its place is lost.
    EXPECT_EQ(vocabulary.entries().last().id, helm.id);
}

TEST_F(DictionaryEditorTest, DeleteRemovesAtOnceAndAnEmptySearchResultSaysNoMatches) {
    vocabulary.add(word("Kubernetes"));
    vocabulary.add(word("Helm"));
    editor.show();
    editor.searchField()->setText("kube");
    EXPECT_EQ(spellings(editor.shownEntries()), QStringList{"Kubernetes"});
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row("Kubernetes"), &enter);
    // The row's tool buttons are told apart by their tool tips.
    QToolButton* trash = nullptr;
    for (QToolButton* candidate : row("Kubernetes")->findChildren<QToolButton*>())
        if (candidate->toolTip() == "Delete") trash = candidate;
    ASSERT_TRUE(trash);
    trash->click();
    EXPECT_EQ(spellings(vocabulary.entries()), QStringList{"Helm"});
    // "Helm" is still stored but does not match "kube", so the message speaks of the search and
    // not of an empty dictionary.
    EXPECT_EQ(editor.emptyTitle(), "No matches");

    // An entry added while a search is set shows only when it matches.
    vocabulary.add(word("Docker"));
    EXPECT_TRUE(editor.shownEntries().isEmpty());
    editor.searchField()->clear();
    // With the search cleared both entries show, in the order of the store.
    EXPECT_EQ(spellings(editor.shownEntries()), (QStringList{"Helm", "Docker"}));
}

// Edit and Delete without the mouse: Tab reaches the rows, the arrows move between them, Return edits,
// Delete deletes (as the trash button does, without a question), the menu key or Shift+F10 opens the
// menu of both.
TEST_F(DictionaryEditorTest, TheKeyboardReachesEveryRowAction) {
    vocabulary.add(word("Kubernetes"));
    vocabulary.add(word("Wordlark", {"word lark", "world ark"}));
    vocabulary.add(word("Qt"));
    editor.show();
    // QApplication::focusWidget() reports a widget only in the active window, so the editor is
    // made active before focus is set and checked.
    QApplication::setActiveWindow(&editor);
    editor.searchField()->setFocus();
    // The window's focus, which it keeps while a menu or the sheet is in front.
    const auto focusedRow = [&] { return qobject_cast<VocabRow*>(editor.focusWidget()); };

    test::pressKey(editor, QKeyCombination(Qt::Key_Tab));
    EXPECT_EQ(QApplication::focusWidget(), button(editor, "Add New")) << "Tab: search, Add New";
    test::pressKey(editor, QKeyCombination(Qt::Key_Tab));
    // The helper gives null when focus is not on a row, so focus on some inner widget fails this
    // comparison too.
    ASSERT_EQ(focusedRow(), row("Kubernetes")) << "then the first row";
    EXPECT_TRUE(row("Kubernetes")->showsButtons()) << "a focused row shows its buttons";
    test::pressKey(editor, QKeyCombination(Qt::Key_Tab));
    EXPECT_EQ(focusedRow(), row("Wordlark")) << "the buttons take no stop of their own";
    EXPECT_FALSE(row("Kubernetes")->showsButtons());
    test::pressKey(editor, QKeyCombination(Qt::Key_Down));
    EXPECT_EQ(focusedRow(), row("Qt"));
    // A second Down at the end checks that the arrows do not wrap round to the first row.
    test::pressKey(editor, QKeyCombination(Qt::Key_Down));
    EXPECT_EQ(focusedRow(), row("Qt")) << "the last row stays";
    test::pressKey(editor, QKeyCombination(Qt::Key_Up));
    ASSERT_EQ(focusedRow(), row("Wordlark"));
    test::saveScreenshot(editor, "dictionary-editor-keyboard");

    // What a screen reader says of a row.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row("Wordlark"))->text(QAccessible::Name),
              "word lark, world ark, replaced with Wordlark");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row("Qt"))->text(QAccessible::Name),
              "Qt, vocabulary word");

    for (const auto& [name, key] : test::menuKeys) {
        test::pressKey(editor, key);
        QMenu* menu = test::openMenu();
        ASSERT_NE(menu, nullptr) << name;
        EXPECT_EQ(test::menuText(*menu), (QStringList{"Edit", "Delete"})) << name;
        // The menu is closed and its events run before the next key, so that the next round finds
        // its own menu and not this one.
        menu->close();
        QApplication::processEvents();
    }

    // Return and the menu's Edit open the sheet on the row's entry.
    test::pressKey(editor, QKeyCombination(Qt::Key_Return));
    ASSERT_TRUE(editor.sheet());
    EXPECT_EQ(editor.sheet()->wordField()->text(), "Wordlark");
    editor.sheet()->close();
    // The editor is expected to have let go of the closed sheet once pending events have run.
    QApplication::processEvents();
    EXPECT_FALSE(editor.sheet());
    // Focus is set explicitly, so the menu key acts on this row wherever closing the sheet left
    // the focus.
    row("Wordlark")->setFocus();
    test::pressKey(editor, QKeyCombination(Qt::Key_Menu));
    QMenu* menu = test::openMenu();
    ASSERT_NE(menu, nullptr);
    test::findAction(*menu, "Edit")->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(editor.sheet());
    EXPECT_EQ(editor.sheet()->wordField()->text(), "Wordlark");
    editor.sheet()->close();
    QApplication::processEvents();

    // Delete removes the entry at once; the keyboard stays on the row that takes its place.
    row("Wordlark")->setFocus();
    test::pressKey(editor, QKeyCombination(Qt::Key_Delete));
    EXPECT_EQ(spellings(vocabulary.entries()), (QStringList{"Kubernetes", "Qt"}));
    // "Wordlark" was second of three; "Qt" moves up into its place and takes the focus.
    EXPECT_EQ(focusedRow(), row("Qt"));
    test::pressKey(editor, QKeyCombination(Qt::Key_Menu));
    menu = test::openMenu();
    ASSERT_NE(menu, nullptr);
    test::findAction(*menu, "Delete")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(spellings(vocabulary.entries()), QStringList{"Kubernetes"});
    // "Qt" was the last row, so no row follows to take its place and the focus falls back to the
    // one before.
    EXPECT_EQ(focusedRow(), row("Kubernetes"));
}

} // namespace
} // namespace lark
