#include "../keyring/KeyringSession.h"
#include "AccessibleAppTest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

// The environment editor of the real program, read and driven as a screen reader reads and drives it: over
// the desktop's accessibility bus (at-spi2-core's own launcher and registry), with a real gnome-keyring on
// the program's session bus whose unlock prompt the test plays, and keys typed on a private X server.

using tavril::testing::AccessibleAppTest;
using tavril::testing::AtSpiClient;
using tavril::testing::AtSpiEvent;
using tavril::testing::FakePrompter;
using tavril::testing::FakeReply;
using tavril::testing::SecretServiceBus;
using Node = tavril::testing::AtSpiNode;
namespace AtSpiState = tavril::testing::AtSpiState;

namespace {

// AtspiRole's ALERT.
constexpr uint kRoleAlert = 2;

class EnvironmentEditorAtSpiTest : public AccessibleAppTest {
protected:
    void SetUp() override {
        AccessibleAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        m_ending = tavril::testing::AppSession::Ending::quit;
        // Objects are looked for whether or not their part of the tree shows.
        m_search = Search::everything;
        // The keyring below is one of this session's own, never the one the tests run beside.
        m_environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));

        // A keyring of the program's own session, unlocked; its prompts go to the test's prompter.
        m_sessionBus = m_bus.connect(QStringLiteral("editorAtSpiSession"));
        m_prompter = std::make_unique<FakePrompter>(FakePrompter::Mode::refuse, m_sessionBus);
        ASSERT_TRUE(m_prompter->install());
        QProcess keyring;
        keyring.setProcessEnvironment(m_environment);
        keyring.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("printf tavrilon | gnome-keyring-daemon --unlock --components=secrets")});
        ASSERT_TRUE(keyring.waitForFinished(20000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return m_sessionBus.interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.secrets"));
            },
            10000))
            << "the keyring did not come up";

        startAccessibilityBus();
        ASSERT_FALSE(HasFatalFailure());

        m_clickUp.route("GET", QStringLiteral("team"),
                        FakeReply::json(R"({"teams":[{"id":"9001","name":"Acme"}]})"));
        m_clickUp.route("GET", QStringLiteral("team/9001/space"), FakeReply::json(R"({"spaces":[]})"));
        m_clickUp.route("GET", QStringLiteral("team/9001/task"),
                        FakeReply::json(R"({"tasks":[],"last_page":true})"));
        m_clickUp.route("GET", QStringLiteral("team/9001/time_entries/current"),
                        FakeReply::json(R"({"data":null})"));
    }

    void TearDown() override {
        AccessibleAppTest::TearDown();
        m_prompter.reset();
    }

    void launch() { m_app = &m_session.launch(m_environment, QProcess::ForwardedChannels); }

    void answerUser(int status) {
        m_clickUp.route(
            "GET", QStringLiteral("user"),
            status == 200 ? FakeReply::json(R"({"user":{"id":7,"username":"ana","email":"ana@example.com"}})")
                          : FakeReply::json(R"({"err":"Token invalid","ECODE":"OAUTH_025"})", status));
    }

    // A showing object, whatever its role, that reads as that text.
    std::optional<Node> waitForText(const QString& name, int timeoutMs = 15000) {
        return waitFor(
            [&](const Node& node) {
                return m_client->name(node) == name && m_client->hasState(node, AtSpiState::Showing);
            },
            timeoutMs);
    }
    // The token field on show: an entry (a password entry, where the bridge says so) read by the name of its
    // label.
    std::optional<Node> waitForTokenField() {
        return waitFor([&](const Node& node) {
            const QString role = m_client->roleName(node);
            return (role == QStringLiteral("text") || role == QStringLiteral("password text")) &&
                   m_client->name(node) == QStringLiteral("Token personal") &&
                   m_client->hasState(node, AtSpiState::Showing);
        });
    }
    // Clicks into the object and types the text, as a user would.
    bool typeInto(const Node& node, const QString& text) {
        const QRect place = m_client->extents(node);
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
        for (const AtSpiEvent& event : m_client->events()) {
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

    QDBusConnection m_sessionBus{QString()};
    std::unique_ptr<FakePrompter> m_prompter;
};

// The token field reads with its name and never with the secret; the editor's status and error lines are in
// the tree, each error announced when it appears: a token ClickUp refuses, the account connected, and the
// keyring locked when "Desconectar" needs it.
TEST_F(EnvironmentEditorAtSpiTest, TokenFieldIsNamedAndStatusAndErrorLinesAreReadAndAnnounced) {
    answerUser(401);
    launch();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(m_client->listen());
    const auto add = waitFor(QStringLiteral("push button"), QStringLiteral("Añadir entorno"));
    ASSERT_TRUE(add) << tree().toStdString();
    ASSERT_TRUE(m_client->press(*add));

    const auto field = waitForTokenField();
    ASSERT_TRUE(field) << tree().toStdString();

    const QString wrong = QStringLiteral("pk_wrong_secret");
    ASSERT_TRUE(typeInto(*field, wrong));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_client->text(*field).size() == wrong.size(); }, 5000))
        << m_client->text(*field).toStdString();
    EXPECT_FALSE(m_client->text(*field).contains(QStringLiteral("wrong")));
    EXPECT_EQ(m_client->name(*field), QStringLiteral("Token personal"));

    const auto connect = waitFor(QStringLiteral("push button"), QStringLiteral("Conectar"));
    ASSERT_TRUE(connect) << tree().toStdString();
    m_client->clearEvents();
    ASSERT_TRUE(m_client->press(*connect));
    const QString refused = QStringLiteral("El token de ClickUp no es válido o ha caducado.");
    const auto refusal = waitForText(refused);
    ASSERT_TRUE(refusal) << tree().toStdString();
    QTest::qWait(300);
    // An alert, which screen readers read out as it comes on screen.
    EXPECT_EQ(m_client->role(*refusal), kRoleAlert) << m_client->roleName(*refusal).toStdString();
    EXPECT_TRUE(announced(*refusal, refused)) << m_client->eventLog().toStdString();

    answerUser(200);
    ASSERT_TRUE(typeInto(*field, QStringLiteral("pk_good_secret")));
    ASSERT_TRUE(m_client->press(*connect));
    const auto who = waitForText(QStringLiteral("Conectado como ana"));
    ASSERT_TRUE(who) << tree().toStdString();
    EXPECT_TRUE(waitForText(QStringLiteral("Acme"), 0)) << tree().toStdString();
    EXPECT_FALSE(waitForText(refused, 0)) << tree().toStdString();

    ASSERT_TRUE(SecretServiceBus::lockDefaultCollection(m_sessionBus));
    const auto disconnect = waitFor(QStringLiteral("push button"), QStringLiteral("Desconectar"));
    ASSERT_TRUE(disconnect) << tree().toStdString();
    m_client->clearEvents();
    ASSERT_TRUE(m_client->press(*disconnect));
    const auto locked = waitForText(QStringLiteral("El llavero del sistema está bloqueado."));
    ASSERT_TRUE(locked) << tree().toStdString();
    QTest::qWait(300);
    EXPECT_EQ(m_client->role(*locked), kRoleAlert) << m_client->roleName(*locked).toStdString();
    EXPECT_TRUE(announced(*locked, m_client->name(*locked))) << m_client->eventLog().toStdString();
    EXPECT_EQ(m_prompter->asked(), 1);
    EXPECT_TRUE(waitForText(QStringLiteral("Conectado como ana"), 0)) << tree().toStdString();
    EXPECT_EQ(m_app->state(), QProcess::Running);
}

