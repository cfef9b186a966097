/*
 * Mirrors a QMenu as a table of entries keyed by id and answers a panel's requests from that
 * table. A refresh refills the menu, walks it into a new table and compares that with the former
 * one; the differences decide which signals go out and whether the revision rises. Requests for
 * layouts and properties read only the table, while clicks go back to the QAction behind an entry.
 * The adaptor holds no menu state: it forwards calls to the exporter and passes the exporter's
 * signals on to the bus.
 */
#include "platform/DBusMenuExporter.h"

#include <QAction>
#include <QBuffer>
#include <QDataStream>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QMetaObject>

namespace tavril {

namespace {

const QString kType = QStringLiteral("type");
const QString kLabel = QStringLiteral("label");
const QString kEnabled = QStringLiteral("enabled");
const QString kVisible = QStringLiteral("visible");
const QString kIconData = QStringLiteral("icon-data");
const QString kShortcut = QStringLiteral("shortcut");
const QString kToggleType = QStringLiteral("toggle-type");
const QString kToggleState = QStringLiteral("toggle-state");
const QString kChildrenDisplay = QStringLiteral("children-display");

// Renders at a fixed 16 by 16 and encodes in memory. A null icon gives an empty array, which
// propertiesOf() takes as a reason to send no icon at all.
QByteArray pngOf(const QIcon& icon) {
    if (icon.isNull()) {
        return {};
    }
    const QImage image = icon.pixmap(QSize(16, 16)).toImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Letters come out in lower case by their distance from Key_A: Key_C is 2 further on, so 'a' + 2
// gives "c". A key without a case of its own here falls back to Qt's portable name, such as "F5".
QString keyName(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return QString(QChar(u'0' + (key - Qt::Key_0)));
    }
    switch (key) {
    case Qt::Key_Comma:
        return QStringLiteral("comma");
    case Qt::Key_Period:
        return QStringLiteral("period");
    case Qt::Key_Escape:
        return QStringLiteral("Escape");
    case Qt::Key_Return:
        return QStringLiteral("Return");
    default:
        return QKeySequence(key).toString(QKeySequence::PortableText);
    }
}

} // namespace

DBusMenuExporter::DBusMenuExporter(QDBusConnection bus, QString path, std::function<void(QMenu&)> fill,
                                   QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_path(std::move(path))
    , m_fill(std::move(fill)) {
    registerDBusMenuTypes();
    // Filled before the object is registered, so the first request already finds entries. This
    // first call only sets the baseline and emits no change signals.
    refresh();
    // The exporter owns the adaptor as its QObject parent. registerObject() exports an object's
    // adaptors by default, so this is what puts the protocol's methods on the bus.
    new DBusMenuAdaptor(this);
    m_exported = m_bus.isConnected() && m_bus.registerObject(m_path, this);
}

DBusMenuExporter::~DBusMenuExporter() {
    // After a failed registration the path is not this object's to release.
    if (m_exported) {
        m_bus.unregisterObject(m_path);
    }
}

// Walks the text once, swapping the two mnemonic conventions: "&Open my_file" becomes "_Open
// my__file", and "A && B" becomes "A & B".
QString DBusMenuExporter::labelFor(const QString& text) {
    QString label;
    label.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'_') {
            label += QStringLiteral("__");
        } else if (c == u'&') {
            // A doubled "&" is Qt's way to write a literal one, so the pair is consumed together;
            // otherwise the second would be read as a mnemonic mark.
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                label += c;
                ++i;
            } else {
                label += u'_';
            }
        } else {
            label += c;
        }
    }
    return label;
}

DBusMenuShortcut DBusMenuExporter::shortcutFor(const QKeySequence& sequence) {
    if (sequence.isEmpty()) {
        return {};
    }
    // Later chords of a multi-chord sequence are dropped. Ctrl+Shift+Q gives the single list
    // "Control", "Shift", "q", with the modifiers ahead of the key.
    const QKeyCombination chord = sequence[0];
    QStringList names;
    const Qt::KeyboardModifiers modifiers = chord.keyboardModifiers();
    if (modifiers & Qt::ControlModifier) {
        names << QStringLiteral("Control");
    }
    if (modifiers & Qt::AltModifier) {
        names << QStringLiteral("Alt");
    }
    if (modifiers & Qt::ShiftModifier) {
        names << QStringLiteral("Shift");
    }
    if (modifiers & Qt::MetaModifier) {
        names << QStringLiteral("Super");
    }
    names << keyName(chord.key());
    return {names};
}

