#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QMenu;

namespace tavril {

// Reports when menus of the application open and close, so the status item can hold its title still while
// one is open. Every QMenu popup of the process is seen by its show and hide events; a menu that the tray
// host draws itself (a menu exported over D-Bus) is only seen through its aboutToShow and aboutToHide, so
// such menus are watched by name. A menu counts once however many of these it sends; a menu destroyed while
// open counts as closed.
class StatusItemMenuWatcher final : public QObject {
    Q_OBJECT
public:
    explicit StatusItemMenuWatcher(QObject* parent = nullptr);
    ~StatusItemMenuWatcher() override;

    void watch(QMenu* menu);
    // Whether a menu that opened is still on screen as a popup of this process.
    bool anyMenuVisible() const;
    int openCount() const { return static_cast<int>(m_open.size()); }

signals:
    void menuOpened();
    void menuClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void opened(QObject* menu);
    void closed(QObject* menu);

    QList<QObject*> m_open;
};

} // namespace tavril
