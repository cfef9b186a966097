#pragma once

#include "platform/DBusMenuTypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QAction;

namespace tavril {

// Publishes a QMenu as com.canonical.dbusmenu at one object path, so that a panel draws the menu itself. The
// menu is filled anew by the given function on every refresh (the same function that fills the menu shown as
// a popup elsewhere, so both carry the same entries). A click that a panel reports runs its action on the
// next turn of the event loop, after the reply is on its way.
//
// Panels keep what they learnt about an entry under its id and merge later news into it: an id that moved
// to another entry kept the old entry's shortcut there. So an entry's id stands for what it does (its key:
// the action's object name, else its text) for the exporter's whole life, and is never given to another
// entry. When entries change, the properties that changed or went away are announced in
// ItemsPropertiesUpdated, and the layout's revision goes up with LayoutUpdated; nothing is sent when what
// a user would see is the same.
class DBusMenuExporter final : public QObject {
    Q_OBJECT
public:
    static constexpr int rootId = 0;

    // Registers the object on `bus` at `path`; nothing is published when that fails (see isExported()).
    DBusMenuExporter(QDBusConnection bus, QString path, std::function<void(QMenu&)> fill,
                     QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    bool isExported() const { return m_exported; }
    const QString& path() const { return m_path; }
    uint revision() const { return m_revision; }
    bool contains(int id) const { return m_entries.find(id) != m_entries.end(); }
    // The menu as last filled; its actions are the ones a panel's clicks run.
    QMenu& menu() { return m_menu; }

    // Fills the menu again; returns whether anything a panel shows changed (and then it was told).
    bool refresh();

    // The protocol's requests, as the adaptor forwards them.
    DBusMenuLayoutItem layout(int parentId, int depth, const QStringList& names) const;
    DBusMenuItemList groupProperties(const QList<int>& ids, const QStringList& names) const;
    QVariant property(int id, const QString& name) const;
    bool event(int id, const QString& eventId);
    bool aboutToShow(int id);

    // The text of a QAction as a dbusmenu label: "_" marks the mnemonic there, "&" in Qt.
    static QString labelFor(const QString& text);
    // A key sequence's first chord as dbusmenu names it ([["Control", "q"]]); empty for none.
    static DBusMenuShortcut shortcutFor(const QKeySequence& sequence);

signals:
    // A panel opened or closed the root menu.
    void opened();
    void closed();
    // A panel is about to open the root menu (before it asks for the layout).
    void aboutToOpen();
    // The protocol's signals; the adaptor relays them on the bus.
    void layoutUpdated(uint revision, int parent);
    void itemsPropertiesUpdated(const tavril::DBusMenuItemList& updated,
                                const tavril::DBusMenuItemKeysList& removed);

private:
    struct Entry {
        int parent = rootId;
        QString key;
        QPointer<QAction> action;
        QVariantMap properties;
        QList<int> children;
    };

    void collect(QMenu& menu, int parent, const QString& parentKey);
    int idFor(const QString& key);
    QVariantMap propertiesOf(const QAction& action) const;
    DBusMenuLayoutItem node(const Entry& entry, int id, int depth, const QStringList& names) const;
    static QVariantMap filtered(const QVariantMap& properties, const QStringList& names);
    QByteArray structure() const;

    QDBusConnection m_bus;
    QString m_path;
    std::function<void(QMenu&)> m_fill;
    QMenu m_menu;
    // In id order, so that every reading of the menu lists it the same way.
    std::map<int, Entry> m_entries;
    QHash<QString, int> m_ids;
    int m_nextId = rootId + 1;
    QByteArray m_structure;
    uint m_revision = 1;
    bool m_filled = false;
    bool m_exported = false;
};

// The com.canonical.dbusmenu interface of a DBusMenuExporter.
class DBusMenuAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    explicit DBusMenuAdaptor(DBusMenuExporter* exporter);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   tavril::DBusMenuLayoutItem& layout);
    tavril::DBusMenuItemList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const tavril::DBusMenuEventList& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void ItemsPropertiesUpdated(const tavril::DBusMenuItemList& updatedProps,
                                const tavril::DBusMenuItemKeysList& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    DBusMenuExporter* m_exporter;
};

} // namespace tavril
