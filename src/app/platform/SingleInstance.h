#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace tavril {

// One Tavrilon per session: the first process owns the application's name on the D-Bus session bus; a later
// launch asks it to open its panel and leaves. The same object hears the session signal that asks for a
// reminder at once. The session bus belongs to the user, so only the user's own programs can reach either.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.tavrilon.Tavrilon")

public:
    enum class Claim {
        // This process is the running instance; it now answers reopen requests.
        primary,
        // Another instance runs and was asked to open its panel; this process should exit.
        secondary,
        // No session bus: run without the single-instance guarantee.
        noBus,
    };

    // The bus name is the application's id; tests pass their own so they never meet a real instance.
    explicit SingleInstance(QString serviceName, QDBusConnection bus = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);

    // How long a later launch waits for the running instance to answer its request to open the panel
    // before it leaves anyway: a running instance stuck in a long task must not keep the new one alive.
    static constexpr int reopenAnswerWaitMs = 5000;

    Claim claim();
    // Starts hearing the reminder signal; called once there is something to show the reminder with.
    bool listenForTestReminders();

    // The object path both processes use, and the interface of the reopen call and the reminder signal.
    static QString objectPath();
    static QString interfaceName() { return QStringLiteral("io.tavrilon.Tavrilon"); }
    // The signal that forces a reminder: member "testReminder" of the interface above.
    static QString testReminderMember() { return QStringLiteral("testReminder"); }

public Q_SLOTS:
    // Called over the bus by a second launch.
    Q_SCRIPTABLE void Reopen();

Q_SIGNALS:
    void reopenRequested();
    void testReminderRequested();

private Q_SLOTS:
    void onTestReminder();

private:
    QString m_serviceName;
    QDBusConnection m_bus;
};

} // namespace tavril