bool DBusMenuExporter::refresh() {
    // clear() deletes the actions the menu owns, but a submenu's action belongs to the submenu, so
    // the submenus have to be disposed of separately or they would pile up with each refresh.
    // deleteLater() puts that off until the event loop runs.
    for (QAction* action : m_menu.actions()) {
        if (QMenu* sub = action->menu()) {
            sub->deleteLater();
        }
    }
    m_menu.clear();
    if (m_fill) {
        m_fill(m_menu);
    }
    // The former table is kept for the comparison below. Its properties are copies, so they stay
    // readable although the actions they came from may be gone.
    std::map<int, Entry> before = std::move(m_entries);
    m_entries.clear();
    Entry root;
    // The root has no action behind it, so its one property is set by hand. It must be in the
    // table before collect() runs, which appends children to it.
    root.properties.insert(kChildrenDisplay, QStringLiteral("submenu"));
    m_entries.emplace(rootId, root);
    collect(m_menu, rootId, QString());

    // What changed in entries that stay; the new ones come with the layout.
    DBusMenuItemList updated;
    DBusMenuItemKeysList removed;
    for (const auto& [id, entry] : m_entries) {
        const auto old = before.find(id);
        if (old == before.end()) {
            continue;
        }
        QVariantMap changed;
        for (auto it = entry.properties.cbegin(); it != entry.properties.cend(); ++it) {
            const auto was = old->second.properties.constFind(it.key());
            if (was == old->second.properties.cend() || *was != it.value()) {
                changed.insert(it.key(), it.value());
            }
        }
        QStringList gone;
        // The reverse comparison finds properties that disappeared: an entry enabled again loses
        // its "enabled" key, and the panel has to be told to forget the false it holds.
        for (auto it = old->second.properties.cbegin(); it != old->second.properties.cend(); ++it) {
            if (!entry.properties.contains(it.key())) {
                gone.append(it.key());
            }
        }
        if (!changed.isEmpty()) {
            updated.append(DBusMenuItem{id, changed});
        }
        if (!gone.isEmpty()) {
            removed.append(DBusMenuItemKeys{id, gone});
        }
    }
    // Added, removed and reordered entries do not show up in the two property lists; comparing the
    // serialised tree catches them.
    QByteArray structureNow = structure();
    const bool structureChanged = structureNow != m_structure;
    m_structure = std::move(structureNow);
    // On the first fill there is nothing to compare with, so the result is false and the revision
    // stays at 1.
    if (!m_filled) {
        m_filled = true;
        return false;
    }
    if (!structureChanged && updated.isEmpty() && removed.isEmpty()) {
        return false;
    }
    if (!updated.isEmpty() || !removed.isEmpty()) {
        emit itemsPropertiesUpdated(updated, removed);
    }
    // Also for changed properties alone: a panel that reads only layouts still gets the news.
    ++m_revision;
    emit layoutUpdated(m_revision, rootId);
    return true;
}

// Keys are not removed from m_ids, so an entry that vanishes in one refresh and returns in a later
// one gets its former id back. Numbering starts at 1, as 0 is the root.
int DBusMenuExporter::idFor(const QString& key) {
    const auto found = m_ids.constFind(key);
    if (found != m_ids.cend()) {
        return *found;
    }
    const int id = m_nextId++;
    m_ids.insert(key, id);
    return id;
}

