#pragma once

#include <QEasingCurve>

#include <functional>

class QVariantAnimation;
class QWindow;

namespace tavril {

// How the floating windows that hang from the status item (the main panel, the reminder bubble) come and go:
// the whole window, shadow and all, fades from see-through to opaque as it appears and back as it goes, then
// is hidden. Both take the same times on the same curve, which starts at once and settles: the window answers
// the click that opened or closed it in the first frame. Where no compositor blends windows a see-through
// window cannot show (it would only show darkened), so there the window appears and goes at once.
//
// A fade never gives the window the keyboard: a window that wants it asks after `fadeIn`. A hidden window
// runs no animation.
class WindowFade final {
public:
    static constexpr int fadeInMs = 160;
    static constexpr int fadeOutMs = 120;
    static constexpr QEasingCurve::Type easing = QEasingCurve::OutQuad;

    // The window must outlive the fade.
    explicit WindowFade(QWindow& window);
    ~WindowFade();
    WindowFade(const WindowFade&) = delete;
    WindowFade& operator=(const WindowFade&) = delete;

    // Shows the window and brings it to opaque. A window still going (its fade out under way) turns back
    // from where it is and is not hidden; one already opaque on screen stays so.
    void fadeIn();
    // Takes a visible window to see-through, then hides it and calls `hidden`. Nothing (and no call) for a
    // hidden window or one already going: only the first close of a showing is heard.
    void fadeOut(std::function<void()> hidden);
    // Hides the window at once, ending any fade; a fade out's `hidden` is not called.
    void hideNow();

    bool isFadingOut() const { return m_going; }

    // The one switch for every fade of the process: off, the windows come and go at once, as without a
    // compositor. Tests and benchmarks turn it off to see the end states without waiting on animations.
    static void setAnimated(bool animated);
    static bool isAnimated();

private:
    // Whether this change of the window is to be seen as a fade.
    static bool fades();
    void run(qreal to, int fullMs);
    void finishOut();

    QWindow& m_window;
    // A child of the window, so that what runs on a window can be asked of the window; the fade deletes it.
    QVariantAnimation* m_animation;
    // Whether the window is going, and what to call once it is hidden.
    bool m_going = false;
    std::function<void()> m_hidden;
};

} // namespace tavril
