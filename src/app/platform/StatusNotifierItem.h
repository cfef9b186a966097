#pragma once

#include "platform/DBusMenuExporter.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

namespace tavril {

// An icon as StatusNotifierItem carries it, (iiay): width, height and ARGB32 pixels in network byte order.
struct DBusImage {
    int width = 0;
    int height = 0;
    QByteArray pixels;

    static DBusImage fromImage(const QImage& image);
    QImage toImage() const;
};
using DBusImageList = QList<DBusImage>;

// A tooltip as StatusNotifierItem carries it, (sa(iiay)ss): icon name, icon pixmaps, title and body.
struct DBusToolTip {
    QString iconName;
    DBusImageList pixmaps;
    QString title;
    QString description;
};

QDBusArgument& operator<<(QDBusArgument& argument, const DBusImage& image);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusImage& image);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusToolTip& toolTip);
void registerStatusNotifierTypes();

// Our own StatusNotifierItem (interface org.kde.StatusNotifierItem) on the session bus, with its menu
// published over com.canonical.dbusmenu and its text label in the XAyatanaLabel properties that most
// panels show beside the icon. It owns a bus name of its own and tells the StatusNotifierWatcher about it
// when asked; the watcher forgets the item when the name goes, that is when this object is destroyed.
//
// Every setter sends its change signal only when the value really changed, so a title redrawn with the same
// label costs nothing on the bus.
class StatusNotifierItem final : public QObject {
    Q_OBJECT
public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
    static inline const QString itemPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString menuPath = QStringLiteral("/MenuBar");

    // Publishes the item and its menu on `bus` (`fillMenu` fills the menu each time it is refreshed).
    StatusNotifierItem(QDBusConnection bus, QString id, QString title, std::function<void(QMenu&)> fillMenu,
                       QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Whether the bus name and the objects could be taken.
    bool isPublished() const { return m_published; }
    const QString& serviceName() const { return m_service; }

    // Asks the watcher to show the item; registered() or registrationFailed() follows.
    void registerWithWatcher();

    // The icon as pixmaps, and the name of the same drawing in the icon folder (empty when there is no
    // file): some panels draw only by name, the others only pixmaps.
    void setIcon(const QList<QImage>& images, const QString& name = QString());
    // The folder of the icon files that IconName names; set before the item registers.
    void setIconThemePath(const QString& path) { m_iconThemePath = path; }
    void setToolTip(const QString& title, const QString& description);
    // The text shown beside the icon, and its widest form for panels that reserve room for it.
    void setLabel(const QString& label, const QString& guide);

    const QString& id() const { return m_id; }
    const QString& title() const { return m_title; }
    const DBusImageList& iconPixmaps() const { return m_icon; }
    const QString& iconName() const { return m_iconName; }
    const QString& iconThemePath() const { return m_iconThemePath; }
    const DBusToolTip& toolTip() const { return m_toolTip; }
    const QString& label() const { return m_label; }
    const QString& labelGuide() const { return m_guide; }
    DBusMenuExporter& menu() { return *m_menu; }

    // What a panel asks of the item, as the adaptor forwards it. A position of (0, 0) counts as unknown.
    void activate(int x, int y);
    void contextMenu(int x, int y);

signals:
    // A left click at that place on screen; a null point when the panel did not tell.
    void activated(const QPoint& globalPosition);
    // The panel asks the item to show its menu itself.
    void contextMenuRequested(const QPoint& globalPosition);
    void registered();
    void registrationFailed(const QString& reason);

    // The protocol's signals; the adaptor relays them on the bus.
    void newIcon();
    void newToolTip();
    void newLabel(const QString& label, const QString& guide);

private:
    void sendPropertiesChanged(const QVariantMap& changed);

    QDBusConnection m_bus;
    QString m_id;
    QString m_title;
    QString m_service;
    std::unique_ptr<DBusMenuExporter> m_menu;
    DBusImageList m_icon;
    QString m_iconName;
    QString m_iconThemePath;
    DBusToolTip m_toolTip;
    QString m_label;
    QString m_guide;
    bool m_published = false;
};

// The org.kde.StatusNotifierItem interface of a StatusNotifierItem.
class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(tavril::DBusImageList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(tavril::DBusImageList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(tavril::DBusImageList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(tavril::DBusToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)
public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_item->id(); }
    QString title() const { return m_item->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    DBusImageList iconPixmap() const { return m_item->iconPixmaps(); }
    QString iconName() const { return m_item->iconName(); }
    QString iconThemePath() const { return m_item->iconThemePath(); }
    DBusImageList noPixmaps() const { return {}; }
    DBusToolTip toolTip() const { return m_item->toolTip(); }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(StatusNotifierItem::menuPath); }
    QString label() const { return m_item->label(); }
    QString labelGuide() const { return m_item->labelGuide(); }
    uint orderingIndex() const { return 0; }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);
    void XAyatanaSecondaryActivate(uint timestamp);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    StatusNotifierItem* m_item;
};

} // namespace tavril

Q_DECLARE_METATYPE(tavril::DBusImage)
Q_DECLARE_METATYPE(tavril::DBusToolTip)
