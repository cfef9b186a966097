#include "AppHome.h"
#include "FakeClickUpServer.h"
#include "FakeStatusNotifierHost.h"
#include "XvfbServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

using tavril::testing::FakeClickUpServer;
using tavril::testing::PrivateDBus;
using tavril::testing::XvfbTest;

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// Bits of an AT-SPI state set (AtspiStateType).
constexpr int kStateChecked = 4;
constexpr int kStateEnabled = 8;
constexpr int kStateSensitive = 24;
constexpr int kStateShowing = 25;

// One object of the accessibility tree: the bus name of its application and its path.
struct Node {
    QString service;
    QString path;
};

// A client of the accessibility bus, as a screen reader or a UI automation tool is: it reads the program's
// tree and asks for actions, with nothing but AT-SPI's D-Bus interfaces.
class AtSpiClient {
public:
    explicit AtSpiClient(const QString& address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("atspiTestClient"))) {}
    ~AtSpiClient() { QDBusConnection::disconnectFromBus(QStringLiteral("atspiTestClient")); }

    bool isConnected() const { return m_bus.isConnected(); }

    // The root of the application whose accessible root is called `appName`.
    std::optional<Node> application(const QString& appName) {
        const QStringList names = m_bus.interface()->registeredServiceNames().value();
        for (const QString& name : names) {
            if (!name.startsWith(QLatin1Char(':')) || name == m_bus.baseService()) {
                continue;
            }
            const Node root{name, kRootPath};
            if (this->name(root, 500) == appName) {
                return root;
            }
        }
        return std::nullopt;
    }

    QString name(const Node& node, int timeoutMs = 5000) {
        QDBusMessage get = QDBusMessage::createMethodCall(node.service, node.path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << kAccessible << QStringLiteral("Name");
        const QDBusMessage reply = m_bus.call(get, QDBus::Block, timeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        return reply.arguments().first().value<QDBusVariant>().variant().toString();
    }

    QString roleName(const Node& node) {
        const QDBusMessage reply = call(node, kAccessible, QStringLiteral("GetRoleName"));
        return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
    }

    QList<Node> children(const Node& node) {
        QList<Node> found;
        const QDBusMessage reply = call(node, kAccessible, QStringLiteral("GetChildren"));
        if (reply.arguments().isEmpty()) {
            return found;
        }
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            found.append({service, path.path()});
        }
        list.endArray();
        return found;
    }

    bool hasState(const Node& node, int state) {
        const QDBusMessage reply = call(node, kAccessible, QStringLiteral("GetState"));
        if (reply.arguments().isEmpty()) {
            return false;
        }
        const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().first());
        return words.size() > state / 32 && (words.at(state / 32) & (1u << (state % 32))) != 0;
    }

    QStringList actions(const Node& node) {
        QStringList names;
        const QDBusMessage reply =
            call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
        if (reply.arguments().isEmpty()) {
            return names;
        }
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString action, description, keys;
            list.beginStructure();
            list >> action >> description >> keys;
            list.endStructure();
            names.append(action);
        }
        list.endArray();
        return names;
    }

    // Asks for the named action ("Press", "Toggle") as an assistive tool does; true when the program took it.
    bool doAction(const Node& node, const QString& action) {
        const qsizetype index = actions(node).indexOf(action);
        if (index < 0) {
            return false;
        }
        const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Action"),
                                        QStringLiteral("DoAction"), {static_cast<int>(index)});
        return !reply.arguments().isEmpty() && reply.arguments().first().toBool();
    }

    // The first object under `root` (depth first, root included) with that role name whose name passes.
    std::optional<Node> find(const Node& root, const QString& role,
                             const std::function<bool(const QString&)>& accept, int depth = 0) {
        if (depth > 60) {
            return std::nullopt;
        }
        if (roleName(root) == role && accept(name(root))) {
            return root;
        }
        for (const Node& child : children(root)) {
            if (auto found = find(child, role, accept, depth + 1)) {
                return found;
            }
        }
        return std::nullopt;
    }
    // The first object under `root` (depth first, root included) that passes.
    std::optional<Node> findWhere(const Node& root, const std::function<bool(const Node&)>& accept,
                                  int depth = 0) {
        if (depth > 60) {
            return std::nullopt;
        }
        if (accept(root)) {
            return root;
        }
        for (const Node& child : children(root)) {
            if (auto found = findWhere(child, accept, depth + 1)) {
                return found;
            }
        }
        return std::nullopt;
    }
    std::optional<Node> find(const Node& root, const QString& role, const QString& exactName) {
        return find(root, role, [&](const QString& name) { return name == exactName; });
    }

    // Every role and name under root, one per line, indented: what a failing test shows.
    QString dump(const Node& root, int depth = 0) {
        QString text = QString(depth * 2, QLatin1Char(' ')) + roleName(root) + QStringLiteral(": ") +
                       name(root) + QLatin1Char('\n');
        if (depth < 40) {
            for (const Node& child : children(root)) {
                text += dump(child, depth + 1);
            }
        }
        return text;
    }

