/*
 * Drives the shared QML controls through QAccessible and checks what reaches the small scenes they
 * sit in. Each test builds its scene with load(), which also switches accessibility on, sends
 * presses and toggles through act(), and reads back the properties that the scene's signal
 * handlers write. A request that is accepted but raises no signal therefore fails the test. The
 * active flag belongs to the whole process, so it is switched off again after each test.
 */
#include "QuickTestSupport.h"
#include "platform/DisabledStateAccessibility.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using tavril::testing::QuickTest;

namespace {

// The shared controls, asked as an assistive tool asks through the accessibility layer (the same requests the
// accessibility bus hands over), do what a click does, and nothing while disabled.
class SharedControlsTest : public QuickTest {
protected:
    // Switched off before the base fixture tears down, so that neither that teardown nor the next
    // test runs with accessibility still active.
    void TearDown() override {
        QAccessible::setActive(false);
        QuickTest::TearDown();
    }

    // Loads the QML and tells the loaded controls that an assistive tool is listening, as the bus does.
    QQuickItem* load(const QByteArray& qml) {
        // Comes before the scene is loaded, so that it is in place before any control is asked for
        // its accessible interface. A scene that fails to load is left to the caller, which
        // asserts the root and prints the host's errors.
        tavril::reportDisabledControls();
        QQuickItem* root = host().load("import QtQuick\nimport Tavrilon\n" + qml);
        QAccessible::setActive(true);
        return root;
    }

    // True means only that the control listed the action and was asked to do it; the effect has to
    // be read from the scene. False covers a control with no accessible interface, with no action
    // interface, or without this action, so the calls on disabled controls ignore the result.
    static bool act(QObject* control, const QString& action) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        if (!accessible || !accessible->actionInterface() ||
            !accessible->actionInterface()->actionNames().contains(action)) {
            return false;
        }
        accessible->actionInterface()->doAction(action);
        return true;
    }
};

TEST_F(SharedControlsTest, EveryButtonPressedThroughTheAccessibilityLayerIsClickedOnceUnlessDisabled) {
    const QString press = QAccessibleActionInterface::pressAction();
    for (const char* type : {"BorderedButton", "ProminentButton", "FlatButton", "PlainButton", "FooterButton",
                             "RowActionButton"}) {
        SCOPED_TRACE(type);
        // Both buttons feed one counter with different amounts: 1 from the enabled one, 100 from
        // the disabled one. A doubled click would leave 2 and a click on the disabled button 101,
        // so the number tells which of them went wrong.
        QQuickItem* root =
            load(QByteArray("Item {\n width: 200; height: 60\n property int clicks: 0\n") + type +
                 " { objectName: \"control\"; text: \"Pulsar\"; onClicked: parent.clicks++ }\n" + type +
                 " { objectName: \"off\"; y: 30; enabled: false; onClicked: parent.clicks += 100 }\n}");
        ASSERT_TRUE(root) << host().errors().toStdString();
        ASSERT_TRUE(act(item(QStringLiteral("control")), press));
        EXPECT_EQ(root->property("clicks").toInt(), 1);
        act(item(QStringLiteral("off")), press);
        EXPECT_EQ(root->property("clicks").toInt(), 1);
        // A greyed control reads as disabled, and as enabled again once it is.
        QAccessibleInterface* off = QAccessible::queryAccessibleInterface(item(QStringLiteral("off")));
        EXPECT_TRUE(off->state().disabled);
        EXPECT_FALSE(
            QAccessible::queryAccessibleInterface(item(QStringLiteral("control")))->state().disabled);
        item(QStringLiteral("off"))->setEnabled(true);
        EXPECT_FALSE(off->state().disabled);
        // The next type starts afresh: load() activates accessibility again, and the old scene
        // must be gone because the new one reuses the names "control" and "off".
        QAccessible::setActive(false);
        host().clear();
    }
}

