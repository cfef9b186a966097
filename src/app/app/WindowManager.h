#pragma once

#include "time/Scheduler.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;
class QQuickView;

namespace tavril {

class UserDefaults;

// The application's two ordinary windows, the settings and the reports. Each is built on first use, kept
// while it is open, raised when it is asked for again and forgotten when the user closes it, so the next
// request builds it afresh. Each window's frame is saved in the user defaults when it moves, changes size
// or closes, and restored when the window is built again; without a usable saved frame it is centred.
// Whatever size it wants, a window opens within the screen's work area, decorations included: on a small
// screen it opens smaller, down to its minimum, and below that its minimum gives way too (its page scrolls
// what does not fit).
//
// What a window shows is plugged in per kind (setContent): until a page is plugged in, a window opens with
// its title and size on an empty page. Every window closes on Ctrl+W and asks to quit on Ctrl+Q
// (quitRequested), unless its page takes the key itself.
class WindowManager final : public QObject {
    Q_OBJECT
public:
    enum class Kind { settings, reports };

    // The fixed traits of one kind of window.
    struct Traits {
        // The window's identifier and object name: "settings", "reports".
        QString identifier;
        QString title;
        // The page's size when no frame was saved.
        QSize contentSize;
        QSize minimumSize;
        // The name the frame is saved under (see frameKey).
        QString autosaveName;
    };
    static Traits traits(Kind kind);

    // Fills a freshly built window with its page: typically sets initial properties and the QML source. A
    // factory, not a message: it runs at once, while the window is made and before it is placed and shown,
    // so no window ever shows without its page; one loader per kind.
    using ContentLoader = std::function<void(QQuickView& window)>;

    // How long a window must stay still before a move or resize is saved.
    static constexpr std::chrono::milliseconds frameSaveDelay{500};

    // `defaults` and `scheduler` must outlive the manager.
    WindowManager(UserDefaults& defaults, Scheduler& scheduler, QObject* parent = nullptr);
    ~WindowManager() override;

    void setContent(Kind kind, ContentLoader loader);
    // The QML engine every window is built in, when the program has one to share (the panel's); the engine
    // must outlive the windows. Without it each window makes its own.
    void shareEngine(std::function<QQmlEngine&()> engine) { m_sharedEngine = std::move(engine); }

    // Opens the window, or raises it when it is open. Returns it.
    QQuickView* showSettings() { return show(Kind::settings); }
    QQuickView* showReports() { return show(Kind::reports); }
    QQuickView* show(Kind kind);

    // The open window of that kind; none when it is not open.
    QQuickView* window(Kind kind) const;
    int openCount() const { return static_cast<int>(m_windows.size()); }

    // The user-defaults key of a saved frame: "windowFrame." and the autosave name.
    static QString frameKey(const QString& autosaveName);
    // The saved frame (the page's position and size on the screen), when one is stored and readable.
    std::optional<QRect> savedFrame(Kind kind) const;

    // A window's page size and minimum on a work area, given the window manager's frame around the page: the
    // size it wants, shrunk to what the work area leaves inside the frame but not below the minimum; where
    // even the minimum does not fit, the minimum shrinks to that room as well.
    struct Fit {
        QSize size;
        QSize minimum;
        bool operator==(const Fit&) const = default;
    };
    static Fit fitToWorkArea(QSize wanted, QSize minimum, const QRect& workArea, const QMargins& frame);

signals:
    // A window was built (before it is first shown).
    void windowCreated(QQuickView* window);
    void windowClosed(const QString& identifier);
    // The last open window closed.
    void lastWindowClosed();
    // Ctrl+Q in one of the windows: the user asks to quit the application.
    void quitRequested();

private:
    class Window;

    void bringToFront(QQuickView& window);
    void placeWindow(Window& window, Kind kind);
    // Once the window manager has framed the window: a frame that leaves the work area is brought back in.
    void keepOnWorkArea(Window& window, Kind kind);
    void scheduleFrameSave(Kind kind);
    void saveFrame(Kind kind);
    void forget(Kind kind);

    UserDefaults& m_defaults;
    Scheduler& m_scheduler;
    std::map<Kind, ContentLoader> m_content;
    std::function<QQmlEngine&()> m_sharedEngine;
    std::map<Kind, QPointer<QQuickView>> m_windows;
    // Closed windows whose deletion is still to come.
    std::vector<QPointer<QQuickView>> m_closed;
    std::map<Kind, std::unique_ptr<TimerHandle>> m_pendingSaves;
    // The window manager's frame around the last window seen framed: what the next window is fitted with
    // before it is mapped (none is known before the first).
    QMargins m_frameMargins;
};

} // namespace tavril
