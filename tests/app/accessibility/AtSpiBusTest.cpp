#include "AccessibleAppTest.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

using tavril::testing::AccessibleAppTest;
using tavril::testing::AtSpiClient;
using Node = tavril::testing::AtSpiNode;
namespace AtSpiState = tavril::testing::AtSpiState;

namespace {

QString isoSeconds(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

} // namespace

// The real program under a private X server and D-Bus session, with the desktop's accessibility bus brought
// up by its own launcher: everything the test does, it does as a screen reader would, over that bus.
class AtSpiBusTest : public AccessibleAppTest {
protected:
    void SetUp() override {
        m_search = Search::everything;
        if (!setUpOnTheBus(false)) {
            return;
        }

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
    }

    QProcess& launch() { return m_session.launch(m_environment, QProcess::ForwardedChannels); }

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
                    found = m_client->find(*m_root, [&](const Node& node) {
                        return m_client->roleName(node) == role && accept(m_client->name(node));
                    });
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
    // Every control on show has a name to be called by.
    void expectEveryShownControlNamed() {
        const QStringList controls = {QStringLiteral("push button"),   QStringLiteral("check box"),
                                      QStringLiteral("toggle button"), QStringLiteral("combo box"),
                                      QStringLiteral("list item"),     QStringLiteral("radio button")};
        ASSERT_TRUE(m_root);
        const auto unnamed = m_client->find(*m_root, [&](const Node& node) {
            return m_client->name(node).isEmpty() && controls.contains(m_client->roleName(node)) &&
                   m_client->hasState(node, AtSpiState::Showing);
        });
        EXPECT_FALSE(unnamed) << (unnamed ? m_client->roleName(*unnamed).toStdString() : std::string())
                              << "\n"
                              << tree().toStdString();
    }
};

TEST_F(AtSpiBusTest, ButtonsPressSwitchesStoreAndRowsAndFiguresReadByName) {
    launch();
    ASSERT_FALSE(HasFatalFailure());

    // The first run opens the settings: "Añadir entorno" pressed over the bus stores an environment.
    const auto add = waitFor(QStringLiteral("push button"), QStringLiteral("Añadir entorno"));
    ASSERT_TRUE(add) << tree().toStdString();
    EXPECT_FALSE(defaults().contains(QStringLiteral("clickup.accounts")));
    EXPECT_TRUE(m_client->hasState(*add, AtSpiState::Enabled));
    EXPECT_TRUE(m_client->hasState(*add, AtSpiState::Sensitive));
    ASSERT_TRUE(m_client->doAction(*add, QStringLiteral("Press")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !defaults().value(QStringLiteral("clickup.accounts")).toArray().isEmpty(); }, 5000));
    EXPECT_EQ(defaults().value(QStringLiteral("clickup.accounts")).toArray().first().toObject().value("name"),
              QStringLiteral("ClickUp"));

    // The new environment's editor has no token yet: its greyed "Conectar" reads as disabled.
    const auto connect = waitFor(QStringLiteral("push button"), QStringLiteral("Conectar"), 5000);
    ASSERT_TRUE(connect) << tree().toStdString();
    EXPECT_FALSE(m_client->hasState(*connect, AtSpiState::Enabled));
    EXPECT_FALSE(m_client->hasState(*connect, AtSpiState::Sensitive));

    // A switch toggled over the bus shows its new state and is stored.
    const auto follow =
        waitFor(QStringLiteral("check box"), QStringLiteral("Seguir los temporizadores de ClickUp"));
    ASSERT_TRUE(follow) << tree().toStdString();
    EXPECT_TRUE(m_client->hasState(*follow, AtSpiState::Checked));
    ASSERT_TRUE(m_client->doAction(*follow, QStringLiteral("Toggle")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return defaults().value(QStringLiteral("clickup.followTimers")) == QJsonValue(false); }, 5000));
    EXPECT_FALSE(m_client->hasState(*follow, AtSpiState::Checked));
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
    QProcess& second = launch();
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

