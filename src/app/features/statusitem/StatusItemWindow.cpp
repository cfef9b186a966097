#include "features/statusitem/StatusItemWindow.h"

#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace tavril {

namespace {

Qt::WindowFlags statusWindowFlags() {
    Qt::WindowFlags flags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    // Managed by a Wayland compositor it would stand in the middle of the screen, taller than its title (and
    // drawn only as high as it asked, the rest showing an older title): it places itself there, as X11
    // menus and tooltips do.
    if (DesktopPanels::onCompositorsX11()) {
        flags |= Qt::X11BypassWindowManagerHint;
    }
    return flags;
}

} // namespace

StatusItemWindow::StatusItemWindow(StatusItemLook look, QWidget* parent)
    : QWidget(parent, statusWindowFlags())
    , m_look(std::move(look))
    , m_font(QFontDatabase::systemFont(QFontDatabase::GeneralFont))
    , m_digitsShareOneWidth(StatusItemDrawing::digitsShareOneWidth(m_font)) {
    setObjectName(QStringLiteral("statusItemWindow"));
    setWindowTitle(QStringLiteral("Tavrilon"));
    setAccessibleName(QStringLiteral("Tavrilon"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Qt shows a widget's tooltip only in the active window, and this one never becomes active: without
    // this, the title's tooltip (the whole task name, its place, the environment) would never show.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    m_title.symbol = StatusTitles::idleSymbol;
    m_title.tooltip = StatusTitles::idleTooltip;
    setFixedSize(sizeHint());
}

QMenu& StatusItemWindow::contextMenu() {
    if (!m_menu) {
        m_menu = std::make_unique<QMenu>();
        if (m_prepareMenu) {
            m_prepareMenu(*m_menu);
        }
    }
    return *m_menu;
}

void StatusItemWindow::setSymbol(const QString& symbol) {
    if (symbol == m_title.symbol) {
        return;
    }
    m_title.symbol = symbol;
    update();
}

void StatusItemWindow::setTitle(const StatusTitle& title) {
    m_title = title;
    setToolTip(title.tooltip);
    refit();
    update();
}

QSize StatusItemWindow::sizeHint() const {
    // Asked every second while a timer runs; measuring the text again each time is most of the window's work.
    QString key = StatusItemDrawing::titleSizeKey(m_title, m_digitsShareOneWidth);
    if (key != m_measuredKey) {
        m_measured = StatusItemDrawing::titleSize(m_title, m_font);
        m_measuredKey = std::move(key);
    }
    return m_measured + QSize(2 * horizontalPadding, 2 * verticalPadding);
}

void StatusItemWindow::placeAtScreenCorner() {
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where) {
        return;
    }
    const QRect free = where->availableGeometry();
    m_topRight = QPoint(free.right() - screenMargin, free.top() + screenMargin);
    placeAt(QRect(QPoint(m_topRight->x() - width() + 1, m_topRight->y()), size()));
}

bool StatusItemWindow::placeWithTopRightAt(const QPoint& topRight) {
    const QRect wanted(QPoint(topRight.x() - width() + 1, topRight.y()), size());
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(wanted)) {
            m_topRight = topRight;
            placeAt(wanted);
            return true;
        }
    }
    return false;
}

void StatusItemWindow::refit() {
    const QSize wanted = sizeHint();
    if (wanted == size()) {
        return;
    }
    // Grow and shrink to the left, from the corner where the window belongs rather than from where it stands:
    // a window manager may have put it elsewhere at first (openbox at the top left corner), and growing from
    // there would push it off the screen.
    const QPoint corner = m_topRight.value_or(geometry().topRight());
    placeAt(QRect(QPoint(corner.x() - wanted.width() + 1, corner.y()), wanted));
}

void StatusItemWindow::placeAt(const QRect& frame) {
    if (m_keeper) {
        m_keeper->expect(frame.topLeft());
    }
    // One request for both: a size and a position asked for apart reach the window manager as two moves. The
    // size is fixed (its smallest and largest the same): the window is never the user's to resize, and a
    // compositor that tiles its windows (sway) floats a window of fixed size instead, at its own size. The
    // bounds are let go first, so that changing them resizes nothing by itself.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(frame);
    setFixedSize(frame.size());
}

void StatusItemWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_keeper && windowHandle()) {
        m_keeper = new WindowPlacementKeeper(*windowHandle(), [this](QPoint at) { move(at); });
        m_keeper->expect(pos());
    }
}

void StatusItemWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    emit frameChanged();
}

void StatusItemWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit frameChanged();
}

void StatusItemWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    StatusItemDrawing::paintTitle(
        painter, rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding),
        m_look, m_title, m_font);
}

void StatusItemWindow::mousePressEvent(QMouseEvent* event) {
    m_pressAt = event->globalPosition().toPoint();
    m_pressWindowPos = pos();
    m_dragging = false;
    event->accept();
}

void StatusItemWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint moved = event->globalPosition().toPoint() - *m_pressAt;
    if (!m_dragging && moved.manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
    }
    if (m_dragging) {
        if (m_keeper) {
            m_keeper->expect(m_pressWindowPos + moved);
        }
        move(m_pressWindowPos + moved);
    }
}

void StatusItemWindow::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasDragging = m_dragging;
    m_pressAt.reset();
    m_dragging = false;
    if (wasDragging) {
        m_topRight = geometry().topRight();
        emit dragged();
        return;
    }
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    if (event->button() == Qt::RightButton || (event->button() == Qt::LeftButton && control)) {
        emit contextMenuRequested(event->globalPosition().toPoint());
    } else if (event->button() == Qt::LeftButton) {
        emit clicked(event->globalPosition().toPoint());
    }
}

} // namespace tavril
