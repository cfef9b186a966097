/*
 * Dims the application's ordinary top-level windows and holds back their mouse input and close
 * requests until the block is lifted. activate() gives an eligible window a Cover: an overlay
 * drawn on top, this object as event filter, and a fade that drives the overlay's opacity from 0
 * to 1. The overlay merely paints; eventFilter() does the refusing, so a window is blocked even
 * while its dimming is still faint. deactivate() removes the filters at once and moves covers from
 * m_covers, the windows blocked now, to m_fading, which holds them until the dimming has faded
 * out.
 */
#include "features/reminders/ModalBlocker.h"

#include "features/reminders/BubbleWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QVariantAnimation>
#include <QWidget>
#include <QWindow>

namespace tavril {

namespace {

// 0.18 * 255 = 45.9, rounded to an alpha of 46. The fade's opacity multiplies it: at 0.5 the black
// is drawn at about 23.
const QColor kDim(0, 0, 0, qRound(ModalBlocker::dimAlpha * 255));

// The dimming over a Qt Quick window: above everything else in it, drawing only; the input is stopped at
// the window.
class BlockingOverlay final : public QQuickPaintedItem {
public:
    explicit BlockingOverlay(QQuickItem* parent)
        : QQuickPaintedItem(parent) {
        setObjectName(QStringLiteral("blockingOverlay"));
        setZ(1e9);
        setOpaquePainting(false);
    }
    void paint(QPainter* painter) override { painter->fillRect(QRectF(0, 0, width(), height()), kDim); }
};

// The dimming over a widget window.
class BlockingOverlayWidget final : public QWidget {
public:
    explicit BlockingOverlayWidget(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("blockingOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(parent->rect());
        raise();
        show();
    }
    void setOpacity(qreal value) {
        m_opacity = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.fillRect(rect(), kDim);
    }

private:
    // Starts at 0, so that the show() in the constructor does not flash the full dimming before
    // the fade's first step.
    qreal m_opacity = 0;
};

// Finds the widget behind a window by comparing native handles; null in an application without
// widgets. The window must not be null: a widget that has no handle yet would match it.
QWidget* widgetOf(const QWindow* window) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        return nullptr;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

// One window's dimming. Both pointers clear themselves when the window goes, since the overlay is
// a child of its content item or widget.
struct ModalBlocker::Cover {
    QPointer<QWindow> window;
    QPointer<QObject> overlay;
    QVariantAnimation fade;

    void setOpacity(qreal value) {
        // The overlay classes have no Q_OBJECT, so qobject_cast cannot tell them apart. With the
        // overlay gone both casts give null and a late fade step does nothing.
        if (auto* item = dynamic_cast<BlockingOverlay*>(overlay.data())) {
            item->setOpacity(value);
        } else if (auto* widget = dynamic_cast<BlockingOverlayWidget*>(overlay.data())) {
            widget->setOpacity(value);
        }
    }
};

ModalBlocker::ModalBlocker(QObject* parent)
    : QObject(parent) {}

ModalBlocker::~ModalBlocker() {
    // Listeners are cut off first, so nothing done during the teardown reaches them.
    disconnect(this, &ModalBlocker::interactionBlocked, nullptr, nullptr);
    for (const std::shared_ptr<Cover>& cover : m_covers) {
        if (cover->window) {
            cover->window->removeEventFilter(this);
            cover->window->unsetCursor();
        }
        delete cover->overlay.data();
    }
    for (const std::shared_ptr<Cover>& cover : m_fading) {
        cover->fade.stop();
        delete cover->overlay.data();
    }
}

bool ModalBlocker::isEligible(const QWindow* window) {
    // A minimised window still answers true to isVisible(), hence the separate check.
    if (!window || !window->isVisible() || window->visibility() == QWindow::Minimized) {
        return false;
    }
    const Qt::WindowType type = window->type();
    if (type != Qt::Window && type != Qt::Dialog) {
        return false;
    }
    if (window->flags().testFlag(Qt::WindowStaysOnTopHint)) {
        return false;
    }
    // A window without the property gives an invalid QVariant, which reads as false: it counts as
    // ordinary.
    return !window->property(BubbleWindow::panelProperty).toBool();
}

void ModalBlocker::activate() {
    // Sends earlier covers to fade out first; otherwise a window covered twice would keep two
    // entries in m_covers.
    deactivate();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!isEligible(window)) {
            continue;
        }
        auto cover = std::make_shared<Cover>();
        cover->window = window;
        if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
            auto* overlay = new BlockingOverlay(quick->contentItem());
            overlay->setSize(quick->contentItem()->size());
            // The overlay is the connection's context, so resizing the window after the overlay
            // was deleted does not call into it.
            QObject::connect(quick, &QWindow::widthChanged, overlay,
                             [overlay, quick] { overlay->setSize(quick->contentItem()->size()); });
            QObject::connect(quick, &QWindow::heightChanged, overlay,
                             [overlay, quick] { overlay->setSize(quick->contentItem()->size()); });
            // Items are fully opaque by default; the dimming would show at full strength until the
            // fade's first step.
            overlay->setOpacity(0);
            cover->overlay = overlay;
        } else if (QWidget* widget = widgetOf(window)) {
            cover->overlay = new BlockingOverlayWidget(widget);
        }
        window->installEventFilter(this);
        window->setCursor(Qt::ArrowCursor);

