// The floor the application is measured against: a bare Qt Quick window on the software scene graph that
// shows a clock and ticks once a second, as the status item does at rest.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char* argv[]) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
Window {
    width: 120; height: 24; visible: true; title: "floor"
    Text {
        id: clock
        anchors.centerIn: parent
        text: new Date().toLocaleTimeString(Qt.locale(), "HH:mm:ss")
    }
    Timer {
        interval: 1000; repeat: true; running: true
        onTriggered: clock.text = new Date().toLocaleTimeString(Qt.locale(), "HH:mm:ss")
    }
}
)");
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    return QGuiApplication::exec();
}
