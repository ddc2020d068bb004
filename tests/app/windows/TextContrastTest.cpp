/*
 * Measures whether text can be read in rendered windows, from their pixels and not from palette
 * entries. The test brings each text into the state to be judged (focused, selected, highlighted
 * or scrolled into view) and grabs the window at that moment. Each grab becomes a surface colour,
 * an ink colour and their contrast, kept in a list that is judged only at the end. Pop-ups and
 * highlights are undone after their measurement, so that they do not colour or cover what is
 * measured next.
 */
#include "app/tray/TrayMenu.h"
#include "app/windows/DictationDelegate.h"
#include "app/windows/DictationsView.h"
#include "app/windows/PermissionsStep.h"
#include "app/windows/UsageCardView.h"
#include "app/windows/VocabRow.h"
#include "app/windows/WindowStyle.h"
#include "tests/support/EveryWindow.h"
#include "tests/support/WindowFit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <functional>

namespace lark {
namespace {

// What a part of a window's picture shows: the colour most of it has (the surface the text is drawn
// on) and the pixel that contrasts most with it (the text's ink).
struct Measured {
    QColor surface;
    QColor ink;
    // Stays 0 when the area lies outside the picture, so a text that is not in it fails the 4.5
    // limit.
    double contrast = 0;
};

// Counts the pixels of each colour, takes the commonest as the surface, then the colour that
// contrasts most with it as the ink. With 80 white, 15 grey and 5 black pixels the surface is
// white and the ink black; the grey edges of the letters lose to it. This works only while the
// background covers more of the area than the text does.
Measured measure(QWidget& window, const QRect& area) {
    const QImage image = window.grab().toImage();
    QHash<QRgb, int> counts;
    // The intersection keeps pixel() inside the image. A QRect's right and bottom are its last
    // pixels, hence the <= in the loops.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    Measured measured;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            measured.surface = QColor(it.key());
        }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double contrast = WindowStyle::contrast(QColor(it.key()), measured.surface);
        if (contrast > measured.contrast) {
            measured.contrast = contrast;
            measured.ink = QColor(it.key());
        }
    }
    return measured;
}

// mapTo() needs the widget to sit inside the window; the result is in the coordinates that
// measure() reads.
QRect placeIn(QWidget& window, const QWidget& widget) {
    return {widget.mapTo(&window, QPoint(0, 0)), widget.size()};
}

// isVisible() is false for a widget on a page that is not showing, so hidden ones are passed over.
// Callers name the widget type, since it cannot be deduced from a lambda. The result is null when
// nothing fits.
template <typename Widget> Widget* findShown(QWidget& window, const std::function<bool(Widget*)>& which) {
    for (Widget* widget : window.findChildren<Widget*>())
        if (widget->isVisible() && which(widget)) return widget;
    return nullptr;
}

QLabel* labelSaying(QWidget& window, const QString& text) {
    return findShown<QLabel>(window, [&](QLabel* label) { return label->text() == text; });
}

// A window as the application's windows are: the readable palette, a panel in it.
struct Host {
    Host() {
        window.setPalette(WindowStyle::readablePalette(window.palette()));
        window.resize(520, 420);
    }
    QWidget window;
};

class TextContrastTest : public ::testing::TestWithParam<double> {};

