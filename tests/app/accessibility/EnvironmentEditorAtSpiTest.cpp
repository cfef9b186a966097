#include "../keyring/KeyringSession.h"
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
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QTest>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

// The environment editor of the real program, read and driven as a screen reader reads and drives it: over
// the desktop's accessibility bus (at-spi2-core's own launcher and registry), with a real gnome-keyring on
// the program's session bus whose unlock prompt the test plays, and keys typed on a private X server.

using tavril::testing::FakeClickUpServer;
using tavril::testing::FakePrompter;
using tavril::testing::FakeReply;
using tavril::testing::PrivateDBus;
using tavril::testing::SecretServiceBus;
using tavril::testing::XvfbTest;

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
constexpr int kStateShowing = 25;
// AtspiRole's ALERT.
constexpr uint kRoleAlert = 2;

struct Node {
    QString service;
    QString path;
};

// One event the program sent on the accessibility bus (org.a11y.atspi.Event.Object).
struct BusEvent {
    QString path;
    QString member;
    QString detail;
    int detail1 = 0;
};

// A client of the accessibility bus: it reads the tree, texts and places, asks for actions, and listens to
// the events that a screen reader registers for.
class BusReader final : public QObject {
    Q_OBJECT

public:
    explicit BusReader(const QString& address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("editorAtSpiReader"))) {}
    ~BusReader() override { QDBusConnection::disconnectFromBus(QStringLiteral("editorAtSpiReader")); }

    bool isConnected() const { return m_bus.isConnected(); }

    // Asks the registry for every object event, as a screen reader does at start: the program sends events
    // only of the kinds some client registered for.
    bool listen() {
        for (const QString& member : {QStringLiteral("StateChanged"), QStringLiteral("PropertyChange"),
                                      QStringLiteral("ChildrenChanged"), QStringLiteral("TextChanged"),
                                      QStringLiteral("Announcement")}) {
            m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), member, this,
                          SLOT(eventArrived(QDBusMessage)));
        }
        QDBusMessage registration = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        registration << QStringLiteral("object:") << QStringList() << QString();
        if (m_bus.call(registration, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage) {
            return true;
        }
        registration.setArguments({QStringLiteral("object:")});
        return m_bus.call(registration, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }
    const QList<BusEvent>& events() const { return m_events; }
    void clearEvents() { m_events.clear(); }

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

    uint role(const Node& node) {
        const QDBusMessage reply = call(node, kAccessible, QStringLiteral("GetRole"));
        return reply.arguments().isEmpty() ? 0 : reply.arguments().first().toUInt();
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

    // The whole text of an object with a text interface.
    QString text(const Node& node) {
        const QDBusMessage reply =
            call(node, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
        return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
    }

    // Its place on the screen.
    QRect extents(const Node& node) {
        const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Component"),
                                        QStringLiteral("GetExtents"), {quint32(0)});
        if (reply.arguments().isEmpty()) {
            return {};
        }
        const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
        int x = 0, y = 0, width = 0, height = 0;
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        return {x, y, width, height};
    }

    bool press(const Node& node) {
        const QDBusMessage listed =
            call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
        if (listed.arguments().isEmpty()) {
            return false;
        }
        QStringList names;
        const QDBusArgument list = listed.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString action, description, keys;
            list.beginStructure();
            list >> action >> description >> keys;
            list.endStructure();
            names.append(action);
        }
        list.endArray();
        const qsizetype index = names.indexOf(QStringLiteral("Press"));
        if (index < 0) {
            return false;
        }
        const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Action"),
                                        QStringLiteral("DoAction"), {static_cast<int>(index)});
        return !reply.arguments().isEmpty() && reply.arguments().first().toBool();
    }

    // Every object under root, depth first, root first.
    QList<Node> all(const Node& root, int depth = 0) {
        QList<Node> found{root};
        if (depth < 60) {
            for (const Node& child : children(root)) {
                found += all(child, depth + 1);
            }
        }
        return found;
    }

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

private slots:
    void eventArrived(const QDBusMessage& message) {
        const QVariantList arguments = message.arguments();
        m_events.append({message.path(), message.member(),
                         arguments.isEmpty() ? QString() : arguments.at(0).toString(),
                         arguments.size() > 1 ? arguments.at(1).toInt() : 0});
    }

private:
    QDBusMessage call(const Node& node, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, 5000);
    }

    QDBusConnection m_bus;
    QList<BusEvent> m_events;
};

