#include "app/WindowManager.h"

#include "features/design/QmlSetup.h"
#include "services/UserDefaults.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace tavril {

namespace {

enum class WindowCommand { close, quit };

std::optional<WindowCommand> windowCommand(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if ((modifiers == Qt::ControlModifier && key.key() == Qt::Key_W) || key.matches(QKeySequence::Close)) {
        return WindowCommand::close;
    }
    if ((modifiers == Qt::ControlModifier && key.key() == Qt::Key_Q) || key.matches(QKeySequence::Quit)) {
        return WindowCommand::quit;
    }
    return std::nullopt;
}

} // namespace

// A window that tells its manager when it moved, changed size or was closed, and that carries the standard
// window commands, Ctrl+W (close) and Ctrl+Q (quit), whatever page it shows.
//
// The commands are read from the window's own key presses: QShortcut on a Qt Quick window never matches
// under QApplication, whose shortcut matching only knows widget windows. The page sees each press first,
// so a field or a control that uses the keys keeps them; only a press no item took becomes a command.
class WindowManager::Window final : public QQuickView {
public:
    using QQuickView::QQuickView;

    std::function<void()> onFrameChanged;
    std::function<void()> onClosed;
    std::function<void()> onQuit;
    // The window is on screen for the first time, inside the window manager's frame.
    std::function<void()> onFramed;
    // Whether it stands where the user left it last time (a saved frame) rather than where it was centred.
    bool atSavedFrame = false;

    // The frame as it was last on screen; kept across the close, which takes the native window away.
    QRect lastFrame() const { return m_lastFrame.isValid() ? m_lastFrame : geometry(); }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (const std::optional<WindowCommand> command = windowCommand(*key)) {
                // Without a focus item nobody takes the press; with one, it says so by accepting it.
                key->ignore();
                QQuickView::event(event);
                if (!key->isAccepted()) {
                    key->accept();
                    runCommand(*command);
                }
                return true;
            }
        }
        if (event->type() == QEvent::Close && isVisible()) {
            m_lastFrame = geometry();
        }
        const bool handled = QQuickView::event(event);
        if (event->type() == QEvent::Expose && isExposed() && !m_framed) {
            m_framed = true;
            if (onFramed) {
                onFramed();
            }
        }
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (onFrameChanged && isVisible()) {
                onFrameChanged();
            }
            break;
        case QEvent::Close:
            if (event->isAccepted() && onClosed) {
                onClosed();
            }
            break;
        default:
            break;
        }
        return handled;
    }

private:
    void runCommand(WindowCommand command) {
        switch (command) {
        case WindowCommand::close:
            close();
            break;
        case WindowCommand::quit:
            if (onQuit) {
                onQuit();
            }
            break;
        }
    }

    QRect m_lastFrame;
    bool m_framed = false;
};

namespace {

// A saved frame must leave this much of the window on some screen to be used as it is.
constexpr int minimumVisibleWidth = 80;
constexpr int minimumVisibleHeight = 40;

void loadEmptyPage(QQuickView& window) {
    auto* component = new QQmlComponent(window.engine(), &window);
    component->setData("import QtQuick\nItem {}\n", QUrl());
    QObject* page = component->create(window.rootContext());
    window.setContent(QUrl(), component, page);
}

bool reachable(const QRect& frame) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect visible = screen->availableGeometry().intersected(frame);
        if (visible.width() >= std::min(minimumVisibleWidth, frame.width()) &&
            visible.height() >= std::min(minimumVisibleHeight, frame.height())) {
            return true;
        }
    }
    return false;
}

std::optional<QRect> frameFromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    int parts[4] = {};
    const char* const names[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue part = object.value(QLatin1String(names[i]));
        if (!part.isDouble()) {
            return std::nullopt;
        }
        const double number = part.toDouble();
        if (number != static_cast<double>(static_cast<int>(number)) || std::abs(number) > 1e6) {
            return std::nullopt;
        }
        parts[i] = static_cast<int>(number);
    }
    if (parts[2] <= 0 || parts[3] <= 0) {
        return std::nullopt;
    }
    return QRect(parts[0], parts[1], parts[2], parts[3]);
}

