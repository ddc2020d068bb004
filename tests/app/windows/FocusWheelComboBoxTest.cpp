/*
 * Checks that a combo box reacts to the mouse wheel only while it has the keyboard focus. The
 * fixture puts the combo box beside a plain widget that takes the focus first, and collects the
 * texts of the rows the user activates.
 */
#include "app/windows/FocusWheelComboBox.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/SettingsHarness.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace lark {
namespace {

class FocusWheelComboBoxTest : public ::testing::Test {
protected:
    FocusWheelComboBoxTest() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&other);
        combo = new FocusWheelComboBox(&window);
        layout->addWidget(combo);
        combo->addItems({"7 days", "30 days", "Forever"});
        // Starts on the last row, so a turn of 1 has a row to move to: from index 2 to index 1,
        // "30 days".
        combo->setCurrentIndex(2);
        QObject::connect(combo, &QComboBox::activated,
                         [this](int index) { chosen << combo->itemText(index); });
        window.show();
        QApplication::setActiveWindow(&window);
        other.setFocus();
    }

    // The layout makes both widgets children of the window. Members are destroyed in reverse
    // order, so the other widget leaves the window before the window deletes its remaining
    // children; the combo box, made with new, is deleted by the window.
    QWidget window;
    QWidget other;
    FocusWheelComboBox* combo;
    QStringList chosen;
};

TEST_F(FocusWheelComboBoxTest, AnUnfocusedWheelIsLeftToTheFormAndChoosesNothing) {
    EXPECT_EQ(combo->focusPolicy(), Qt::StrongFocus) << "a wheel does not take the focus";
    EXPECT_FALSE(test::turnWheel(*combo, 1));
    EXPECT_EQ(combo->currentText(), "Forever");
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(FocusWheelComboBoxTest, AFocusedWheelChoosesAsTheUserMeansIt) {
    combo->setFocus();
    ASSERT_TRUE(combo->hasFocus());
    EXPECT_TRUE(test::turnWheel(*combo, 1));
    EXPECT_EQ(combo->currentText(), "30 days");
    EXPECT_EQ(chosen, QStringList{"30 days"});
}

} // namespace
} // namespace lark
