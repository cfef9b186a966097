#include "features/statusitem/StatusItemNotifierView.h"

namespace tavril {

StatusItemNotifierView::StatusItemNotifierView(QDBusConnection bus, StatusItemLook look,
                                               std::function<void(QMenu&)> fillMenu, QObject* parent)
    : QObject(parent)
    , m_look(std::move(look))
    , m_item(std::move(bus), QStringLiteral("tavrilon"), QStringLiteral("Tavrilon"), std::move(fillMenu)) {
    connect(&m_item, &StatusNotifierItem::activated, this, [this](const QPoint& at) {
        if (!at.isNull()) {
            m_lastClick = at;
        }
        emit clicked(at);
    });
    connect(&m_item, &StatusNotifierItem::contextMenuRequested, this, [this](const QPoint& at) {
        if (!at.isNull()) {
            m_lastClick = at;
        }
        emit contextMenuRequested(at);
    });
    m_item.setToolTip(StatusTitles::idleTooltip, {});
    m_item.setIconThemePath(m_files.folder());
    redrawIcon();
}

QString StatusItemNotifierView::labelFor(const StatusTitle& title) {
    return title.isRunning() ? title.line() : QString();
}

QString StatusItemNotifierView::guideFor(const QString& label) {
    QString guide = label;
    for (QChar& c : guide) {
        if (c.isDigit()) {
            c = u'0';
        }
    }
    return guide;
}

void StatusItemNotifierView::setSymbol(const QString& symbol) {
    if (m_face.setSymbol(symbol)) {
        redrawIcon();
    }
}

void StatusItemNotifierView::setTitle(const StatusTitle& title) {
    if (m_face.follow(m_look, title)) {
        redrawIcon();
    }
    // Sent only when it changed: once a minute while a task runs.
    m_item.setToolTip(title.toolTipHeading(), title.toolTipBody());
    const QString label = labelFor(title);
    m_item.setLabel(label, guideFor(label));
}

QList<QImage> StatusItemNotifierView::iconImages(const QString& symbol) const {
    QList<QImage> images;
    for (const int size : iconSizes) {
        images.append(StatusItemDrawing::trayIconImage(m_look, symbol, m_face.dot, size));
    }
    return images;
}

void StatusItemNotifierView::redrawIcon() {
    const QList<QImage> images = iconImages(m_face.symbol);
    const QString name = StatusItemDrawing::iconName(m_look, m_face.symbol, m_face.dot);
    m_item.setIcon(images, m_files.write(name, images) ? name : QString());
    // A panel looks a new file up in a folder it read a moment ago only once it reads the folder again:
    // the other symbol of the same look is written now, so starting or stopping finds its file there.
    const QString other =
        m_face.symbol == StatusTitles::runningSymbol ? StatusTitles::idleSymbol : StatusTitles::runningSymbol;
    if (const QString otherName = StatusItemDrawing::iconName(m_look, other, m_face.dot);
        !m_files.isWritten(otherName)) {
        m_files.write(otherName, iconImages(other));
    }
}

} // namespace tavril
