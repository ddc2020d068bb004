#include "platform/linux/atspi/AtspiAccessibility.h"

#include "kit/platform/MainThread.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace lark {

namespace {

struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using ObjectPtr = std::unique_ptr<T, ObjectDeleter>;

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

struct CharsDeleter {
    void operator()(gchar* chars) const { g_free(chars); }
};
using CharsPtr = std::unique_ptr<gchar, CharsDeleter>;

struct EventDeleter {
    void operator()(AtspiEvent* event) const { g_boxed_free(ATSPI_TYPE_EVENT, event); }
};
struct RangeDeleter {
    void operator()(AtspiRange* range) const { g_boxed_free(ATSPI_TYPE_RANGE, range); }
};

struct MessageDeleter {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageDeleter>;

struct PendingDeleter {
    void operator()(DBusPendingCall* call) const {
        dbus_pending_call_cancel(call);
        dbus_pending_call_unref(call);
    }
};
using PendingPtr = std::unique_ptr<DBusPendingCall, PendingDeleter>;

// A thread with a GLib main context of its own, which it makes its thread's default and runs. Work
// posted to it runs one piece at a time, in order, below the priority of the bus's own messages, so
// events are taken in between.
class ServiceThread {
public:
    ServiceThread()
        : context_(g_main_context_new())
        , loop_(g_main_loop_new(context_, FALSE)) {}

    ~ServiceThread() {
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    GMainContext* context() const { return context_; }
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

    // Runs `first`, then whatever is posted, until `stop`.
    void start(std::function<void()> first) {
        thread_ = std::thread([this, first = std::move(first)] {
            g_main_context_push_thread_default(context_);
            first();
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
        ::pthread_setname_np(thread_.native_handle(), "wl-a11y");
    }

    void post(std::function<void()> work) {
        const std::lock_guard lock(mutex_);
        if (stopped_) return;
        work_.push_back(std::move(work));
        wake();
    }

    // Drops a reference on the thread (libatspi's objects are the thread's alone), or at once when
    // the thread has ended.
    void release(gpointer object) {
        if (isCurrent()) {
            g_object_unref(object);
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            if (!stopped_) {
                releases_.push_back(object);
                wake();
                return;
            }
        }
        g_object_unref(object);
    }

    // Runs `last` after the work under way, drops the rest and ends the thread.
    void stop(std::function<void()> last) {
        std::deque<std::function<void()>> dropped;
        {
            const std::lock_guard lock(mutex_);
            dropped.swap(work_);
            work_.push_back([this, last = std::move(last)] {
                last();
                g_main_loop_quit(loop_);
            });
            wake();
        }
        dropped.clear();
        if (thread_.joinable()) thread_.join();
        std::vector<gpointer> releases;
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
            work_.clear();
            releases.swap(releases_);
            if (source_) {
                g_source_destroy(source_);
                g_source_unref(source_);
                source_ = nullptr;
            }
        }
        for (gpointer object : releases)
            g_object_unref(object);
    }

private:
    // Called with the lock held.
    void wake() {
        if (source_) return;
        source_ = g_idle_source_new();
        g_source_set_priority(source_, G_PRIORITY_LOW);
        g_source_set_callback(source_, &ServiceThread::runNext, this, nullptr);
        g_source_attach(source_, context_);
    }

    static gboolean runNext(gpointer self) {
        auto* thread = static_cast<ServiceThread*>(self);
        std::vector<gpointer> releases;
        std::function<void()> work;
        {
            const std::lock_guard lock(thread->mutex_);
            releases.swap(thread->releases_);
            if (!thread->work_.empty()) {
                work = std::move(thread->work_.front());
                thread->work_.pop_front();
            }
        }
        for (gpointer object : releases)
            g_object_unref(object);
        if (work) work();
        const std::lock_guard lock(thread->mutex_);
        if (!thread->work_.empty() || !thread->releases_.empty()) return G_SOURCE_CONTINUE;
        g_source_unref(thread->source_);
        thread->source_ = nullptr;
        return G_SOURCE_REMOVE;
    }

    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    std::vector<gpointer> releases_;
    GSource* source_ = nullptr;
    bool stopped_ = false;
};

// The handle's side of an element: a reference on libatspi's object for it, given back on the
// service's thread.
class AtspiElement final : public AccessibleElement::Data {
public:
    AtspiElement(AtspiAccessible* object, std::shared_ptr<ServiceThread> thread)
        : object(static_cast<AtspiAccessible*>(g_object_ref(object)))
        , thread_(std::move(thread)) {}
    ~AtspiElement() override { thread_->release(object); }

    AtspiElement(const AtspiElement&) = delete;
    AtspiElement& operator=(const AtspiElement&) = delete;

    AtspiAccessible* object;

private:
    std::shared_ptr<ServiceThread> thread_;
};

AtspiAccessible* objectOf(const AccessibleElement& element) {
    AtspiElement* data = element.data<AtspiElement>();
    return data ? data->object : nullptr;
}

QByteArray busNameOf(AtspiAccessible* object) {
    AtspiApplication* app = ATSPI_OBJECT(object)->app;
    return app && app->bus_name ? QByteArray(app->bus_name) : QByteArray();
}

// Text offsets and insertion lengths as the element's toolkit counts them. AT-SPI counts offsets in
// code points and an insertion's length in bytes of UTF-8 (GTK passes it on as such; a count of
// characters there cuts accented letters and emoji short). Qt's bridge counts both in UTF-16 units.
enum class Units { codePoints, utf16 };

qsizetype utf16Offset(const QString& text, qsizetype codePoints) {
    const auto* units = reinterpret_cast<const UChar*>(text.utf16());
    int32_t offset = 0;
    const int32_t length = int32_t(text.size());
    U16_FWD_N(units, offset, length, int32_t(std::max<qsizetype>(codePoints, 0)));
    return offset;
}

qsizetype codePointOffset(const QString& text, qsizetype utf16) {
    const qsizetype end = std::clamp<qsizetype>(utf16, 0, text.size());
    return u_countChar32(reinterpret_cast<const UChar*>(text.utf16()), int32_t(end));
}

// The process ids of a process in each pid namespace it belongs to, its own as seen here first: a
// sandboxed application's windows carry the id it has inside its sandbox, the bus the one seen here.
QList<qint64> namespacedPids(qint64 pid) {
    QList<qint64> pids{pid};
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return pids;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("NSpid:")) continue;
        for (const QByteArray& field : line.mid(6).simplified().split(' ')) {
            bool ok = false;
            const qint64 inner = field.toLongLong(&ok);
            if (ok && inner > 0 && !pids.contains(inner)) pids.append(inner);
        }
    }
    return pids;
}

// Events the service listens to: focus moves (as a state change, and as the older focus event some
// toolkits send alone), and the changes of the active window, which keep libatspi's cached states of the
// windows current (a toolkit may announce the latter only while someone listens to window activation).
constexpr const char* focusEvent = "object:state-changed:focused";
constexpr const char* olderFocusEvent = "focus:";
constexpr std::array<const char*, 5> events = {focusEvent, olderFocusEvent, "object:state-changed:active",
                                               "window:activate", "window:deactivate"};

// Bars around a document: searched for the focus only after everything else in their window, since an
// office application's toolbars alone hold some 1,600 elements.
bool isBar(AtspiRole role) {
    return role == ATSPI_ROLE_TOOL_BAR || role == ATSPI_ROLE_MENU_BAR || role == ATSPI_ROLE_STATUS_BAR;
}

ObjectPtr<AtspiAccessible> referenced(AtspiAccessible* object) {
    return ObjectPtr<AtspiAccessible>(object ? static_cast<AtspiAccessible*>(g_object_ref(object)) : nullptr);
}

} // namespace

struct AtspiAccessibility::Impl {

