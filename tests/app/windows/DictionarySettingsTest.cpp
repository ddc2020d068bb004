/*
 * Checks the dictionary tab: the wording of its count line, that the line follows the vocabulary
 * store, and that its button, Return and Enter ask for the dictionary editor. The fixture hands
 * the tab the store of the harness's application state and a window recorder. The tests add
 * entries to that store or send input to the tab, then read the label or the recorder's call list.
 */
#include "app/windows/DictionarySettings.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"
#include "tests/support/SettingsHarness.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace lark {
namespace {

class DictionarySettingsTest : public ::testing::Test {
protected:
    test::SettingsHarness harness;
    // Refers into the state owned by the harness, so the harness has to be declared first.
    VocabularyStore& vocabulary = harness.state->vocabulary();
};

TEST_F(DictionarySettingsTest, CountLine) {
    const struct {
        qsizetype count;
        bool synced;
        const char* line;
    } cases[] = {
        {0, true, "Your dictionary is empty."},
        {1, true, "1 vocabulary entry, synced across your devices."},
        {2, true, "2 vocabulary entries, synced across your devices."},
        {12, true, "12 vocabulary entries, synced across your devices."},
        // Without a sync folder nothing leaves this computer.
        {0, false, "Your dictionary is empty."},
        {1, false, "1 vocabulary entry, kept on this computer."},
        {12, false, "12 vocabulary entries, kept on this computer."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictionarySettings::countLine(c.count, c.synced), c.line)
            << c.count << (c.synced ? " synced" : " not synced");
}

TEST_F(DictionarySettingsTest, TheCountFollowsTheDictionary) {
    DictionarySettings tab(vocabulary, harness.windows, true);
    tab.resize(720, 420);
    QLabel* count = tab.findChild<QLabel*>("count");
    EXPECT_EQ(count->text(), "Your dictionary is empty.");
    vocabulary.add({QUuid::createUuid(), "Kubernetes", {}});
    vocabulary.add({QUuid::createUuid(), "Wordlark", {"word lark"}});
    // The tab is not touched between adding and reading, so the label must have followed the store
    // by itself. The second entry, which has a correction, counts as one like the first.
    EXPECT_EQ(count->text(), "2 vocabulary entries, synced across your devices.")
        << "words and corrections count";
    test::saveScreenshot(tab, "settings-dictionary");
}

TEST_F(DictionarySettingsTest, OpenDictionaryAndReturnOpenTheEditorInTheMainWindow) {
    DictionarySettings tab(vocabulary, harness.windows, true);
    tab.show();
    tab.findChild<QPushButton*>()->click();
    EXPECT_EQ(harness.windows.calls, QStringList{"main dictionary"});

    QKeyEvent onButton(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(tab.findChild<QPushButton*>(), &onButton);
    // Sent to the tab itself rather than the button, as the keypad's Enter, so both keys and both
    // receivers are covered.
    QKeyEvent onTab(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, "\r");
    QApplication::sendEvent(&tab, &onTab);
    // The recorder keeps adding to one list: one click and two key presses make three equal calls.
    EXPECT_EQ(harness.windows.calls, (QStringList{"main dictionary", "main dictionary", "main dictionary"}));
}

} // namespace
} // namespace lark
