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
    refresh();
    new DBusMenuAdaptor(this);
    m_exported = m_bus.isConnected() && m_bus.registerObject(m_path, this);
}

DBusMenuExporter::~DBusMenuExporter() {
    if (m_exported) {
        m_bus.unregisterObject(m_path);
    }
}

QString DBusMenuExporter::labelFor(const QString& text) {
    QString label;
    label.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'_') {
            label += QStringLiteral("__");
        } else if (c == u'&') {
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
    for (QAction* action : m_menu.actions()) {
        if (QMenu* sub = action->menu()) {
            sub->deleteLater();
        }
    }
    m_menu.clear();
    if (m_fill) {
        m_fill(m_menu);
    }
    m_entries.clear();
    Entry root;
    root.properties.insert(kChildrenDisplay, QStringLiteral("submenu"));
    m_entries.append(root);
    collect(m_menu, rootId);

    QByteArray now = signature();
    if (now == m_signature) {
        return false;
    }
    const bool first = m_signature.isEmpty();
    m_signature = std::move(now);
    if (first) {
        return false;
    }
    ++m_revision;
    emit layoutUpdated(m_revision, rootId);
    return true;
}

void DBusMenuExporter::collect(QMenu& menu, int parent) {
    for (QAction* action : menu.actions()) {
        Entry entry;
        entry.parent = parent;
        entry.action = action;
        entry.properties = propertiesOf(*action);
        const int id = static_cast<int>(m_entries.size());
        m_entries.append(entry);
        m_entries[parent].children.append(id);
        if (QMenu* sub = action->menu()) {
            collect(*sub, id);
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

QByteArray DBusMenuExporter::signature() const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const Entry& entry : m_entries) {
        out << entry.parent << entry.children;
        for (auto it = entry.properties.cbegin(); it != entry.properties.cend(); ++it) {
            out << it.key();
            if (it.key() == kShortcut) {
                for (const QStringList& chord : it.value().value<DBusMenuShortcut>()) {
                    out << chord;
                }
            } else {
                out << it.value();
            }
        }
    }
    return bytes;
}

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

DBusMenuLayoutItem DBusMenuExporter::node(int id, int depth, const QStringList& names) const {
    DBusMenuLayoutItem item;
    item.id = id;
    const Entry& entry = m_entries.at(id);
    item.properties = filtered(entry.properties, names);
    if (depth != 0) {
        for (const int child : entry.children) {
            item.children.append(node(child, depth < 0 ? -1 : depth - 1, names));
        }
    }
    return item;
}

DBusMenuLayoutItem DBusMenuExporter::layout(int parentId, int depth, const QStringList& names) const {
    if (parentId < 0 || parentId >= m_entries.size()) {
        return DBusMenuLayoutItem{parentId, {}, {}};
    }
    return node(parentId, depth, names);
}

DBusMenuItemList DBusMenuExporter::groupProperties(const QList<int>& ids, const QStringList& names) const {
    DBusMenuItemList items;
    for (const int id : ids) {
        if (id >= 0 && id < m_entries.size()) {
            items.append(DBusMenuItem{id, filtered(m_entries.at(id).properties, names)});
        }
    }
    return items;
}

QVariant DBusMenuExporter::property(int id, const QString& name) const {
    if (id < 0 || id >= m_entries.size()) {
        return {};
    }
    return m_entries.at(id).properties.value(name);
}

bool DBusMenuExporter::event(int id, const QString& eventId) {
    if (id < 0 || id >= m_entries.size()) {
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
    QPointer<QAction> action = m_entries.at(id).action;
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
    connect(exporter, &DBusMenuExporter::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
    connect(exporter, &DBusMenuExporter::itemsPropertiesUpdated, this,
            &DBusMenuAdaptor::ItemsPropertiesUpdated);
}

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
