#pragma once

#include "features/reports/ReportsPresenter.h"

#include <QDBusConnection>

class QQuickView;

namespace tavril {

// Fills a freshly built reports window: a presenter of its own (the window's state starts anew with each
// window) and the reports view over it. The presenter works only while the window is on screen and not
// minimised. The desktop's file dialog is looked for on the bus given (the session's). Returns the
// presenter, owned by the window.
ReportsPresenter* loadReportsWindow(QQuickView& window, const ReportsContext& context,
                                    const QDBusConnection& desktopBus = QDBusConnection::sessionBus());

} // namespace tavril
