/*
 * Hovers over controls of the main panel and compares the help text that comes up with the exact
 * Spanish wording. The first test puts the rig into one state in which the footer warning, the
 * hidden-tasks entry, the account badge and the running-task buttons can all be found, then opens
 * the panel and walks a table of item names. The second loads a single task row by its type name
 * and hovers over its hidden mark.
 */
#include "HelpTexts.h"
#include "PanelWindowFixture.h"
#include "features/design/Design.h"

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

struct PanelHelpTest : PanelWindowTest {
    void SetUp() override {
        // The delay is a static setting shared by the whole process, so it is zeroed before the
        // window is built and put back to 600 after the window is gone; otherwise later tests
        // would inherit it.
        DesignStyle::setHelpDelay(0);
        PanelWindowTest::SetUp();
    }
    void TearDown() override {
        PanelWindowTest::TearDown();
        DesignStyle::setHelpDelay(600);
    }
    void twoEnvironments() {
        work = rig.accounts.add(QStringLiteral("Trabajo"));
        home = rig.accounts.add(QStringLiteral("Casa"));
    }
    ClickUpAccount work;
    ClickUpAccount home;
};

TEST_F(PanelHelpTest, HoveringTheFooterAndTheHeaderShowsTheirHelp) {
    twoEnvironments();
    // The running task belongs to the other environment, work, which is why the badge names
    // Trabajo.
    rig.accounts.setActive(home.id);
    TaskRef task = clickUpTask(QStringLiteral("a"), QStringLiteral("Alfa"), work.id);
    rig.repo.taskList = {task, localTask(QStringLiteral("b"), QStringLiteral("Beta"))};
    rig.repo.error = QStringLiteral("El token de ClickUp no es válido.");
    emit rig.repo.changed();
    rig.hidden.hide(localTask(QStringLiteral("b"), QStringLiteral("Beta")));
    rig.run(task, rig.clock.now());
    open();

    const struct {
        const char* item;
        QString help;
    } cases[] = {
        {"footerWarning", QStringLiteral("El token de ClickUp no es válido.")},
        {"footerHidden", QStringLiteral("Tareas ocultas hoy")},
        {"footerSettings", QStringLiteral("Ajustes (Ctrl+,)")},
        {"headerAccountBadge", QStringLiteral("La tarea en marcha es de otro entorno: Trabajo")},
        {"headerStartButton", QStringLiteral("Cambiar la hora de inicio")},
        {"headerStop", QStringLiteral("Parar el contador y guardar el tiempo (Ctrl+.)")},
        {"headerInfo", QStringLiteral("Ver la tarea en ClickUp")},
    };
    for (const auto& c : cases) {
        QQuickItem* item = find(QString::fromLatin1(c.item));
        // Stops at the first missing item, because hovering needs a real one; a wrong text lets
        // the loop go on.
        ASSERT_TRUE(item) << c.item;
        EXPECT_EQ(hoverForHelp(item), c.help) << c.item;
    }
    EXPECT_FALSE(grabToPng(panelWindow(), QStringLiteral("panel-help")).isEmpty());
}

TEST_F(PanelHelpTest, AHiddenTaskMarkSaysItIsHiddenToday) {
    QQuickItem* row =
        host().loadType(QStringLiteral("TaskRow"), {{QStringLiteral("name"), QStringLiteral("Beta")},
                                                    {QStringLiteral("clientName"), QStringLiteral("Cliente")},
                                                    {QStringLiteral("isHidden"), true},
                                                    {QStringLiteral("width"), 340}});
    ASSERT_TRUE(row) << host().errors().toStdString();
    QQuickItem* mark = findItem(row, QStringLiteral("taskRowHiddenMark"));
    ASSERT_TRUE(mark && mark->isVisible());
    EXPECT_EQ(hoverForHelp(mark), QStringLiteral("Oculta hoy"));
}

} // namespace
