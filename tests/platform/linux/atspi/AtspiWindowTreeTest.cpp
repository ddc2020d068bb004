// Wordlark's windows as a screen reader reads them: through the accessibility bus, from another process.
#include "tests/support/EventLoop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using namespace lark;

template <typename T> struct GObjectDeleter {
    void operator()(T* object) const {
        if (object) g_object_unref(object);
    }
};
using Accessible = std::unique_ptr<AtspiAccessible, GObjectDeleter<AtspiAccessible>>;
using StateSet = std::unique_ptr<AtspiStateSet, GObjectDeleter<AtspiStateSet>>;

struct GErrorDeleter {
    void operator()(GError* error) const { g_clear_error(&error); }
};

QString taken(gchar* text) {
    const QString made = QString::fromUtf8(text ? text : "");
    g_free(text);
    return made;
}

QString nameOf(AtspiAccessible* node) {
    GError* raw = nullptr;
    const QString name = taken(atspi_accessible_get_name(node, &raw));
    std::unique_ptr<GError, GErrorDeleter> error(raw);
    return name;
}

QString roleOf(AtspiAccessible* node) {
    GError* raw = nullptr;
    const QString role = taken(atspi_accessible_get_role_name(node, &raw));
    std::unique_ptr<GError, GErrorDeleter> error(raw);
    return role;
}

// One element as the bus describes it.
struct Element {
    QString path;
    QString role;
    QString name;
    bool focusable = false;
    bool checked = false;
};

void walk(AtspiAccessible* node, const QString& path, QList<Element>& found, int depth = 0) {
    if (depth > 40) return;
    const StateSet states(atspi_accessible_get_state_set(node));
    // Hidden widgets (other pages, other steps) are not what a user meets.
    if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING)) return;
    Element element;
    element.role = roleOf(node);
    element.name = nameOf(node);
    element.path =
        path + QStringLiteral(" / ") + element.role + QStringLiteral(" \"") + element.name.left(30) + '"';
    element.focusable = atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSABLE);
    element.checked = atspi_state_set_contains(states.get(), ATSPI_STATE_CHECKED);
    found << element;
    GError* raw = nullptr;
    const gint count = atspi_accessible_get_child_count(node, &raw);
    std::unique_ptr<GError, GErrorDeleter> error(raw);
    for (gint i = 0; i < count; ++i) {
        GError* childError = nullptr;
        const Accessible child(atspi_accessible_get_child_at_index(node, i, &childError));
        std::unique_ptr<GError, GErrorDeleter> failed(childError);
        if (child) walk(child.get(), element.path, found, depth + 1);
    }
}

// The accessible application of process `pid` on the desktop, or null.
Accessible applicationOf(qint64 pid) {
    const Accessible desktop(atspi_get_desktop(0));
    GError* raw = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop.get(), &raw);
    std::unique_ptr<GError, GErrorDeleter> error(raw);
    for (gint i = 0; i < count; ++i) {
        GError* childError = nullptr;
        Accessible application(atspi_accessible_get_child_at_index(desktop.get(), i, &childError));
        std::unique_ptr<GError, GErrorDeleter> failed(childError);
        if (!application) continue;
        GError* pidError = nullptr;
        const guint owner = atspi_accessible_get_process_id(application.get(), &pidError);
        std::unique_ptr<GError, GErrorDeleter> noPid(pidError);
        if (!pidError && qint64(owner) == pid) return application;
    }
    return nullptr;
}

bool accessibilityBusRunning() {
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    return address.isValid() && !address.value().isEmpty();
}

// Roles that inform by themselves: unnamed, a screen reader can only say what they are.
bool isInformative(const QString& role) {
    static const QStringList roles = {"list",         "list box",      "table",         "tree",
                                      "progress bar", "scroll pane",   "page tab list", "text",
                                      "entry",        "password text", "frame",         "dialog"};
    return roles.contains(role);
}

