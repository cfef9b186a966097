/*
 * Asks the desktop portal over D-Bus for a save dialog and turns its answer into a signal.
 * saveFile subscribes to a request object, sends the call and returns without waiting; onResponse
 * later ends the subscription and reports the outcome. m_requestPath is both the busy mark and the
 * record of what to unsubscribe, so listenTo and finish change it together with the subscription.
 * The streaming operators give the filters their D-Bus form once the constructor has registered
 * them.
 */
#include "platform/PortalFileChooser.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QWindow>

namespace tavril {

namespace {

const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

// A filter of the portal's dialog: a name and its patterns ((0, "*.csv")), D-Bus type (sa(us)).
struct PortalFilterRule {
    // 0 marks a glob pattern; the portal reads 1 as a MIME type.
    uint kind = 0;
    QString pattern;
};
struct PortalFilter {
    QString name;
    QList<PortalFilterRule> rules;
};

// The order and types of the fields make the D-Bus structure (us), so the reading operator must
// take them in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilterRule& rule) {
    argument.beginStructure();
    argument << rule.kind << rule.pattern;
    argument.endStructure();
    return argument;
}
// Registering a type with QtDBus needs a reading operator too, although filters are only sent
// here.
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilterRule& rule) {
    argument.beginStructure();
    argument >> rule.kind >> rule.pattern;
    argument.endStructure();
    return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilter& filter) {
    argument.beginStructure();
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilter& filter) {
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

} // namespace tavril

// These specialise a Qt template, so they stand outside the namespace, and before
// QVariant::fromValue uses the types.
Q_DECLARE_METATYPE(tavril::PortalFilterRule)
Q_DECLARE_METATYPE(tavril::PortalFilter)

namespace tavril {

PortalFileChooser::PortalFileChooser(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus)) {
    // QtDBus cannot marshal the filters inside the option variants without these registrations;
    // element types come before the types built from them.
    qDBusRegisterMetaType<PortalFilterRule>();
    qDBusRegisterMetaType<QList<PortalFilterRule>>();
    qDBusRegisterMetaType<PortalFilter>();
    qDBusRegisterMetaType<QList<PortalFilter>>();
}

PortalFileChooser::~PortalFileChooser() {
    finish();
}

bool PortalFileChooser::isAvailable() const {
    // The bus interface is null without a connection, hence the order of the tests. A failed query
    // yields a default value, false.
    return m_bus.isConnected() && m_bus.interface() &&
           m_bus.interface()->isServiceRegistered(service).value();
}

bool PortalFileChooser::saveFile(QWindow* parent, const QString& title, const QString& folder,
                                 const QString& fileName, const QString& filterName, const QString& pattern) {
    // A refusal emits no signal and leaves a request already under way untouched.
    if (isBusy() || !isAvailable()) {
        return false;
    }
    // The answer comes as a signal on a request object whose path the token decides; listening before
    // asking catches an answer that comes at once.
    const QString token = QStringLiteral("tavrilon%1").arg(QRandomGenerator::global()->generate());
    // The portal builds the request path from the caller's unique name without its colon and with
    // dots as underscores: ":1.42" and token "tavrilon7" give ".../request/1_42/tavrilon7".
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    listenTo(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

    const PortalFilter csv{filterName, {{0, pattern}}};
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("accept_label"), QStringLiteral("Guardar"));
    options.insert(QStringLiteral("current_name"), fileName);
    // A path, as bytes ending in a zero.
    options.insert(QStringLiteral("current_folder"), QFile::encodeName(QDir(folder).absolutePath()) + '\0');
    options.insert(QStringLiteral("filters"), QVariant::fromValue(QList<PortalFilter>{csv}));
    options.insert(QStringLiteral("current_filter"), QVariant::fromValue(csv));
    // The portal takes an X11 parent as its window id in hexadecimal: 4194311 becomes
    // "x11:400007". Elsewhere the identifier stays empty and the dialog has no parent.
    QString window;
    if (parent && QGuiApplication::platformName() == QLatin1String("xcb")) {
        window = QStringLiteral("x11:") + QString::number(parent->winId(), 16);
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, objectPath, chooserInterface, QStringLiteral("SaveFile"));
    call << window << title << options;
    // This reply carries only the request's path; the user's choice comes later, in Response.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (reply.isError()) {
            // No Response will follow, so the request ends here, before the signal: a listener may
            // then call saveFile again at once.
            finish();
            emit unavailable();
            return;
        }
        // Older portals chose the request's path themselves.
        if (const QString path = reply.value().path(); !path.isEmpty() && path != m_requestPath) {
            listenTo(path);
        }
    });
    return true;
}

void PortalFileChooser::listenTo(const QString& path) {
    // Drops the earlier subscription first, so that one request path at most is listened to.
    finish();
    m_requestPath = path;
    m_bus.connect(service, m_requestPath, requestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
}

void PortalFileChooser::finish() {
    // With no request open this does nothing, so the destructor and listenTo can call it in any
    // state. The arguments must match those given to connect.
    if (!m_requestPath.isEmpty()) {
        m_bus.disconnect(service, m_requestPath, requestInterface, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
        m_requestPath.clear();
    }
}

void PortalFileChooser::onResponse(uint response, const QVariantMap& results) {
    finish();
    // 0: chosen; 1: cancelled by the user; anything else: the portal could not show its dialog.
    if (response == 1) {
        emit cancelled();
        return;
    }
    const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
    // A missing list gives an empty URL, which is not a local file and so ends as unavailable.
    const QUrl url = uris.isEmpty() ? QUrl() : QUrl(uris.first());
    if (response != 0 || !url.isLocalFile()) {
        emit unavailable();
        return;
    }
    emit chosen(url.toLocalFile());
}

} // namespace tavril
