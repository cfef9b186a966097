/*
 * Drives the real environments pane in a window with clicks, keys and a fake ClickUp, then
 * compares what the items show with what the presenter, the account store and the keychain hold.
 * Each test prepares its replies, calls start(), then showPane(), and from there finds items by
 * object name. Changes that arrive through the event loop are awaited with qWaitFor before they
 * are checked, with ten seconds allowed where a reply of the fake service is involved. Several
 * tests end by grabbing a picture of the state they reached. The accessibility test also records
 * events in a global list, which its update handler fills while the test runs.
 */
#include "SettingsEnvRig.h"
#include "features/design/Design.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

namespace tavril::testing {
namespace {

// Adds to the shared rig the loading of the pane and two lookups that tolerate a missing item, so
// that they can be polled while the view is still being built.
class EnvironmentsPaneViewTest : public SettingsEnvTest {
protected:
    // Call it after start(): the presenter is read here, once, and handed to the QML as
    // envPresenter. That has to happen before load(), because the pane binds to the name as it is
    // created.
    QQuickItem* showPane() {
        // Laid out at its natural height, as the settings window's scrolling column does.
        host().setContextObject(QStringLiteral("envPresenter"), presenter.get());
        QQuickItem* pane = host().load("import QtQuick\nimport Tavrilon\nItem {\n"
                                       "  EnvironmentsPane { x: 16; y: 12; width: parent.width - 32;"
                                       " presenter: envPresenter }\n}\n");
        // EXPECT and not ASSERT, since ASSERT can only be used in functions that return void.
        EXPECT_NE(pane, nullptr) << host().errors().toStdString();
        // With 592 points of width and a margin of 16 on each side, the pane is 560 wide and ends
        // at x = 576, the edge that the footer check compares with.
        host().resize(QSize(592, 1100));
        EXPECT_TRUE(waitForFrame(window()));
        return pane;
    }

    // The named item after the view settled: present and shown.
    QQuickItem* shownItem(const QString& name) {
        // Null means either absent or hidden, as isVisible() is also false when a parent is
        // hidden. A test that needs to tell the two apart has to use item() directly.
        QQuickItem* found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }

    // A missing item reads as an empty string, so waiting for a text can begin before its item
    // exists.
    QString text(const QString& name) {
        return item(name) ? item(name)->property("text").toString() : QString();
    }
};

TEST_F(EnvironmentsPaneViewTest, AFirstRunAddsAnEnvironmentAndShowsTheTokenFace) {
    start();
    showPane();
    // Only the add button: no row, no editor.
    EXPECT_TRUE(findItems(host().rootItem(), QStringLiteral("accountRow")).isEmpty());
    EXPECT_TRUE(findItems(host().rootItem(), QStringLiteral("environmentEditor")).isEmpty());
    // These two rows are part of the pane from the start and are merely hidden, unlike the account
    // rows above, which do not exist yet.
    EXPECT_EQ(item(QStringLiteral("lastPollRow"))->isVisible(), false);
    EXPECT_EQ(item(QStringLiteral("syncErrorRow"))->isVisible(), false);

    clickItem(item(QStringLiteral("addEnvironmentButton")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return findItems(host().rootItem(), QStringLiteral("accountRow")).size() == 1; }));
    EXPECT_EQ(text(QStringLiteral("rowName")), QStringLiteral("ClickUp"));
    EXPECT_EQ(text(QStringLiteral("rowSubtitle")), QStringLiteral("Sin conectar"));
    EXPECT_TRUE(shownItem(QStringLiteral("rowActive")));
    // The new environment opens by itself: its chevron points down and the token field is shown
    // without a click on the row.
    EXPECT_EQ(item(QStringLiteral("rowChevron"))->property("symbol"), QStringLiteral("chevron-down"));
    ASSERT_TRUE(shownItem(QStringLiteral("tokenField")));
    EXPECT_FALSE(shownItem(QStringLiteral("spacesSection")));
    // The sole environment is already the active one, so there is nothing to switch to.
    EXPECT_FALSE(shownItem(QStringLiteral("useNowButton")));
    EXPECT_FALSE(item(QStringLiteral("connectButton"))->isEnabled());
    EXPECT_EQ(item(QStringLiteral("tokenField"))->property("echoMode").toInt(), 2); // TextInput.Password
    EXPECT_EQ(item(QStringLiteral("tokenField"))->property("placeholderText"), QStringLiteral("pk_…"));