// Walks the menu depth first, writing each entry before its submenu. A key is the path of names
// from the top, so "Open" inside "File" is "File/Open" and does not share an id with an "Open"
// elsewhere.
void DBusMenuExporter::collect(QMenu& menu, int parent, const QString& parentKey) {
    QString previous;
    QHash<QString, int> seen;
    for (QAction* action : menu.actions()) {
        QString own;
        if (action->isSeparator()) {
            // A separator belongs with what it follows.
            own = QStringLiteral("-after:") + previous;
        } else {
            own = action->objectName().isEmpty() ? action->text() : action->objectName();
        }
        // Twins on one level are told apart by order: two entries "Copy" become "Copy" and
        // "Copy#1". With equal keys they would share an id, and emplace() would drop the second.
        if (const int repeats = seen[own]++; repeats > 0) {
            own += QLatin1Char('#') + QString::number(repeats);
        }
        previous = own;
        Entry entry;
        entry.parent = parent;
        entry.key = parentKey.isEmpty() ? own : parentKey + QLatin1Char('/') + own;
        entry.action = action;
        entry.properties = propertiesOf(*action);
        const int id = idFor(entry.key);
        // Copied because the entry is moved into the table on the next line, while the recursion
        // still needs its key.
        const QString key = entry.key;
        m_entries.emplace(id, std::move(entry));
        // The parent is already in the table: refresh() put the root there, and any other parent
        // was inserted before the recursion into its submenu.
        m_entries[parent].children.append(id);
        if (QMenu* sub = action->menu()) {
            collect(*sub, id, key);
        }
    }
}

QVariantMap DBusMenuExporter::propertiesOf(const QAction& action) const {
    QVariantMap properties;
    if (action.isSeparator()) {
        properties.insert(kType, QStringLiteral("separator"));
    } else {
        properties.insert(kLabel, labelFor(action.text()));
        const QByteArray icon = pngOf(action.icon());
        if (!icon.isEmpty()) {
            properties.insert(kIconData, icon);
        }
        const DBusMenuShortcut shortcut = shortcutFor(action.shortcut());
        if (!shortcut.isEmpty()) {
            properties.insert(kShortcut, QVariant::fromValue(shortcut));
        }
        if (action.isCheckable()) {
            properties.insert(kToggleType, QStringLiteral("checkmark"));
            // Sent for an unchecked action too, so that unchecking shows up as a change from 1 to
            // 0 and not as a property that went away.
            properties.insert(kToggleState, action.isChecked() ? 1 : 0);
        }
        if (action.menu()) {
            properties.insert(kChildrenDisplay, QStringLiteral("submenu"));
        }
    }
    // Panels take a missing "enabled" or "visible" as true: only the exceptions are sent.
    if (!action.isEnabled()) {
        properties.insert(kEnabled, false);
    }
    if (!action.isVisible()) {
        properties.insert(kVisible, false);
    }
    return properties;
}

// Serialises ids, parents and child order, without properties, so a new label alone leaves these
// bytes as they were. The map's id order makes equal trees give equal bytes.
QByteArray DBusMenuExporter::structure() const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const auto& [id, entry] : m_entries) {
        out << id << entry.parent << entry.children;
    }
    return bytes;
}

// An empty list of names means every property. A requested name the entry lacks is skipped, not
// filled in with a default.
QVariantMap DBusMenuExporter::filtered(const QVariantMap& properties, const QStringList& names) {
    if (names.isEmpty()) {
        return properties;
    }
    QVariantMap kept;
    for (const QString& name : names) {
        if (const auto found = properties.constFind(name); found != properties.cend()) {
            kept.insert(name, *found);
        }
    }
    return kept;
}

DBusMenuLayoutItem DBusMenuExporter::node(const Entry& entry, int id, int depth,
                                          const QStringList& names) const {
    DBusMenuLayoutItem item;
    item.id = id;
    item.properties = filtered(entry.properties, names);
    // Depth 0 gives the entry alone and 1 adds its children without theirs. A negative depth is
    // passed down as -1 and so never reaches 0, which yields the whole subtree.
    if (depth != 0) {
        for (const int child : entry.children) {
            item.children.append(node(m_entries.at(child), child, depth < 0 ? -1 : depth - 1, names));
        }
    }
    return item;
}

