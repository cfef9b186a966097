#pragma once

#include "features/design/BubbleShape.h"
#include "support/Sound.h"
#include "time/Scheduler.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;

namespace tavril {

// What a bubble shows: a view of the application's QML module, by type name, with its initial properties
// (presenter objects and values). The view is put into the bubble's chrome.
struct BubbleContent {
    QString viewType;
    QVariantMap properties;
    // The presenter the properties point at, kept alive as long as the bubble window that shows it.
    std::shared_ptr<QObject> presenter;
};

// Where a bubble goes on screen (y grows downward): its frame, where its arrow's tip points from the frame's
// top left corner (the anchor's centre; the outline keeps the tip out of its rounded corners) and the edge
// that carries the arrow: the top one when the bubble hangs under its anchor, the bottom one when there was
// no room under it so it stands above it, a side when it stands beside a panel at the screen's left or right.
struct BubblePlacement {
    using ArrowEdge = BubbleShape::ArrowEdge;
    QRectF frame;
    qreal arrowX = 0;
    qreal arrowY = 0;
    ArrowEdge arrowEdge = ArrowEdge::Top;
    bool operator==(const BubblePlacement&) const = default;
};

// One bubble window on screen. The controller places it; the window draws the chrome, fades and moves.
class BubbleSurface {
public:
    virtual ~BubbleSurface() = default;
    // The bubble's size for its content, the chrome's margins and arrow included, the arrow on the top or
    // bottom edge (a bubble standing beside its anchor trades the arrow's height for as much width).
    virtual QSizeF fittingSize() const = 0;
    // Puts the bubble at the frame with its arrow where told and fades it in as the main panel comes
    // (WindowFade), without taking the keyboard. A bubble that is not interactive lets every click through to
    // what lies beneath.
    virtual void present(const BubblePlacement& placement, bool interactive) = 0;
    virtual void moveTo(const QPointF& origin) = 0;
    // Brings the bubble to the front and gives it the keyboard.
    virtual void raiseAndActivate() = 0;
    // Takes the bubble off screen, after the main panel's fade out when animated, else at once (a fade still
    // under way ends there).
    virtual void dismiss(bool animated) = 0;
    virtual bool isVisible() const = 0;
    // Called whenever the content's size changes after the bubble was put up (a question that wraps anew, a
    // line that grows), so the bubble can be placed again for its new size.
    virtual void followSize(std::function<void()> changed) { (void)changed; }
    // Moves and sizes the bubble on screen at once, without a fade.
    virtual void reshape(const BubblePlacement& placement) { (void)placement; }
};

// Shows one speech bubble at a time under the status item: places it so that its arrow points at the
// anchor, closes it by itself after a while when asked, and shakes it (with a sound) when the user tries to
// get past a waiting reminder. Every shown bubble's close emits `closed` exactly once, whatever closes it.
class BubblePanelController final : public QObject {
    Q_OBJECT
public:
    using SurfaceFactory = std::function<std::shared_ptr<BubbleSurface>(const BubbleContent& content)>;
    // The visible frame of the screen an anchor is on (screen coordinates without panels and docks).
    using ScreenLookup = std::function<QRectF(const QRectF& anchor)>;

    static constexpr qreal edgeInset = 8;
    // How long after its close a bubble is let go: its fade (WindowFade::fadeOutMs) has run by then.
    static constexpr std::chrono::milliseconds releaseAfter{500};
    static constexpr qreal anchorGap = 2;
    // The shake: offsets from the resting place and when each is taken (ms after the nudge).
    struct ShakeStep {
        int delayMs;
        qreal dx;
    };
    static constexpr ShakeStep shakeSteps[] = {{0, -10}, {45, 9}, {90, -7}, {135, 5}, {180, -3}, {225, 0}};

    // `scheduler` and `sound` must outlive the controller.
    BubblePanelController(Scheduler& scheduler, Sound& sound, SurfaceFactory surfaces,
                          ScreenLookup screens = &BubblePanelController::visibleFrameFor,
                          QObject* parent = nullptr);
    ~BubblePanelController() override;

