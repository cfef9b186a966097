/*
 * Publishes a status icon with its tooltip, label and menu on D-Bus and carries a panel's clicks
 * back as Qt signals. The item holds the state, while its adaptor reads that state for property
 * requests and relays the change signals. The constructor exports the objects and takes the bus
 * name; registerWithWatcher() then announces that name. Clicks are queued to the event loop, so
 * the reply to the panel does not wait for what the application does with them.
 */
#include "platform/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QtEndian>

#include <atomic>

namespace tavril {

namespace {

Q_LOGGING_CATEGORY(lcItem, "tavrilon.statusnotifier")

QPoint positionOf(int x, int y) {
    // QPoint() has both coordinates at 0, so a receiver recognises an unknown position with
    // isNull().
    return x == 0 && y == 0 ? QPoint() : QPoint(x, y);
}

} // namespace

DBusImage DBusImage::fromImage(const QImage& image) {
    // Gives one 32-bit 0xAARRGGBB word per pixel, not premultiplied, whatever format came in; the
    // loop below relies on that when it reads lines as QRgb.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    DBusImage result;
    result.width = argb.width();
    result.height = argb.height();
    // Four bytes per pixel with no padding between rows: 22 by 22 pixels take 1936 bytes. The cast
    // comes first so that the product is computed in qsizetype, not int.
    result.pixels.resize(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
    uchar* out = reinterpret_cast<uchar*>(result.pixels.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // The bytes go out in the order A, R, G, B on any host: 0xFF102030 becomes FF 10 20
            // 30.
            qToBigEndian<quint32>(line[x], out);
            out += 4;
        }
    }
    return result;
}

QImage DBusImage::toImage() const {
    // Width, height and pixels may have come over the bus and need not agree. A buffer too short
    // for its dimensions gives a null image instead of a read past its end; surplus bytes are
    // ignored.
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<qsizetype>(width) * height * 4) {
        return {};
    }
    QImage image(width, height, QImage::Format_ARGB32);
    const auto* in = reinterpret_cast<const uchar*>(pixels.constData());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = qFromBigEndian<quint32>(in);
            in += 4;
        }
    }
    return image;
}

// The order of the fields is the wire format, so the reading operator below must take them in the
// same order.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusImage& image) {
    argument.beginStructure();
    argument << image.width << image.height << image.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusImage& image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusToolTip& toolTip) {
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

void registerStatusNotifierTypes() {
    // The static's initialiser runs once per process, however many items are created.
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusImage>();
        qDBusRegisterMetaType<DBusImageList>();
        qDBusRegisterMetaType<DBusToolTip>();
        // The adaptor's properties spell this type by its alias, so it is registered under exactly
        // that name too.
        qRegisterMetaType<DBusImageList>("tavril::DBusImageList");
        return true;
    }();
    Q_UNUSED(registered);
    registerDBusMenuTypes();
}

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QString id, QString title,
                                       std::function<void(QMenu&)> fillMenu, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_id(std::move(id))
    , m_title(std::move(title)) {
    registerStatusNotifierTypes();
    // The name the protocol suggests: unique per process and per item.
    static std::atomic<int> counter{0};
    // The counter is raised before use: the second item of process 4242 is called
    // org.kde.StatusNotifierItem-4242-2.
    m_service = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(++counter);
    m_toolTip.title = m_title;
    // Must exist as a child of the item before registerObject() below, which exports an object's
    // adaptors. The item owns and deletes it.
    new StatusNotifierItemAdaptor(this);
    m_menu = std::make_unique<DBusMenuExporter>(m_bus, menuPath, std::move(fillMenu));
    if (!m_bus.isConnected()) {
        return;
    }
    // The name is taken last, so whoever sees it appear finds the menu and the item already in
    // place. The first step that fails stops the rest.
    m_published =
        m_menu->isExported() && m_bus.registerObject(itemPath, this) && m_bus.registerService(m_service);
    if (!m_published) {
        qCWarning(lcItem) << "Tavrilon: no se pudo publicar el icono de estado en D-Bus:"
                          << m_bus.lastError().message();
    }
}

StatusNotifierItem::~StatusNotifierItem() {
    if (m_bus.isConnected()) {
        // The name goes before the object, so the item is withdrawn before its path stops
        // answering. The menu is a member and outlives this body.
        m_bus.unregisterService(m_service);
        m_bus.unregisterObject(itemPath);
    }
}

