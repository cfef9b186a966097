#include "platform/WindowPlacement.h"

#include <QEvent>

namespace tavril {

WindowPlacementKeeper::WindowPlacementKeeper(QWindow& window, std::function<void(QPoint)> moveTo)
    : QObject(&window)
    , m_window(&window)
    , m_moveTo(std::move(moveTo)) {
    if (!m_moveTo) {
        m_moveTo = [this](QPoint at) {
            if (m_window) {
                m_window->setPosition(at);
            }
        };
    }
    window.installEventFilter(this);
    connect(&window, &QWindow::xChanged, this, &WindowPlacementKeeper::check);
    connect(&window, &QWindow::yChanged, this, &WindowPlacementKeeper::check);
    connect(&window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible) {
            // A new mapping: the manager places the window anew.
            m_settled = false;
            m_corrections = 0;
        }
    });
}

void WindowPlacementKeeper::expect(QPoint topLeft) {
    m_expected = topLeft;
}

bool WindowPlacementKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Expose) {
        check();
    }
    return false;
}

void WindowPlacementKeeper::check() {
    if (!m_window || !m_window->isVisible() || !m_expected || m_settled) {
        return;
    }
    if (m_window->position() == *m_expected) {
        m_settled = m_window->isExposed();
        return;
    }
    // Until it is mapped, the position Qt reports is the one asked for or an echo of an earlier one.
    if (!m_window->isExposed() && m_corrections == 0) {
        return;
    }
    if (m_corrections >= maxCorrections) {
        m_settled = true;
        return;
    }
    ++m_corrections;
    m_moveTo(*m_expected);
}

} // namespace tavril
