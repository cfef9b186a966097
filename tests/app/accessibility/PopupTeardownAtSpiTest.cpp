#include "AccessibleAppTest.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

// The popups of the real program (drop-down lists, calendars, menus) opened and closed with the keyboard
// while a screen reader listens to every event on the accessibility bus, as Orca does: what a listener
// changes is what Qt tells it and when, so taking down a window part whose list was opened must not depend
// on the order Qt's accessibility cache and the items go in.

using tavril::testing::AccessibleAppTest;
using tavril::testing::AtSpiClient;
using Node = tavril::testing::AtSpiNode;
namespace AtSpiState = tavril::testing::AtSpiState;

namespace {

QString isoSeconds(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

class PopupTeardownAtSpiTest : public AccessibleAppTest {
protected:
    void SetUp() override {
        // A screen reader is up before the program: every kind of event is asked for.
        if (!setUpOnTheBus(true)) {
            return;
        }

        // Two closed entries of today, of two local tasks, so the reports list rows and the editor's task
        // list has choices.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(m_home.writeData(
            QStringLiteral("entries.json"),
            QStringLiteral(R"([{"end":"%1","id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","origin":"menuBar",)"
                           R"("start":"%2","task":{"id":"local-1","location":{},"name":"Revisar facturas",)"
                           R"("source":"local"}},)"
                           R"({"end":"%3","id":"7A9619FF-8B86-4011-B42D-00C04FC964FF","origin":"menuBar",)"
                           R"("start":"%4","task":{"id":"local-2","location":{},"name":"Preparar informe",)"
                           R"("source":"local"}}])")
                .arg(isoSeconds(now.addSecs(-3600)), isoSeconds(now.addSecs(-5400)),
                     isoSeconds(now.addSecs(-600)), isoSeconds(now.addSecs(-1800)))
                .toUtf8()));
        m_app = &m_session.launch(m_environment, QProcess::ForwardedChannels);
        ASSERT_FALSE(HasFatalFailure());
    }

    // The reports window from the panel, with the keys a user presses, and the keyboard on the list's second
    // entry, the older one ("Revisar facturas").
    void openReportsOnAnEntry() {
        openReports();
        ASSERT_FALSE(HasFatalFailure());
        // Period, level, "Añadir registro", "Exportar CSV", the legend, the chart, then the entries.
        ASSERT_TRUE(keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                          QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                          QStringLiteral("Tab"), QStringLiteral("Down")}));
        ASSERT_TRUE(waitFor([&](const Node& node) {
            return m_client->roleName(node) == QStringLiteral("list item") &&
                   m_client->name(node).startsWith(QStringLiteral("Revisar facturas, ")) &&
                   m_client->hasState(node, AtSpiState::Focused);
        })) << tree().toStdString();
    }

    // The editor opened on that entry.
    void openEditorOnAnEntry() {
        openReportsOnAnEntry();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(keys({QStringLiteral("Return")}));
        ASSERT_TRUE(waitFor(QStringLiteral("dialog"), QStringLiteral("Editar registro")))
            << tree().toStdString();
    }

    // The program is still there once what it was asked to take down has gone from the tree: it still runs
    // after the deferred deletions of the event loop, and answers on the accessibility bus.
    void expectAlive(const QString& goneRole, const QString& goneName) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !waitFor(goneRole, goneName, 0); }, 10000))
            << tree().toStdString();
        EXPECT_FALSE(QTest::qWaitFor([&] { return m_app->state() != QProcess::Running; }, 1500))
            << "the program ended, status " << m_app->exitCode();
        ASSERT_EQ(m_app->state(), QProcess::Running);
        m_root.reset();
        EXPECT_TRUE(m_client->application(QStringLiteral("Tavrilon")));
    }

    // The editor's task list is open: its choices are on show.
    bool taskListShown() {
        return waitFor([&](const Node& node) {
                   return m_client->roleName(node) == QStringLiteral("menu item") &&
                          m_client->name(node).startsWith(QStringLiteral("Revisar facturas — "));
               })
            .has_value();
    }

    QJsonArray storedEntries() const {
        QFile file(m_home.dataFolder() + QStringLiteral("/entries.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array()
                                              : QJsonArray();
    }
};

} // namespace

// A task picked from the editor's "Tarea" list and the entry saved with "Guardar": the edit is stored and the
// program runs on.
TEST_F(PopupTeardownAtSpiTest, ATaskPickedFromTheEditorsListAndSavedLeavesTheProgramRunning) {
    openEditorOnAnEntry();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(tabTo(QStringLiteral("Tarea"))) << tree().toStdString();
    ASSERT_TRUE(keys({QStringLiteral("space")}));
    ASSERT_TRUE(taskListShown()) << tree().toStdString();
    // "Revisar facturas" is the second of the recent tasks: the one above is "Preparar informe".
    ASSERT_TRUE(keys({QStringLiteral("Up"), QStringLiteral("Return")}));
    ASSERT_TRUE(tabTo(QStringLiteral("Guardar"))) << tree().toStdString();
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    expectAlive(QStringLiteral("dialog"), QStringLiteral("Editar registro"));
    QStringList tasks;
    for (const QJsonValue& entry : storedEntries()) {
        tasks << entry[QStringLiteral("task")][QStringLiteral("name")].toString();
    }
    EXPECT_EQ(tasks, QStringList(2, QStringLiteral("Preparar informe")));
}

