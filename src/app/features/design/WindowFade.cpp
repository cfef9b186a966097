#include "features/design/WindowFade.h"

#include "platform/Compositing.h"

#include <QVariantAnimation>
#include <QWindow>
#include <QtMath>

#include <algorithm>

namespace tavril {

namespace {

bool animatedFades = true;

} // namespace

WindowFade::WindowFade(QWindow& window)
    : m_window(window)
    , m_animation(new QVariantAnimation(&window)) {
    m_animation->setObjectName(QStringLiteral("windowFade"));
    m_animation->setEasingCurve(easing);
    QObject::connect(m_animation, &QVariantAnimation::valueChanged, m_animation,
                     [this](const QVariant& value) { m_window.setOpacity(value.toReal()); });
    QObject::connect(m_animation, &QVariantAnimation::finished, m_animation, [this] {
        if (m_going) {
            finishOut();
        }
    });
}

WindowFade::~WindowFade() {
    delete m_animation;
}

void WindowFade::setAnimated(bool animated) {
    animatedFades = animated;
}

bool WindowFade::isAnimated() {
    return animatedFades;
}

bool WindowFade::fades() {
    // Asked at each change: a compositor started or stopped meanwhile counts at the next.
    return animatedFades && compositingManagerRunning();
}

void WindowFade::fadeIn() {
    // A close under way is called off: the window stays, and its owner never hears it went.
    m_going = false;
    m_hidden = nullptr;
    m_animation->stop();
    const bool shown = m_window.isVisible();
    if (!fades()) {
        m_window.setOpacity(1.0);
        m_window.show();
        return;
    }
    // Turning back from where a fade out left it, rather than from see-through: no flash.
    if (!shown) {
        m_window.setOpacity(0.0);
        m_window.show();
    }
    run(1.0, fadeInMs);
}

void WindowFade::fadeOut(std::function<void()> hidden) {
    if (!m_window.isVisible() || m_going) {
        return;
    }
    m_going = true;
    m_hidden = std::move(hidden);
    m_animation->stop();
    if (!fades()) {
        finishOut();
        return;
    }
    run(0.0, fadeOutMs);
}

void WindowFade::hideNow() {
    m_going = false;
    m_hidden = nullptr;
    m_animation->stop();
    m_window.hide();
    m_window.setOpacity(1.0);
}

void WindowFade::run(qreal to, int fullMs) {
    const qreal from = m_window.opacity();
    const qreal distance = std::abs(to - from);
    if (distance <= 0) {
        if (m_going) {
            finishOut();
        }
        return;
    }
    // The part of the way left takes its part of the time: a turn back halfway is as quick as the way there.
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_animation->setDuration(std::max(1, qCeil(fullMs * distance)));
    m_animation->start();
}

void WindowFade::finishOut() {
    m_animation->stop();
    m_going = false;
    m_window.hide();
    // Hidden, the window is as it would be shown plainly; the next fade in starts it from see-through.
    m_window.setOpacity(1.0);
    // Taken out first: the call may show the window again, which starts a fade of its own.
    std::function<void()> hidden = std::move(m_hidden);
    m_hidden = nullptr;
    if (hidden) {
        hidden();
    }
}

} // namespace tavril
