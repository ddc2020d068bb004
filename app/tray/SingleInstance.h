#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace lark {

// One Wordlark per session: the first process owns a name on the session bus; a later one asks it to
// show its main window and leaves, since two processes would upload the same pending takes twice and
// race on the stores.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.wordlark.Wordlark")

public:
    static inline const QString serviceName = QStringLiteral("org.wordlark.Wordlark");
    static inline const QString objectPath = QStringLiteral("/org/wordlark/Wordlark");
    static inline const QString interfaceName = QStringLiteral("org.wordlark.Wordlark");

    enum class Role {
        first,      // this process owns the name
        second,     // another one does and was asked to show its window
        unanswered, // another one may, but it (or the bus) did not answer in time
        alone,      // no session bus: nothing to coordinate with
    };

    explicit SingleInstance(QDBusConnection connection = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the name, or asks its owner to show the main window. Blocks for the bus's and the owner's
    // answers, about a second each at most; call it before the event loop runs.
    Role claim();

    // The text for the terminal of a launch that found Wordlark running.
    static QString handedOverMessage();
    // The text for a launch whose running Wordlark did not answer: it ends without starting a second
    // copy, since two would upload the same pending takes and race on the stores.
    static QString unansweredMessage();

public slots:
    // Another launch asks for the main window (on the bus as org.wordlark.Wordlark.Activate).
    Q_SCRIPTABLE void Activate();

signals:
    void activated();

private:
    Role claimWithin();

    QDBusConnection connection_;
    bool owner_ = false;
};

} // namespace lark