    struct Focus {
        QList<qint64> pids;
        ObjectPtr<AtspiAccessible> element;
        // The element's window, once looked up: a field stays in its window.
        ObjectPtr<AtspiAccessible> window;
        // The elements that announced the focus before it, the newest first: a toolkit may announce a
        // tab or a pane after the text that holds the caret.
        std::vector<ObjectPtr<AtspiAccessible>> earlier;
    };
    // Processes whose last focus event is kept; more would be windows the user has long left.
    static constexpr std::size_t maxFocusedProcesses = 32;
    static constexpr std::size_t earlierFocus = 4;
    // The search of an application's tree for its focused element, when no focus event told of it or
    // the one that did named no text.
    static constexpr int searchDepth = 40;
    static constexpr int searchedChildren = 400;
    // A container that manages its items (lists, tables, an office document's paragraphs) is searched
    // only up to this many children: a document's paragraphs in sight, never a table of thousands.
    static constexpr int managedChildren = 300;
    // From this many children on, their roles are asked all at once rather than on each one's turn.
    static constexpr int childrenAskedAtOnce = 4;
    // The most elements one search visits. A count, not a time, bounds it: a loaded machine answers
    // slower but finds the same field. An office application's window holds some 2,000.
    static constexpr int searchedElements = 5000;
    // From an element up to its window.
    static constexpr int windowDepth = 100;

    static void onEvent(AtspiEvent* rawEvent, void* self) {
        const std::unique_ptr<AtspiEvent, EventDeleter> event(rawEvent);
        if (!event || !event->source || !event->type) return;
        if (qstrcmp(event->type, focusEvent) == 0)
            static_cast<Impl*>(self)->noteFocus(event->source, event->detail1 != 0);
        else if (qstrncmp(event->type, olderFocusEvent, qstrlen(olderFocusEvent)) == 0)
            static_cast<Impl*>(self)->noteFocus(event->source, true);
    }

