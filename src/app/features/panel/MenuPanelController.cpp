#include "features/panel/MenuPanelController.h"

#include "features/design/BubbleShape.h"
#include "features/design/ItemSettling.h"
#include "features/design/QmlSetup.h"
#include "features/design/WindowFade.h"
#include "features/panel/MainPanelPresenter.h"
#include "features/reminders/BubblePanelController.h"
#include "platform/Compositing.h"
#include "platform/WindowPlacement.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtDebug>

namespace tavril {

MenuPanelController::MenuPanelController(MainPanelPresenter& presenter, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_presenter(presenter)
    , m_clock(clock) {
    // Rows, clock and totals are worked out only while someone can see them.
    m_presenter.setShown(false);
}

QQmlEngine& MenuPanelController::engine() {
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
    }
    return *m_engine;
}

void MenuPanelController::warmUp() {
    if (m_component) {
        return;
    }
    engine();
    m_component = std::make_unique<QQmlComponent>(m_engine.get());
    m_component->setData("import Tavrilon\nMenuPanelView {}\n",
                         QUrl(QStringLiteral("qrc:/tavrilon/MenuPanel.qml")));
    m_presenter.prepare();
    build();
}

void MenuPanelController::build() {
    if (m_window) {
        return;
    }
    // A first warm-up comes back here and builds the window: it is not built a second time.
    warmUp();
    if (m_window) {
        return;
    }
    m_window = std::make_unique<QQuickWindow>();
    m_fade = std::make_unique<WindowFade>(*m_window);
    m_window->setObjectName(QStringLiteral("menuPanel"));
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_window->setColor(Qt::transparent);
    m_window->setTitle(QStringLiteral("Tavrilon"));
    followDesktopPalette(*m_window);
    m_keeper = new WindowPlacementKeeper(*m_window);

    QObject* root = m_component->createWithInitialProperties(
        {{QStringLiteral("presenter"), QVariant::fromValue(&m_presenter)}}, m_engine->rootContext());
    m_view = qobject_cast<QQuickItem*>(root);
    if (!m_view) {
        qWarning().noquote() << "The panel's view could not be built:" << m_component->errorString();
        delete root;
    } else {
        m_view->setParentItem(m_window->contentItem());
        m_view->setParent(m_window.get());
        // The panel follows its content's size: a new page, header mode or preview line re-places it.
        connect(m_view, &QQuickItem::implicitHeightChanged, this, [this] {
            if (m_shown) {
                reposition();
            }
        });
    }

    connect(m_window.get(), &QWindow::activeChanged, this, &MenuPanelController::onActiveChanged);
}

MenuPanelController::~MenuPanelController() {
    // The fade goes before the window it changes.
    m_fade.reset();
    if (m_view) {
        delete m_view.data();
    }
}

QQuickWindow* MenuPanelController::window() {
    build();
    return m_window.get();
}

void MenuPanelController::setAvailableGeometry(std::function<QRect(const QRect&)> provider) {
    m_available = std::move(provider);
}

bool MenuPanelController::isVisible() const {
    return m_window && m_window->isVisible();
}

bool MenuPanelController::isClosing() const {
    return isVisible() && m_fade && m_fade->isFadingOut();
}

bool MenuPanelController::justClosedByFocusLoss() const {
    return m_focusLossCloseAt && m_focusLossCloseAt->msecsTo(m_clock.now()) <= reopenGuardMs;
}

void MenuPanelController::show(const PanelAnchor& anchor) {
    build();
    m_presenter.setShown(true);
    m_anchor = anchor;
    m_shown = true;
    m_focusLossCloseAt.reset();
    reposition();
    m_fade->fadeIn();
    // The panel, unlike the bubble, is asked for: it takes the keyboard.
    m_window->requestActivate();
}

void MenuPanelController::setAnchor(const PanelAnchor& anchor) {
    if (!m_shown) {
        return;
    }
    m_anchor = anchor;
    reposition();
}

void MenuPanelController::reposition() {
    if (!m_window || !m_view) {
        return;
    }
    QScreen* fallback = QGuiApplication::primaryScreen();
    const QRect screenArea = fallback ? fallback->availableGeometry() : QRect();
    const QRect anchor = PanelGeometry::anchorRect(m_anchor, screenArea);
    // The free area the bubble is placed in too: less the desktop's panels, also where Qt leaves them in.
    const QRect available =
        m_available ? m_available(anchor) : BubblePanelController::visibleFrameFor(QRectF(anchor)).toRect();
    const QSize size(qCeil(m_view->implicitWidth()), qCeil(m_view->implicitHeight()));
    m_placement = PanelGeometry::place(anchor, available, size);
    m_view->setProperty("arrowX", m_placement.arrowX);
    m_view->setProperty("arrowY", m_placement.arrowY);
    m_view->setProperty("arrowEdge", static_cast<int>(m_placement.arrowEdge));
    m_view->setProperty("arrowAtBottom", m_placement.above);
    // Beside a side panel the arrow's room is on a side: the window is that much wider and less tall.
    m_view->setSize(m_placement.frame.size());
    // Without a compositor the chrome's see-through corners would show black: the window takes the bubble's
    // outline as its shape and the chrome is drawn opaque. Asked at each placing, so a compositor started or
    // stopped meanwhile counts at the next.
    if (auto* chrome = m_view->findChild<BubbleShape*>(QStringLiteral("panelChrome"))) {
        const bool composited = compositingManagerRunning();
        chrome->setOpaque(!composited);
        shapeWhereNotComposited(*m_window, chrome->outline().translated(chrome->mapToScene(QPointF(0, 0))),
                                composited);
    }
    m_keeper->expect(m_placement.frame.topLeft());
    m_window->setGeometry(m_placement.frame);
}

void MenuPanelController::close() {
    if (!isVisible()) {
        return;
    }
    m_fade->fadeOut([this] { finishClose(); });
}

void MenuPanelController::finishClose() {
    m_shown = false;
    m_presenter.setShown(false);
    // Whatever was moving (a rolling clock digit, the spinner fading out) ends now, not never.
    settleAnimations(m_window->contentItem());
    emit closed();
}

void MenuPanelController::onActiveChanged() {
    if (m_window->isActive() || !m_window->isVisible() || m_fade->isFadingOut()) {
        return;
    }
    // The user turned to something else: another window, another application, or the status item itself.
    m_focusLossCloseAt = m_clock.now();
    close();
}

} // namespace tavril
