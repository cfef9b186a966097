#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QWindow;

namespace tavril {

// While a reminder waits for an answer, the application's ordinary windows (reports, settings) are dimmed
// and take no mouse input: a left or right click on one only emits `interactionBlocked` (the owner shakes
// the bubble), other buttons, the wheel, drags and hovering do nothing at all. Their title bars belong to
// the window manager, so a close request is refused instead (and shakes the bubble too). The keyboard is
// left alone. Floating panels (the bubble and the main panel), always-on-top windows, tool windows and
// hidden or minimised windows are never covered; a window opened while blocking stays usable.
class ModalBlocker final : public QObject {
    Q_OBJECT
public:
    // The dimming: black at this opacity, faded in and out.
    static constexpr double dimAlpha = 0.18;
    static constexpr int fadeInMs = 200;
    static constexpr int fadeOutMs = 150;

    explicit ModalBlocker(QObject* parent = nullptr);
    ~ModalBlocker() override;

    // Dims every eligible window (lifting an earlier dimming first).
    void activate();
    // Stops blocking at once and fades the dimming out.
    void deactivate();

    // Whether a window would be covered: visible, not minimised, an ordinary window or dialog, not always on
    // top and not one of the application's floating panels.
    static bool isEligible(const QWindow* window);
    // The windows covered now, in the order they were covered.
    QList<QWindow*> coveredWindows() const;
    bool isBlocking() const { return !m_covers.isEmpty(); }
    // The dimming item or widget laid over a covered window; null for a window not covered.
    QObject* overlayFor(const QWindow* window) const;

signals:
    // A click or a close request reached a covered window and was refused.
    void interactionBlocked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Cover;
    void blocked();

    QList<std::shared_ptr<Cover>> m_covers;
    // Covers lifted and still fading out; each goes once its fade has run, or with the blocker.
    QList<std::shared_ptr<Cover>> m_fading;
};

} // namespace tavril
