/*
 * Makes one process the owner of a bus name and turns any later launch into a call to that owner.
 * claim() settles which of the two this process is, and the slots at the end turn calls and
 * signals from the bus into Qt signals for the application.
 */
#include "platform/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tavril {

SingleInstance::SingleInstance(QString serviceName, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_serviceName(std::move(serviceName))
    , m_bus(std::move(bus)) {}

QString SingleInstance::objectPath() {
    return QStringLiteral("/io/tavrilon/Tavrilon");
}

SingleInstance::Claim SingleInstance::claim() {
    if (!m_bus.isConnected() || !m_bus.interface()) {
        return Claim::noBus;
    }
    // With these flags a taken name gives an immediate refusal instead of a place in a queue, and
    // the owner cannot be displaced by a later launch.
    const auto reply =
        m_bus.interface()->registerService(m_serviceName, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots);
        return Claim::primary;
    }
    if (!reply.isValid()) {
        return Claim::noBus;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(m_serviceName, objectPath(), interfaceName(),
                                                             QStringLiteral("Reopen"));
    // The reply is ignored, so a timed-out call still ends as secondary.
    m_bus.call(call, QDBus::Block, reopenAnswerWaitMs);
    return Claim::secondary;
}

bool SingleInstance::listenForTestReminders() {
    // Any sender on the user's own session bus may ask for a reminder.
    return m_bus.connect(QString(), QString(), interfaceName(), testReminderMember(), this,
                         SLOT(onTestReminder()));
}

void SingleInstance::Reopen() {
    emit reopenRequested();
}

void SingleInstance::onTestReminder() {
    emit testReminderRequested();
}

} // namespace tavril
