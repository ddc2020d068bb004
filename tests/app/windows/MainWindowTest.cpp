/*
 * Opens the main window on the harness's model and checks its frame, menus, sections, banner and
 * sidebar. The model sits in the middle: the sidebar and the dismiss button change it, and a
 * change made in it shows in the window. Dictionary and Usage are built by factories that the
 * fixture passes in and counts, which tells when a section is made afresh. What the window reads
 * at its start, such as the chosen section or a saved frame, has to be set before open().
 */
#include "app/windows/MainWindow.h"

#include "app/windows/DictationsView.h"
#include "app/windows/DictionaryEditor.h"
#include "kit/dictionary/VocabularyStore.h"
#include "tests/support/KeyPress.h"
#include "tests/support/MenuText.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowHarness.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace lark {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    // Fills in the menu actions, then builds a window from the harness's parts and replaces the
    // previous one. The Dictionary factory looks at dictionary when it is called, so a test sets
    // that before the section is first shown; left unset, the section is a plain label. Events are
    // handled before returning, so callers get a window that has been shown.
    MainWindow& open() {
        about.setText("About Wordlark");
        settings.setText("Settings…");
        settings.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        guide.setText("Wordlark User Guide");
        quit.setText("Quit Wordlark");
        quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        window = std::make_unique<MainWindow>(h.model, MainWindow::Parts{
                                                           .history = h.history,
                                                           .player = h.player,
                                                           .opener = h.opener,
                                                           .defaults = h.defaults,
                                                           .makeDictionary =
                                                               [this] {
                                                                   ++dictionaryViews;
                                                                   return dictionary
                                                                              ? dictionary()
                                                                              : new QLabel("dictionary");
                                                               },
                                                           .makeUsage =
                                                               [this] {
                                                                   ++usageViews;
                                                                   return new QLabel("usage");
                                                               },
                                                           .about = &about,
                                                           .settings = &settings,
                                                           .userGuide = &guide,
                                                           .quit = &quit,
                                                       });
        window->bringToFront();
        QApplication::processEvents();
        return *window;
    }

    test::WindowHarness h;
    QAction about, settings, guide, quit;
    // Makes the Dictionary section when set.
    std::function<QWidget*()> dictionary;
    // Count the runs of the two factories, so a section that is rebuilt rather than reused raises
    // its number.
    int dictionaryViews = 0;
    int usageViews = 0;
    // The last member, so the window is destroyed before the harness, actions and factories it was
    // given.
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, TheFirstShowCentresTheWindowAndItsFrameIsKept) {
    MainWindow& first = open();
    EXPECT_EQ(first.size(), QSize(760, 500));
    EXPECT_EQ(first.minimumSize(), QSize(620, 380));
    EXPECT_EQ(first.windowTitle(), "Wordlark");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The offsets across and down are added up: 2 and 2 pass, 3 and 2 do not.
    EXPECT_LE((first.geometry().center() - screen.center()).manhattanLength(), 4);

    first.setGeometry(QRect(QPoint(40, 50), QSize(700, 450)));
    first.hide();
    ASSERT_TRUE(h.defaults.data("LarkMainWindow"));
    // Destroyed first, since the assignment in open() would build the second window while the
    // first still lived.
    window.reset();

    MainWindow& second = open();
    EXPECT_EQ(second.geometry(), QRect(QPoint(40, 50), QSize(700, 450)));
    // A second show keeps the frame the user gave it.
    second.move(80, 90);
    second.hide();
    second.bringToFront();
    EXPECT_EQ(second.pos(), QPoint(80, 90));
}

TEST_F(MainWindowTest, TheMenuBarHoldsTheApplicationMenuAndHelp) {
    MainWindow& main = open();
    QStringList menus;
    for (QAction* menu : main.menuBar()->actions()) {
        menus << menu->text();
        // Flattens the bar into one list: a menu's title, then its entries indented by two spaces,
        // with a tab before a shortcut and --- for a separator.
        menus << test::menuText(*menu->menu(), "  ");
    }
    EXPECT_EQ(menus, QStringList({"Wordlark", "  About Wordlark", "  ---", "  Settings…\tCtrl+,", "  ---",
                                  "  Quit Wordlark\tCtrl+Q", "Help", "  Wordlark User Guide"}));
}

