#pragma once

#include "features/statusitem/StatusItemTitle.h"
#include "time/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavril {

class StatusTitleSource;

// The status item's title without any widget: composes the title from its source on every change and
// tells the views to redraw only when what they show changed (the title key or the symbol), so with seconds
// hidden the title is redrawn once a minute although the clock ticks every second.
//
// While any menu of the application is open the title is frozen; when the last one closes, the title is
// brought up to date on the next turn of the event loop. A menu whose close is never reported (a tray host
// that drops the signal) must not freeze the clock for good: while frozen, the presenter asks every few
// seconds whether a menu is really still open and thaws when none is.
class StatusItemPresenter final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds menuCheckInterval{5000};

    // `source` and `scheduler` must outlive the presenter. Draws nothing until start().
    StatusItemPresenter(StatusTitleSource& source, Scheduler& scheduler, QObject* parent = nullptr);
    ~StatusItemPresenter() override;

    // Answers whether a menu of the application is still open; asked while the title is frozen. Without a
    // probe, a freeze lasts until the close is reported or the first check.
    void setMenuProbe(std::function<bool()> probe) { m_menuProbe = std::move(probe); }

    // Follows the source and draws once.
    void start();
    StatusTitleSource& source() const { return m_source; }

    // The title last drawn; none before the first drawing.
    const std::optional<StatusTitle>& title() const { return m_title; }
    int menuTrackingDepth() const { return m_menuTrackingDepth; }

public slots:
    // Recomputes the title; redraws what changed. Does nothing while a menu is open.
    void update();
    // Forgets the last key, so the next update redraws, then updates.
    void redrawAll();
    // A menu of the application opened or closed.
    void menuOpened();
    void menuClosed();

signals:
    // The symbol to show changed ("stopwatch", "stopwatch-fill").
    void symbolChanged(const QString& symbol);
    // The title (dot, text) or its tooltip changed.
    void titleChanged(const tavril::StatusTitle& title);

private:
    void armMenuCheck();
    void checkMenus();

    StatusTitleSource& m_source;
    Scheduler& m_scheduler;
    std::function<bool()> m_menuProbe;
    std::optional<StatusTitle> m_title;
    // The title's key and the symbol last drawn: an update redraws only what changed.
    std::optional<QString> m_lastTitle;
    std::optional<QString> m_lastSymbol;
    int m_menuTrackingDepth = 0;
    std::unique_ptr<TimerHandle> m_menuCheck;
    // Posted updates run only while the presenter lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tavril