// Each text that sits on a panel, a card, a badge or the selection reads at 4.5:1 against what is
// drawn under it, as rendered, at the default font and at one and a half times its size.
TEST_P(TextContrastTest, EveryTextReadsOnTheSurfaceItIsDrawnOn) {
    // Comes before the windows are built, so that they are laid out with the scaled font.
    const test::ScaledFont font(GetParam());
    struct Pair {
        QString name;
        Measured measured;
    };
    QList<Pair> pairs;
    // Measures at once, while the state just set up is on screen. Callers pass a widget, or an
    // area in the window's coordinates when a view paints the text itself and there is no widget
    // for it. A missing widget is reported as a failure and the run goes on.
    const auto check = [&](const QString& name, QWidget& window, const QWidget* text,
                           std::optional<QRect> area = std::nullopt) {
        if (!text && !area) {
            ADD_FAILURE() << name.toStdString() << ": not found";
            return;
        }
        pairs << Pair{name, measure(window, area ? *area : placeIn(window, *text))};
    };

    test::EveryWindow windows;
    // An ASSERT inside this lambda leaves only the lambda, not the test; the count of 15 at the
    // end also shows that something was skipped.
    windows.forEach([&](const QString& name, QWidget& window) {
        if (name == u"settings-general") {
            // A caption inside a group box.
            QLabel* caption = findShown<QLabel>(window, [](QLabel* label) {
                return label->wordWrap() && label->text().startsWith(u"False-start removal");
            });
            // Below the fold at a larger font: scrolled into sight as Tab would.
            for (QWidget* at = caption; at; at = at->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(at)) area->ensureWidgetVisible(caption);
            QCoreApplication::processEvents();
            check("secondary text in a settings group box", window, caption);
        } else if (name == u"main-dictionary") {
            // A replacement's misspelling while its row has the focus.
            auto* row = findShown<VocabRow>(
                window, [](VocabRow* row) { return row->accessibleName().startsWith(u"kates"); });
            ASSERT_TRUE(row);
            row->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            // The label is looked up inside the row, so the same text elsewhere in the window
            // cannot be taken for it.
            check("a focused dictionary row's misspelling", window,
                  labelSaying(*row, QStringLiteral("kates")));
        } else if (name == u"settings-models") {
            // The speech model's pop-up: a model under the pointer, and a provider's header.
            QComboBox* combo = findShown<QComboBox>(window, [](QComboBox* combo) {
                // Picks the combo box whose first entry is disabled: that entry is a provider's
                // header, so row 0 is measured as the header and row 1 as a model.
                return combo->count() > 1 &&
                       !(combo->model()->flags(combo->model()->index(0, 0)) & Qt::ItemIsEnabled);
            });
            ASSERT_TRUE(combo);
            combo->showPopup();
            QCoreApplication::processEvents();
            QAbstractItemView* popup = combo->view();
            // The pop-up is a window of its own, so it is grabbed in place of the settings window.
            QWidget& shown = *popup->window();
            const QModelIndex header = popup->model()->index(0, 0);
            const QModelIndex model = popup->model()->index(1, 0);
            popup->setCurrentIndex(model);
            QCoreApplication::processEvents();
            // visualRect() counts from the viewport's corner, so the row is moved into the
            // window's coordinates before it is measured.
            const auto rowIn = [&](const QModelIndex& row) {
                const QRect rect = popup->visualRect(row);
                return QRect(popup->viewport()->mapTo(&shown, rect.topLeft()), rect.size());
            };
            check("a highlighted model in the combo's pop-up", shown, nullptr, rowIn(model));
            check("a provider's header in the combo's pop-up", shown, nullptr, rowIn(header));
            combo->hidePopup();
            QCoreApplication::processEvents();
        } else if (name == u"main-dictations") {
            // The selected section in the sidebar, and a highlighted item of the menu bar and its menu.
            auto* sidebar = window.findChild<QListWidget*>();
            ASSERT_TRUE(sidebar && sidebar->currentItem());
            const QRect section = sidebar->visualItemRect(sidebar->currentItem());
            check("the selected section in the sidebar", window, nullptr,
                  QRect(sidebar->viewport()->mapTo(&window, section.topLeft()), section.size()));
            auto* bar = window.findChild<QMenuBar*>();
            ASSERT_TRUE(bar && !bar->actions().isEmpty());
            QAction* title = bar->actions().constFirst();
            QMenu* menu = title->menu();
            ASSERT_TRUE(menu && !menu->actions().isEmpty());
            bar->setActiveAction(title);
            QCoreApplication::processEvents();
            check("a highlighted title in the menu bar", window, nullptr,
                  QRect(bar->mapTo(&window, bar->actionGeometry(title).topLeft()),
                        bar->actionGeometry(title).size()));
            QAction* item = menu->actions().constFirst();
            menu->setActiveAction(item);
            QCoreApplication::processEvents();
            // The menu is a window of its own and actionGeometry() already uses its coordinates,
            // so nothing is mapped.
            check("a highlighted item in a menu of the menu bar", *menu, nullptr, menu->actionGeometry(item));
            // Neither the open menu nor the lit title should be there for the measurements that
            // follow in this window.
            menu->hide();
            bar->setActiveAction(nullptr);
            QCoreApplication::processEvents();

            auto* view = window.findChild<DictationsView*>();
            ASSERT_TRUE(view);
            view->list()->setFocus();
            // Two pixels come off each side to keep the field's frame out, since a dark border
            // could be taken for the ink. A field of 200 by 30 is measured as 196 by 26.
            check("the search field's placeholder", window, view->searchField(),
                  placeIn(window, *view->searchField()).adjusted(2, 2, -2, -2));
            // The row whose facts are all in the selection's text colour (no warning among them).
            QModelIndex row;
            for (int i = 0; i < view->shown()->rowCount(); ++i)
                if (view->shown()->index(i, 0).data().toString().startsWith(u"A plain dictation"))
                    row = view->shown()->index(i, 0);
            ASSERT_TRUE(row.isValid());
            view->list()->setCurrentIndex(row);
            QCoreApplication::processEvents();
            // The delegate paints the facts, so there is no label to look for; it is asked for
            // their place with the view's own row rectangle and font.
            const QRect facts =
                view->delegate()->factsRect(row, view->list()->visualRect(row), view->list()->font());
            check("a selected row's facts", window, nullptr,
                  QRect(view->list()->viewport()->mapTo(&window, facts.topLeft()), facts.size()));
        }
    });

    {
        // A Usage card, its provider the active one: the badge, the dashboard link and grey captions.
        Host host;
        auto* card = new UsageCardView(UsageProvider::groq, windows.harness.keychain, {}, &host.window);
        // The card has to fit in the host's 520 by 420, as nothing outside the window is in its
        // picture: it ends at 510 across and 310 down.
        card->setGeometry(10, 10, 500, 300);
        UsageDashboard::Card shown;
        shown.provider = UsageProvider::groq;
        shown.isActive = true;
        shown.account.kind = UsageDashboard::AccountState::Kind::none;
        card->setCard(shown);
        host.window.show();
        QCoreApplication::processEvents();
        check("the ACTIVE MODEL badge", host.window, card->findChild<QLabel*>("activeBadge"));
        check("the Web dashboard link", host.window, card->findChild<QPushButton*>("webDashboard"));
        check("secondary text on a Usage card", host.window, card->findChild<QLabel*>("providerNote"));
    }
    {
        // An onboarding permission card, granted.
        Host host;
        auto* card = new PermissionCard(QStringLiteral("Microphone"), QIcon(), &host.window);
        card->setState(true, QStringLiteral("Wordlark hears you only while you hold the key."), QString());
        card->setGeometry(10, 10, 500, 120);
        host.window.show();
        QCoreApplication::processEvents();
        check("“Granted” on a permission card", host.window,
              labelSaying(host.window, QStringLiteral("Granted")));
        check("secondary text on a permission card", host.window,
              labelSaying(host.window, QStringLiteral("Wordlark hears you only while you hold the key.")));
    }

    {
        // The tray icon's menu, an item under the pointer.
        TrayMenu tray(*windows.harness.state, windows.harness.windows, {});
        QMenu& menu = *tray.menu();
        // popup() returns at once, where exec() would wait until the menu is closed.
        menu.popup(QPoint(100, 100));
        QCoreApplication::processEvents();
        // Takes the first enabled entry with a text, passing over separators and disabled lines
        // above it.
        QAction* item = nullptr;
        for (QAction* action : menu.actions())
            if (!item && action->isEnabled() && !action->isSeparator() && !action->text().isEmpty())
                item = action;
        ASSERT_TRUE(item);
        menu.setActiveAction(item);
        QCoreApplication::processEvents();
        check("a highlighted item in the tray icon's menu", menu, nullptr, menu.actionGeometry(item));
        menu.hide();
    }

    QStringList measured;
    for (const Pair& pair : pairs)
        measured << pair.name;
    // The general settings and the dictionary give 1 each, the models 2, the dictations 5, the
    // Usage card 3, the permission card 2 and the tray 1, which makes 15. Without this check a
    // window that was never visited would go unnoticed.
    ASSERT_EQ(pairs.size(), 15) << measured.join(" | ").toStdString();
    for (const Pair& pair : pairs)
        EXPECT_GE(pair.measured.contrast, 4.5)
            << pair.name.toStdString() << ": " << pair.measured.ink.name().toStdString() << " on "
            << pair.measured.surface.name().toStdString() << " reads at " << pair.measured.contrast;
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextContrastTest, ::testing::Values(1.0, 1.5),
                         [](const ::testing::TestParamInfo<double>& info) {
                             // GoogleTest wants unique names without dots, so "1.5" cannot serve.
                             // Every scale but 1.0 becomes "LargerFont", so a third value would
                             // need a name of its own.
                             return info.param == 1.0 ? std::string("DefaultFont")
                                                      : std::string("LargerFont");
                         });

} // namespace
} // namespace lark
