#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tavril::testing {

// The keyring's unlock prompt, played by the test: gnome-keyring asks the system prompter on the session bus
// ("org.gnome.keyring.SystemPrompter") to show it. Owning that name, the test decides: refuse at once (as a
// user pressing "Cancel", or a session with no display to show it on), or hold the prompt up until the test
// lets go, which then refuses it. On the test's own session bus, or on the bus of another session (the real
// program's).
class FakePrompter final : public QDBusVirtualObject {
public:
    enum class Mode { refuse, hold };

    explicit FakePrompter(Mode mode = Mode::refuse, QDBusConnection bus = QDBusConnection::sessionBus())
        : m_mode(mode)
        , m_bus(std::move(bus)) {}
    ~FakePrompter() override {
        release();
        m_bus.unregisterService(QStringLiteral("org.gnome.keyring.SystemPrompter"));
        m_bus.unregisterObject(QStringLiteral("/org/gnome/keyring"), QDBusConnection::UnregisterTree);
    }

    // Takes the prompter's name on its bus; false when that failed.
    bool install() {
        return m_bus.registerVirtualObject(QStringLiteral("/org/gnome/keyring"), this,
                                           QDBusConnection::SubPath) &&
               m_bus.registerService(QStringLiteral("org.gnome.keyring.SystemPrompter"));
    }

    void setMode(Mode mode) { m_mode = mode; }
    // How many calls the keyring made to show a prompt.
    int asked() const { return m_asked; }
    int held() const { return static_cast<int>(m_held.size()); }

    // Refuses every prompt held up.
    void release() {
        const QList<QDBusMessage> held = std::exchange(m_held, {});
        for (const QDBusMessage& message : held) {
            refuse(message);
        }
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        ++m_asked;
        if (m_mode == Mode::hold) {
            message.setDelayedReply(true);
            m_held.append(message);
            return true;
        }
        refuse(message);
        return true;
    }

private:
    void refuse(const QDBusMessage& message) {
        m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                            QStringLiteral("prompt refused")));
    }

    Mode m_mode;
    QDBusConnection m_bus;
    int m_asked = 0;
    QList<QDBusMessage> m_held;
};

// The password private-keyring.sh gives its keyring.
inline constexpr const char* kPrivateKeyringPassword = "tavrilon";

// A secret as the Secret Service carries it: (oayays), the session, its parameters, the value and its type.
struct SecretValue {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

inline QDBusArgument& operator<<(QDBusArgument& argument, const SecretValue& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, SecretValue& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace tavril::testing

Q_DECLARE_METATYPE(tavril::testing::SecretValue)

namespace tavril::testing {

// The Secret Service as a user's other tools see it, over plain D-Bus (the test's session bus unless told).
struct SecretServiceBus {
    static QDBusMessage call(const QString& method, const QVariantList& arguments,
                             QDBusConnection bus = QDBusConnection::sessionBus()) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 20000);
    }

    // Locks the default collection, as the screen locker or the user's keyring manager would; true when it
    // is locked now.
    static bool lockDefaultCollection(const QDBusConnection& bus = QDBusConnection::sessionBus()) {
        const QDBusMessage alias = call(QStringLiteral("ReadAlias"), {QStringLiteral("default")}, bus);
        if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty()) {
            return false;
        }
        const auto collection = qvariant_cast<QDBusObjectPath>(alias.arguments().first());
        const QDBusMessage locked =
            call(QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{collection})}, bus);
        return locked.type() == QDBusMessage::ReplyMessage;
    }

    // Unlocks the default collection with its password, as the login session does, without a prompt:
    // through gnome-keyring's own interface for that, over a plain (unencrypted) session that only this
    // connection can use. True when the collection is unlocked now.
    static bool unlockDefaultCollection(const QString& password,
                                        const QDBusConnection& bus = QDBusConnection::sessionBus()) {
        const QDBusMessage alias = call(QStringLiteral("ReadAlias"), {QStringLiteral("default")}, bus);
        if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty()) {
            return false;
        }
        const auto collection = qvariant_cast<QDBusObjectPath>(alias.arguments().first());
        if (isLocked(collection, bus) == false) {
            return true;
        }
        const QDBusMessage opened =
            call(QStringLiteral("OpenSession"),
                 {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))}, bus);
        if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2) {
            return false;
        }
        qDBusRegisterMetaType<SecretValue>();
        const SecretValue master{qvariant_cast<QDBusObjectPath>(opened.arguments().at(1)),
                                 {},
                                 password.toUtf8(),
                                 QStringLiteral("text/plain")};
        QDBusMessage unlock = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
            QStringLiteral("UnlockWithMasterPassword"));
        unlock.setArguments({QVariant::fromValue(collection), QVariant::fromValue(master)});
        const QDBusMessage unlocked = QDBusConnection(bus).call(unlock, QDBus::Block, 20000);
        QDBusConnection(bus).call(
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), master.session.path(),
                                           QStringLiteral("org.freedesktop.Secret.Session"),
                                           QStringLiteral("Close")),
            QDBus::Block, 20000);
        return unlocked.type() == QDBusMessage::ReplyMessage && isLocked(collection, bus) == false;
    }

    // Whether the collection is locked; nothing when the keyring does not say.
    static std::optional<bool> isLocked(const QDBusObjectPath& collection,
                                        const QDBusConnection& bus = QDBusConnection::sessionBus()) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), collection.path(),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments({QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
        const QDBusMessage reply = QDBusConnection(bus).call(get, QDBus::Block, 20000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return std::nullopt;
        }
        return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
    }

    // How many items carry the attributes: {unlocked, locked}.
    static std::pair<int, int> items(const QMap<QString, QString>& attributes) {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        const QDBusMessage found = call(QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
        if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2) {
            return {-1, -1};
        }
        const auto count = [](const QVariant& paths) {
            return static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(paths).size());
        };
        return {count(found.arguments().at(0)), count(found.arguments().at(1))};
    }
};

} // namespace tavril::testing
