#include "app/windows/UsageRowView.h"

#include "app/windows/ElidedLabel.h"
#include "tests/support/Screenshots.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(UsageRowViewTest, ALineTooLongForTheRowEndsInAnEllipsisAndShowsWholeInItsTooltip) {
    const QString word = QString(300, QLatin1Char('x'));
    const struct {
        const char* name;
        AccountUsage::Row row;
        QStringList
            cut; // the object names of the lines that must be cut (others may be too, to share the row)
    } cases[] = {
        {"a 300-character word in the detail", {"Whisper Large v3 Turbo", "$0.04", word}, {"rowDetail"}},
        {"a 300-character word in the label", {word, "$1.20", "12 requests"}, {"rowLabel"}},
        {"markup and ampersands in a long value",
         {"Model", "<b>Acme & Co %</b> " + word, std::nullopt},
         {"rowValue"}},
        {"everything fits", {"Whisper Large v3 Turbo", "$0.04", "3 requests"}, {}},
    };
    for (const auto& c : cases) {
        QWidget card;
        auto* layout = new QVBoxLayout(&card);
        auto* view = new UsageRowView(c.row, &card);
        layout->addWidget(view);
        card.resize(360, 80);
        card.show();
        QApplication::processEvents();
        EXPECT_LE(view->width(), card.width()) << c.name;
        QStringList cut;
        for (ElidedLabel* line : view->findChildren<ElidedLabel*>()) {
            const QRect place(line->mapTo(&card, QPoint(0, 0)), line->size());
            EXPECT_TRUE(card.rect().contains(place)) << c.name << ": " << line->objectName().toStdString();
            EXPECT_EQ(line->textFormat(), Qt::PlainText) << c.name;
            if (!line->isElided()) {
                EXPECT_TRUE(line->toolTip().isEmpty()) << c.name;
                continue;
            }
            cut << line->objectName();
            EXPECT_TRUE(line->shownText().endsWith(QStringLiteral("…"))) << c.name;
            EXPECT_TRUE(line->toolTip().contains(line->text().toHtmlEscaped())) << c.name;
        }
        for (const QString& line : c.cut)
            EXPECT_TRUE(cut.contains(line)) << c.name << ": " << line.toStdString();
        if (c.cut.isEmpty()) {
            EXPECT_EQ(cut, QStringList()) << c.name;
        }
    }
}

} // namespace
} // namespace lark