QJsonObject frameToJson(const QRect& frame) {
    return QJsonObject{{QStringLiteral("x"), frame.x()},
                       {QStringLiteral("y"), frame.y()},
                       {QStringLiteral("width"), frame.width()},
                       {QStringLiteral("height"), frame.height()}};
}

} // namespace

WindowManager::WindowManager(UserDefaults& defaults, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_scheduler(scheduler) {}

WindowManager::~WindowManager() {
    for (auto& [kind, window] : m_windows) {
        if (window) {
            saveFrame(kind);
            delete window.data();
        }
    }
    // Windows closed just before: their pages and presenters read services that may go right after the
    // manager, so they do not wait for the event loop to delete them.
    for (const QPointer<QQuickView>& window : m_closed) {
        delete window.data();
    }
}

WindowManager::Traits WindowManager::traits(Kind kind) {
    switch (kind) {
    case Kind::settings:
        return {QStringLiteral("settings"), QStringLiteral("Ajustes de Tavrilon"), QSize(620, 520),
                QSize(560, 440), QStringLiteral("Tavrilon.settings")};
    case Kind::reports:
        return {QStringLiteral("reports"), QStringLiteral("Informes"), QSize(980, 700), QSize(760, 520),
                QStringLiteral("Tavrilon.reports")};
    }
    return {};
}

QString WindowManager::frameKey(const QString& autosaveName) {
    return QStringLiteral("windowFrame.") + autosaveName;
}

void WindowManager::setContent(Kind kind, ContentLoader loader) {
    m_content[kind] = std::move(loader);
}

QQuickView* WindowManager::window(Kind kind) const {
    const auto found = m_windows.find(kind);
    return found == m_windows.end() ? nullptr : found->second.data();
}

QQuickView* WindowManager::show(Kind kind) {
    if (QQuickView* open = window(kind)) {
        bringToFront(*open);
        return open;
    }
    const Traits kindTraits = traits(kind);
    auto* window = m_sharedEngine ? new Window(&m_sharedEngine(), nullptr) : new Window;
    window->setObjectName(kindTraits.identifier);
    window->setTitle(kindTraits.title);
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    window->setColor(QGuiApplication::palette().color(QPalette::Window));
    window->setMinimumSize(kindTraits.minimumSize);
    window->resize(kindTraits.contentSize);
    if (!m_sharedEngine) {
        prepareQmlEngine(*window->engine());
    }
    followDesktopPalette(*window);

    const auto loader = m_content.find(kind);
    if (loader != m_content.end() && loader->second) {
        loader->second(*window);
    } else {
        loadEmptyPage(*window);
    }

    placeWindow(*window, kind);
    window->onFramed = [this, kind, window] { keepOnWorkArea(*window, kind); };
    window->onFrameChanged = [this, kind] { scheduleFrameSave(kind); };
    window->onClosed = [this, kind] { forget(kind); };
    window->onQuit = [this] { emit quitRequested(); };
    m_windows[kind] = window;
    emit windowCreated(window);
    bringToFront(*window);
    return window;
}

WindowManager::Fit WindowManager::fitToWorkArea(QSize wanted, QSize minimum, const QRect& workArea,
                                                const QMargins& frame) {
    const QSize room = (workArea.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom()))
                           .expandedTo(QSize(1, 1));
    const QSize lowest = minimum.boundedTo(room);
    return {wanted.boundedTo(room).expandedTo(lowest), lowest};
}

