#include "features/reminders/BubblePanelController.h"

#include "features/reminders/BubbleWindow.h"
#include "platform/WindowPlacement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace tavril {

BubblePanelController::BubblePanelController(Scheduler& scheduler, Sound& sound, SurfaceFactory surfaces,
                                             ScreenLookup screens, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_sound(sound)
    , m_surfaces(std::move(surfaces))
    , m_screens(std::move(screens)) {}

BubblePanelController::~BubblePanelController() {
    // The owner is going away: nothing hears of this controller's closes any more.
    disconnect(this, &BubblePanelController::closed, nullptr, nullptr);
    m_dismissWork.reset();
    m_release.reset();
    m_shakeMoves.clear();
    if (m_panel) {
        m_panel->dismiss(false);
    }
}

BubblePanelController::SurfaceFactory BubblePanelController::quickSurfaces(QQmlEngine& engine) {
    return [&engine](const BubbleContent& content) -> std::shared_ptr<BubbleSurface> {
        return std::make_shared<BubbleWindow>(engine, content);
    };
}

QRectF BubblePanelController::visibleFrameFor(const QRectF& anchor) {
    if (!QGuiApplication::primaryScreen()) {
        return screenlessFrame;
    }
    // Less the desktop's panels also where Qt does not leave them out (on a setup of several screens).
    return QRectF(DesktopPanels::currentFreeArea(anchor.center().toPoint()));
}

BubblePlacement BubblePanelController::placement(const QRectF& anchor, const QRectF& visible,
                                                 const QSizeF& size) {
    using ArrowEdge = BubblePlacement::ArrowEdge;
    const QPointF middle = anchor.center();
    const bool level = middle.y() >= visible.top() && middle.y() <= visible.bottom();
    if (level && (anchor.right() <= visible.left() || anchor.left() >= visible.right())) {
        // The item is on a panel at the screen's side (its strut lies outside the visible frame): the
        // bubble stands beside the panel rather than over or under the rest of it.
        const bool onLeft = anchor.right() <= visible.left();
        const qreal a = BubbleShape::defaultArrowSize;
        const qreal w = size.width() + a;
        const qreal h = std::max<qreal>(size.height() - a, 0);
        // The side away from the panel is applied last, as the right-hand limit is below.
        qreal x = 0;
        if (onLeft) {
            x = std::max(anchor.right(), visible.left()) + anchorGap;
            x = std::min(x, visible.right() - w - edgeInset);
        } else {
            x = std::min(anchor.left(), visible.right()) - anchorGap - w;
            x = std::max(x, visible.left() + edgeInset);
        }
        qreal y = middle.y() - h * 0.5;
        if (y <= visible.top() + edgeInset) {
            y = visible.top() + edgeInset;
        }
        y = std::min(y, visible.bottom() - h - edgeInset);
        BubblePlacement result;
        result.frame = QRectF(x, y, w, h);
        result.arrowX = middle.x() - x;
        result.arrowY = middle.y() - y;
        result.arrowEdge = onLeft ? ArrowEdge::Left : ArrowEdge::Right;
        return result;
    }

    const qreal w = size.width();
    const qreal h = size.height();
    qreal x = middle.x() - w * 0.5;
    if (x <= visible.left() + edgeInset) {
        x = visible.left() + edgeInset;
    }
    // Applied last, so it wins when both limits cannot hold.
    x = std::min(x, visible.right() - w - edgeInset);

    BubblePlacement result;
    // An anchor inside the desktop's panel (a click point on its icon) lies in the strut the panel keeps for
    // itself: the bubble hangs below that strut rather than over the rest of it.
    qreal y = std::max(anchor.bottom(), visible.top()) + anchorGap;
    // A status item at the bottom of the screen (a bottom panel) leaves no room below: the bubble then
    // stands above it, pointing down, instead of hanging off the screen.
    const qreal above = std::min(anchor.top(), visible.bottom()) - anchorGap - h;
    if (y + h > visible.bottom() && above >= visible.top()) {
        y = above;
        result.arrowEdge = ArrowEdge::Bottom;
    }
    result.frame = QRectF(x, y, w, h);
    result.arrowX = middle.x() - x;
    result.arrowY = middle.y() - y;
    return result;
}

void BubblePanelController::show(const BubbleContent& content, const QRectF& anchor, double dismissAfter,
                                 bool interactive) {
    close(false);
    // One bubble at a time: one still fading out goes at once rather than showing through the new one.
    if (m_leaving) {
        m_leaving->dismiss(false);
    }
    if (anchor.isEmpty()) {
        return;
    }
    std::shared_ptr<BubbleSurface> surface = m_surfaces(content);
    if (!surface) {
        return;
    }
    const BubblePlacement place = placement(anchor, m_screens(anchor), surface->fittingSize());
    m_panel = surface;
    m_anchor = anchor;
    m_restingOrigin = place.frame.topLeft();
    m_lastPlacement = place;
    surface->present(place, interactive);
    // The bubble follows its content's size, as the panel does. A surface is no QObject, and whoever made it
    // may keep it after this controller goes: it holds the controller weakly.
    QPointer<BubblePanelController> self(this);
    BubbleSurface* shown = surface.get();
    surface->followSize([self, shown] {
        if (self && self->m_panel.get() == shown) {
            self->refit();
        }
    });

    if (dismissAfter > 0) {
        // The handle is ours: the destructor cancels it.
        m_dismissWork =
            m_scheduler.after(Milliseconds(qRound64(dismissAfter * 1000)), [this] { close(true); });
    }
}

void BubblePanelController::followAnchor(const QRectF& anchor) {
    if (!m_panel || anchor.isEmpty() || anchor == m_anchor) {
        return;
    }
    m_anchor = anchor;
    refit();
}

void BubblePanelController::refit() {
    const BubblePlacement place = placement(m_anchor, m_screens(m_anchor), m_panel->fittingSize());
    if (m_lastPlacement && *m_lastPlacement == place) {
        return;
    }
    m_restingOrigin = place.frame.topLeft();
    m_lastPlacement = place;
    m_panel->reshape(place);
}

void BubblePanelController::close(bool animated) {
    m_dismissWork.reset();
    if (!m_panel) {
        return;
    }
    std::shared_ptr<BubbleSurface> closing = std::move(m_panel);
    m_panel.reset();
    m_restingOrigin.reset();
    emit closed();
    closing->dismiss(animated);
    // Never destroyed here: the close may come from a button of that very bubble.
    m_leaving = std::move(closing);
    m_release = m_scheduler.after(releaseAfter, [this] { m_leaving.reset(); });
}

void BubblePanelController::nudge() {
    if (!m_panel || !m_restingOrigin) {
        return;
    }
    m_panel->raiseAndActivate();
    // The moves hold the bubble itself, not the controller: a bubble closed meanwhile is still moved.
    std::erase_if(m_shakeMoves, [](const std::unique_ptr<TimerHandle>& move) { return !move->isActive(); });
    const std::shared_ptr<BubbleSurface> surface = m_panel;
    const QPointF rest = *m_restingOrigin;
    for (const ShakeStep& step : shakeSteps) {
        const qreal dx = step.dx;
        m_shakeMoves.push_back(m_scheduler.after(Milliseconds(step.delayMs), [surface, rest, dx] {
            surface->moveTo(QPointF(rest.x() + dx, rest.y()));
        }));
    }
    m_sound.play(AlertSound::funk);
}

} // namespace tavril
