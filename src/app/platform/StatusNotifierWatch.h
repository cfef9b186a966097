#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

namespace tavril {

// Follows whether the session has somewhere to show a StatusNotifierItem: a StatusNotifierWatcher owns its
// name and, as far as it tells, a host (a panel) has registered with it. Panels restart and come later at
// login, so availability changes at run time; a watcher replaced by a new one reports watcherRestarted(),
// since the new one knows nothing of the items registered with the old one.
class StatusNotifierWatch final : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierWatch(QDBusConnection bus, QObject* parent = nullptr);

    // Whether a watcher owns its name now and has not said that no host is registered.
    bool isAvailable() const { return m_watcherPresent && m_hostRegistered; }

signals:
    void availableChanged(bool available);
    // A watcher took the name (again) while one was expected: items must register anew.
    void watcherRestarted();

private slots:
    void hostRegistered();
    void hostUnregistered();

private:
    void ownerChanged(const QString& newOwner);
    void readHostRegistered();
    void setState(bool watcherPresent, bool hostRegistered);

    QDBusConnection m_bus;
    QDBusServiceWatcher m_names;
    bool m_watcherPresent = false;
    bool m_hostRegistered = true;
};

} // namespace tavril
