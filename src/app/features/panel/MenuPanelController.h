#pragma once

#include "features/panel/PanelPlacement.h"
#include "time/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <memory>
#include <optional>

class QQmlComponent;
class QQmlEngine;
class QQuickWindow;

namespace tavril {

class MainPanelPresenter;
class WindowFade;
class WindowPlacementKeeper;

// The floating panel under the status item: a frameless window above the others that carries the panel's
// view in its bubble chrome, placed under the status item (above it when there is no room below), sized to
// its content, coming and going as the bubble does (WindowFade), and closing by itself when it loses the
// keyboard focus (a click elsewhere, another window or application). There is no global input monitoring:
// losing the focus is the signal.
class MenuPanelController final : public QObject {
    Q_OBJECT
public:
    // A show or toggle this soon after the panel closed itself on losing the focus belongs to the same
    // click (on the status item, which took the focus): it must not reopen the panel.
    static constexpr qint64 reopenGuardMs = 300;

    // Nothing is built yet: the window and its view come with the warm-up or the first showing, whichever is
    // first. The presenter and clock must outlive the controller.
    MenuPanelController(MainPanelPresenter& presenter, const Clock& clock, QObject* parent = nullptr);
    ~MenuPanelController() override;

    // Builds the window and its view, hidden, ahead of the first showing, with the rows worked out: the first
    // opening then only shows them. Made at first use, the view meets code and memory that sat unused since
    // launch, which on a machine at rest costs several times the building itself. Nothing when done already.
    void warmUp();
    // The QML engine of the panel, made on first use; the program's other windows share it, so opening one
    // starts no engine (nor its loader thread) of its own.
    QQmlEngine& engine();
    // The panel's window, built on first use.
    QQuickWindow* window();
    QQuickItem* view() const { return m_view; }
    // Whether the window has been built (it is, once the panel was shown).
    bool isBuilt() const { return m_window != nullptr; }
    // The free area of the screen the panel is placed in; the anchor's screen when not set.
    void setAvailableGeometry(std::function<QRect(const QRect& anchor)> provider);
    bool isVisible() const;
    // Whether the panel is on its way out: still on screen, fading, already closed to the user.
    bool isClosing() const;
    // Whether the panel closed itself on losing the focus within reopenGuardMs.
    bool justClosedByFocusLoss() const;
    const PanelPlacement& placement() const { return m_placement; }

    void show(const PanelAnchor& anchor);
    // Sizes the panel to its content and places it under the anchor again.
    void reposition();
    // The status item moved or changed size while the panel is up (its title shrank when the timer
    // stopped): the panel hangs from the new place, its arrow on the item again. Nothing when hidden.
    void setAnchor(const PanelAnchor& anchor);
    // Fades out a visible panel, hides it, then emits closed; nothing when hidden or already going. A show
    // before the fade's end keeps the panel up, and closed is not emitted.
    void close();

signals:
    // The panel is hidden, its fade over.
    void closed();

private:
    void build();
    void onActiveChanged();
    void finishClose();

    MainPanelPresenter& m_presenter;
    const Clock& m_clock;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQmlComponent> m_component;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_view;
    std::unique_ptr<WindowFade> m_fade;
    // Owned by the window: puts it back under the status item when a window manager placed it elsewhere.
    WindowPlacementKeeper* m_keeper = nullptr;
    PanelAnchor m_anchor;
    PanelPlacement m_placement;
    std::function<QRect(const QRect&)> m_available;
    bool m_shown = false;
    std::optional<QDateTime> m_focusLossCloseAt;
};

} // namespace tavril
