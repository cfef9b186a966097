/*
 * Composes the title on each change of the source and passes on only what differs from the last
 * drawing. A count of open menus gates update(): above zero nothing is composed or sent. The count
 * returns to zero through menuClosed() or the periodic check, and both then bring the title up to
 * date.
 */
#include "features/statusitem/StatusItemPresenter.h"

#include "features/statusitem/StatusItemTitleSource.h"

namespace tavril {

StatusItemPresenter::StatusItemPresenter(StatusTitleSource& source, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_scheduler(scheduler) {}

StatusItemPresenter::~StatusItemPresenter() {
    *m_alive = false;
}

void StatusItemPresenter::start() {
    connect(&m_source, &StatusTitleSource::titleInputsChanged, this, &StatusItemPresenter::update);
    connect(&m_source, &StatusTitleSource::environmentsChanged, this, &StatusItemPresenter::redrawAll);
    update();
}

void StatusItemPresenter::update() {
    if (m_menuTrackingDepth != 0) {
        return;
    }
    StatusTitle title = StatusTitles::compose(m_source.titleInputs());

    if (title.symbol != m_lastSymbol) {
        m_lastSymbol = title.symbol;
        emit symbolChanged(title.symbol);
    }

    const bool keyChanged = title.key != m_lastTitle;
    if (title.isRunning()) {
        // The tooltip follows the key: an unchanged key leaves both as they are.
        if (!keyChanged) {
            // While running, the key alone decides. When idle, a new tooltip under the same key is
            // still sent.
            return;
        }
    } else if (!keyChanged && m_title && m_title->tooltip == title.tooltip) {
        return;
    }
    m_lastTitle = title.key;
    m_title = std::move(title);
    emit titleChanged(*m_title);
}

void StatusItemPresenter::redrawAll() {
    // Without a last key the title counts as changed, even if it composes to the same key; the
    // symbol is still compared.
    m_lastTitle.reset();
    update();
}

void StatusItemPresenter::menuOpened() {
    ++m_menuTrackingDepth;
    armMenuCheck();
}

void StatusItemPresenter::menuClosed() {
    // A close without a matching open also lands here, so the count never falls below zero.
    if (m_menuTrackingDepth <= 1) {
        m_menuTrackingDepth = 0;
        m_menuCheck.reset();
        // After the closing menu has finished its own work.
        m_scheduler.post([this, alive = std::weak_ptr<bool>(m_alive)] {
            // The presenter may be gone by the time this runs. If another menu has opened
            // meanwhile, update() returns without drawing.
            if (auto guard = alive.lock(); guard && *guard) {
                update();
            }
        });
    } else {
        --m_menuTrackingDepth;
    }
}

void StatusItemPresenter::armMenuCheck() {
    if (m_menuCheck && m_menuCheck->isActive()) {
        return;
    }
    m_menuCheck = m_scheduler.after(menuCheckInterval, [this] { checkMenus(); });
}

void StatusItemPresenter::checkMenus() {
    if (m_menuTrackingDepth == 0) {
        return;
    }
    if (m_menuProbe && m_menuProbe()) {
        m_menuCheck = m_scheduler.after(menuCheckInterval, [this] { checkMenus(); });
        return;
    }
    // Drops the whole count, even for several menus. Closes reported later find zero and leave it
    // there.
    m_menuTrackingDepth = 0;
    update();
}

} // namespace tavril
