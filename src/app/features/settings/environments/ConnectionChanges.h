#pragma once

#include <QObject>

namespace tavril {

// Where the environments pane tells the application that an environment's connection, workspace, spaces or
// task filter changed (it rebuilds its providers and refreshes). The application owns it and connects it
// once: a connection attempt runs on after the settings window closed, and what it changed is still told.
class ConnectionChanges final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void tell() { emit changed(); }

signals:
    void changed();
};

} // namespace tavril