    // The factory of real bubble windows, loading their views into the engine (which must outlive them).
    static SurfaceFactory quickSurfaces(QQmlEngine& engine);
    // With no screen at all (the last one unplugged, a display server going away) there is no frame to
    // read: a common laptop screen's at the origin keeps the placement arithmetic bounded until one is back.
    static constexpr QRectF screenlessFrame{0, 0, 1440, 900};
    // The free area of the screen holding the anchor's centre, else of the primary screen (its available
    // geometry less the strips the desktop's panels keep), else `screenlessFrame`.
    static QRectF visibleFrameFor(const QRectF& anchor);
    // Centred under the anchor, 2 points below it, kept 8 points inside the visible frame (the right-hand
    // limit wins for a bubble wider than the frame); above the anchor when it does not fit below but does
    // above. An anchor left or right of the visible frame, level with it, is on a panel standing at the
    // screen's side: the bubble stands beside that panel, 2 points from it, centred on the anchor's height
    // and kept 8 points inside the frame's top and bottom (the bottom limit wins), its arrow on the side
    // facing the anchor. `size` has the arrow's room on the top or bottom edge (see fittingSize); beside a
    // panel that room goes to the side, `BubbleShape::defaultArrowSize` deep, as the chrome draws it.
    static BubblePlacement placement(const QRectF& anchor, const QRectF& visible, const QSizeF& size);

    // Closes any bubble at once (emitting closed; one still fading out goes at once too), then shows the
    // content under the anchor (the status item's geometry on screen; an empty one shows nothing). With
    // dismissAfter > 0 (seconds) the bubble closes itself, with a fade, that long after.
    void show(const BubbleContent& content, const QRectF& anchor, double dismissAfter, bool interactive);
    // The status item now stands elsewhere (an XEmbed tray took its icon in after the bubble came up, the
    // status window was dragged): the bubble on screen moves to hang from it, without a fade. Nothing
    // without a bubble, or for an empty anchor.
    void followAnchor(const QRectF& anchor);
    // Closes the bubble on screen, with a fade when animated; cancels a pending automatic close. Nothing
    // happens (and closed is not emitted) when no bubble is shown.
    void close(bool animated);
    // Brings the bubble to the front, gives it the keyboard and shakes it sideways with the "Funk" sound;
    // nothing without a bubble.
    void nudge();

    // A bubble was shown and has not been closed; `isShown()` also asks the window whether it is visible.
    BubbleSurface* panel() const { return m_panel.get(); }
    bool isShown() const { return m_panel && m_panel->isVisible(); }
    const std::optional<QPointF>& restingOrigin() const { return m_restingOrigin; }
    bool hasPendingDismiss() const { return m_dismissWork && m_dismissWork->isActive(); }
    const std::optional<BubblePlacement>& lastPlacement() const { return m_lastPlacement; }

signals:
    // A shown bubble closed, before its window fades out; a listener may show the next bubble at once.
    void closed();

private:
    // The bubble's content or its anchor changed: placed again for both as they are now.
    void refit();

    Scheduler& m_scheduler;
    Sound& m_sound;
    SurfaceFactory m_surfaces;
    ScreenLookup m_screens;
    std::shared_ptr<BubbleSurface> m_panel;
    // What the bubble on screen hangs from.
    QRectF m_anchor;
    // The last closed bubble, kept until its fade has run, then let go: a hidden bubble left alive would
    // still follow the clock behind the user's back.
    std::shared_ptr<BubbleSurface> m_leaving;
    std::unique_ptr<TimerHandle> m_release;
    std::unique_ptr<TimerHandle> m_dismissWork;
    std::optional<QPointF> m_restingOrigin;
    std::optional<BubblePlacement> m_lastPlacement;
    std::vector<std::unique_ptr<TimerHandle>> m_shakeMoves;
};

} // namespace tavril
