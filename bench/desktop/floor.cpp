// The floor the application is measured against: a bare Qt Quick window on the software scene graph that
// shows a clock and ticks once a second, as the status item does at rest. Asked over D-Bus (the method
// io.tavrilon.Floor.Reopen on /io/tavrilon/Floor), it opens a second bare window, made then: the floor for
// the panel's first opening, paying what this machine charges for waking the same libraries after a rest.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace {

class Opener final : public QDBusVirtualObject {
public:
    explicit Opener(QQmlApplicationEngine& engine)
        : m_engine(engine) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Reopen")) {
            return false;
        }
        if (!m_opened) {
            m_opened = true;
            m_engine.loadData(R"(
import QtQuick
Window {
    width: 360; height: 400; visible: true; title: "floor panel"
    Text { anchors.centerIn: parent; text: "floor" }
}
)");
        }
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    QQmlApplicationEngine& m_engine;
    bool m_opened = false;
};

} // namespace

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
    Opener opener(engine);
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.registerVirtualObject(QStringLiteral("/io/tavrilon/Floor"), &opener);
    bus.registerService(QStringLiteral("io.tavrilon.Floor"));
    return QGuiApplication::exec();
}