    // The text lacks the "pk_" prefix on purpose, to bring up the warning instead of the character
    // count.
    clickItem(item(QStringLiteral("tokenField")));
    typeText(window(), QStringLiteral("abc123"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItem(QStringLiteral("tokenHint")) != nullptr; }));
    EXPECT_EQ(text(QStringLiteral("tokenHint")),
              QStringLiteral("El token suele empezar por «pk_». Revisa que sea el correcto."));
    // The expected tint is computed from the palette in use, so the check holds under a light and
    // a dark system theme alike.
    EXPECT_EQ(item(QStringLiteral("tokenHint"))->property("color").value<QColor>(),
              Design::textTintOn(Design::Named::orange, QGuiApplication::palette().color(QPalette::Window)));
    // The prefix warning does not block: a token that looks unusual can still be tried.
    EXPECT_TRUE(item(QStringLiteral("connectButton"))->isEnabled());
    // Long footers wrap inside the pane instead of running off its edge.
    for (QQuickItem* footer : findItems(host().rootItem(), QStringLiteral("sectionFooter"))) {
        if (footer->isVisible()) {
            // The right edge is compared in scene coordinates, because footers sit inside nested
            // items and their own x says nothing about the pane's edge.
            EXPECT_LE(footer->mapToScene(QPointF(footer->width(), 0)).x(), 576.0);
            // A text can be painted wider than its item, so the item's edge alone does not prove
            // that it wrapped. The half point allows for fractional text widths.
            EXPECT_LE(footer->property("contentWidth").toReal(), footer->width() + 0.5);
        }
    }
    EXPECT_TRUE(waitForRest(host().rootItem()));
    EXPECT_FALSE(grabToPng(window(), QStringLiteral("settings-environments-not-connected")).isEmpty());
}

TEST_F(EnvironmentsPaneViewTest, PastingAndConnectingShowsTheConnectedFaceWithThePicker) {
    serveClickUp(twoTeams());
    start();
    showPane();
    clickItem(item(QStringLiteral("addEnvironmentButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItem(QStringLiteral("pasteButton")) != nullptr; }));
    // The blanks and the line break must be gone after pasting: "pk_42_ABC" has 9 characters, and
    // the hint would give a larger number if they were kept.
    clipboard = QStringLiteral("  pk_42_ABC\n");
    clickItem(item(QStringLiteral("pasteButton")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return text(QStringLiteral("tokenHint")) == "Token pegado (9 caracteres)"; }));
    EXPECT_EQ(text(QStringLiteral("tokenField")), QStringLiteral("pk_42_ABC"));

    clickItem(item(QStringLiteral("connectButton")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shownItem(QStringLiteral("connectedUser")) != nullptr; }, 10000));
    EXPECT_EQ(text(QStringLiteral("connectedUser")), QStringLiteral("Conectado como ana"));
    EXPECT_EQ(text(QStringLiteral("connectedTeam")), QStringLiteral("Acme"));
    EXPECT_FALSE(shownItem(QStringLiteral("tokenField")));
    // The token left the view once the attempt ended.
    EXPECT_EQ(text(QStringLiteral("tokenField")), QString());
    ASSERT_TRUE(shownItem(QStringLiteral("workspacePicker")));
    // Both workspaces are offered, and the connection has settled on the first without asking.
    EXPECT_EQ(item(QStringLiteral("workspacePicker"))->property("count").toInt(), 2);
    EXPECT_EQ(item(QStringLiteral("workspacePicker"))->property("currentText"), QStringLiteral("Acme"));
    ASSERT_TRUE(shownItem(QStringLiteral("spacesSection")));
    EXPECT_TRUE(item(QStringLiteral("allSpacesSwitch"))->property("checked").toBool());
    EXPECT_TRUE(item(QStringLiteral("onlyMineSwitch"))->property("checked").toBool());
    // The counts and the subtitle are awaited separately, as they may arrive later than the
    // connected face.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return text(QStringLiteral("countsText")) == "2 tareas · 1 listas"; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(QStringLiteral("rowSubtitle")) == "Acme · ana"; }, 10000));
    // The environment was called "ClickUp", a name given by the application, so the workspace name
    // has replaced it.
    EXPECT_EQ(text(QStringLiteral("rowName")), QStringLiteral("Acme"));

    // Choosing the spaces one by one shows a switch per space.
    clickItem(item(QStringLiteral("allSpacesSwitch")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return findItems(host().rootItem(), QStringLiteral("spaceSwitch")).size() == 2; }));
    EXPECT_EQ(findItems(host().rootItem(), QStringLiteral("space")).first()->property("label"),
              QStringLiteral("Diseño"));
    EXPECT_TRUE(waitForRest(host().rootItem()));
    EXPECT_FALSE(grabToPng(window(), QStringLiteral("settings-environments-connected")).isEmpty());
}