// Two connected environments, the keyring locked, then environments added and switched while a screen reader
// walks the tree and reads every text, and text is typed into the focused field: the program goes on (under
// the sanitizers, no report), asks for no unlock it does not need, and every object keeps answering.
TEST_F(EnvironmentEditorAtSpiTest, AddingAndSwitchingBehindALockedKeyringWhileTheTreeIsRead) {
    answerUser(200);
    launch();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(m_client->listen());

    for (int connected = 0; connected < 2; ++connected) {
        const auto add = waitFor(QStringLiteral("push button"), QStringLiteral("Añadir entorno"));
        ASSERT_TRUE(add) << tree().toStdString();
        ASSERT_TRUE(m_client->press(*add));
        const auto field = waitForTokenField();
        ASSERT_TRUE(field) << tree().toStdString();
        ASSERT_TRUE(typeInto(*field, QStringLiteral("pk_token_%1").arg(connected)));
        const auto connect = waitFor(QStringLiteral("push button"), QStringLiteral("Conectar"));
        ASSERT_TRUE(connect) << tree().toStdString();
        ASSERT_TRUE(m_client->press(*connect));
        ASSERT_TRUE(waitFor(QStringLiteral("push button"), QStringLiteral("Desconectar")))
            << tree().toStdString();
    }
    ASSERT_TRUE(SecretServiceBus::lockDefaultCollection(m_sessionBus));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto add = waitFor(QStringLiteral("push button"), QStringLiteral("Añadir entorno"));
        ASSERT_TRUE(add) << tree().toStdString();
        ASSERT_TRUE(m_client->press(*add));
        const auto name = waitFor(QStringLiteral("text"), QStringLiteral("Nombre"));
        ASSERT_TRUE(name) << tree().toStdString();
        const QRect place = m_client->extents(*name);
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
        while (typing.state() != QProcess::NotRunning && m_app->state() == QProcess::Running) {
            for (const Node& node : m_client->all(*m_root)) {
                m_client->name(node);
                m_client->text(node);
            }
            QCoreApplication::processEvents();
        }
        typing.waitForFinished(5000);

        // Every environment's row pressed in turn, each giving a fresh editor, read whole each time.
        const QStringList names = environmentNames();
        ASSERT_EQ(names.size(), 3 + round) << tree().toStdString();
        const QList<Node> rows = [&] {
            QList<Node> found;
            for (const Node& node : m_client->all(*m_root)) {
                if (m_client->roleName(node) == QStringLiteral("push button") &&
                    names.contains(m_client->name(node))) {
                    found.append(node);
                }
            }
            return found;
        }();
        EXPECT_GE(rows.size(), names.size()) << tree().toStdString();
        for (const Node& row : rows) {
            m_client->press(row);
            for (const Node& node : m_client->all(*m_root)) {
                m_client->text(node);
            }
        }
        ASSERT_EQ(m_app->state(), QProcess::Running) << "the program ended";
    }
    // Showing, adding and switching environments asked for no unlock.
    EXPECT_EQ(m_prompter->asked(), 0);
    EXPECT_EQ(m_app->state(), QProcess::Running);
}

} // namespace