// Every window of Wordlark in each of its states, and the pill in each of its own, shown by a process of
// their own on the test's display and read through the accessibility bus: no focusable or informative
// element without a name, every window a frame or a dialog, and the roles of the exclusive choices and
// rows as a screen reader announces them, and the guide's links among the page's children.
TEST(AtspiWindowTreeTest, EveryWindowReadsAsAScreenReaderNeedsIt) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "no X display of the test's own (Xvfb)";
    if (!accessibilityBusRunning())
        GTEST_SKIP() << "no accessibility bus (run the tests through scripts/test)";
    ASSERT_EQ(atspi_init() >= 0, true);

    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    environment.remove("QT_NO_GLIB");
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(QStringLiteral(LARK_STANDALONE_WINDOW_HOST), {QStringLiteral("walk")});
    ASSERT_TRUE(host.waitForStarted(10000));

    QStringList problems;
    QStringList announced; // "<state>: <role> <name>[ checked]" of the elements the table below names
    QStringList walked;
    for (;;) {
        if (!host.canReadLine()) {
            ASSERT_TRUE(host.waitForReadyRead(60000)) << "the host stopped answering";
        }
        if (!host.canReadLine()) continue;
        const QString line = QString::fromUtf8(host.readLine()).trimmed();
        if (line == "done") break;
        ASSERT_TRUE(line.startsWith("shown ")) << line.toStdString();
        const QString state = line.mid(6);
        walked << state;

        // The bridge registers the application once its first window shows; the tree follows the window.
        Accessible application;
        QList<Element> found;
        // The bus has no event for a tree that is complete: it is read until the window is in it.
        test::runEventLoopUntil(
            [&] {
                application = applicationOf(host.processId());
                found.clear();
                if (application) walk(application.get(), state, found);
                return found.size() > 2;
            },
            5s);
        ASSERT_TRUE(application) << state.toStdString() << ": the application never reached the bus";
        for (const Element& element : found) {
            const bool topLevel = element.path.count(" / ") == 2;
            if (topLevel && element.role != "frame" && element.role != "dialog")
                problems << element.path + QStringLiteral(": a window must be a frame or a dialog");
            if (!element.name.trimmed().isEmpty()) continue;
            if (element.focusable)
                problems << element.path + QStringLiteral(": a Tab stop without a name");
            else if (isInformative(element.role))
                problems << element.path + QStringLiteral(": without a name");
        }
        for (const Element& element : found) {
            const bool pill = state.startsWith("pill-") && state != "pill-card";
            if ((pill && element.path.count(" / ") == 2) || element.role == "radio button" ||
                (element.role == "list item" && state == "main-dictionary") ||
                (element.role == "link" && state == "user-guide"))
                announced << state + QStringLiteral(": ") + element.role + ' ' + element.name +
                                 (element.checked ? QStringLiteral(" checked") : QString());
        }
        host.write("next\n");
    }
    host.closeWriteChannel();
    EXPECT_TRUE(host.waitForFinished(30000));

    EXPECT_EQ(walked.join(' '), "main-dictations main-dictionary main-usage settings-general settings-models "
                                "settings-dictionary settings-apps settings-history about user-guide "
                                "dictionary-sheet add-apps onboarding-1-welcome onboarding-2-permissions "
                                "onboarding-3-model pill-idle pill-recording pill-transcribing pill-status "
                                "pill-card");
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();

    const struct {
        const char* announced;
        const char* why;
    } table[] = {
        {"main-dictionary: list item Kubernetes, vocabulary word", "a dictionary row"},
        {"main-dictionary: list item kates, replaced with K8s", "a correction's row"},
        {"settings-general: radio button Top of screen checked", "the pill's place now"},
        {"settings-general: radio button Bottom of screen", "the pill's other place"},
        {"pill-idle: frame Wordlark: ready", "the pill at rest"},
        {"pill-recording: frame Recording", "the pill while recording"},
        {"pill-transcribing: frame Transcribing…", "the pill while transcribing"},
        {"pill-status: frame Copied — paste with Ctrl+V", "the pill with a status"},
        {"pill-card: radio button Formal checked", "the tone now"},
        {"pill-card: radio button Casual", "another tone"},
        {"pill-card: radio button Illiterate", "another tone"},
        {"user-guide: link Dictating and hands-free mode", "the guide's first link, a child of its page"},
        {"user-guide: link The tray menu and the pill", "the guide's second link"},
    };
    for (const auto& row : table)
        EXPECT_TRUE(announced.contains(QString::fromUtf8(row.announced)))
            << row.why << ": expected " << row.announced << "\n  announced:\n  "
            << announced.join("\n  ").toStdString();
}

} // namespace