void WindowManager::placeWindow(Window& window, Kind kind) {
    const Traits kindTraits = traits(kind);
    const std::optional<QRect> saved = savedFrame(kind);
    const QScreen* screen = saved ? QGuiApplication::screenAt(saved->center()) : nullptr;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    const QRect free = screen->availableGeometry();
    const Fit fit = fitToWorkArea(saved ? saved->size() : kindTraits.contentSize, kindTraits.minimumSize,
                                  free, m_frameMargins);
    window.setMinimumSize(fit.minimum);
    if (saved) {
        const QRect frame(saved->topLeft(), fit.size);
        if (reachable(frame)) {
            window.atSavedFrame = true;
            window.setGeometry(frame);
            return;
        }
    }
    // The frame, decorations included, centred on the work area.
    QRect outer(QPoint(), fit.size.grownBy(m_frameMargins));
    outer.moveCenter(free.center());
    window.setGeometry(
        QRect(outer.topLeft() + QPoint(m_frameMargins.left(), m_frameMargins.top()), fit.size));
}

void WindowManager::keepOnWorkArea(Window& window, Kind kind) {
    const QMargins margins = window.frameMargins();
    if (!margins.isNull()) {
        m_frameMargins = margins;
    }
    const QScreen* screen = window.screen();
    if (!screen) {
        return;
    }
    const QRect free = screen->availableGeometry();
    const QRect outer = window.frameGeometry();
    const bool tooLarge = outer.width() > free.width() || outer.height() > free.height();
    // Where the user left a window is theirs to keep, as long as it fits.
    if (free.contains(outer) || (window.atSavedFrame && !tooLarge)) {
        return;
    }
    const Fit fit = fitToWorkArea(window.size(), traits(kind).minimumSize, free, margins);
    window.setMinimumSize(fit.minimum);
    const QSize whole = fit.size.grownBy(margins);
    const QPoint topLeft(
        std::clamp(outer.left(), free.left(), std::max(free.left(), free.right() + 1 - whole.width())),
        std::clamp(outer.top(), free.top(), std::max(free.top(), free.bottom() + 1 - whole.height())));
    window.setGeometry(QRect(topLeft + QPoint(margins.left(), margins.top()), fit.size));
}

void WindowManager::bringToFront(QQuickView& window) {
    if (window.windowStates().testFlag(Qt::WindowMinimized)) {
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    }
    window.show();
    // After the window system has taken the window in.
    m_scheduler.post([target = QPointer<QQuickView>(&window)] {
        if (target) {
            target->raise();
            target->requestActivate();
        }
    });
}

std::optional<QRect> WindowManager::savedFrame(Kind kind) const {
    const std::optional<QJsonValue> stored = m_defaults.value(frameKey(traits(kind).autosaveName));
    return stored ? frameFromJson(*stored) : std::nullopt;
}

void WindowManager::scheduleFrameSave(Kind kind) {
    m_pendingSaves[kind] = m_scheduler.after(frameSaveDelay, [this, kind] { saveFrame(kind); });
}

void WindowManager::saveFrame(Kind kind) {
    m_pendingSaves.erase(kind);
    auto* open = static_cast<Window*>(window(kind));
    if (!open || open->lastFrame().isEmpty()) {
        return;
    }
    const QString key = frameKey(traits(kind).autosaveName);
    const QJsonObject frame = frameToJson(open->lastFrame());
    if (m_defaults.value(key) != QJsonValue(frame)) {
        m_defaults.setValue(key, frame);
    }
}

void WindowManager::forget(Kind kind) {
    saveFrame(kind);
    const auto found = m_windows.find(kind);
    if (found == m_windows.end()) {
        return;
    }
    const QString identifier = traits(kind).identifier;
    if (found->second) {
        // Later: the window is still handling its close.
        found->second->deleteLater();
        std::erase_if(m_closed, [](const QPointer<QQuickView>& closed) { return closed.isNull(); });
        m_closed.push_back(found->second);
    }
    m_windows.erase(found);
    emit windowClosed(identifier);
    if (m_windows.empty()) {
        emit lastWindowClosed();
    }
}

} // namespace tavril