        // A plain pointer is enough here: the fade is a member of the cover, so its signal cannot
        // come after the cover is gone.
        Cover* raw = cover.get();
        cover->fade.setStartValue(0.0);
        cover->fade.setEndValue(1.0);
        cover->fade.setDuration(fadeInMs);
        QObject::connect(&cover->fade, &QVariantAnimation::valueChanged, this,
                         [raw](const QVariant& value) { raw->setOpacity(value.toReal()); });
        cover->fade.start();
        m_covers.append(cover);
    }
}

void ModalBlocker::deactivate() {
    // Emptied before the loop, so isBlocking() is false from here on, and a second call finds
    // nothing to lift.
    const QList<std::shared_ptr<Cover>> taken = std::exchange(m_covers, {});
    for (const std::shared_ptr<Cover>& cover : taken) {
        if (cover->window) {
            cover->window->removeEventFilter(this);
            cover->window->unsetCursor();
        }
        cover->fade.stop();
        // Drops the fade-in's connection; it would otherwise stay beside the one made below and
        // set the opacity twice per step.
        cover->fade.disconnect();
        // Also the case for a window that is neither Qt Quick nor a widget's: it was blocked
        // without dimming, so there is nothing to fade.
        if (!cover->overlay) {
            // Its window went away, and the dimming with it.
            continue;
        }
        // The cover stays until its fade has run, then takes the dimming away. The blocker holds it: a cover
        // holding itself would never go when its fade does not end (the application quits meanwhile).
        Cover* raw = cover.get();
        cover->fade.setStartValue(1.0);
        cover->fade.setEndValue(0.0);
        cover->fade.setDuration(fadeOutMs);
        QObject::connect(&cover->fade, &QVariantAnimation::valueChanged, &cover->fade,
                         [raw](const QVariant& value) { raw->setOpacity(value.toReal()); });
        // The overlay can go at once, but the cover owns the animation that is emitting this
        // signal, so destroying it here would delete the sender.
        QObject::connect(&cover->fade, &QVariantAnimation::finished, this, [this, raw] {
            delete raw->overlay.data();
            // Released once the animation has returned from its signal.
            QMetaObject::invokeMethod(
                this,
                [this, raw] {
                    // Drops the last reference to the cover. Its address identifies it, as the
                    // list has kept it alive until now.
                    m_fading.removeIf(
                        [raw](const std::shared_ptr<Cover>& faded) { return faded.get() == raw; });
                },
                Qt::QueuedConnection);
        });
        m_fading.append(cover);
        cover->fade.start();
    }
}

QList<QWindow*> ModalBlocker::coveredWindows() const {
    QList<QWindow*> windows;
    for (const std::shared_ptr<Cover>& cover : m_covers) {
        if (cover->window) {
            windows.append(cover->window);
        }
    }
    return windows;
}

// Looks among the blocking covers, so a window whose dimming is still fading out gives null.
QObject* ModalBlocker::overlayFor(const QWindow* window) const {
    for (const std::shared_ptr<Cover>& cover : m_covers) {
        if (cover->window == window) {
            return cover->overlay;
        }
    }
    return nullptr;
}

void ModalBlocker::blocked() {
    emit interactionBlocked();
}

// Returning true ends delivery at the window, before its items or widgets see the event.
bool ModalBlocker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Other buttons are swallowed too, but without telling the owner.
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton) {
            blocked();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::ContextMenu:
        return true;
    case QEvent::Close:
        // The title bar belongs to the window manager: its close button is refused while a reminder waits.
        event->ignore();
        blocked();
        return true;
    // Key, paint and resize events pass through, so a covered window goes on drawing itself.
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace tavril