TEST_F(SharedControlsTest, ASwitchToggledOrPressedThroughTheAccessibilityLayerReportsTheValueLikeAClick) {
    QQuickItem* root =
        load("Item {\n width: 300; height: 40\n property var chosen: []\n"
             "SettingsToggle { objectName: \"row\"; width: 300; label: \"Mostrar los segundos\"; "
             "checked: true; onToggled: on => parent.chosen = parent.chosen.concat([on]) }\n}");
    ASSERT_TRUE(root) << host().errors().toStdString();
    QQuickItem* toggle = item(QStringLiteral("rowSwitch"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(toggle)->text(QAccessible::Name),
              QStringLiteral("Mostrar los segundos"));

    ASSERT_TRUE(act(toggle, QAccessibleActionInterface::toggleAction()));
    EXPECT_EQ(root->property("chosen").toList(), QVariantList({false}));
    // The row's owner did not store it (its `checked` stays true): the switch shows what is stored.
    EXPECT_TRUE(toggle->property("checked").toBool());

    // The press reports false a second time because `checked` still reads true. A switch that had
    // flipped itself would report true here and leave {false, true}.
    ASSERT_TRUE(act(toggle, QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(root->property("chosen").toList(), QVariantList({false, false}));

    toggle->setEnabled(false);
    act(toggle, QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(root->property("chosen").toList().size(), 2);
}

TEST_F(SharedControlsTest, ATaskRowReadsAsItsTaskClientAndDueLabelAndActivatesWhenPressed) {
    QQuickItem* root =
        load("TaskRow {\n width: 360\n property int activations: 0\n name: \"Revisar facturas\"\n"
             "clientName: \"Acme\"\n dueText: \"Mañana\"\n onActivated: activations++\n}");
    ASSERT_TRUE(root) << host().errors().toStdString();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(root);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::ListItem);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Revisar facturas, Acme, Mañana"));
    ASSERT_TRUE(act(root, QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(root->property("activations").toInt(), 1);

    // The interface obtained earlier is asked again, so the name has to follow the row's present
    // properties; an empty due label also takes its comma with it.
    root->setProperty("dueText", QString());
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Revisar facturas, Acme"));
}

} // namespace

TEST_F(SharedControlsTest, APickerOpensAndTakesAChoicePressedThroughTheAccessibilityLayerLikeAClick) {
    QQuickItem* root =
        load("Item {\n width: 300; height: 300\n property var picked: []\n"
             "DropDown { objectName: \"picker\"; width: 200; model: [\"Espacio\", \"Carpeta\", \"Lista\"]; "
             "onActivated: index => parent.picked = parent.picked.concat([index]) }\n}");
    ASSERT_TRUE(root) << host().errors().toStdString();
    QQuickItem* picker = item(QStringLiteral("picker"));
    ASSERT_TRUE(picker);
    QObject* popup = picker->property("popup").value<QObject*>();
    ASSERT_TRUE(popup);

    const QString press = QAccessibleActionInterface::pressAction();
    ASSERT_TRUE(act(picker, press));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }));

    // The choices, as the popup lists them: pressing the third picks it, as a click would.
    QQuickItem* list = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(list);
    QQuickItem* third = nullptr;
    // Two content items are crossed: the popup's is the list, and the list's own is the parent of
    // the choices.
    for (QQuickItem* choice : list->property("contentItem").value<QQuickItem*>()->childItems()) {
        if (choice->property("text").toString() == QStringLiteral("Lista")) {
            third = choice;
        }
    }
    ASSERT_TRUE(third);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(third)->text(QAccessible::Name), QStringLiteral("Lista"));
    ASSERT_TRUE(act(third, press));
    // Indexes count from zero, so "Lista", the third choice, is reported as 2.
    EXPECT_EQ(root->property("picked").toList(), QVariantList({2}));
    EXPECT_EQ(picker->property("currentIndex").toInt(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }));

    // Greyed, it opens for nobody.
    picker->setEnabled(false);
    act(picker, press);
    EXPECT_FALSE(popup->property("visible").toBool());
}