class EnvironmentEditorAtSpiTest : public XvfbTest {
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
        base.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
        base.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));

        // A keyring of the program's own session, unlocked; its prompts go to the test's prompter.
        m_session = m_bus.connect(QStringLiteral("editorAtSpiSession"));
        m_prompter = std::make_unique<FakePrompter>(FakePrompter::Mode::refuse, m_session);
        ASSERT_TRUE(m_prompter->install());
        QProcess keyring;
        keyring.setProcessEnvironment(base);
        keyring.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("printf tavrilon | gnome-keyring-daemon --unlock --components=secrets")});
        ASSERT_TRUE(keyring.waitForFinished(20000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return m_session.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
            },
            10000))
            << "the keyring did not come up";

        QProcessEnvironment launcherEnvironment = base;
        launcherEnvironment.insert(QStringLiteral("XDG_DATA_DIRS"),
                                   QStringLiteral("/usr/local/share:/usr/share"));
        m_launcher.setProcessEnvironment(launcherEnvironment);
        m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_launcher.start(launcher, {QStringLiteral("--launch-immediately")});
        ASSERT_TRUE(m_launcher.waitForStarted(5000));
        QString address;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QDBusMessage reply =
                    m_session.call(QDBusMessage::createMethodCall(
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
        m_reader = std::make_unique<BusReader>(address);
        ASSERT_TRUE(m_reader->isConnected());

        m_clickUp.route("GET", QStringLiteral("team"),
                        FakeReply::json(R"({"teams":[{"id":"9001","name":"Acme"}]})"));
        m_clickUp.route("GET", QStringLiteral("team/9001/space"), FakeReply::json(R"({"spaces":[]})"));
        m_clickUp.route("GET", QStringLiteral("team/9001/task"),
                        FakeReply::json(R"({"tasks":[],"last_page":true})"));
        m_clickUp.route("GET", QStringLiteral("team/9001/time_entries/current"),
                        FakeReply::json(R"({"data":null})"));

        m_environment = base;
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_environment.insert(QStringLiteral("TAVRILON_CLICKUP_API"), m_clickUp.baseUrl().toString());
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
        m_reader.reset();
        m_prompter.reset();
        XvfbTest::TearDown();
    }

    void launch() {
        m_app.setProcessEnvironment(m_environment);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(QStringLiteral(TAVRILON_APP_BINARY), {});
        ASSERT_TRUE(m_app.waitForStarted(5000));
    }

    void answerUser(int status) {
        m_clickUp.route(
            "GET", QStringLiteral("user"),
            status == 200 ? FakeReply::json(R"({"user":{"id":7,"username":"ana","email":"ana@example.com"}})")
                          : FakeReply::json(R"({"err":"Token invalid","ECODE":"OAUTH_025"})", status));
    }

    std::optional<Node> waitFor(const std::function<bool(const Node&)>& accept, int timeoutMs = 15000) {
        std::optional<Node> found;
        (void)QTest::qWaitFor(
            [&] {
                if (m_app.state() == QProcess::NotRunning) {
                    return true;
                }
                if (!m_root) {
                    m_root = m_reader->application(QStringLiteral("Tavrilon"));
                }
                if (m_root) {
                    for (const Node& node : m_reader->all(*m_root)) {
                        if (accept(node)) {
                            found = node;
                            break;
                        }
                    }
                }
                return found.has_value();
            },
            timeoutMs);
        return found;
    }
    // A showing object of that role and name.
    std::optional<Node> waitFor(const QString& role, const QString& name, int timeoutMs = 15000) {
        return waitFor(
            [&](const Node& node) {
                return m_reader->roleName(node) == role && m_reader->name(node) == name &&
                       m_reader->hasState(node, kStateShowing);
            },
            timeoutMs);
    }
    // A showing object, whatever its role, that reads as that text.
    std::optional<Node> waitForText(const QString& name, int timeoutMs = 15000) {
        return waitFor(
            [&](const Node& node) {
                return m_reader->name(node) == name && m_reader->hasState(node, kStateShowing);
            },
            timeoutMs);
    }
    QString tree() {
        return m_root ? m_reader->dump(*m_root) : QStringLiteral("(the program is not on the bus)");
    }

    // Clicks into the object and types the text, as a user would.
    bool typeInto(const Node& node, const QString& text) {
        const QRect place = m_reader->extents(node);
        if (place.isEmpty()) {
            return false;
        }
        const QPoint inside = place.center();
        return xdotool({QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y()),
                        QStringLiteral("click"), QStringLiteral("1")}) &&
               xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}) &&
               xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }

    // Whether the program told listeners that the object came on screen or took that name.
    bool announced(const Node& node, const QString& text) const {
        for (const BusEvent& event : m_reader->events()) {
            if (event.path != node.path) {
                continue;
            }
            if ((event.member == QStringLiteral("StateChanged") &&
                 event.detail == QStringLiteral("showing") && event.detail1 == 1) ||
                (event.member == QStringLiteral("PropertyChange") &&
                 event.detail == QStringLiteral("accessible-name")) ||
                (event.member == QStringLiteral("Announcement") && !text.isEmpty())) {
                return true;
            }
        }
        return false;
    }
    QString events() const {
        QString text;
        for (const BusEvent& event : m_reader->events()) {
            text += event.path + QLatin1Char(' ') + event.member + QLatin1Char(' ') + event.detail +
                    QLatin1Char(' ') + QString::number(event.detail1) + QLatin1Char('\n');
        }
        return text;
    }

    // The names of the stored environments.
    QStringList environmentNames() const {
        QFile file(m_home.path() + QStringLiteral("/config/Tavrilon/defaults.json"));
        QStringList names;
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonArray accounts = QJsonDocument::fromJson(file.readAll())
                                            .object()
                                            .value(QStringLiteral("clickup.accounts"))
                                            .toArray();
            for (const QJsonValue& account : accounts) {
                names.append(account.toObject().value(QStringLiteral("name")).toString());
            }
        }
        return names;
    }

    PrivateDBus m_bus;
    QDBusConnection m_session{QString()};
    tavril::testing::AppHome m_home;
    FakeClickUpServer m_clickUp;
    std::unique_ptr<FakePrompter> m_prompter;
    QProcess m_launcher;
    QProcess m_app;
    QProcessEnvironment m_environment;
    std::unique_ptr<BusReader> m_reader;
    std::optional<Node> m_root;
};