namespace {

// A popup opened with the keyboard and closed, then what holds it taken down.
struct PopupCase {
    const char* name;
    // Where it is: the first run's settings, the reports window (the keyboard on an entry) or the entry
    // editor.
    enum class Place { settings, reports, editor } place;
    // The control that opens it, by the start of its name (none: the entry the keyboard is on), and the key.
    QString opener;
    QString openKey;
    // Something on show once it is open: a role and the start of a name.
    QString shownRole;
    QString shownName;
    // What closes it and then what holds it, and what then leaves the tree.
    QStringList closingKeys;
    QString goneRole;
    QString goneName;
};

void PrintTo(const PopupCase& c, std::ostream* out) {
    *out << c.name;
}

const QStringList kEscapeTwice = {QStringLiteral("Escape"), QStringLiteral("Escape")};
const QStringList kEscapeThenClose = {QStringLiteral("Escape"), QStringLiteral("ctrl+w")};

const PopupCase kPopups[] = {
    {"EditorTaskList", PopupCase::Place::editor, QStringLiteral("Tarea"), QStringLiteral("space"),
     QStringLiteral("menu item"), QStringLiteral("Revisar facturas — "), kEscapeTwice,
     QStringLiteral("dialog"), QStringLiteral("Editar registro")},
    {"EditorStartCalendar", PopupCase::Place::editor, QStringLiteral("Inicio "), QStringLiteral("space"),
     QStringLiteral("dialog"), QStringLiteral("Elegir fecha de inicio"), kEscapeTwice,
     QStringLiteral("dialog"), QStringLiteral("Editar registro")},
    {"EditorEndCalendar", PopupCase::Place::editor, QStringLiteral("Fin "), QStringLiteral("space"),
     QStringLiteral("dialog"), QStringLiteral("Elegir fecha de fin"), kEscapeTwice, QStringLiteral("dialog"),
     QStringLiteral("Editar registro")},
    {"ReportsPeriodList", PopupCase::Place::reports, QStringLiteral("Periodo"), QStringLiteral("space"),
     QStringLiteral("menu item"), QStringLiteral("Semana pasada"), kEscapeThenClose,
     QStringLiteral("push button"), QStringLiteral("Añadir registro")},
    {"EntryMenu", PopupCase::Place::reports, QString(), QStringLiteral("shift+F10"),
     QStringLiteral("menu item"), QStringLiteral("Editar…"), kEscapeThenClose, QStringLiteral("push button"),
     QStringLiteral("Añadir registro")},
    {"SettingsPollList", PopupCase::Place::settings, QStringLiteral("Comprobar cada"),
     QStringLiteral("space"), QStringLiteral("menu item"), QString(), kEscapeThenClose,
     QStringLiteral("push button"), QStringLiteral("Añadir entorno")},
    {"SettingsClientLevelList", PopupCase::Place::settings, QStringLiteral("Cliente / proyecto es la"),
     QStringLiteral("space"), QStringLiteral("menu item"), QString(), kEscapeThenClose,
     QStringLiteral("push button"), QStringLiteral("Añadir entorno")},
};

class PopupTeardownCases : public PopupTeardownAtSpiTest, public ::testing::WithParamInterface<PopupCase> {};

} // namespace

// Each popup opened with the keyboard and closed, then the sheet or the window that holds it closed: the
// program runs on.
TEST_P(PopupTeardownCases, WhatHeldAnOpenedPopupTakenDownLeavesTheProgramRunning) {
    const PopupCase& c = GetParam();
    switch (c.place) {
    case PopupCase::Place::settings:
        waitForSettings();
        break;
    case PopupCase::Place::reports:
        openReportsOnAnEntry();
        break;
    case PopupCase::Place::editor:
        openEditorOnAnEntry();
        break;
    }
    ASSERT_FALSE(HasFatalFailure());
    if (!c.opener.isEmpty()) {
        ASSERT_TRUE(tabTo(c.opener)) << tree().toStdString();
    }
    ASSERT_TRUE(keys({c.openKey}));
    ASSERT_TRUE(waitFor([&](const Node& node) {
        return m_client->roleName(node) == c.shownRole && m_client->name(node).startsWith(c.shownName);
    })) << tree().toStdString();
    ASSERT_TRUE(keys(c.closingKeys));
    expectAlive(c.goneRole, c.goneName);
}

INSTANTIATE_TEST_SUITE_P(Popups, PopupTeardownCases, ::testing::ValuesIn(kPopups),
                         [](const ::testing::TestParamInfo<PopupCase>& info) {
                             return std::string(info.param.name);
                         });
