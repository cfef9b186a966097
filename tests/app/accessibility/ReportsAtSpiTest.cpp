#include "AccessibleAppTest.h"

#include <QDate>
#include <QLocale>
#include <QProcess>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

// The reports window heard as a screen reader hears it, with a listener registered for every event before
// the program starts (as Orca is): where the keyboard stays on one control while the arrows move through
// its parts (the open period list, the calendar's days), each part reached is told as the focused object;
// choosing a grouping level tells the level chosen as checked and the one left as no longer checked.

using tavril::testing::AccessibleAppTest;
using tavril::testing::AtSpiEvent;
using Node = tavril::testing::AtSpiNode;
namespace AtSpiState = tavril::testing::AtSpiState;

namespace {

class ReportsAtSpiTest : public AccessibleAppTest {
protected:
    void SetUp() override {
        if (!setUpOnTheBus(true)) {
            return;
        }
        m_app = &m_session.launch(m_environment, QProcess::ForwardedChannels);
        ASSERT_FALSE(HasFatalFailure());
        openReports();
    }

    // The objects told as focused since the events were last cleared ("role: name"), in order.
    QStringList toldFocused() {
        QStringList told;
        for (const AtSpiEvent& event : m_client->events()) {
            if (event.member == QStringLiteral("StateChanged") && event.detail == QStringLiteral("focused") &&
                event.detail1 == 1 && m_root) {
                told << m_client->describe(Node{m_root->service, event.path});
            }
        }
        return told;
    }

    // Waits until an object so described has been told as focused.
    bool toldFocused(const QString& description) {
        return QTest::qWaitFor([&] { return toldFocused().contains(description); }, 5000);
    }

    // The checked values told of the object since the events were last cleared, in order.
    QList<int> toldChecked(const Node& node) const {
        QList<int> told;
        for (const AtSpiEvent& event : m_client->events()) {
            if (event.path == node.path && event.member == QStringLiteral("StateChanged") &&
                event.detail == QStringLiteral("checked")) {
                told << event.detail1;
            }
        }
        return told;
    }

    // Waits for the events of both segments: those told before the program answered the last question
    // are on their way to the client already.
    void toldBoth(const Node& left, const Node& chosen) const {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !toldChecked(left).isEmpty() && !toldChecked(chosen).isEmpty(); }, 5000))
            << m_client->eventLog().toStdString();
    }

    std::optional<Node> focused() { return m_root ? m_client->focused(*m_root) : std::nullopt; }
};

} // namespace

// In the open "Periodo" list the keyboard stays on the list while the arrows move its highlight: each choice
// reached is told as focused. Chosen "Personalizado", the "Desde" field's calendar opens on the period's
// first day, and each day the arrows reach is told by its full date.
TEST_F(ReportsAtSpiTest, TheChoicesOfTheOpenPeriodListAndTheCalendarsDaysAreToldAsReached) {
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(tabTo(QStringLiteral("Periodo"))) << tree().toStdString();
    ASSERT_TRUE(keys({QStringLiteral("space")}));
    ASSERT_TRUE(waitFor(QStringLiteral("menu item"), QStringLiteral("Semana pasada")))
        << tree().toStdString();
    m_client->clearEvents();
    ASSERT_TRUE(keys({QStringLiteral("Down")}));
    EXPECT_TRUE(toldFocused(QStringLiteral("menu item: Semana pasada")))
        << toldFocused().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down")}));
    EXPECT_TRUE(toldFocused(QStringLiteral("menu item: Personalizado")))
        << toldFocused().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(keys({QStringLiteral("Return")}));

    ASSERT_TRUE(tabTo(QStringLiteral("Desde "))) << tree().toStdString();
    const auto field = focused();
    ASSERT_TRUE(field);
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    const QDate first = spanish.toDate(m_client->name(*field).mid(6), QLocale::ShortFormat).addYears(100);
    ASSERT_TRUE(first.isValid()) << m_client->name(*field).toStdString();
    m_client->clearEvents();
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    EXPECT_TRUE(toldFocused(QStringLiteral("push button: ") + spanish.toString(first, QLocale::LongFormat)))
        << toldFocused().join(QLatin1Char('\n')).toStdString();
    for (const auto& [key, days] :
         {std::pair{QStringLiteral("Right"), 1}, std::pair{QStringLiteral("Down"), 8},
          std::pair{QStringLiteral("Left"), 7}}) {
        SCOPED_TRACE(key.toStdString());
        m_client->clearEvents();
        ASSERT_TRUE(keys({key}));
        EXPECT_TRUE(toldFocused(QStringLiteral("push button: ") +
                                spanish.toString(first.addDays(days), QLocale::LongFormat)))
            << toldFocused().join(QLatin1Char('\n')).toStdString();
    }
    ASSERT_TRUE(keys({QStringLiteral("Escape")}));
}

// A grouping level chosen from the keyboard (the arrows, then Space) and through the accessibility bus (a
// segment's "Toggle"): the level chosen is told checked, and the one left is told unchecked, never checked,
// and reads so after.
TEST_F(ReportsAtSpiTest, ChoosingAGroupingLevelTellsTheLevelLeftAsUnchecked) {
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(tabTo(QStringLiteral("Periodo"))) << tree().toStdString();
    ASSERT_TRUE(keys({QStringLiteral("Tab")}));
    const auto chosen = focused();
    ASSERT_TRUE(chosen) << tree().toStdString();
    ASSERT_EQ(m_client->roleName(*chosen), QStringLiteral("check box"))
        << m_client->describe(chosen).toStdString();
    ASSERT_TRUE(m_client->hasState(*chosen, AtSpiState::Checked));

    // Right, then Space; or Left where the level chosen is the last.
    m_client->clearEvents();
    ASSERT_TRUE(keys({QStringLiteral("Right")}));
    auto next = focused();
    if (!next || *next == *chosen) {
        ASSERT_TRUE(keys({QStringLiteral("Left")}));
        next = focused();
    }
    ASSERT_TRUE(next && *next != *chosen) << tree().toStdString();
    ASSERT_FALSE(m_client->hasState(*next, AtSpiState::Checked));
    ASSERT_TRUE(keys({QStringLiteral("space")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_client->hasState(*next, AtSpiState::Checked); }, 5000));
    EXPECT_FALSE(m_client->hasState(*chosen, AtSpiState::Checked));
    toldBoth(*chosen, *next);
    EXPECT_EQ(toldChecked(*chosen), QList<int>{0}) << m_client->eventLog().toStdString();
    EXPECT_EQ(toldChecked(*next), QList<int>{1}) << m_client->eventLog().toStdString();

    // Back to the first level through the bus.
    m_client->clearEvents();
    ASSERT_TRUE(m_client->doAction(*chosen, QStringLiteral("Toggle")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_client->hasState(*chosen, AtSpiState::Checked); }, 5000));
    EXPECT_FALSE(m_client->hasState(*next, AtSpiState::Checked));
    toldBoth(*next, *chosen);
    EXPECT_EQ(toldChecked(*next), QList<int>{0}) << m_client->eventLog().toStdString();
    EXPECT_EQ(toldChecked(*chosen), QList<int>{1}) << m_client->eventLog().toStdString();
}