DBusMenuLayoutItem DBusMenuExporter::layout(int parentId, int depth, const QStringList& names) const {
    const auto found = m_entries.find(parentId);
    if (found == m_entries.end()) {
        // An unknown id is answered with a bare item that carries the id, without properties or
        // children.
        return DBusMenuLayoutItem{parentId, {}, {}};
    }
    return node(found->second, parentId, depth, names);
}

DBusMenuItemList DBusMenuExporter::groupProperties(const QList<int>& ids, const QStringList& names) const {
    DBusMenuItemList items;
    for (const int id : ids) {
        // Unknown ids are left out, so the answer can be shorter than the request.
        if (const auto found = m_entries.find(id); found != m_entries.end()) {
            items.append(DBusMenuItem{id, filtered(found->second.properties, names)});
        }
    }
    return items;
}

QVariant DBusMenuExporter::property(int id, const QString& name) const {
    const auto found = m_entries.find(id);
    if (found == m_entries.end()) {
        return {};
    }
    return found->second.properties.value(name);
}

// Returns false only for an id that is not in the table; an event that has no effect still counts
// as handled. EventGroup() builds its error list from this.
bool DBusMenuExporter::event(int id, const QString& eventId) {
    const auto found = m_entries.find(id);
    if (found == m_entries.end()) {
        return false;
    }
    if (id == rootId) {
        if (eventId == QLatin1String("opened")) {
            emit opened();
        } else if (eventId == QLatin1String("closed")) {
            emit closed();
        }
        return true;
    }
    if (eventId != QLatin1String("clicked")) {
        return true;
    }
    // A refresh may delete the action between this request and the queued call. The QPointer then
    // turns null, and the click is dropped instead of reaching a deleted object.
    QPointer<QAction> action = found->second.action;
    if (!action || !action->isEnabled() || action->isSeparator() || action->menu()) {
        return true;
    }
    // The panel waits for the reply; what the action opens comes after it.
    QMetaObject::invokeMethod(
        this,
        [action] {
            if (action) {
                action->trigger();
            }
        },
        Qt::QueuedConnection);
    return true;
}

// Only the root triggers a refill, since that rebuilds the submenus too. Slots connected directly
// to aboutToOpen run before the refill, so what they update can still appear in the menu about to
// be shown.
bool DBusMenuExporter::aboutToShow(int id) {
    if (id != rootId) {
        return false;
    }
    emit aboutToOpen();
    return refresh();
}

DBusMenuAdaptor::DBusMenuAdaptor(DBusMenuExporter* exporter)
    : QDBusAbstractAdaptor(exporter)
    , m_exporter(exporter) {
    // Signal to signal: when the exporter emits, the adaptor emits its counterpart, which Qt sends
    // out on the bus.
    connect(exporter, &DBusMenuExporter::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
    connect(exporter, &DBusMenuExporter::itemsPropertiesUpdated, this,
            &DBusMenuAdaptor::ItemsPropertiesUpdated);
}

// Qt puts the return value first and reference parameters after it, so the reply carries the
// revision, then the layout.
uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                DBusMenuLayoutItem& layout) {
    layout = m_exporter->layout(parentId, recursionDepth, propertyNames);
    return m_exporter->revision();
}

DBusMenuItemList DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                     const QStringList& propertyNames) {
    return m_exporter->groupProperties(ids, propertyNames);
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name) {
    return QDBusVariant(m_exporter->property(id, name));
}

// The event's data and timestamp are not used, and an unknown id goes unreported here, unlike in
// EventGroup().
void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    m_exporter->event(id, eventId);
}

QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList& events) {
    QList<int> errors;
    for (const DBusMenuEvent& event : events) {
        if (!m_exporter->event(event.id, event.eventId)) {
            errors.append(event.id);
        }
    }
    return errors;
}

bool DBusMenuAdaptor::AboutToShow(int id) {
    return m_exporter->aboutToShow(id);
}

// An id lands in the first list when its refresh changed something and in idErrors when it is
// unknown. A known id with nothing new is in neither.
QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    QList<int> updates;
    for (const int id : ids) {
        if (m_exporter->aboutToShow(id)) {
            updates.append(id);
        } else if (!m_exporter->contains(id)) {
            idErrors.append(id);
        }
    }
    return updates;
}

} // namespace tavril