    // Runs while libatspi dispatches: no call here may dispatch again (the process id is asked of the
    // bus itself, with a plain blocking call).
    void noteFocus(AtspiAccessible* source, bool gained) {
        adopt(source);
        const QList<qint64> pids = processesOf(source);
        // Our own windows are never a target.
        if (pids.isEmpty() || pids.first() == QCoreApplication::applicationPid()) return;
        auto listed = std::find_if(focus.begin(), focus.end(),
                                   [&](const Focus& entry) { return entry.pids.first() == pids.first(); });
        if (listed == focus.end()) {
            if (!gained) return;
            focus.push_back({pids, referenced(source), nullptr, {}});
            if (focus.size() > maxFocusedProcesses) focus.erase(focus.begin());
            return;
        }
        std::erase_if(listed->earlier,
                      [&](const ObjectPtr<AtspiAccessible>& object) { return object.get() == source; });
        if (!gained) {
            if (listed->element.get() != source) return;
            // The element before it may still hold the focus.
            if (listed->earlier.empty()) {
                focus.erase(listed);
                return;
            }
            listed->element = std::move(listed->earlier.front());
            listed->earlier.erase(listed->earlier.begin());
            listed->window.reset();
            return;
        }
        Focus entry = std::move(*listed);
        focus.erase(listed);
        if (entry.element.get() != source) {
            entry.earlier.insert(entry.earlier.begin(), std::move(entry.element));
            if (entry.earlier.size() > earlierFocus) entry.earlier.resize(earlierFocus);
            entry.element = referenced(source);
            entry.window.reset();
        }
        focus.push_back(std::move(entry));
    }

    // The application's process id as the bus sees it, then its ids in the pid namespaces below; empty
    // when the bus cannot say.
    QList<qint64> processesOf(AtspiAccessible* object) {
        const QByteArray bus = busNameOf(object);
        if (bus.isEmpty()) return {};
        if (const auto known = pidsOfBus.constFind(bus); known != pidsOfBus.constEnd()) return *known;
        GError* rawError = nullptr;
        const guint pid = atspi_accessible_get_process_id(object, &rawError);
        if (!succeeded(rawError) || pid == 0) return {};
        const QList<qint64> pids = namespacedPids(qint64(pid));
        pidsOfBus.insert(bus, pids);
        return pids;
    }

    bool hasState(AtspiAccessible* object, AtspiStateType state) {
        const ObjectPtr<AtspiStateSet> set = states(object);
        return set && atspi_state_set_contains(set.get(), state);
    }

    // Whether the element lies in the active window: the window below the application, among its
    // ancestors, says it is the active one. An application with several windows may leave the focus
    // state on the field of one that is no longer active.
    // The window below the application that holds the element, or none.
    ObjectPtr<AtspiAccessible> windowOf(AtspiAccessible* object) {
        ObjectPtr<AtspiAccessible> current(static_cast<AtspiAccessible*>(g_object_ref(object)));
        for (int depth = 0; depth < windowDepth && callable(current.get()); ++depth) {
            GError* rawError = nullptr;
            ObjectPtr<AtspiAccessible> parent(atspi_accessible_get_parent(current.get(), &rawError));
            if (!succeeded(rawError) || !parent) return nullptr;
            const AtspiRole role = atspi_accessible_get_role(parent.get(), &rawError);
            if (!succeeded(rawError)) return nullptr;
            if (role == ATSPI_ROLE_APPLICATION) return current;
            current = std::move(parent);
        }
        return nullptr;
    }

    // Whether the focused element lies in the active window. An application with several windows may
    // leave the focus state on the field of one that is no longer active. The calls may deliver focus
    // events that change the list, so the entry is found again to keep the window.
    bool inActiveWindow(AtspiAccessible* element, AtspiAccessible* knownWindow) {
        ObjectPtr<AtspiAccessible> window;
        if (knownWindow) {
            window.reset(static_cast<AtspiAccessible*>(g_object_ref(knownWindow)));
        } else {
            window = windowOf(element);
            if (!window) return false;
            const auto entry = std::find_if(focus.begin(), focus.end(), [&](const Focus& listed) {
                return listed.element.get() == element;
            });
            if (entry != focus.end())
                entry->window.reset(static_cast<AtspiAccessible*>(g_object_ref(window.get())));
        }
        return hasState(window.get(), ATSPI_STATE_ACTIVE);
    }

    // One search for the focused element below some elements. A focused text ends it; the first
    // focused element of another kind is kept in case no text is found, since a toolkit may leave the
    // focus state on a tab or a pane while a text in the same window holds the caret. Bars are searched
    // after everything else, so a document is reached before the thousands of buttons around it.
    struct FocusSearch {
        // A bar put off: the element, or its child at `child`, asked for only on its turn.
        struct Bar {
            ObjectPtr<AtspiAccessible> element;
            int child = -1;
            int depth = 0;
        };

