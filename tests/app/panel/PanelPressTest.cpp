#include "PanelWindowFixture.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

// Every control of the main panel pressed as a screen reader presses it (the accessibility layer's "Press")
// and with the key a user presses on it: either way the keyboard ends on the same control, one on show, or
// the panel has closed. Qt Quick otherwise leaves the keyboard on an item the press took away, where nothing
// is read and typing goes nowhere.

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

// The key on the control; a screen reader's press on it once the keyboard is there; a screen reader's press
// while the keyboard stays where the panel put it.
enum class Way { key, screenReader, screenReaderElsewhere };

struct PressCase {
    const char* name;
    // What the panel shows before it opens (a running task, environments, hidden tasks).
    void (*arrange)(PanelWindowTest&);
    // What the user does once it is open, before the press (a question asked).
    void (*prepare)(PanelWindowTest&);
    // The control pressed, and the key that presses it once the keyboard is on it.
    const char* control;
    Qt::Key key;
    // The control that holds the keyboard after the press; empty: the panel has closed.
    const char* lands;
    // Where it is when a screen reader presses the control while the keyboard is elsewhere (in the search
    // field), if not there.
    const char* landsFromElsewhere = nullptr;
};

void PrintTo(const PressCase& c, std::ostream* out) {
    *out << c.name;
}

void nothing(PanelWindowTest&) {}

void runningLocal(PanelWindowTest& t) {
    t.rig.run(localTask("a", "Alfa"), t.rig.clock.now().addSecs(-120));
}

void runningClickUp(PanelWindowTest& t) {
    t.rig.run(clickUpTask("cu", "Alfa"), t.rig.clock.now().addSecs(-120));
}

void twoEnvironments(PanelWindowTest& t) {
    t.rig.accounts.add(QStringLiteral("Trabajo"));
    t.rig.accounts.add(QStringLiteral("Casa"));
}

void aHiddenTask(PanelWindowTest& t) {
    t.rig.repo.taskList = {localTask("a", "Alfa"), localTask("b", "Beta")};
    emit t.rig.repo.changed();
    t.rig.hidden.hide(localTask("b", "Beta"));
}

void twoTasks(PanelWindowTest& t) {
    t.rig.repo.taskList = {localTask("a", "Alfa"), localTask("b", "Beta")};
    emit t.rig.repo.changed();
}

void search(PanelWindowTest& t) {
    typeText(t.panelWindow(), QStringLiteral("a"));
    t.settle();
}

void askDiscard(PanelWindowTest& t) {
    clickItem(t.find(QStringLiteral("headerDiscard")));
    t.settle();
}

const PressCase kCases[] = {
    {"Completar", runningClickUp, nothing, "headerComplete", Qt::Key_Space, ""},
    {"Descartar", runningLocal, nothing, "headerDiscard", Qt::Key_Space, "discardCancel"},
    {"DescartarCancelar", runningLocal, askDiscard, "discardCancel", Qt::Key_Space, "searchField"},
    {"DescartarConfirmar", runningLocal, askDiscard, "discardConfirm", Qt::Key_Space, ""},
    {"Desde", runningLocal, nothing, "headerStartButton", Qt::Key_Space, "startTimeField"},
    {"VerEnClickUp", runningClickUp, nothing, "headerInfo", Qt::Key_Space, ""},
    {"Entorno", twoEnvironments, nothing, "accountChip-Casa", Qt::Key_Space, "accountChip-Casa",
     "searchField"},
    {"Ocultas", aHiddenTask, nothing, "footerHidden", Qt::Key_Space, "hiddenTasksPage"},
    {"Informes", nothing, nothing, "footerReports", Qt::Key_Space, ""},
    {"Ajustes", nothing, nothing, "footerSettings", Qt::Key_Space, ""},
    {"Fila", twoTasks, search, "row-t-search-b", Qt::Key_Return, ""},
};

// The control's own accessible object, or the first one inside it, that a screen reader can press (a row is
// read through the line it draws).
QAccessibleInterface* pressable(QQuickItem* control) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    if (accessible && accessible->actionInterface() &&
        accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())) {
        return accessible;
    }
    for (QQuickItem* child : control->childItems()) {
        if (QAccessibleInterface* inside = pressable(child)) {
            return inside;
        }
    }
    return nullptr;
}

class PanelPressTest : public PanelWindowTest,
                       public ::testing::WithParamInterface<std::tuple<PressCase, Way>> {
protected:
    // The nearest named item that holds the keyboard, or what says it has none.
    QString keyboardHolder() {
        if (!panel().isVisible()) {
            return QString();
        }
        QQuickItem* item = panelWindow()->activeFocusItem();
        if (!item || !item->isVisible()) {
            return QStringLiteral("(nothing on show)");
        }
        while (item && item->objectName().isEmpty()) {
            item = item->parentItem();
        }
        return item ? item->objectName() : QStringLiteral("(an unnamed item)");
    }
};

TEST_P(PanelPressTest, TheKeyboardEndsOnAControlOnShow) {
    const auto& [c, way] = GetParam();
    c.arrange(*this);
    open();
    c.prepare(*this);
    QQuickItem* control = find(QString::fromLatin1(c.control));
    ASSERT_TRUE(control);
    if (QString::fromLatin1(c.control).startsWith(QStringLiteral("row-"))) {
        // A row is reached with the arrows from the search field, which keeps the keyboard.
        for (int i = 0; i < 10 && !control->property("selected").toBool(); ++i) {
            pressKey(panelWindow(), Qt::Key_Down);
        }
        ASSERT_TRUE(control->property("selected").toBool());
    } else if (way != Way::screenReaderElsewhere) {
        for (int i = 0; i < 30 && !control->hasActiveFocus(); ++i) {
            pressKey(panelWindow(), Qt::Key_Tab);
        }
        ASSERT_TRUE(control->hasActiveFocus());
    }
    if (way == Way::key) {
        pressKey(panelWindow(), c.key);
    } else {
        QAccessibleInterface* accessible = pressable(control);
        ASSERT_TRUE(accessible);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    settle();
    EXPECT_EQ(keyboardHolder(), QString::fromLatin1(way == Way::screenReaderElsewhere && c.landsFromElsewhere
                                                        ? c.landsFromElsewhere
                                                        : c.lands));
}

INSTANTIATE_TEST_SUITE_P(Controls, PanelPressTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Way::key, Way::screenReader,
                                                              Way::screenReaderElsewhere)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Way::key ? "ByKey"
                                     : std::get<1>(info.param) == Way::screenReader
                                         ? "ByScreenReader"
                                         : "ByScreenReaderElsewhere");
                         });

} // namespace