void StatusNotifierItem::registerWithWatcher() {
    if (!m_published) {
        // Queued so that the failure arrives after this call has returned, just as the watcher's
        // own answer would.
        QMetaObject::invokeMethod(
            this, [this] { emit registrationFailed(QStringLiteral("no publicado")); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    // As a child of the item, the pending call's watcher goes with it, so the handler cannot run
    // on a destroyed item.
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<> reply = *done;
        if (reply.isError()) {
            qCWarning(lcItem) << "Tavrilon: el panel no aceptó el icono de estado:"
                              << reply.error().message();
            emit registrationFailed(reply.error().message());
        } else {
            emit registered();
        }
    });
}

void StatusNotifierItem::setIcon(const QList<QImage>& images, const QString& name) {
    DBusImageList icon;
    for (const QImage& image : images) {
        icon.append(DBusImage::fromImage(image));
    }
    // Compares field by field; the size test comes first because the loop indexes both lists with
    // one counter.
    const auto same = [](const DBusImageList& a, const DBusImageList& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i].width != b[i].width || a[i].height != b[i].height || a[i].pixels != b[i].pixels) {
                return false;
            }
        }
        return true;
    };
    if (same(icon, m_icon) && name == m_iconName) {
        return;
    }
    m_icon = std::move(icon);
    m_iconName = name;
    // The signal carries no data and panels read the properties in response, so both fields must
    // be stored before it.
    emit newIcon();
}

void StatusNotifierItem::setToolTip(const QString& title, const QString& description) {
    // The title starts as the item's own, so setting that title with an empty description on a new
    // item sends nothing.
    if (title == m_toolTip.title && description == m_toolTip.description) {
        return;
    }
    m_toolTip.title = title;
    m_toolTip.description = description;
    emit newToolTip();
}

void StatusNotifierItem::setLabel(const QString& label, const QString& guide) {
    if (label == m_label && guide == m_guide) {
        return;
    }
    m_label = label;
    m_guide = guide;
    // Some panels listen to the signal of the label's own extension, others to property changes.
    emit newLabel(m_label, m_guide);
    sendPropertiesChanged(
        {{QStringLiteral("XAyatanaLabel"), m_label}, {QStringLiteral("XAyatanaLabelGuide"), m_guide}});
}

void StatusNotifierItem::sendPropertiesChanged(const QVariantMap& changed) {
    if (!m_published) {
        return;
    }
    // Changes to adaptor properties are not announced by Qt itself, so the standard signal is
    // built by hand: interface, changed values, and an empty list of invalidated names.
    QDBusMessage signal = QDBusMessage::createSignal(
        itemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << itemInterface << changed << QStringList();
    m_bus.send(signal);
}

void StatusNotifierItem::activate(int x, int y) {
    // The panel waits for the reply; the panel window comes after it.
    const QPoint at = positionOf(x, y);
    QMetaObject::invokeMethod(
        this, [this, at] { emit activated(at); }, Qt::QueuedConnection);
}

void StatusNotifierItem::contextMenu(int x, int y) {
    const QPoint at = positionOf(x, y);
    QMetaObject::invokeMethod(
        this, [this, at] { emit contextMenuRequested(at); }, Qt::QueuedConnection);
}

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item)
    , m_item(item) {
    // Linked one by one because the names differ in case or prefix, so relaying by matching name
    // would not find them.
    connect(item, &StatusNotifierItem::newIcon, this, &StatusNotifierItemAdaptor::NewIcon);
    connect(item, &StatusNotifierItem::newToolTip, this, &StatusNotifierItemAdaptor::NewToolTip);
    connect(item, &StatusNotifierItem::newLabel, this, &StatusNotifierItemAdaptor::XAyatanaNewLabel);
}

void StatusNotifierItemAdaptor::Activate(int x, int y) {
    m_item->activate(x, y);
}

void StatusNotifierItemAdaptor::SecondaryActivate(int, int) {
    // A middle click means nothing here, as on the other status items.
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y) {
    m_item->contextMenu(x, y);
}

void StatusNotifierItemAdaptor::Scroll(int, const QString&) {
    // Scrolling over the item has no meaning for a time tracker; the protocol still requires the method.
}

void StatusNotifierItemAdaptor::XAyatanaSecondaryActivate(uint) {
    // A middle click, as SecondaryActivate.
}

} // namespace tavril