// The token field reads with its name and never with the secret; the editor's status and error lines are in
// the tree, each error announced when it appears: a token ClickUp refuses, the account connected, and the
// keyring locked when "Desconectar" needs it.
TEST_F(EnvironmentEditorAtSpiTest, TokenFieldIsNamedAndStatusAndErrorLinesAreReadAndAnnounced) {
    answerUser(401);
    launch();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(m_reader->listen());
    const auto add = waitFor(QStringLiteral("push button"), QStringLiteral("Añadir entorno"));
    ASSERT_TRUE(add) << tree().toStdString();
    ASSERT_TRUE(m_reader->press(*add));

    // An entry (a password entry, where the bridge says so) read by the name of its label.
    const auto field = waitFor([&](const Node& node) {
        const QString role = m_reader->roleName(node);
        return (role == QStringLiteral("text") || role == QStringLiteral("password text")) &&
               m_reader->name(node) == QStringLiteral("Token personal") &&
               m_reader->hasState(node, kStateShowing);
    });
    ASSERT_TRUE(field) << tree().toStdString();

    const QString wrong = QStringLiteral("pk_wrong_secret");
    ASSERT_TRUE(typeInto(*field, wrong));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_reader->text(*field).size() == wrong.size(); }, 5000))
        << m_reader->text(*field).toStdString();
    EXPECT_FALSE(m_reader->text(*field).contains(QStringLiteral("wrong")));
    EXPECT_EQ(m_reader->name(*field), QStringLiteral("Token personal"));

    const auto connect = waitFor(QStringLiteral("push button"), QStringLiteral("Conectar"));
    ASSERT_TRUE(connect) << tree().toStdString();
    m_reader->clearEvents();
    ASSERT_TRUE(m_reader->press(*connect));
    const QString refused = QStringLiteral("El token de ClickUp no es válido o ha caducado.");
    const auto refusal = waitForText(refused);
    ASSERT_TRUE(refusal) << tree().toStdString();
    QTest::qWait(300);
    // An alert, which screen readers read out as it comes on screen.
    EXPECT_EQ(m_reader->role(*refusal), kRoleAlert) << m_reader->roleName(*refusal).toStdString();
    EXPECT_TRUE(announced(*refusal, refused)) << events().toStdString();

    answerUser(200);
    ASSERT_TRUE(typeInto(*field, QStringLiteral("pk_good_secret")));
    ASSERT_TRUE(m_reader->press(*connect));
    const auto who = waitForText(QStringLiteral("Conectado como ana"));
    ASSERT_TRUE(who) << tree().toStdString();
    EXPECT_TRUE(waitForText(QStringLiteral("Acme"), 0)) << tree().toStdString();
    EXPECT_FALSE(waitForText(refused, 0)) << tree().toStdString();

    ASSERT_TRUE(SecretServiceBus::lockDefaultCollection(m_session));
    const auto disconnect = waitFor(QStringLiteral("push button"), QStringLiteral("Desconectar"));
    ASSERT_TRUE(disconnect) << tree().toStdString();
    m_reader->clearEvents();
    ASSERT_TRUE(m_reader->press(*disconnect));
    const auto locked = waitForText(QStringLiteral("El llavero del sistema está bloqueado."));
    ASSERT_TRUE(locked) << tree().toStdString();
    QTest::qWait(300);
    EXPECT_EQ(m_reader->role(*locked), kRoleAlert) << m_reader->roleName(*locked).toStdString();
    EXPECT_TRUE(announced(*locked, m_reader->name(*locked))) << events().toStdString();
    EXPECT_EQ(m_prompter->asked(), 1);
    EXPECT_TRUE(waitForText(QStringLiteral("Conectado como ana"), 0)) << tree().toStdString();
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