private:
    QDBusMessage call(const Node& node, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, 5000);
    }

    QDBusConnection m_bus;
};

QString isoSeconds(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

} // namespace

// The real program under a private X server and D-Bus session, with the desktop's accessibility bus brought
// up by its own launcher: everything the test does, it does as a screen reader would, over that bus.
class AtSpiBusTest : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
        if (!QFile::exists(launcher)) {
            GTEST_SKIP() << "at-spi2-core is not installed (scripts/install-deps.sh installs it)";
        }
        ASSERT_FALSE(m_bus.address().isEmpty());
        ASSERT_TRUE(m_home.isValid());

        QProcessEnvironment base = m_home.environment();
        base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        base.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display()));

        // The launcher reads the desktop's schemas and its bus configuration from the system's data folders,
        // which the tests' environment hides.
        QProcessEnvironment launcherEnvironment = base;
        launcherEnvironment.insert(QStringLiteral("XDG_DATA_DIRS"),
                                   QStringLiteral("/usr/local/share:/usr/share"));
        m_launcher.setProcessEnvironment(launcherEnvironment);
        m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_launcher.start(launcher, {QStringLiteral("--launch-immediately")});
        ASSERT_TRUE(m_launcher.waitForStarted(5000));

        // The launcher owns org.a11y.Bus on the session bus and hands out the accessibility bus's address.
        QDBusConnection session = m_bus.connect(QStringLiteral("atspiTestSession"));
        QString address;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QDBusMessage reply =
                    session.call(QDBusMessage::createMethodCall(
                                     QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                     QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                                 QDBus::Block, 1000);
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                    address = reply.arguments().first().toString();
                }
                return !address.isEmpty();
            },
            10000))
            << "the accessibility bus launcher did not answer";
        m_client = std::make_unique<AtSpiClient>(address);
        ASSERT_TRUE(m_client->isConnected());

        // One closed entry of today and one running, so the panel has a recent row and a running header.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(m_home.writeData(
            QStringLiteral("entries.json"),
            QStringLiteral(R"([{"end":"%1","id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","origin":"menuBar",)"
                           R"("start":"%2","task":{"id":"local-1","location":{},"name":"Revisar facturas",)"
                           R"("source":"local"}},)"
                           R"({"id":"7A9619FF-8B86-4011-B42D-00C04FC964FF","origin":"menuBar",)"
                           R"("start":"%3","task":{"id":"local-2","location":{},"name":"Preparar informe",)"
                           R"("source":"local"}}])")
                .arg(isoSeconds(now.addSecs(-3600)), isoSeconds(now.addSecs(-5400)),
                     isoSeconds(now.addSecs(-600)))
                .toUtf8()));

        m_environment = base;
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_environment.insert(QStringLiteral("TAVRILON_CLICKUP_API"), m_clickUp.baseUrl().toString());
        m_environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    }

    void TearDown() override {
        for (QProcess* process : {&m_app, &m_launcher}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(3000)) {
                    process->kill();
                    process->waitForFinished(3000);
                }
            }
        }
        m_client.reset();
        XvfbTest::TearDown();
    }

    void launch(QProcess& process) {
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(TAVRILON_APP_BINARY), {});
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    QJsonObject defaults() const {
        QFile file(m_home.path() + QStringLiteral("/config/Tavrilon/defaults.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Waits for an object of that role whose name passes, anywhere in the program's tree.
    std::optional<Node> waitFor(const QString& role, const std::function<bool(const QString&)>& accept,
                                int timeoutMs = 15000) {
        std::optional<Node> found;
        (void)QTest::qWaitFor(
            [&] {
                if (!m_root) {
                    m_root = m_client->application(QStringLiteral("Tavrilon"));
                }
                if (m_root) {
                    found = m_client->find(*m_root, role, accept);
                }
                return found.has_value();
            },
            timeoutMs);
        return found;
    }
    std::optional<Node> waitFor(const QString& role, const QString& exactName, int timeoutMs = 15000) {
        return waitFor(
            role, [&](const QString& name) { return name == exactName; }, timeoutMs);
    }
    QString tree() {
        return m_root ? m_client->dump(*m_root) : QStringLiteral("(the program is not on the bus)");
    }

    // Every control on show has a name to be called by.
    void expectEveryShownControlNamed() {
        const QStringList controls = {QStringLiteral("push button"),   QStringLiteral("check box"),
                                      QStringLiteral("toggle button"), QStringLiteral("combo box"),
                                      QStringLiteral("list item"),     QStringLiteral("radio button")};
        ASSERT_TRUE(m_root);
        const auto unnamed = m_client->findWhere(*m_root, [&](const Node& node) {
            return m_client->name(node).isEmpty() && controls.contains(m_client->roleName(node)) &&
                   m_client->hasState(node, kStateShowing);
        });
        EXPECT_FALSE(unnamed) << (unnamed ? m_client->roleName(*unnamed).toStdString() : std::string())
                              << "\n"
                              << tree().toStdString();
    }

    PrivateDBus m_bus;
    tavril::testing::AppHome m_home;
    FakeClickUpServer m_clickUp;
    QProcess m_launcher;
    QProcess m_app;
    QProcessEnvironment m_environment;
    std::unique_ptr<AtSpiClient> m_client;
    std::optional<Node> m_root;
};

TEST_F(AtSpiBusTest, ButtonsPressSwitchesStoreAndRowsAndFiguresReadByName) {
    launch(m_app);
    ASSERT_FALSE(HasFatalFailure());

    // The first run opens the settings: "Añadir entorno" pressed over the bus stores an environment.
    const auto add = waitFor(QStringLiteral("push button"), QStringLiteral("Añadir entorno"));
    ASSERT_TRUE(add) << tree().toStdString();
    EXPECT_FALSE(defaults().contains(QStringLiteral("clickup.accounts")));
    EXPECT_TRUE(m_client->hasState(*add, kStateEnabled));
    EXPECT_TRUE(m_client->hasState(*add, kStateSensitive));
    ASSERT_TRUE(m_client->doAction(*add, QStringLiteral("Press")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !defaults().value(QStringLiteral("clickup.accounts")).toArray().isEmpty(); }, 5000));
    EXPECT_EQ(defaults().value(QStringLiteral("clickup.accounts")).toArray().first().toObject().value("name"),
              QStringLiteral("ClickUp"));

    // The new environment's editor has no token yet: its greyed "Conectar" reads as disabled.
    const auto connect = waitFor(QStringLiteral("push button"), QStringLiteral("Conectar"), 5000);
    ASSERT_TRUE(connect) << tree().toStdString();
    EXPECT_FALSE(m_client->hasState(*connect, kStateEnabled));
    EXPECT_FALSE(m_client->hasState(*connect, kStateSensitive));

    // A switch toggled over the bus shows its new state and is stored.
    const auto follow =
        waitFor(QStringLiteral("check box"), QStringLiteral("Seguir los temporizadores de ClickUp"));
    ASSERT_TRUE(follow) << tree().toStdString();
    EXPECT_TRUE(m_client->hasState(*follow, kStateChecked));
    ASSERT_TRUE(m_client->doAction(*follow, QStringLiteral("Toggle")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return defaults().value(QStringLiteral("clickup.followTimers")) == QJsonValue(false); }, 5000));
    EXPECT_FALSE(m_client->hasState(*follow, kStateChecked));
    // "Press" on a switch is a click too: it flips back and stores that.
    ASSERT_TRUE(m_client->doAction(*follow, QStringLiteral("Press")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return defaults().value(QStringLiteral("clickup.followTimers")) == QJsonValue(true); }, 5000));

    // The general pane heads its status item options with this platform's word for where the item lives.
    const auto general = waitFor(QStringLiteral("list item"), QStringLiteral("General"));
    ASSERT_TRUE(general) << tree().toStdString();
    ASSERT_TRUE(m_client->doAction(*general, QStringLiteral("Press")));
    EXPECT_TRUE(waitFor(QStringLiteral("heading"), QStringLiteral("Bandeja del sistema"), 5000))
        << tree().toStdString();
    EXPECT_FALSE(waitFor(QStringLiteral("heading"), QStringLiteral("Barra de menú"), 0));

    // A second launch opens the running program's panel: its rows read as task, client and due label, the
    // start time is a named button, and "Informes" pressed over the bus opens the reports.
    QProcess second;
    launch(second);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(second.waitForFinished(10000));
    const auto row = waitFor(QStringLiteral("list item"), [](const QString& name) {
        return name.startsWith(QStringLiteral("Revisar facturas, "));
    });
    ASSERT_TRUE(row) << tree().toStdString();
    EXPECT_TRUE(waitFor(QStringLiteral("heading"), QStringLiteral("Recientes"), 0));
    EXPECT_TRUE(waitFor(
        QStringLiteral("push button"),
        [](const QString& name) { return name.startsWith(QStringLiteral("Desde ")); }, 0))
        << tree().toStdString();
    EXPECT_TRUE(waitFor(QStringLiteral("label"), QStringLiteral("Preparar informe"), 0))
        << tree().toStdString();

    expectEveryShownControlNamed();

    const auto reports = waitFor(QStringLiteral("push button"), QStringLiteral("Informes"));
    ASSERT_TRUE(reports) << tree().toStdString();
    ASSERT_TRUE(m_client->doAction(*reports, QStringLiteral("Press")));
    const auto total = waitFor(QStringLiteral("label"), [](const QString& name) {
        return name.startsWith(QStringLiteral("Total: "));
    });
    ASSERT_TRUE(total) << tree().toStdString();
    EXPECT_TRUE(m_client->name(*total).contains(QStringLiteral(" min")))
        << m_client->name(*total).toStdString();
    EXPECT_TRUE(waitFor(QStringLiteral("label"), QStringLiteral("Tareas: 2"), 0)) << tree().toStdString();
    EXPECT_TRUE(waitFor(
        QStringLiteral("list item"),
        [](const QString& name) {
            return name.startsWith(QStringLiteral("Revisar facturas, ")) &&
                   name.contains(QStringLiteral(", 30 min, "));
        },
        0))
        << tree().toStdString();
    // The rows of a list each stand for one thing: the parts another kind of row would draw are not there.
    const auto blank = [](const QString& name) {
        return name.isEmpty() || name.startsWith(QStringLiteral(", "));
    };
    EXPECT_FALSE(waitFor(QStringLiteral("heading"), blank, 0)) << tree().toStdString();
    EXPECT_FALSE(waitFor(QStringLiteral("list item"), blank, 0)) << tree().toStdString();

    expectEveryShownControlNamed();
}