TEST_F(MainWindowTest, CtrlWClosesTheWindowAndEscapeDoesNot) {
    MainWindow& main = open();
    // Window shortcuts match only in the active window, and the search field needs an active
    // window to hold the focus.
    QApplication::setActiveWindow(&main);
    auto* dictations = qobject_cast<DictationsView*>(main.sectionView());
    ASSERT_NE(dictations, nullptr);
    dictations->searchField()->setFocus();
    test::pressKey(main, QKeyCombination(Qt::Key_Escape));
    EXPECT_TRUE(main.isVisible()) << "Escape belongs to the sections";
    test::pressKey(main, QKeyCombination(Qt::ControlModifier, Qt::Key_W));
    EXPECT_FALSE(main.isVisible());
    main.bringToFront();
    EXPECT_TRUE(main.isVisible()) << "closing only hid it";
}

// A failed take opens Dictations while the user types a dictionary entry: the sheet and what was
// typed stay until the user closes it.
TEST_F(MainWindowTest, ASectionSwitchFromCodeKeepsAnOpenSheetAndItsInput) {
    test::TempFolder folder;
    VocabularyStore vocabulary{folder.path(), nullptr};
    dictionary = [&] { return new DictionaryEditor(vocabulary); };
    // Set before open(), so the window starts in Dictionary and calls the factory above at once.
    h.model.setSection(MainSection::dictionary);
    MainWindow& main = open();
    auto* editor = qobject_cast<DictionaryEditor*>(main.sectionView());
    ASSERT_NE(editor, nullptr);
    editor->addNew();
    QPointer<VocabSheet> sheet = editor->sheet();
    ASSERT_TRUE(sheet);
    sheet->wordField()->setText("Kubernetes");

    // The model switches the section while the sheet is open: the window has to show Dictations
    // and still keep the old section alive until its sheet closes.
    h.model.setSection(MainSection::dictations);
    QApplication::processEvents();
    EXPECT_NE(qobject_cast<DictationsView*>(main.sectionView()), nullptr);
    ASSERT_TRUE(sheet) << "the sheet is still there";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->wordField()->text(), "Kubernetes");
    sheet->primaryButton()->click();
    // Lets the deletion that follows the close take place, so that sheet is null below.
    QApplication::processEvents();
    EXPECT_EQ(vocabulary.entries().size(), 1) << "and saves what was typed";
    EXPECT_FALSE(sheet) << "the section goes with its sheet";

    // Without an open sheet a section goes at once, and comes back afresh.
    h.model.setSection(MainSection::dictionary);
    QPointer<QWidget> plain = main.sectionView();
    // No events are handled after this: the editor has to be gone when setSection() returns. The
    // switch also removes the last editor built on vocabulary before that local goes out of scope,
    // while the window lives on in the fixture.
    h.model.setSection(MainSection::usage);
    EXPECT_FALSE(plain);
}

