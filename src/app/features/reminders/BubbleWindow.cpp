#include "features/reminders/BubbleWindow.h"

#include "features/design/BubbleShape.h"
#include "features/design/ItemSettling.h"
#include "features/design/QmlSetup.h"
#include "features/design/ScreenReader.h"
#include "features/design/WindowFade.h"
#include "platform/Compositing.h"
#include "platform/WindowPlacement.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tavril {

namespace {

QObject* createType(QQmlEngine& engine, const QString& type, const QVariantMap& properties, QString& errors) {
    QQmlComponent component(&engine);
    component.setData("import Tavrilon\n" + type.toUtf8() + " {}\n",
                      QUrl(QStringLiteral("qrc:/bubble/") + type));
    if (!component.isReady()) {
        errors += component.errorString();
        return nullptr;
    }
    QObject* object = component.createWithInitialProperties(properties, engine.rootContext());
    if (!object) {
        errors += component.errorString();
    }
    return object;
}

} // namespace

BubbleWindow::BubbleWindow(QQmlEngine& engine, const BubbleContent& content)
    : m_presenter(content.presenter)
    , m_window(std::make_unique<QQuickWindow>())
    , m_fade(std::make_unique<WindowFade>(*m_window)) {
    // The window keeps the shadow the desktop gives floating windows: the bubble lifts off what is beneath.
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // A Wayland compositor managing it would put it in the middle of the screen, away from the status item.
    if (DesktopPanels::onCompositorsX11()) {
        m_window->setFlag(Qt::X11BypassWindowManagerHint);
    }
    m_window->setColor(Qt::transparent);
    // It comes while the user types elsewhere: shown as not asked for (a window manager giving new windows
    // the focus leaves this one without), it takes the keyboard only when nudged.
    m_window->setProperty("_q_showWithoutActivating", true);
    m_window->setProperty(panelProperty, true);
    m_window->setTitle(QStringLiteral("Tavrilon"));
    followDesktopPalette(*m_window);
    m_keeper = new WindowPlacementKeeper(*m_window);

    m_chrome = qobject_cast<QQuickItem*>(createType(engine, QStringLiteral("BubbleChrome"), {}, m_errors));
    if (!m_chrome) {
        return;
    }
    m_chrome->setParentItem(m_window->contentItem());
    m_content = qobject_cast<QQuickItem*>(createType(engine, content.viewType, content.properties, m_errors));
    if (m_content) {
        m_content->setParent(m_chrome);
        m_chrome->setProperty("content", QVariant::fromValue(m_content.data()));
    }
    // Layouts settle their implicit sizes while the window is drawn; measuring needs them now, or a question
    // that wraps is measured as one line and its buttons are cut off.
    settleLayouts(m_chrome);
    const auto sizeChanged = [this] {
        if (m_sizeChanged) {
            m_sizeChanged();
        }
    };
    QObject::connect(m_chrome, &QQuickItem::implicitWidthChanged, m_window.get(), sizeChanged);
    QObject::connect(m_chrome, &QQuickItem::implicitHeightChanged, m_window.get(), sizeChanged);
}

BubbleWindow::~BubbleWindow() {
    // The fade goes before the window it changes.
    m_fade.reset();
    if (m_chrome) {
        delete m_chrome.data();
    }
}

QSizeF BubbleWindow::fittingSize() const {
    if (!m_chrome) {
        return {};
    }
    return QSizeF(m_chrome->implicitWidth(), m_chrome->implicitHeight());
}

void BubbleWindow::present(const BubblePlacement& placement, bool interactive) {
    m_window->setFlag(Qt::WindowTransparentForInput, !interactive);
    place(placement);
    m_fade->fadeIn();
    // It comes without the keyboard (the user is typing elsewhere): screen readers are told it came.
    ScreenReader::announce(m_content.data());
}

void BubbleWindow::followSize(std::function<void()> changed) {
    m_sizeChanged = std::move(changed);
}

void BubbleWindow::reshape(const BubblePlacement& placement) {
    place(placement);
}

void BubbleWindow::place(const BubblePlacement& placement) {
    const QRect frame = placement.frame.toAlignedRect();
    const bool composited = compositingManagerRunning();
    if (m_chrome) {
        m_chrome->setSize(QSizeF(frame.size()));
        m_chrome->setProperty("arrowX", placement.arrowX);
        m_chrome->setProperty("arrowY", placement.arrowY);
        m_chrome->setProperty("arrowEdge", static_cast<int>(placement.arrowEdge));
        // Without a compositor the see-through corners would show black: the window takes the bubble's
        // outline as its shape and the chrome is drawn opaque.
        if (auto* shape = m_chrome->findChild<BubbleShape*>(QStringLiteral("bubbleShape"))) {
            shape->setOpaque(!composited);
            shapeWhereNotComposited(*m_window, shape->outline().translated(shape->mapToScene(QPointF(0, 0))),
                                    composited);
        }
    }
    m_keeper->expect(frame.topLeft());
    // Of a fixed size (its smallest and largest the same), as the status window: a compositor that tiles its
    // windows (sway) floats it at that size rather than stretching it over half the screen, its text cut.
    // The bounds are let go first, so that changing them resizes nothing by itself.
    m_window->setMinimumSize(QSize(0, 0));
    constexpr int largest = (1 << 24) - 1; // Qt's bound on a window's size
    m_window->setMaximumSize(QSize(largest, largest));
    m_window->setGeometry(frame);
    m_window->setMinimumSize(frame.size());
    m_window->setMaximumSize(frame.size());
}

void BubbleWindow::moveTo(const QPointF& origin) {
    m_keeper->expect(origin.toPoint());
    m_window->setPosition(origin.toPoint());
}

void BubbleWindow::raiseAndActivate() {
    m_window->raise();
    m_window->requestActivate();
    if (m_content) {
        m_content->forceActiveFocus();
    }
}

void BubbleWindow::dismiss(bool animated) {
    if (animated) {
        m_fade->fadeOut({});
    } else {
        m_fade->hideNow();
    }
}

bool BubbleWindow::isVisible() const {
    return m_window->isVisible();
}

} // namespace tavril