        int left = searchedElements;
        // Searched already, or as good as.
        AtspiAccessible* skipped = nullptr;
        ObjectPtr<AtspiAccessible> text;
        ObjectPtr<AtspiAccessible> other;
        std::deque<Bar> bars;

        bool over() const { return text || left <= 0; }
        ObjectPtr<AtspiAccessible> found() { return text ? std::move(text) : std::move(other); }
    };

    void searchBelow(FocusSearch& search, AtspiAccessible* root) {
        visit(search, root, 0, true);
        while (!search.over() && !search.bars.empty()) {
            FocusSearch::Bar next = std::move(search.bars.front());
            search.bars.pop_front();
            const ObjectPtr<AtspiAccessible> bar =
                next.child < 0 ? std::move(next.element) : childAt(next.element.get(), next.child);
            if (bar) visit(search, bar.get(), next.depth, false);
        }
    }

    ObjectPtr<AtspiAccessible> childAt(AtspiAccessible* object, int index) {
        const CallWatch watch(*this, object);
        GError* rawError = nullptr;
        ObjectPtr<AtspiAccessible> child(atspi_accessible_get_child_at_index(object, index, &rawError));
        return succeeded(rawError) ? std::move(child) : nullptr;
    }

    // `mayBeBar`: the element's role is not known yet, and it is put off if it is a bar.
    void visit(FocusSearch& search, AtspiAccessible* object, int depth, bool mayBeBar) {
        if (search.over() || object == search.skipped) return;
        --search.left;
        // Each call is watched on its own: a call that ran into the time-out pauses its application,
        // while a search, or an element's few calls, may take long on a loaded machine without that.
        // Every call is a round trip to the application, and a window may hold dozens of bars: a bar is
        // put off by its role alone, which came with its siblings' or is asked before anything else.
        if (mayBeBar) {
            const CallWatch watch(*this, object);
            GError* rawError = nullptr;
            const AtspiRole role = atspi_accessible_get_role(object, &rawError);
            if (succeeded(rawError) && isBar(role)) {
                ++search.left;
                search.bars.push_back({referenced(object), -1, depth});
                return;
            }
        }
        ObjectPtr<AtspiStateSet> set;
        {
            const CallWatch watch(*this, object);
            set = states(object);
        }
        if (!set) return;
        if (atspi_state_set_contains(set.get(), ATSPI_STATE_FOCUSED)) {
            bool text = false;
            if (atspi_state_set_contains(set.get(), ATSPI_STATE_EDITABLE)) {
                const CallWatch watch(*this, object);
                text = bool(textOf(object));
            }
            if (text) {
                search.text = referenced(object);
                return;
            }
            if (!search.other) search.other = referenced(object);
        }
        if (depth >= searchDepth) return;
        gint children = 0;
        {
            const CallWatch watch(*this, object);
            GError* rawError = nullptr;
            children = atspi_accessible_get_child_count(object, &rawError);
            if (!succeeded(rawError) || children <= 0) return;
        }
        // Lists and tables that manage their items may hold thousands, where the focus is an item, never
        // a field; a smaller one (a document's paragraphs) is searched like any container.
        if (atspi_state_set_contains(set.get(), ATSPI_STATE_MANAGES_DESCENDANTS) &&
            children > managedChildren)
            return;
        const int searched = std::min(children, searchedChildren);
        std::vector<AtspiRole> roles;
        if (searched >= childrenAskedAtOnce) {
            const CallWatch watch(*this, object);
            roles = childRoles(object, searched);
        }
        for (int index = 0; index < searched && !search.over(); ++index) {
            const bool known = index < int(roles.size()) && roles[std::size_t(index)] != ATSPI_ROLE_INVALID;
            if (known && isBar(roles[std::size_t(index)])) {
                search.bars.push_back({referenced(object), index, depth + 1});
                continue;
            }
            const ObjectPtr<AtspiAccessible> child = childAt(object, index);
            if (child) visit(search, child.get(), depth + 1, !known);
        }
    }

