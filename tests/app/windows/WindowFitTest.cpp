#include "app/pill/PillGeometry.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QProcess>
#include <QRect>

#include <gtest/gtest.h>

namespace lark {
namespace {

struct Screen {
    const char* name;
    double scale; // the desktop's scale factor
    double font;  // the desktop's font, times the usual size
};

std::ostream& operator<<(std::ostream& out, const Screen& screen) {
    return out << screen.name;
}

// Every window opened on a 1920×1080 screen as the desktop scales it: each frame lies inside the
// screen's free area, below the pill standing at its top. The windows open in a process of their own, whose
// screen is set at its start.
class WindowFitTest : public ::testing::TestWithParam<Screen> {};

TEST_P(WindowFitTest, EveryWindowOpensInsideTheScreensFreeArea) {
    test::TempFolder folder;
    const QString config = folder.file("screen.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [{"name": "full-hd", "x": 0, "y": 0, "width": 1920, "height": 1080,
                                "logicalDpi": 96, "logicalBaseDpi": 96}]})");
    file.close();

    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    environment.insert("QT_SCALE_FACTOR", QString::number(GetParam().scale));
    environment.remove("QT_SCREEN_SCALE_FACTORS");
    environment.remove("QT_ENABLE_HIGHDPI_SCALING");
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(QStringLiteral(LARK_STANDALONE_WINDOW_HOST),
               {QStringLiteral("every-window"), QString::number(GetParam().font)});
    ASSERT_TRUE(host.waitForFinished(90000)) << "the windows never all opened";
    ASSERT_EQ(host.exitCode(), 0);

    const QStringList lines = QString::fromUtf8(host.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    ASSERT_EQ(lines.last(), "done") << lines.join('\n').toStdString();
    const auto rect = [](const QString& line) {
        const QStringList parts = line.split(' ');
        return QRect(parts.value(1).toInt(), parts.value(2).toInt(), parts.value(3).toInt(),
                     parts.value(4).toInt());
    };
    ASSERT_TRUE(lines.first().startsWith("available "));
    const QRect free = rect(lines.first());
    // The scale shrinks the screen as the windows see it.
    EXPECT_EQ(free.size(), QSize(qRound(1920 / GetParam().scale), qRound(1080 / GetParam().scale)));
    // The pill at the top of the screen as large as it grows: no window's frame, title bar included, lies
    // under it.
    const QRect pill =
        PillGeometry::pillFrame(PillGeometry::pillSize(PillContent::status), free, PillPosition::top);
    QStringList outside;
    QStringList underThePill;
    for (const QString& line : lines.mid(1, lines.size() - 2)) {
        if (!free.contains(rect(line))) outside << line;
        if (!line.startsWith(u"pill-") && rect(line).intersects(pill)) underThePill << line;
    }
    EXPECT_TRUE(outside.isEmpty()) << "outside " << lines.first().toStdString() << ":\n  "
                                   << outside.join("\n  ").toStdString();
    EXPECT_TRUE(underThePill.isEmpty()) << "under the pill at " << pill.y() << "–" << pill.bottom() << ":\n  "
                                        << underThePill.join("\n  ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(FullHD, WindowFitTest,
                         ::testing::Values(Screen{"Scaled", 1.5, 1.0}, Screen{"LargerFont", 1.0, 1.5}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace lark