// What a screen reader hears as things come and as the keyboard moves where the focus stays put: Qt 6.4 has
// no announcement event, so a reminder bubble (a notification) and the panel's discard question (an alert)
// are told as coming on screen ("showing"); the row the arrows reach in the panel's list, while the keyboard
// stays in the search field, is told as the focused object; a choice picked in "Periodo" is told as the
// picker's new description.
TEST_F(AtSpiBusTest, TheBubbleTheDiscardQuestionTheRowsTheArrowsReachAndAPickedPeriodAreHeard) {
    launch();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(m_client->listen());
    // Was something told of this object: the state (detail) set (1) or the property changed?
    auto told = [&](const Node& node, const QString& member, const QString& detail) {
        for (const tavril::testing::AtSpiEvent& event : m_client->events()) {
            if (event.path == node.path && event.member == member && event.detail == detail &&
                (member != QStringLiteral("StateChanged") || event.detail1 == 1)) {
                return true;
            }
        }
        return false;
    };

    // The first run opens the settings; a reminder asked for there comes as a notification, read out.
    const auto reminders = waitFor(QStringLiteral("list item"), QStringLiteral("Recordatorios"));
    ASSERT_TRUE(reminders) << tree().toStdString();
    ASSERT_TRUE(m_client->press(*reminders));
    const auto test = waitFor(QStringLiteral("push button"), QStringLiteral("Mostrar un recordatorio ahora"));
    ASSERT_TRUE(test) << tree().toStdString();
    m_client->clearEvents();
    ASSERT_TRUE(m_client->press(*test));
    const auto bubble =
        waitFor(QStringLiteral("notification"), [](const QString& name) { return !name.isEmpty(); });
    ASSERT_TRUE(bubble) << tree().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return told(*bubble, QStringLiteral("StateChanged"), QStringLiteral("showing")); }, 5000))
        << m_client->eventLog().toStdString();
    const auto yes = waitFor(QStringLiteral("push button"), QStringLiteral("Sí, sigo"));
    ASSERT_TRUE(yes) << tree().toStdString();
    ASSERT_TRUE(m_client->press(*yes));

    // The panel: the arrows move the selection from the search field, and each row reached is heard.
    QProcess& second = launch();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(second.waitForFinished(10000));
    const auto first = waitFor(QStringLiteral("list item"), [](const QString& name) {
        return name.startsWith(QStringLiteral("Revisar facturas"));
    });
    ASSERT_TRUE(first) << tree().toStdString();
    const auto create = waitFor(QStringLiteral("list item"), QStringLiteral("Nueva tarea…"));
    ASSERT_TRUE(create) << tree().toStdString();
    m_client->clearEvents();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return told(*create, QStringLiteral("StateChanged"), QStringLiteral("focused")); }, 5000))
        << m_client->eventLog().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Up")}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return told(*first, QStringLiteral("StateChanged"), QStringLiteral("focused")); }, 5000))
        << m_client->eventLog().toStdString();

    // The discard question comes as an alert, read out.
    const auto discard = waitFor(QStringLiteral("push button"), QStringLiteral("Descartar"));
    ASSERT_TRUE(discard) << tree().toStdString();
    m_client->clearEvents();
    ASSERT_TRUE(m_client->press(*discard));
    const auto question = waitFor(QStringLiteral("alert message"), [](const QString& name) {
        return name.startsWith(QStringLiteral("¿Descartar ")) &&
               name.endsWith(QStringLiteral(" sin guardarlos?"));
    });
    ASSERT_TRUE(question) << tree().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return told(*question, QStringLiteral("StateChanged"), QStringLiteral("showing")); }, 5000))
        << m_client->eventLog().toStdString();

    // The reports: "Periodo" reads as the choice it shows, and a new choice is told.
    const auto reports = waitFor(QStringLiteral("push button"), QStringLiteral("Informes"));
    ASSERT_TRUE(reports) << tree().toStdString();
    ASSERT_TRUE(m_client->press(*reports));
    const auto period = waitFor(QStringLiteral("combo box"), QStringLiteral("Periodo"));
    ASSERT_TRUE(period) << tree().toStdString();
    EXPECT_EQ(m_client->description(*period), QStringLiteral("Esta semana"));
    ASSERT_TRUE(m_client->press(*period));
    const auto today = waitFor(QStringLiteral("menu item"), QStringLiteral("Hoy"));
    ASSERT_TRUE(today) << tree().toStdString();
    m_client->clearEvents();
    ASSERT_TRUE(m_client->press(*today));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_client->description(*period) == QStringLiteral("Hoy"); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return told(*period, QStringLiteral("PropertyChange"), QStringLiteral("accessible-description"));
        },
        5000))
        << m_client->eventLog().toStdString();

    // A legend row is a switch (Qt tells a checkable button as a check box) that reads checked while its
    // client is chosen.
    const auto legend = waitFor(QStringLiteral("check box"), [](const QString& name) {
        return name.startsWith(QStringLiteral("Sin cliente, "));
    });
    ASSERT_TRUE(legend) << tree().toStdString();
    EXPECT_FALSE(m_client->hasState(*legend, AtSpiState::Checked));
    ASSERT_TRUE(m_client->doAction(*legend, QStringLiteral("Toggle")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_client->hasState(*legend, AtSpiState::Checked); }, 5000));
    // Of the grouping segments, only the one chosen reads checked, never the one just left.
    for (const QString& level :
         {QStringLiteral("Lista"), QStringLiteral("Espacio"), QStringLiteral("Carpeta")}) {
        SCOPED_TRACE(level.toStdString());
        const auto segment = waitFor(QStringLiteral("check box"), level, 5000);
        ASSERT_TRUE(segment) << tree().toStdString();
        ASSERT_TRUE(m_client->doAction(*segment, QStringLiteral("Toggle")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_client->hasState(*segment, AtSpiState::Checked); }, 5000));
        for (const QString& other :
             {QStringLiteral("Lista"), QStringLiteral("Espacio"), QStringLiteral("Carpeta")}) {
            const auto left = waitFor(QStringLiteral("check box"), other, 0);
            ASSERT_TRUE(left) << other.toStdString();
            if (other != level) {
                EXPECT_FALSE(m_client->hasState(*left, AtSpiState::Checked)) << other.toStdString();
            }
        }
    }
}