TEST_F(MainWindowTest, TheBannerShowsEachKindUntilItIsDismissed) {
    // icon is the object name looked up among the banner's children, and opacity the alpha of its
    // tint.
    struct Case {
        const char* name;
        RetryBanner banner;
        QString icon;
        double opacity;
    };
    // The failed message holds tags, quotes and an ampersand, which a rich text label would
    // interpret and plain text shows as they are. The height check further down picks cases[1] and
    // cases[2] by position, so the order matters.
    const Case cases[] = {
        {"retrying", {RetryBanner::Kind::retrying, "Groq didn't answer. Retrying in 5 s…"}, "spinner", 0.12},
        {"failed",
         {RetryBanner::Kind::failed,
          "Your dictation couldn't be transcribed: 401: {\"error\": \"<b>invalid</b> key & more\"}. It's "
          "saved "
          "and will be retried after your next dictation, when this computer wakes, or when Wordlark starts "
          "again."},
         "failedIcon",
         0.15},
        {"recovered",
         {RetryBanner::Kind::recovered, "2 earlier dictations came through."},
         "recoveredIcon",
         0.12},
    };
    MainWindow& main = open();
    EXPECT_EQ(main.banner(), nullptr) << "no banner, no strip";
    for (const Case& c : cases) {
        h.model.setRetryBanner(c.banner);
        QApplication::processEvents();
        RetryBannerView* banner = main.banner();
        ASSERT_NE(banner, nullptr) << c.name;
        EXPECT_EQ(banner->message()->text(), c.banner.message) << c.name;
        EXPECT_EQ(banner->message()->textFormat(), Qt::PlainText) << c.name;
        EXPECT_TRUE(banner->message()->wordWrap()) << c.name;
        EXPECT_NE(banner->findChild<QWidget*>(c.icon), nullptr) << c.name;
        // A tolerance of 0.01 still tells 0.12 from 0.15.
        EXPECT_NEAR(banner->tint().alphaF(), c.opacity, 0.01) << c.name;
        // Only a failure is tinted orange; a recovery takes the accent colour.
        const bool orange = banner->tint().red() == 0xFF && banner->tint().green() == 0x95;
        EXPECT_EQ(orange, c.banner.kind == RetryBanner::Kind::failed) << c.name;
        EXPECT_EQ(banner->dismissButton()->toolTip(), "Hide this message") << c.name;
        // The dismiss button stays at the trailing edge.
        EXPECT_GE(banner->dismissButton()->geometry().right(), banner->width() - 20) << c.name;
        test::saveScreenshot(main, QStringLiteral("main-window-banner-") + c.name);
    }
    // The failure's long message wraps onto more lines than the recovery's.
    h.model.setRetryBanner(cases[1].banner);
    QApplication::processEvents();
    // The height is copied before the next banner takes this one's place.
    const int wrapped = main.banner()->height();
    h.model.setRetryBanner(cases[2].banner);
    QApplication::processEvents();
    EXPECT_GT(wrapped, main.banner()->height());

    // The click has to empty the model too, not just take the view away.
    main.banner()->dismissButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(h.model.retryBanner(), std::nullopt);
    EXPECT_EQ(main.banner(), nullptr);
}

TEST_F(MainWindowTest, TheSidebarChoosesTheSectionAndTheTitleFollows) {
    MainWindow& main = open();
    EXPECT_EQ(main.title()->text(), "Dictations");
    EXPECT_NE(qobject_cast<DictationsView*>(main.sectionView()), nullptr);

    // Row 2 is Usage and row 1 Dictionary. The choice goes into the model, is stored under
    // lark.mainSection and builds the section once.
    main.sidebar()->setCurrentRow(2);
    EXPECT_EQ(h.model.section(), MainSection::usage);
    EXPECT_EQ(h.defaults.string("lark.mainSection"), "usage");
    EXPECT_EQ(main.title()->text(), "Usage");
    EXPECT_EQ(usageViews, 1);

    // The opener switches the section without the sidebar; the title and selection follow.
    h.model.setSection(MainSection::dictionary);
    // Read without handling events first: title and selection have to change within setSection().
    EXPECT_EQ(main.title()->text(), "Dictionary");
    EXPECT_EQ(main.sidebar()->currentRow(), 1);
    EXPECT_EQ(dictionaryViews, 1);

    // A gesture that clears the selection leaves the section chosen.
    main.sidebar()->clearSelection();
    EXPECT_EQ(h.model.section(), MainSection::dictionary);
    // The list has to end up with a selected row again; keeping the model's section alone would
    // leave the sidebar without a highlight.
    EXPECT_EQ(main.sidebar()->selectedItems().size(), 1);

    // Each section starts afresh.
    main.sidebar()->setCurrentRow(2);
    // Usage was left for Dictionary and chosen again, so its factory runs a second time.
    EXPECT_EQ(usageViews, 2);
}

TEST_F(MainWindowTest, TheSidebarButtonHidesAndShowsTheSidebar) {
    MainWindow& main = open();
    ASSERT_TRUE(main.sidebarShown());
    // click() runs the connected handlers before it returns, so the new state can be checked on
    // the next line.
    main.sidebarButton()->click();
    EXPECT_FALSE(main.sidebarShown());
    test::saveScreenshot(main, "main-window-without-sidebar");
    main.sidebarButton()->click();
    EXPECT_TRUE(main.sidebarShown());
    EXPECT_EQ(main.sidebarButton()->toolTip(), "Hide or show the sidebar");
}

} // namespace
} // namespace lark