// Two connected environments, the keyring locked, then environments added and switched while a screen reader
// walks the tree and reads every text, and text is typed into the focused field: the program goes on (under
// the sanitizers, no report), asks for no unlock it does not need, and every object keeps answering.
TEST_F(EnvironmentEditorAtSpiTest, AddingAndSwitchingBehindALockedKeyringWhileTheTreeIsRead) {
    answerUser(200);
    launch();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(m_reader->listen());

    for (int connected = 0; connected < 2; ++connected) {
        const auto add = waitFor(QStringLiteral("push button"), QStringLiteral("Añadir entorno"));
        ASSERT_TRUE(add) << tree().toStdString();
        ASSERT_TRUE(m_reader->press(*add));
        const auto field = waitFor([&](const Node& node) {
            const QString role = m_reader->roleName(node);
            return (role == QStringLiteral("text") || role == QStringLiteral("password text")) &&
                   m_reader->name(node) == QStringLiteral("Token personal") &&
                   m_reader->hasState(node, kStateShowing);
        });
        ASSERT_TRUE(field) << tree().toStdString();
        ASSERT_TRUE(typeInto(*field, QStringLiteral("pk_token_%1").arg(connected)));
        const auto connect = waitFor(QStringLiteral("push button"), QStringLiteral("Conectar"));
        ASSERT_TRUE(connect) << tree().toStdString();
        ASSERT_TRUE(m_reader->press(*connect));
        ASSERT_TRUE(waitFor(QStringLiteral("push button"), QStringLiteral("Desconectar")))
            << tree().toStdString();
    }
    ASSERT_TRUE(SecretServiceBus::lockDefaultCollection(m_session));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto add = waitFor(QStringLiteral("push button"), QStringLiteral("Añadir entorno"));
        ASSERT_TRUE(add) << tree().toStdString();
        ASSERT_TRUE(m_reader->press(*add));
        const auto name = waitFor(QStringLiteral("text"), QStringLiteral("Nombre"));
        ASSERT_TRUE(name) << tree().toStdString();
        const QRect place = m_reader->extents(*name);
        ASSERT_TRUE(
            xdotool({QStringLiteral("mousemove"), QString::number(place.center().x()),
                     QString::number(place.center().y()), QStringLiteral("click"), QStringLiteral("1")}));
        // Typed while the tree and its texts are read, object by object.
        QProcess typing;
        QProcessEnvironment typingEnvironment = QProcessEnvironment::systemEnvironment();
        typingEnvironment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display()));
        typing.setProcessEnvironment(typingEnvironment);
        typing.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                 QStringLiteral("15"), QStringLiteral(" nuevo entorno")});
        ASSERT_TRUE(typing.waitForStarted(5000));
        while (typing.state() != QProcess::NotRunning && m_app.state() == QProcess::Running) {
            for (const Node& node : m_reader->all(*m_root)) {
                m_reader->name(node);
                m_reader->text(node);
            }
            QCoreApplication::processEvents();
        }
        typing.waitForFinished(5000);

        // Every environment's row pressed in turn, each giving a fresh editor, read whole each time.
        const QStringList names = environmentNames();
        ASSERT_EQ(names.size(), 3 + round) << tree().toStdString();
        const QList<Node> rows = [&] {
            QList<Node> found;
            for (const Node& node : m_reader->all(*m_root)) {
                if (m_reader->roleName(node) == QStringLiteral("push button") &&
                    names.contains(m_reader->name(node))) {
                    found.append(node);
                }
            }
            return found;
        }();
        EXPECT_GE(rows.size(), names.size()) << tree().toStdString();
        for (const Node& row : rows) {
            m_reader->press(row);
            for (const Node& node : m_reader->all(*m_root)) {
                m_reader->text(node);
            }
        }
        ASSERT_EQ(m_app.state(), QProcess::Running) << "the program ended";
    }
    // Showing, adding and switching environments asked for no unlock.
    EXPECT_EQ(m_prompter->asked(), 0);
    EXPECT_EQ(m_app.state(), QProcess::Running);
}

} // namespace

#include "EnvironmentEditorAtSpiTest.moc"