    // The roles of an element's first `count` children, asked all at once: their names in one call,
    // then every child's role sent before any answer is awaited, so that a container of many children
    // (a panel of toolbars) costs two round trips to its application rather than one for each child.
    // A role the application did not give is invalid; none at all when it could not name the children.
    std::vector<AtspiRole> childRoles(AtspiAccessible* object, int count) {
        AtspiApplication* app = ATSPI_OBJECT(object)->app;
        if (!callable(object) || !app || !app->bus || !app->bus_name) return {};
        const int timeout = int(callTimeout.count());
        const MessagePtr call(dbus_message_new_method_call(app->bus_name, ATSPI_OBJECT(object)->path,
                                                           ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildren"));
        if (!call) return {};
        const MessagePtr reply(
            dbus_connection_send_with_reply_and_block(app->bus, call.get(), timeout, nullptr));
        if (!reply || !dbus_message_has_signature(reply.get(), "a(so)")) return {};
        std::vector<PendingPtr> asked;
        DBusMessageIter iter;
        DBusMessageIter children;
        dbus_message_iter_init(reply.get(), &iter);
        dbus_message_iter_recurse(&iter, &children);
        for (; int(asked.size()) < count && dbus_message_iter_get_arg_type(&children) == DBUS_TYPE_STRUCT;
             dbus_message_iter_next(&children)) {
            DBusMessageIter reference;
            dbus_message_iter_recurse(&children, &reference);
            const char* bus = nullptr;
            const char* path = nullptr;
            dbus_message_iter_get_basic(&reference, &bus);
            dbus_message_iter_next(&reference);
            dbus_message_iter_get_basic(&reference, &path);
            DBusPendingCall* pending = nullptr;
            // A child of another process (an embedded one) is asked on its turn.
            if (qstrcmp(bus, app->bus_name) == 0) {
                const MessagePtr role(
                    dbus_message_new_method_call(bus, path, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRole"));
                if (role && !dbus_connection_send_with_reply(app->bus, role.get(), &pending, timeout))
                    pending = nullptr;
            }
            asked.emplace_back(pending);
        }
        std::vector<AtspiRole> roles;
        roles.reserve(asked.size());
        for (const PendingPtr& pending : asked) {
            dbus_uint32_t role = ATSPI_ROLE_INVALID;
            if (pending) {
                dbus_pending_call_block(pending.get());
                const MessagePtr answer(dbus_pending_call_steal_reply(pending.get()));
                if (!answer ||
                    !dbus_message_get_args(answer.get(), nullptr, DBUS_TYPE_UINT32, &role, DBUS_TYPE_INVALID))
                    role = ATSPI_ROLE_INVALID;
            }
            roles.push_back(AtspiRole(role));
        }
        return roles;
    }

    // Asks the application of process `pid` which element has the focus in its active window: for a
    // field that had it before the service listened, or whose focus event never came. Bounded in depth,
    // breadth and the elements visited; an application that lets a call time out is paused as for any
    // call.
    ObjectPtr<AtspiAccessible> searchFocus(qint64 pid) {
        const ObjectPtr<AtspiAccessible> desktop(atspi_get_desktop(0));
        if (!desktop) return nullptr;
        GError* rawError = nullptr;
        const gint applications = atspi_accessible_get_child_count(desktop.get(), &rawError);
        if (!succeeded(rawError)) return nullptr;
        FocusSearch found;
        for (gint index = 0; index < applications && !found.over(); ++index) {
            ObjectPtr<AtspiAccessible> application(
                atspi_accessible_get_child_at_index(desktop.get(), index, &rawError));
            if (!succeeded(rawError) || !application || !callable(application.get())) continue;
            const QList<qint64> pids = processesOf(application.get());
            if (pids.isEmpty() || pids.first() == QCoreApplication::applicationPid() || !pids.contains(pid))
                continue;
            std::vector<ObjectPtr<AtspiAccessible>> activeWindows;
            {
                const CallWatch watch(*this, application.get());
                const gint windows = atspi_accessible_get_child_count(application.get(), &rawError);
                if (!succeeded(rawError)) continue;
                for (gint w = 0; w < std::min(windows, searchedChildren); ++w) {
                    ObjectPtr<AtspiAccessible> window(
                        atspi_accessible_get_child_at_index(application.get(), w, &rawError));
                    if (succeeded(rawError) && window && hasState(window.get(), ATSPI_STATE_ACTIVE))
                        activeWindows.push_back(std::move(window));
                }
            }
            for (const ObjectPtr<AtspiAccessible>& window : activeWindows)
                searchBelow(found, window.get());
        }
        return found.found();
    }

    // The focused text at or below `element`, else in its window; `element` itself when there is none.
    // An office application may leave the focus state on a pane above the paragraph with the caret, and
    // a toolkit may leave it on a tab while a text elsewhere in the window holds the caret.
    ObjectPtr<AtspiAccessible> searchFocusAround(AtspiAccessible* element, AtspiAccessible* window) {
        FocusSearch below;
        searchBelow(below, element);
        if (below.text) return std::move(below.text);
        if (window) {
            FocusSearch around;
            around.left = below.left;
            around.skipped = element;
            searchBelow(around, window);
            if (around.text) return std::move(around.text);
        }
        return referenced(element);
    }

    // Takes the call's error; false when there was one.
    static bool succeeded(GError* rawError) {
        const ErrorPtr error(rawError);
        return !error;
    }

    void pause(AtspiAccessible* object) {
        pausedUntil.insert(busNameOf(object), QDeadlineTimer(unresponsivePause));
    }

    // Watches the calls of one operation on an element: an operation that ran into the time-out (a
    // call that timed out tells no more than one on an element that is gone) pauses calls to that
    // application.
    class CallWatch {
    public:
        CallWatch(Impl& impl, AtspiAccessible* object)
            : impl_(impl)
            , object_(object) {
            clock_.start();
        }
        ~CallWatch() {
            if (object_ && clock_.elapsed() >= callTimeout.count() * 9 / 10) impl_.pause(object_);
        }

    private:
        Impl& impl_;
        AtspiAccessible* object_;
        QElapsedTimer clock_;
    };

    // libatspi puts a direct connection to an application on the process's default main context,
    // which is the Qt main thread's: it is moved to this thread's before the connection is used.
    void adopt(AtspiAccessible* object) {
        AtspiApplication* app = ATSPI_OBJECT(object)->app;
        if (app && app->bus) atspi_dbus_connection_setup_with_g_main(app->bus, thread->context());
    }

    // False for an element that is gone, or whose application recently let a call time out.
    bool callable(AtspiAccessible* object) {
        if (!object) return false;
        adopt(object);
        const auto paused = pausedUntil.constFind(busNameOf(object));
        if (paused == pausedUntil.constEnd()) return true;
        if (!paused->hasExpired()) return false;
        pausedUntil.erase(paused);
        return true;
    }

    // States come from libatspi's cache, which the applications' state events keep current. It is left
    // alone: with states uncached, libatspi's own event handling calls the bus while it dispatches,
    // which deadlocks.
    ObjectPtr<AtspiStateSet> states(AtspiAccessible* object) {
        if (!callable(object)) return nullptr;
        ObjectPtr<AtspiStateSet> set(atspi_accessible_get_state_set(object));
        if (!set || atspi_state_set_contains(set.get(), ATSPI_STATE_DEFUNCT)) return nullptr;
        return set;
    }

    ObjectPtr<AtspiText> textOf(AtspiAccessible* object) {
        if (!callable(object)) return nullptr;
        return ObjectPtr<AtspiText>(atspi_accessible_get_text_iface(object));
    }

    // The toolkit answers for its application object only.
    Units unitsOf(AtspiAccessible* object) {
        const QByteArray bus = busNameOf(object);
        if (const auto known = unitsOfBus.constFind(bus); known != unitsOfBus.constEnd()) return *known;
        GError* rawError = nullptr;
        const ObjectPtr<AtspiAccessible> application(atspi_accessible_get_application(object, &rawError));
        if (!succeeded(rawError) || !application) return Units::codePoints;
        const CharsPtr toolkit(atspi_accessible_get_toolkit_name(application.get(), &rawError));
        if (!succeeded(rawError) || !toolkit) return Units::codePoints;
        const Units units = qstricmp(toolkit.get(), "Qt") == 0 ? Units::utf16 : Units::codePoints;
        unitsOfBus.insert(bus, units);
        return units;
    }

    // A web page's fields announce their own focus: a page that has the focus holds none of them.
    bool isWebDocument(AtspiAccessible* object) {
        if (!callable(object)) return false;
        const CallWatch watch(*this, object);
        GError* rawError = nullptr;
        const AtspiRole role = atspi_accessible_get_role(object, &rawError);
        return succeeded(rawError) && role == ATSPI_ROLE_DOCUMENT_WEB;
    }

    bool isPassword(AtspiAccessible* object) {
        GError* rawError = nullptr;
        const AtspiRole role = atspi_accessible_get_role(object, &rawError);
        return succeeded(rawError) && role == ATSPI_ROLE_PASSWORD_TEXT;
    }

    // Text from `start` to `end` (-1: the end) in the toolkit's units.
    static std::optional<QString> text(AtspiText* text, gint start, gint end) {
        GError* rawError = nullptr;
        const CharsPtr chars(atspi_text_get_text(text, start, end, &rawError));
        if (!succeeded(rawError) || !chars) return std::nullopt;
        return QString::fromUtf8(chars.get());
    }

    AccessibleElement element(AtspiAccessible* object) const {
        return AccessibleElement(std::make_shared<AtspiElement>(object, thread));
    }

    // On the service's thread.
    void start() {
        std::optional<QString> found;
        const int init = atspi_init();
        if (init != 0 && init != 1) {
            noBus = true;
            found = QStringLiteral("No accessibility bus is running in this session.");
        } else {
            atspi_set_main_context(thread->context());
            // Applications that just started get no longer than the others.
            atspi_set_timeout(int(callTimeout.count()), -1);
            listener = atspi_event_listener_new(&Impl::onEvent, this, nullptr);
            gboolean registered = TRUE;
            GError* rawError = nullptr;
            for (const char* event : events) {
                registered = atspi_event_listener_register(listener, event, &rawError);
                if (!registered || rawError) break;
            }
            const ErrorPtr error(rawError);
            if (!registered || error) {
                found = "The accessibility bus refused focus events: " +
                        QString::fromUtf8(error && error->message ? error->message : "no reason given");
                g_object_unref(listener);
                listener = nullptr;
            }
        }
        const std::lock_guard lock(startMutex);
        problem = found;
        started = true;
        startedCondition.notify_all();
    }

    // On the service's thread, last.
    void finish() {
        focus.clear();
        if (!listener) return;
        for (const char* event : events)
            atspi_event_listener_deregister(listener, event, nullptr);
        g_object_unref(listener);
        listener = nullptr;
    }

    std::shared_ptr<ServiceThread> thread = std::make_shared<ServiceThread>();
    // Answers go to the main thread through this object, which outlives the thread.
    QObject answers;
    std::mutex startMutex;
    std::condition_variable startedCondition;
    bool started = false;
    std::optional<QString> problem;
    // libatspi found no bus to connect to; on the service's thread.
    bool noBus = false;

    // The service's thread's alone.
    AtspiEventListener* listener = nullptr;
    std::vector<Focus> focus; // the newest last
    QHash<QByteArray, QList<qint64>> pidsOfBus;
    QHash<QByteArray, Units> unitsOfBus;
    QHash<QByteArray, QDeadlineTimer> pausedUntil;
};

void AtspiAccessibility::keepGlibOffTheMainThread() {
    qputenv("QT_NO_GLIB", "1");
}

AtspiAccessibility::AtspiAccessibility()
    : d(std::make_unique<Impl>()) {
    // The application object exists and has its dispatcher: programs started from here keep their own.
    qunsetenv("QT_NO_GLIB");
    d->thread->start([impl = d.get()] { impl->start(); });
}

AtspiAccessibility::~AtspiAccessibility() {
    d->thread->stop([impl = d.get()] { impl->finish(); });
}

std::optional<QString> AtspiAccessibility::problem() const {
    std::unique_lock lock(d->startMutex);
    d->startedCondition.wait(lock, [this] { return d->started; });
    return d->problem;
}

void AtspiAccessibility::run(QObject* receiver, std::function<void(Accessibility&)> work,
                             std::function<void()> done) {
    d->thread->post([this, guard = QPointer<QObject>(receiver), work = std::move(work),
                     done = std::move(done)]() mutable {
        work(*this);
        if (done)
            postToMainThread(&d->answers, [guard, done = std::move(done)] {
                if (guard) done();
            });
    });
}

bool AtspiAccessibility::enableFor(qint64 pid) {
    if (pid <= 0) return false;
    // Toolkits expose their trees once the desktop says an assistive technology is present.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
         << QVariant::fromValue(QDBusVariant(true));
    return QDBusConnection::sessionBus().send(call);
}

AccessibleElement AtspiAccessibility::focusedElement(qint64 pid) {
    // Without a bus any AT-SPI call ends the process (libatspi's g_error); no element, no later call.
    if (pid <= 0 || d->noBus) return {};
    const auto listed = std::find_if(d->focus.begin(), d->focus.end(),
                                     [&](const Impl::Focus& entry) { return entry.pids.contains(pid); });
    if (listed != d->focus.end()) {
        // Held across the calls, which may deliver focus events that change the list.
        const AccessibleElement element = d->element(listed->element.get());
        QList<AccessibleElement> earlier;
        for (const ObjectPtr<AtspiAccessible>& object : listed->earlier)
            earlier.append(d->element(object.get()));
        bool focusedHere = false;
        {
            const Impl::CallWatch watch(*d, objectOf(element));
            const AccessibleElement known =
                listed->window ? d->element(listed->window.get()) : AccessibleElement();
            focusedHere = d->hasState(objectOf(element), ATSPI_STATE_FOCUSED) &&
                          d->inActiveWindow(objectOf(element), objectOf(known));
        }
        if (focusedHere) {
            if (isEditableText(element) || d->isWebDocument(objectOf(element))) return element;
            const ObjectPtr<AtspiAccessible> window = d->windowOf(objectOf(element));
            // A text that announced the focus before it and still has it, in the same window, holds the
            // caret rather than the tab or pane that announced it last.
            for (const AccessibleElement& text : earlier) {
                if (!d->hasState(objectOf(text), ATSPI_STATE_FOCUSED) || !isEditableText(text)) continue;
                const ObjectPtr<AtspiAccessible> itsWindow = d->windowOf(objectOf(text));
                if (itsWindow && itsWindow.get() == window.get()) return text;
            }
            const ObjectPtr<AtspiAccessible> found = d->searchFocusAround(objectOf(element), window.get());
            return d->element(found.get());
        }
        if (!d->callable(objectOf(element))) return {};
    }
    const ObjectPtr<AtspiAccessible> found = d->searchFocus(pid);
    if (!found) return {};
    d->noteFocus(found.get(), true);
    return d->element(found.get());
}

std::optional<QString> AtspiAccessibility::role(const AccessibleElement& element) {
    AtspiAccessible* object = objectOf(element);
    if (!d->callable(object)) return std::nullopt;
    const Impl::CallWatch watch(*d, object);
    GError* rawError = nullptr;
    const CharsPtr name(atspi_accessible_get_role_name(object, &rawError));
    if (!Impl::succeeded(rawError) || !name) return std::nullopt;
    return QString::fromUtf8(name.get());
}

AccessibleElement AtspiAccessibility::parent(const AccessibleElement& element) {
    AtspiAccessible* object = objectOf(element);
    if (!d->callable(object)) return {};
    const Impl::CallWatch watch(*d, object);
    GError* rawError = nullptr;
    const ObjectPtr<AtspiAccessible> parent(atspi_accessible_get_parent(object, &rawError));
    if (!Impl::succeeded(rawError) || !parent) return {};
    return d->element(parent.get());
}

bool AtspiAccessibility::isEditableText(const AccessibleElement& element) {
    AtspiAccessible* object = objectOf(element);
    const Impl::CallWatch watch(*d, object);
    const ObjectPtr<AtspiStateSet> states = d->states(object);
    return states && atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE) && d->textOf(object);
}

bool AtspiAccessibility::isPasswordField(const AccessibleElement& element) {
    AtspiAccessible* object = objectOf(element);
    if (!d->callable(object)) return false;
    const Impl::CallWatch watch(*d, object);
    return d->isPassword(object);
}

std::optional<QString> AtspiAccessibility::value(const AccessibleElement& element) {
    AtspiAccessible* object = objectOf(element);
    const Impl::CallWatch watch(*d, object);
    if (!d->states(object)) return std::nullopt;
    const ObjectPtr<AtspiText> text = d->textOf(object);
    if (!text) return std::nullopt;
    // A password is never read: its field reads as one mark per character, which is all that the
    // read-back needs (toolkits differ in what they would show).
    if (d->isPassword(object)) {
        GError* rawError = nullptr;
        const gint count = atspi_text_get_character_count(text.get(), &rawError);
        if (!Impl::succeeded(rawError) || count < 0) return std::nullopt;
        return QString(count, QChar(0x2022));
    }
    return d->text(text.get(), 0, -1);
}

std::optional<TextRange> AtspiAccessibility::selection(const AccessibleElement& element) {
    AtspiAccessible* object = objectOf(element);
    const Impl::CallWatch watch(*d, object);
    const ObjectPtr<AtspiText> text = d->textOf(object);
    if (!text) return std::nullopt;
    GError* rawError = nullptr;
    const gint selections = atspi_text_get_n_selections(text.get(), &rawError);
    if (!Impl::succeeded(rawError)) return std::nullopt;
    gint start = 0;
    gint end = 0;
    if (selections > 0) {
        const std::unique_ptr<AtspiRange, RangeDeleter> range(
            atspi_text_get_selection(text.get(), 0, &rawError));
        if (!Impl::succeeded(rawError) || !range) return std::nullopt;
        start = std::min(range->start_offset, range->end_offset);
        end = std::max(range->start_offset, range->end_offset);
    } else {
        start = end = atspi_text_get_caret_offset(text.get(), &rawError);
        if (!Impl::succeeded(rawError)) return std::nullopt;
    }
    if (start < 0) return std::nullopt;
    if (d->unitsOf(object) == Units::utf16) return TextRange{start, end};
    const std::optional<QString> before = d->text(text.get(), 0, end);
    if (!before) return std::nullopt;
    return TextRange{utf16Offset(*before, start), before->size()};
}

bool AtspiAccessibility::replaceText(const AccessibleElement& element, TextRange range, const QString& text) {
    AtspiAccessible* object = objectOf(element);
    if (!d->callable(object)) return false;
    const Impl::CallWatch watch(*d, object);
    const ObjectPtr<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
    const ObjectPtr<AtspiText> readable = d->textOf(object);
    if (!editable || !readable) return false;
    const QByteArray utf8 = text.toUtf8();
    gint start = gint(range.start);
    gint end = gint(range.end);
    gint length = gint(text.size());
    if (d->unitsOf(object) == Units::codePoints) {
        const std::optional<QString> current = d->text(readable.get(), 0, -1);
        if (!current) return false;
        start = gint(codePointOffset(*current, range.start));
        end = gint(codePointOffset(*current, range.end));
        length = gint(utf8.size());
    }
    GError* rawError = nullptr;
    if (end > start) {
        const gboolean deleted = atspi_editable_text_delete_text(editable.get(), start, end, &rawError);
        if (!Impl::succeeded(rawError) || !deleted) return false;
    }
    const gboolean inserted =
        atspi_editable_text_insert_text(editable.get(), start, utf8.constData(), length, &rawError);
    return Impl::succeeded(rawError) && inserted;
}

} // namespace lark
