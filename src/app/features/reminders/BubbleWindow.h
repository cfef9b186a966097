#pragma once

#include "features/reminders/BubblePanelController.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace tavril {

class WindowFade;
class WindowPlacementKeeper;

// The real bubble: a frameless, always-on-top tool window with a transparent background holding
// `BubbleChrome` around the content view. It never shows in the task bar, is never covered by the modal
// blocker (the window carries the "tavrilonPanel" property) and takes the keyboard only when nudged. It comes
// and goes as the main panel does (WindowFade).
class BubbleWindow final : public BubbleSurface {
public:
    // The window property that marks the application's floating panels (the bubble, the main panel).
    static constexpr const char* panelProperty = "tavrilonPanel";

    BubbleWindow(QQmlEngine& engine, const BubbleContent& content);
    ~BubbleWindow() override;

    QSizeF fittingSize() const override;
    void present(const BubblePlacement& placement, bool interactive) override;
    void moveTo(const QPointF& origin) override;
    void raiseAndActivate() override;
    void dismiss(bool animated) override;
    bool isVisible() const override;
    void followSize(std::function<void()> changed) override;
    void reshape(const BubblePlacement& placement) override;

    QQuickWindow* window() const { return m_window.get(); }
    // The content view, or null when it could not be loaded.
    QQuickItem* content() const { return m_content; }
    // Why the content could not be loaded; empty when it was.
    QString errors() const { return m_errors; }

private:
    void place(const BubblePlacement& placement);

    // Declared first: it goes last, after the view that binds to it.
    std::shared_ptr<QObject> m_presenter;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_chrome;
    QPointer<QQuickItem> m_content;
    std::unique_ptr<WindowFade> m_fade;
    QString m_errors;
    std::function<void()> m_sizeChanged;
    // Owned by the window: puts it back under the status item when a window manager placed it elsewhere.
    WindowPlacementKeeper* m_keeper = nullptr;
};

} // namespace tavril