// At the narrowest settings window a long user or workspace name wraps rather than being cut, and the
// connected lines keep clear of "Desconectar".
TEST_F(EnvironmentsPaneViewTest, TheConnectedFaceShowsWholeNamesAtTheNarrowestWindow) {
    serveClickUp(R"([{"id":"9001","name":"Estudio de Arquitectura Fernández y Asociados"}])");
    // Set after serveClickUp(), so that this long user name is answered in place of "ana".
    clickUp.route("GET", QStringLiteral("user"),
                  FakeReply::json(R"({"user":{"id":7,"username":"María Lucía Pérez de la Fuente"}})"));
    start();
    showPane();
    clickItem(item(QStringLiteral("addEnvironmentButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItem(QStringLiteral("pasteButton")) != nullptr; }));
    clipboard = QStringLiteral("pk_42_ABC");
    clickItem(item(QStringLiteral("pasteButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("connectButton"))->isEnabled(); }));
    clickItem(item(QStringLiteral("connectButton")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shownItem(QStringLiteral("connectedUser")) != nullptr; }, 10000));
    // The pane's width in the smallest settings window: 560 less the 180-point sidebar and its edge.
    host().resize(QSize(379, 1100));
    ASSERT_TRUE(waitForFrame(window()));
    QQuickItem* disconnect = shownItem(QStringLiteral("disconnectButton"));
    ASSERT_TRUE(disconnect);
    // Taken in scene coordinates, as the lines and the button need not share a parent.
    const qreal buttonLeft = disconnect->mapToScene(QPointF(0, 0)).x();
    for (const char* name : {"connectedUser", "connectedTeam"}) {
        QQuickItem* line = shownItem(QLatin1String(name));
        ASSERT_TRUE(line) << name;
        EXPECT_FALSE(line->property("truncated").toBool()) << name;
        // Uses the width of the painted text, not of the item: an item may be wider than its text,
        // and what matters is that no letter reaches the button.
        EXPECT_LE(line->mapToScene(QPointF(line->property("contentWidth").toReal(), 0)).x(), buttonLeft)
            << name;
        // An item lower than its content would let wrapped lines spill over what follows, and a
        // higher one would leave a gap.
        EXPECT_NEAR(line->height(), line->property("contentHeight").toReal(), 1.0) << name;
    }
    EXPECT_EQ(text(QStringLiteral("connectedUser")),
              QStringLiteral("Conectado como María Lucía Pérez de la Fuente"));
    EXPECT_TRUE(waitForRest(host().rootItem()));
    EXPECT_FALSE(grabToPng(window(), QStringLiteral("settings-environments-connected-narrow")).isEmpty());
}

TEST_F(EnvironmentsPaneViewTest, TheRemovalQuestionNamesALongEnvironmentWhole) {
    start();
    // Added straight to the store, because the add button chooses the name itself. The pane opens
    // with this environment in the editor, so its delete button can be clicked at once.
    env->accounts().add(QStringLiteral("Estudio de Arquitectura Fernández y Asociados"));
    showPane();
    clickItem(item(QStringLiteral("deleteButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItem(QStringLiteral("deleteConfirm")) != nullptr; }));
    QQuickItem* title = item(QStringLiteral("deleteTitle"));
    EXPECT_EQ(title->property("text").toString(),
              QStringLiteral("¿Eliminar «Estudio de Arquitectura Fernández y Asociados»?"));
    EXPECT_FALSE(title->property("truncated").toBool());
    // Proves that the name really needed wrapping. On a single line, the check for truncation and
    // the position check below would show little.
    EXPECT_GE(title->property("lineCount").toInt(), 2);
    // The message starts below the wrapped title, not over it.
    QQuickItem* message = item(QStringLiteral("deleteMessage"));
    EXPECT_GE(message->mapToScene(QPointF(0, 0)).y(), title->mapToScene(QPointF(0, title->height())).y());
    EXPECT_TRUE(waitForRest(host().rootItem()));
    EXPECT_FALSE(grabToPng(window(), QStringLiteral("settings-environment-removing-long-name")).isEmpty());
    clickItem(item(QStringLiteral("deleteCancel")));
}

TEST_F(EnvironmentsPaneViewTest, AllSpacesStaysOnWhileNoSpaceIsKnown) {
    serveClickUp(oneTeam());
    // The reply with the spaces is held back until release() below, which stretches the moment
    // between being connected and knowing the spaces for as long as the test needs.
    clickUp.route(
        "GET", QStringLiteral("team/9001/space"),
        FakeReply::json(R"({"spaces":[{"id":"s1","name":"Diseño"}]})").heldUntil(QStringLiteral("spaces")));
    start();
    showPane();
    clickItem(item(QStringLiteral("addEnvironmentButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItem(QStringLiteral("tokenField")) != nullptr; }));
    // Typing is not under test here, so the token goes in through the editor.
    presenter->editor()->setToken(QStringLiteral("pk_wait"));
    clickItem(item(QStringLiteral("connectButton")));
    // Once the request is known to be held, the space list cannot fill up between the next steps.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clickUp.heldCount(QStringLiteral("spaces")) > 0; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItem(QStringLiteral("allSpacesSwitch")) != nullptr; }));

    // Switching off would mean choosing among spaces, and there are none yet: the click must leave
    // the switch on and create no rows.
    clickItem(item(QStringLiteral("allSpacesSwitch")));
    EXPECT_TRUE(item(QStringLiteral("allSpacesSwitch"))->property("checked").toBool());
    EXPECT_TRUE(findItems(host().rootItem(), QStringLiteral("space")).isEmpty());

    clickUp.release(QStringLiteral("spaces"));
    // Waits for the editor to have the space before clicking, otherwise the second click could be
    // refused like the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->editor()->spaces().size() == 1; }, 10000));
    clickItem(item(QStringLiteral("allSpacesSwitch")));
    EXPECT_FALSE(item(QStringLiteral("allSpacesSwitch"))->property("checked").toBool());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return findItems(host().rootItem(), QStringLiteral("space")).size() == 1; }));
    QQuickItem* only = findItems(host().rootItem(), QStringLiteral("space")).first();
    EXPECT_TRUE(only->isVisible());
    // An item can be visible and still have no height, in which case the user would see an empty
    // section.
    EXPECT_GT(only->height(), 0);

    // Turning the last chosen space off means every space again.
    clickItem(findItem(only, QStringLiteral("spaceSwitch")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return item(QStringLiteral("allSpacesSwitch"))->property("checked").toBool(); }));
    // An empty list is how the stored account says "every space", so the last space must be taken
    // out of it and not left behind.
    EXPECT_TRUE(stored(presenter->editor()->accountId())->spaceIds.isEmpty());
}

TEST_F(EnvironmentsPaneViewTest, ARefusedTokenIsToldInRedAndStaysInTheField) {
    // Without serveClickUp(), the user request gets this 401 and the attempt ends there.
    clickUp.route("GET", QStringLiteral("user"), FakeReply::raw(401, R"({"err":"Token invalid"})"));
    start();
    showPane();
    clickItem(item(QStringLiteral("addEnvironmentButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItem(QStringLiteral("tokenField")) != nullptr; }));
    clickItem(item(QStringLiteral("tokenField")));
    typeText(window(), QStringLiteral("pk_wrong"));
    // Return in the field starts the attempt just as the connect button does.
    pressKey(window(), Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shownItem(QStringLiteral("connectionError")) != nullptr; }, 10000));
    EXPECT_EQ(text(QStringLiteral("connectionErrorText")),
              QStringLiteral("El token de ClickUp no es válido o ha caducado."));
    EXPECT_EQ(item(QStringLiteral("connectionErrorText"))->property("color").value<QColor>(),
              Design::textTintOn(Design::Named::red, QGuiApplication::palette().color(QPalette::Window)));
    // Unlike after a successful attempt, which empties the field, the token stays so that it can
    // be corrected.
    EXPECT_EQ(text(QStringLiteral("tokenField")), QStringLiteral("pk_wrong"));
    EXPECT_FALSE(shownItem(QStringLiteral("connectingIndicator")));
    // A refused token must not have been stored.
    EXPECT_TRUE(keychain->items().isEmpty());
    EXPECT_TRUE(waitForRest(host().rootItem()));
    EXPECT_FALSE(grabToPng(window(), QStringLiteral("settings-environments-refused")).isEmpty());
}

// Every text an accessibility client could be handed: what an update handler is sent (the texts of text
// change and value change events, while accessibility is active) and what it can ask any element of the
// window's accessibility tree.
QStringList g_accessibleEventTexts;

// Qt takes a plain function pointer as update handler, with no room for context, which is why the
// texts go to a global list. The event type decides the cast: each of these kinds has its own
// class with its own accessors.
void recordAccessibleEvent(QAccessibleEvent* event) {
    switch (event->type()) {
    case QAccessible::TextInserted:
        g_accessibleEventTexts << static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        g_accessibleEventTexts << static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
        break;
    // An update replaces text in one step, so the old and the new text both reach the client and
    // both have to be kept.
    case QAccessible::TextUpdated: {
        const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        g_accessibleEventTexts << update->textRemoved() << update->textInserted();
        break;
    }
    case QAccessible::ValueChanged:
        g_accessibleEventTexts << static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
        break;
    default:
        break;
    }
}

// Gathers the texts of an element and then, recursively, those of its children. A null interface
// adds nothing, so the result of a query can be passed in unchecked, and the depth limit ends the
// walk should the tree lead back into itself.
QStringList treeTexts(QAccessibleInterface* iface, int depth = 0) {
    QStringList texts;
    if (!iface || depth > 64) {
        return texts;
    }
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
        texts << iface->text(kind);
    }
    // The text interface is a second way to the content, separate from the value above, and could
    // give away what the value masks.
    if (QAccessibleTextInterface* text = iface->textInterface()) {
        texts << text->text(0, text->characterCount());
    }
    for (int i = 0; i < iface->childCount(); ++i) {
        texts << treeTexts(iface->child(i), depth + 1);
    }
    return texts;
}

// The token field tells accessibility clients only what a native password field tells: a password field, as
// many mask characters as it holds. Not its text, neither when asked nor in its change events, after typing,
// after pasting, or after a failed attempt.
TEST_F(EnvironmentsPaneViewTest, TheTokenFieldNeverHandsItsTextToAccessibilityClients) {
    clickUp.route("GET", QStringLiteral("user"), FakeReply::raw(401, R"({"err":"Token invalid"})"));
    // Installed before the pane exists, so that events from the creation of the field on are
    // recorded.
    QAccessible::installUpdateHandler(&recordAccessibleEvent);
    start();
    showPane();
    clickItem(item(QStringLiteral("addEnvironmentButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItem(QStringLiteral("tokenField")) != nullptr; }));
    QQuickItem* field = item(QStringLiteral("tokenField"));

    // The tokens differ in length, 15 and 19 characters, so a mask that did not follow the paste
    // would be noticed. They also differ in their first six characters, "pk_typ" and "pk_pas",
    // which tells them apart in a leak.
    const QString typed = QStringLiteral("pk_typed_SECRET");
    const QString pasted = QStringLiteral("pk_pasted_SECRET_42");
    // Looks at all event texts recorded up to now plus the tree as it stands at the call. The list
    // is not emptied between steps, so a leak during typing is still found by the checks at the
    // end.
    const auto exposes = [&](const QString& secret) {
        QStringList texts = g_accessibleEventTexts;
        texts << treeTexts(QAccessible::queryAccessibleInterface(window()));
        for (const QString& text : texts) {
            // Any stretch of it: a text change event carries a few characters at a time.
            if (text.contains(QStringLiteral("SECRET")) || text.contains(secret.left(6))) {
                return true;
            }
        }
        return false;
    };
    // An ASSERT in here leaves only the lambda, not the test: the failure is recorded and the
    // steps after the call still run.
    const auto checkField = [&](int length) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::EditableText);
        EXPECT_TRUE(iface->state().passwordEdit);
        EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Token personal"));
        const QString value = iface->text(QAccessible::Value);
        EXPECT_EQ(value.size(), length);
        // Compares with the first character repeated, so any mask character is accepted as long as
        // there is just one kind. The guard is needed because front() must not be called on an
        // empty string.
        EXPECT_EQ(value, QString(length, value.isEmpty() ? QChar() : value.front()));
        ASSERT_NE(iface->textInterface(), nullptr);
        EXPECT_EQ(iface->textInterface()->characterCount(), length);
        EXPECT_EQ(iface->textInterface()->text(0, length), value);
        // The field is reached through the tree as well, with the same face.
        EXPECT_NE(iface->parent(), nullptr);
    };

    clickItem(field);
    typeText(window(), typed);
    // The item itself holds the real text. This makes sure that the mask checked next hides
    // something.
    ASSERT_EQ(field->property("text").toString(), typed);
    checkField(static_cast<int>(typed.size()));
    EXPECT_FALSE(exposes(typed));
    clipboard = pasted;
    clickItem(item(QStringLiteral("pasteButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->property("text").toString() == pasted; }));
    checkField(static_cast<int>(pasted.size()));

    pressKey(window(), Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shownItem(QStringLiteral("connectionError")) != nullptr; }, 10000));
    // The failed attempt leaves the pasted token in the field, so the mask must still count 19
    // characters.
    checkField(static_cast<int>(pasted.size()));
    EXPECT_FALSE(exposes(typed));
    EXPECT_FALSE(exposes(pasted));
}

TEST_F(EnvironmentsPaneViewTest, TheEditorRenamesRecoloursAndAsksBeforeRemoving) {
    start();
    showPane();
    clickItem(item(QStringLiteral("addEnvironmentButton")));
    clickItem(item(QStringLiteral("addEnvironmentButton")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return findItems(host().rootItem(), QStringLiteral("accountRow")).size() == 2; }));
    // The environment added last is the one in the editor, while the first is still active, so the
    // button to switch is offered.
    ASSERT_TRUE(shownItem(QStringLiteral("useNowButton")));
    EXPECT_EQ(findItems(host().rootItem(), QStringLiteral("sectionHeader")).value(1)->property("text"),
              QStringLiteral("Entorno 2"));

    // The whole row, its empty right side included, picks the environment.
    QQuickItem* first = findItems(host().rootItem(), QStringLiteral("accountRow")).first();
    QQuickItem* area = findItem(first, QStringLiteral("rowArea"));
    // Clicks 40 points from the right end at half height, well away from the name on the left. A
    // click in the middle would not prove that the whole width responds.
    QTest::mouseClick(window(), Qt::LeftButton, {},
                      area->mapToScene(QPointF(area->width() - 40, area->height() / 2)).toPoint());
    // The editor now shows the active environment, so the button goes away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownItem(QStringLiteral("useNowButton")); }));
    EXPECT_EQ(presenter->editor()->name(), QStringLiteral("ClickUp"));

    QQuickItem* swatch = item(QStringLiteral("swatch3"));
    clickItem(swatch);
    // Read without waiting: the colour must be stored by the time the click returns. Only the ring
    // around the swatch is given time to follow.
    EXPECT_EQ(env->accounts().active()->colorIndex, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(swatch, QStringLiteral("swatchRing"))->isVisible(); }));

    clickItem(item(QStringLiteral("deleteButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItem(QStringLiteral("deleteConfirm")) != nullptr; }));
    EXPECT_EQ(text(QStringLiteral("deleteTitle")), QStringLiteral("¿Eliminar «ClickUp»?"));
    EXPECT_EQ(text(QStringLiteral("deleteMessage")),
              QStringLiteral("Se olvida su conexión y su token. Tus registros de tiempo se conservan."));
    EXPECT_TRUE(waitForRest(host().rootItem()));
    EXPECT_FALSE(grabToPng(window(), QStringLiteral("settings-environment-editor-removing")).isEmpty());
    clickItem(item(QStringLiteral("deleteCancel")));
    // Cancelling closes the question and must leave both environments in the store.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter->editor()->confirmDelete(); }));
    EXPECT_EQ(env->accounts().accounts().size(), 2);

    clickItem(item(QStringLiteral("deleteButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItem(QStringLiteral("deleteConfirm")) != nullptr; }));
    // Confirmed by keyboard: the editor goes with the environment, and the keyboard lands on "Añadir
    // entorno".
    shownItem(QStringLiteral("deleteConfirm"))->forceActiveFocus(Qt::TabFocusReason);
    // Space presses the button that has the focus, so no mouse position takes part in the removal.
    QTest::keyClick(window(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return findItems(host().rootItem(), QStringLiteral("accountRow")).size() == 1; }));
    // The focused button disappears with the editor, and the focus would be lost if it were not
    // moved on. If the wait fails, the message names the item that has the focus instead.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return item(QStringLiteral("addEnvironmentButton"))->hasActiveFocus();
    })) << (window()->activeFocusItem() ? window()->activeFocusItem()->objectName().toStdString()
                                        : "nothing");
    // The one that remains keeps its name: it is not renumbered or turned into "ClickUp" for being
    // alone.
    EXPECT_EQ(env->accounts().accounts().first().name, QStringLiteral("Entorno 2"));
    // The counter stands at one after two additions, a recolouring, a cancelled removal and a
    // confirmed one, so these steps must not each count as a change of connection.
    EXPECT_EQ(connectionChanges, 1);
}

} // namespace
} // namespace tavril::testing
