/*
 * Drives the environments presenter and its editor through a fake ClickUp server, an in-memory
 * keychain and a scheduler and clock moved by hand. A test sets up routes and keychain first,
 * calls start() to build the application and presenter, then begin() and addEnvironment(), which
 * selects the new environment and points editor() at it. Results are read back from several sides:
 * the rows and editor texts, the stored account, the keychain, the requests received and the
 * connectionChanges counter. Connecting is asynchronous, so tests wait for it to end before
 * checking, and tests that loop over cases tear everything down between rounds.
 */
#include "AsyncTest.h"
#include "SettingsEnvRig.h"
#include "app/WindowManager.h"
#include "services/AppSettings.h"
#include "services/ClickUpSyncService.h"
#include "services/TaskRepository.h"

#include <QCoreApplication>
#include <QQuickView>

#include <algorithm>

using namespace std::chrono_literals;

namespace tavril::testing {
namespace {

class EnvironmentsPresenterTest : public SettingsEnvTest {
protected:
    // A new environment, selected, with the token typed into its editor and a connection attempt ended.
    EnvironmentEditorPresenter& connectNew(const QString& typed) {
        // begin() replaces the editor object, so a reference returned by an earlier call must not
        // be used after this one.
        presenter->begin();
        presenter->addEnvironment();
        // Taken only after addEnvironment(): with no environments editor() is null, and adding one
        // makes it follow the new selection.
        EnvironmentEditorPresenter& editor = *presenter->editor();
        editor.setToken(typed);
        editor.connectToClickUp();
        // True before any event is processed, so the attempt has started but cannot have finished.
        // These checks are EXPECT because ASSERT needs a function that returns void.
        EXPECT_TRUE(editor.connecting());
        EXPECT_TRUE(connectionEnded(editor));
        return editor;
    }

    // An index past the end gives an empty map, so a missing row fails the comparison instead of
    // crashing the test.
    QVariantMap row(int index) const { return presenter->rows().value(index).toMap(); }
};

TEST_F(EnvironmentsPresenterTest, AddingEnvironmentsNamesSelectsAndActivatesOnlyTheFirst) {
    start();
    presenter->begin();
    EXPECT_TRUE(presenter->rows().isEmpty());
    EXPECT_EQ(presenter->editor(), nullptr);

    presenter->addEnvironment();
    ASSERT_EQ(presenter->rows().size(), 1);
    EXPECT_EQ(row(0).value("name"), QStringLiteral("ClickUp"));
    EXPECT_EQ(row(0).value("subtitle"), QStringLiteral("Sin conectar"));
    EXPECT_TRUE(row(0).value("active").toBool());
    EXPECT_TRUE(row(0).value("selected").toBool());
    ASSERT_NE(presenter->editor(), nullptr);
    EXPECT_EQ(presenter->editor()->accountId(), row(0).value("id").toString());
    // The only environment is already the active one, so there is nothing to switch to; the button
    // appears below, once the edited one is not the active one.
    EXPECT_FALSE(presenter->editor()->showUseButton());

    presenter->addEnvironment();
    ASSERT_EQ(presenter->rows().size(), 2);
    // The number is the position in the list: one environment exists, so the new one is the
    // second. The first carries no number.
    EXPECT_EQ(row(1).value("name"), QStringLiteral("Entorno 2"));
    EXPECT_FALSE(row(1).value("active").toBool());
    EXPECT_TRUE(row(1).value("selected").toBool());
    EXPECT_FALSE(row(0).value("selected").toBool());
    EXPECT_TRUE(presenter->editor()->showUseButton());

    // The edited one goes: the editor falls back to the active one. Names are not made unique.
    const QString second = row(1).value("id").toString();
    // Deleting takes two steps: askDelete() only raises the confirmDelete() flag, and
    // confirmDeletion() does the work. The keychain answers at once here, so the row is gone when
    // the call returns.
    presenter->editor()->askDelete();
    EXPECT_TRUE(presenter->editor()->confirmDelete());
    presenter->editor()->confirmDeletion();
    ASSERT_EQ(presenter->rows().size(), 1);
    EXPECT_TRUE(row(0).value("selected").toBool());
    EXPECT_EQ(presenter->editor()->accountId(), row(0).value("id").toString());
    // Removed from the account store directly, without the presenter. The list is empty again, so
    // the next environment is once more called "ClickUp".
    env->accounts().remove(row(0).value("id").toString());
    presenter->addEnvironment();
    presenter->addEnvironment();
    EXPECT_EQ(row(0).value("name"), QStringLiteral("ClickUp"));
    EXPECT_EQ(row(1).value("name"), QStringLiteral("Entorno 2"));
    // Taking out "ClickUp" leaves "Entorno 2" alone in the list. The next one is again the second
    // and is named "Entorno 2" too, which is why only the id can tell environments apart.
    env->accounts().remove(row(0).value("id").toString());
    presenter->addEnvironment();
    EXPECT_EQ(row(0).value("name"), row(1).value("name"));
    // The deleted environment had the same position and name, yet its id is not handed out again.
    EXPECT_NE(row(1).value("id").toString(), second);
    // Adding and removing without a token or workspace tells the application nothing but the removals.
    EXPECT_EQ(connectionChanges, 1);
}

TEST_F(EnvironmentsPresenterTest, OneWorkspaceIsChosenAtOnceAndNamesTheEnvironment) {
    serveClickUp(oneTeam());
    start();
    EnvironmentEditorPresenter& editor = connectNew(QStringLiteral("  pk_secret_1 \n"));

    const auto account = stored(editor.accountId());
    ASSERT_TRUE(account);
    EXPECT_EQ(account->teamId, QStringLiteral("9001"));
    EXPECT_EQ(account->teamName, QStringLiteral("Acme"));
    // The default name "ClickUp" has given way to the name of the workspace.
    EXPECT_EQ(account->name, QStringLiteral("Acme"));
    EXPECT_EQ(account->userId, 7);
    EXPECT_EQ(account->userName, QStringLiteral("ana"));
    EXPECT_EQ(keychain->get(account->tokenKey()), QStringLiteral("pk_secret_1"));
    EXPECT_EQ(editor.name(), QStringLiteral("Acme"));
    EXPECT_TRUE(editor.connected());
    // The typed token leaves the editor once it is in the keychain. After a failed attempt it
    // stays, so the user can try again.
    EXPECT_EQ(editor.token(), QString());
    EXPECT_EQ(editor.error(), QString());
    EXPECT_FALSE(editor.showPicker());
    EXPECT_EQ(editor.userLine(), QStringLiteral("Conectado como ana"));
    EXPECT_EQ(editor.accountFooter(), QString());
    // User, workspace, name and token all change in one connection, but the application is told
    // once.
    EXPECT_EQ(connectionChanges, 1);
    // The trimmed token is what ClickUp saw.
    const auto users = clickUp.requestsTo("GET", QStringLiteral("user"));
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.first().header("Authorization"), QByteArrayLiteral("pk_secret_1"));

    // The spaces come from a request of their own that may still be running when the connection
    // has ended, hence a separate wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.spaces().size() == 2; }, 10000));
    EXPECT_FALSE(editor.loadingSpaces());
    EXPECT_TRUE(editor.allSpaces());
    EXPECT_EQ(row(0).value("subtitle"), QStringLiteral("Acme · ana"));
}

// "Conectar" is enabled exactly for the tokens that would be sent: blanks alone, of any width, are no token,
// and the blanks and line breaks around one are not sent.
TEST_F(EnvironmentsPresenterTest, ConnectingIsOfferedExactlyForTheTokensThatAreSent) {
    serveClickUp(oneTeam());
    start();
    presenter->begin();
    presenter->addEnvironment();
    EnvironmentEditorPresenter& editor = *presenter->editor();
    // The sets mix ASCII blanks and line breaks with a no-break space, an ideographic space and an
    // em space, so trimming plain spaces alone would not pass.
    for (const QString& blanks : {QStringLiteral(" \t "), QStringLiteral("\n"),
                                  QStringLiteral("\u00A0\u3000"), QStringLiteral("\r\n\u2003 ")}) {
        editor.setToken(blanks);
        // Printed as hex, since blanks could not be told apart in the failure message.
        EXPECT_FALSE(editor.canConnect()) << qPrintable(blanks.toUtf8().toHex());
    }
    clipboard = QStringLiteral("\u00A0\u3000\n");
    // Pasting trims before it stores, so a clipboard of blanks leaves the token empty rather than
    // filled with something that cannot be seen.
    editor.paste();
    EXPECT_EQ(editor.token(), QString());
    EXPECT_FALSE(editor.canConnect());

    editor.setToken(QStringLiteral("\u00A0pk_secret_2\u3000\r\n"));
    EXPECT_TRUE(editor.canConnect());
    editor.connectToClickUp();
    ASSERT_TRUE(connectionEnded(editor));
    const auto users = clickUp.requestsTo("GET", QStringLiteral("user"));
    // Exactly one request also proves that none of the blank tokens tried before was sent.
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.first().header("Authorization"), QByteArrayLiteral("pk_secret_2"));
    EXPECT_EQ(keychain->get(stored(editor.accountId())->tokenKey()), QStringLiteral("pk_secret_2"));
}

TEST_F(EnvironmentsPresenterTest, TwoWorkspacesChooseTheFirstAndOfferThePicker) {
    serveClickUp(twoTeams());
    start();
    EnvironmentEditorPresenter& editor = connectNew(QStringLiteral("pk_two"));
    EXPECT_EQ(stored(editor.accountId())->teamId, QStringLiteral("9001"));
    EXPECT_TRUE(editor.showPicker());
    EXPECT_EQ(editor.pickerRows(), QStringList({QStringLiteral("Acme"), QStringLiteral("Casa")}));
    EXPECT_EQ(editor.pickerIndex(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.spaces().size() == 2; }, 10000));

    // Chosen spaces survive only the same workspace; a name the user gave stays.
    editor.setAllSpaces(false);
    // Turning "all" off writes every known space id, because an empty list already means all
    // spaces.
    EXPECT_EQ(stored(editor.accountId())->spaceIds,
              QStringList({QStringLiteral("s1"), QStringLiteral("s2")}));
    // Index 0 is the workspace already in use, so choosing it again must not clear the chosen
    // spaces.
    editor.chooseWorkspace(0);
    EXPECT_EQ(stored(editor.accountId())->spaceIds.size(), 2);
    editor.chooseWorkspace(1);
    const auto account = stored(editor.accountId());
    EXPECT_EQ(account->teamId, QStringLiteral("9002"));
    EXPECT_EQ(account->teamName, QStringLiteral("Casa"));
    // Space ids belong to one workspace; keeping s1 and s2 would point at spaces of the former
    // one. Empty puts the new workspace back to all spaces.
    EXPECT_TRUE(account->spaceIds.isEmpty());
    // The name taken from the first workspace at connection is not replaced when another one is
    // chosen.
    EXPECT_EQ(account->name, QStringLiteral("Acme"));
    EXPECT_EQ(editor.pickerIndex(), 1);
}

TEST_F(EnvironmentsPresenterTest, AFailedAttemptStoresNothingAndKeepsTheToken) {
    // The first three cases fail at ClickUp. In the last two ClickUp accepts the token and only
    // storing it fails, so they show that user and workspace are not kept without a stored token.
    const struct {
        const char* name;
        FakeReply reply;
        bool keyringFails;
        bool keyringLocked;
        QString message;
    } cases[] = {
        {"401", FakeReply::raw(401, R"({"err":"Token invalid"})"), false, false,
         QStringLiteral("El token de ClickUp no es válido o ha caducado.")},
        {"500", FakeReply::raw(500, "caído"), false, false,
         QStringLiteral("ClickUp respondió 500: error interno del servidor")},
        // A proxy's page is not shown: the status says what happened.
        {"431 HTML",
         FakeReply::raw(431, "<html><head><title>431 Request Header Fields Too Large</title></head></html>",
                        {{"Content-Type", "text/html"}}),
         false, false, QStringLiteral("ClickUp respondió 431: cabeceras de la petición demasiado grandes")},
        {"keyring", FakeReply::json(R"({"user":{"id":7,"username":"ana"}})"), true, false,
         EnvironmentEditorPresenter::keyringWriteFailedText()},
        {"locked keyring, prompt refused", FakeReply::json(R"({"user":{"id":7,"username":"ana"}})"), false,
         true, QStringLiteral("El llavero del sistema está bloqueado.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clickUp.route("GET", QStringLiteral("user"), c.reply);
        clickUp.route("GET", QStringLiteral("team"),
                      FakeReply::json(R"({"teams":[{"id":"9001","name":"Acme"}]})"));
        keychain->setFailing(c.keyringFails);
        keychain->setLocked(c.keyringLocked);
        start();
        // The counter lives in the fixture and runs on across rounds; set to zero after start(),
        // it counts only this attempt.
        connectionChanges = 0;
        EnvironmentEditorPresenter& editor = connectNew(QStringLiteral("pk_bad"));

        EXPECT_EQ(editor.error(), c.message);
        EXPECT_EQ(editor.token(), QStringLiteral("pk_bad"));
        EXPECT_TRUE(editor.canConnect());
        EXPECT_FALSE(editor.connected());
        // The environment itself outlives the failed attempt. Only what the connection would have
        // filled in is absent.
        const auto account = stored(editor.accountId());
        EXPECT_FALSE(account->userId);
        EXPECT_FALSE(account->teamId);
        EXPECT_EQ(account->name, QStringLiteral("ClickUp"));
        // Both faults are lifted before the keychain is inspected, so an empty result means
        // nothing was stored, not that reading was refused.
        keychain->setFailing(false);
        keychain->setLocked(false);
        EXPECT_TRUE(keychain->items().isEmpty());
        EXPECT_EQ(connectionChanges, 0);
        EXPECT_EQ(row(0).value("subtitle"), QStringLiteral("Sin conectar"));
        // The presenter goes before the application it works on.
        presenter.reset();
        env.reset();
        // Without this the next round could load this round's environment, and the new one would
        // be "Entorno 2" where the checks expect "ClickUp" in row 0.
        QFile::remove(platform.defaultsPath);
    }
}

// ClickUp's rate limit while connecting: the attempt waits as long as Retry-After asks (bounded, a short
// default when it does not say) on the scheduler, asks once more, and says plainly when it is refused again.
TEST_F(EnvironmentsPresenterTest, ARateLimitedConnectionIsAskedOnceMoreAfterTheWaitClickUpAsksFor) {
    const QString limited = QStringLiteral("ClickUp ha limitado las peticiones. Reintentando en breve.");
    // The waits cover each way of reading the header: 30 and 2 are taken as seconds, a missing
    // header or a date falls back to 5 s, and 3600 is cut to 60 s.
    const struct {
        const char* name;
        QString path;        // the request that is limited
        QList<int> statuses; // its answers in turn; 200 after them
        std::optional<QByteArray> retryAfter;
        Milliseconds wait;
        bool connects;
    } cases[] = {
        {"user, Retry-After 30", QStringLiteral("user"), {429}, "30", 30s, true},
        {"workspaces, Retry-After 2", QStringLiteral("team"), {429}, "2", 2s, true},
        {"no Retry-After", QStringLiteral("user"), {429}, std::nullopt, 5s, true},
        {"odd Retry-After", QStringLiteral("user"), {429}, "Wed, 21 Oct 2026 07:28:00 GMT", 5s, true},
        {"Retry-After of an hour", QStringLiteral("user"), {429}, "3600", 60s, true},
        {"limited twice", QStringLiteral("user"), {429, 429}, "1", 1s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveClickUp(oneTeam());
        HeaderList headers;
        if (c.retryAfter) {
            headers.append({"Retry-After", *c.retryAfter});
        }
        // The request that is limited must later succeed with the body its own path calls for, a
        // user or a list of workspaces.
        const FakeReply success = c.path == u"user" ? FakeReply::json(R"({"user":{"id":7,"username":"ana"}})")
                                                    : FakeReply::json("{\"teams\":" + oneTeam() + "}");
        // Shared because the route handler keeps a copy of what it captures; through the pointer
        // the handler and the checks below see the same count.
        auto answered = std::make_shared<int>(0);
        clickUp.route("GET", c.path, [=](const RecordedRequest&) {
            // With statuses {429}, turn 0 answers 429 and turn 1 is past the list and succeeds.
            // With {429, 429} the second request is refused as well.
            const int turn = (*answered)++;
            return turn < c.statuses.size()
                       ? FakeReply::raw(c.statuses.at(turn), R"({"err":"Rate limit reached"})", headers)
                       : success;
        });
        start();
        connectionChanges = 0;
        // connectNew() is no use here: it waits for the attempt to end, and this one stays open
        // until the scheduler is moved.
        presenter->begin();
        presenter->addEnvironment();
        EnvironmentEditorPresenter& editor = *presenter->editor();
        editor.setToken(QStringLiteral("pk_busy"));
        editor.connectToClickUp();

        // While it waits, the message is true: it will try again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.error() == limited; }, 10000));
        EXPECT_TRUE(editor.connecting());
        EXPECT_EQ(*answered, 1);
        // Stops one millisecond short, at 29999 ms for the 30 s case, to pin the exact length of
        // the wait.
        scheduler->advance(c.wait - 1ms);
        // Real time, not scheduler time: a request sent too early needs a moment to reach the
        // server and be counted.
        QTest::qWait(50);
        EXPECT_EQ(*answered, 1) << "asked again before the wait was over";
        EXPECT_TRUE(editor.connecting());
        scheduler->advance(1ms);
        ASSERT_TRUE(connectionEnded(editor));

        EXPECT_EQ(*answered, 2) << "asked once more, and only once";
        // Only the refused request is repeated. When the workspaces are limited, the user already
        // fetched is not asked for again.
        EXPECT_EQ(clickUp.requestsTo("GET", QStringLiteral("user")).size(), c.path == u"user" ? 2 : 1);
        if (c.connects) {
            EXPECT_EQ(editor.error(), QString());
            EXPECT_TRUE(editor.connected());
            EXPECT_EQ(stored(editor.accountId())->teamId, QStringLiteral("9001"));
            EXPECT_EQ(connectionChanges, 1);
        } else {
            EXPECT_EQ(editor.error(), EnvironmentEditorPresenter::rateLimitedText());
            // The waiting message promises another try; after the second refusal there is none, so
            // that promise must be gone.
            EXPECT_FALSE(editor.error().contains(QStringLiteral("Reintentando")));
            EXPECT_FALSE(editor.connected());
            EXPECT_EQ(editor.token(), QStringLiteral("pk_busy"));
            EXPECT_TRUE(keychain->items().isEmpty());
            EXPECT_EQ(connectionChanges, 0);
        }
        // The first-run settings window opened while the scheduler moved; the user closes it before quitting.
        if (QQuickView* window = env->windows().window(WindowManager::Kind::settings)) {
            window->close();
            // Deferred deletions normally wait for the event loop. Delivering them now lets the
            // closed window go before the application is destroyed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        presenter.reset();
        env.reset();
        // Rounds that connect leave a token behind, while the refused case expects an empty
        // keychain. The new one must also go into platform, where start() gets it.
        keychain = std::make_shared<InMemoryKeychain>();
        platform.keychain = keychain;
        // The requests are counted per round, so those of earlier rounds must not add up.
        clickUp.clearRequests();
        QFile::remove(platform.defaultsPath);
    }
}

TEST_F(EnvironmentsPresenterTest, DisconnectingForgetsTheTokenAndWorkspaceButKeepsTheUser) {
    serveClickUp(oneTeam());
    start();
    EnvironmentEditorPresenter& editor = connectNew(QStringLiteral("pk_bye"));
    ASSERT_TRUE(editor.connected());
    // Read before disconnecting, to look up afterwards the very entry that should have been
    // deleted.
    const QString key = stored(editor.accountId())->tokenKey();

    // A keyring that cannot delete: said in red, the environment stays connected.
    keychain->setFailing(true);
    editor.disconnectFromClickUp();
    // Lifted at once, so that the lookup of the token below can succeed.
    keychain->setFailing(false);
    EXPECT_EQ(editor.error(), EnvironmentEditorPresenter::keyringDeleteFailedText());
    EXPECT_EQ(stored(editor.accountId())->teamId, QStringLiteral("9001"));
    EXPECT_TRUE(keychain->get(key));
    // Still the 1 from connecting: a disconnection that failed is not announced.
    EXPECT_EQ(connectionChanges, 1);

    // The same call with a working keychain succeeds, so the earlier failure left the editor
    // usable.
    editor.disconnectFromClickUp();
    const auto account = stored(editor.accountId());
    EXPECT_FALSE(keychain->get(key));
    EXPECT_FALSE(account->teamId);
    EXPECT_FALSE(account->teamName);
    EXPECT_EQ(account->userId, 7);
    EXPECT_EQ(account->userName, QStringLiteral("ana"));
    EXPECT_FALSE(editor.connected());
    EXPECT_TRUE(editor.spaces().isEmpty());
    EXPECT_FALSE(editor.showPicker());
    EXPECT_EQ(connectionChanges, 2);
    EXPECT_EQ(
        editor.accountFooter(),
        QStringLiteral("En ClickUp: avatar › Ajustes › Apps › API Token. El token se guarda en el llavero "
                       "del sistema."));
}

// The editor never waits for the keyring: it is built and shown at once, with what the repository found, and
// follows the keyring's answers when they come (here held, as a slow keyring or its unlock prompt would).
TEST_F(EnvironmentsPresenterTest, TheEditorNeverWaitsForTheKeyring) {
    serveClickUp(oneTeam());
    start();
    EnvironmentEditorPresenter& first = connectNew(QStringLiteral("pk_wait"));
    ASSERT_TRUE(first.connected());
    const QString id = first.accountId();

    // From here on the keychain takes requests but answers none until release().
    keychain->hold();
    const int callsBefore = keychain->calls();
    presenter->begin();
    EnvironmentEditorPresenter& editor = *presenter->editor();
    // The first editor is still alive in the comparison only as an address; begin() has built
    // another for the same environment.
    ASSERT_NE(&editor, &first);
    // Shown connected at once, from the repository's providers; the keyring is asked, not awaited.
    EXPECT_TRUE(editor.connected());
    // Building the editor costs a single keychain call.
    EXPECT_EQ(keychain->calls(), callsBefore + 1);
    EXPECT_EQ(keychain->waiting(), 1);

    // "Desconectar" and "Eliminar" wait for the keyring's answer before anything changes.
    editor.disconnectFromClickUp();
    editor.askDelete();
    editor.confirmDeletion();
    // The three are the lookup made by begin(), the disconnection and the deletion.
    EXPECT_EQ(keychain->waiting(), 3);
    EXPECT_EQ(stored(id)->teamId, QStringLiteral("9001"));
    // Locked before the release, so that all three held requests are answered with a refusal.
    keychain->setLocked(true);
    keychain->release();
    EXPECT_EQ(editor.error(), QStringLiteral("El llavero del sistema está bloqueado."));
    EXPECT_TRUE(editor.connected());
    EXPECT_EQ(stored(id)->teamId, QStringLiteral("9001"));
    EXPECT_TRUE(keychain->get(stored(id)->tokenKey()));

    // Once the keyring lets go, "Eliminar" removes both.
    keychain->setLocked(false);
    // The refused deletion is over, so it is asked for and confirmed afresh.
    editor.askDelete();
    editor.confirmDeletion();
    // The edited environment no longer exists, so the editor reference is not used from here on.
    EXPECT_FALSE(stored(id));
    EXPECT_TRUE(keychain->items().isEmpty());
}

TEST_F(EnvironmentsPresenterTest, SpaceSwitchesStoreTheChoiceAndTheLastOneOffMeansAll) {
    serveClickUp(oneTeam());
    // Takes the place of the spaces route set by serveClickUp(). The answer is held under a label,
    // which keeps the loading state in place for as long as the test needs it.
    clickUp.route("GET", QStringLiteral("team/9001/space"),
                  FakeReply::json(R"({"spaces":[{"id":"s1","name":"Diseño"},{"id":"s2","name":"Obra"}]})")
                      .heldUntil(QStringLiteral("spaces")));
    start();
    EnvironmentEditorPresenter& editor = connectNew(QStringLiteral("pk_spaces"));
    // Read after connecting, so that only the changes made by the switches are counted.
    const int before = connectionChanges;
    // Waits until the request has reached the server; only then is the loading state known to come
    // from a request under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clickUp.heldCount(QStringLiteral("spaces")) > 0; }, 10000));
    EXPECT_TRUE(editor.loadingSpaces());
    // Nothing fetched yet cannot be chosen: the switch stays on.
    editor.setAllSpaces(false);
    EXPECT_TRUE(editor.allSpaces());
    clickUp.release(QStringLiteral("spaces"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.spaces().size() == 2; }, 10000));

    editor.setAllSpaces(false);
    // The list goes from s1, s2 to s2 alone.
    editor.setSpace(QStringLiteral("s1"), false);
    EXPECT_EQ(stored(editor.accountId())->spaceIds, QStringList({QStringLiteral("s2")}));
    // Row 0 is still s1: the rows keep the order in which ClickUp listed the spaces, whatever the
    // order of the stored ids.
    EXPECT_EQ(editor.spaceRows().value(0).toMap().value("on"), false);
    // A space turned on again goes to the end, giving s2, s1.
    editor.setSpace(QStringLiteral("s1"), true);
    EXPECT_EQ(stored(editor.accountId())->spaceIds,
              QStringList({QStringLiteral("s2"), QStringLiteral("s1")}));
    editor.setSpace(QStringLiteral("s1"), false);
    editor.setSpace(QStringLiteral("s2"), false);
    // After s1 only s2 was left; turning that off empties the list, and empty is read as all
    // spaces, so a choice of no space at all cannot be stored.
    EXPECT_TRUE(stored(editor.accountId())->spaceIds.isEmpty());
    EXPECT_TRUE(editor.allSpaces());

    editor.setOnlyMyTasks(false);
    EXPECT_FALSE(stored(editor.accountId())->onlyMyTasks);
    // Seven setter calls were made since the count was read: two of setAllSpaces(), four of
    // setSpace() and one of setOnlyMyTasks(). The early call that left the switch on is among
    // them.
    EXPECT_EQ(connectionChanges, before + 7);
}

// A name typed or pasted over several lines keeps its words apart, and nothing invisible comes with it.
TEST_F(EnvironmentsPresenterTest, ATypedNameIsStoredOnOneLine) {
    start();
    presenter->begin();
    presenter->addEnvironment();
    EnvironmentEditorPresenter& editor = *presenter->editor();
    const QString id = editor.accountId();
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Obra\nnueva"), QStringLiteral("Obra nueva")},
        {QStringLiteral("Obra\r\n\u2028vieja\n"), QStringLiteral("Obra vieja")},
        {QStringLiteral("\u202EAcme\tS.L.") + QChar(u'\0'), QStringLiteral("Acme S.L.")},
    };
    for (const auto& [typed, kept] : cases) {
        editor.setName(typed);
        EXPECT_EQ(stored(id)->name, kept);
        EXPECT_EQ(editor.header(), kept);
    }
}

TEST_F(EnvironmentsPresenterTest, NameColourPasteAndHelp) {
    start();
    presenter->begin();
    presenter->addEnvironment();
    // The second environment is edited but not active, which useNow() needs below to have an
    // effect.
    presenter->addEnvironment();
    EnvironmentEditorPresenter& editor = *presenter->editor();
    const QString id = editor.accountId();

    editor.setName(QStringLiteral("  Obra\t"));
    EXPECT_EQ(stored(id)->name, QStringLiteral("Obra"));
    // The field keeps the text just as typed, or a space typed between two words would vanish
    // under the cursor. Only the stored name and the header are tidied.
    EXPECT_EQ(editor.name(), QStringLiteral("  Obra\t"));
    EXPECT_EQ(editor.header(), QStringLiteral("Obra"));
    // A blank name is not stored; the last good one remains.
    editor.setName(QStringLiteral(" \t "));
    EXPECT_EQ(stored(id)->name, QStringLiteral("Obra"));
    // Direction overrides would show the name reversed: they go, and a name of nothing else is no name.
    editor.setName(QStringLiteral("\u202E \u2066"));
    EXPECT_EQ(stored(id)->name, QStringLiteral("Obra"));
    editor.setName(QStringLiteral("\u202Earbo\u202C"));
    // Only the override and its closing mark are removed. The letters keep their stored order, so
    // the result is "arbo" and not the "obra" it would have looked like.
    EXPECT_EQ(stored(id)->name, QStringLiteral("arbo"));
    editor.setName(QStringLiteral("Obra"));

    editor.chooseColor(5);
    EXPECT_EQ(stored(id)->colorIndex, 5);
    EXPECT_EQ(editor.colorIndex(), 5);
    editor.useNow();
    EXPECT_EQ(env->accounts().active()->id, id);
    EXPECT_FALSE(editor.showUseButton());

    editor.paste();
    EXPECT_EQ(editor.token(), QString());
    clipboard = QString();
    editor.paste();
    EXPECT_EQ(editor.token(), QString());
    clipboard = QStringLiteral(" \tpk_pasted\n");
    editor.paste();
    EXPECT_EQ(editor.token(), QStringLiteral("pk_pasted"));
    // Counted after trimming: the clipboard held 12 characters, 3 of them blanks.
    EXPECT_EQ(editor.tokenHint(), QStringLiteral("Token pegado (9 caracteres)"));
    // Pasting fills in the token but does not start a connection.
    EXPECT_FALSE(editor.connecting());

    editor.openTokenHelp();
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://app.clickup.com/settings/apps"))}));
    // Name, colour and active choice of an environment without a token do not count as connection
    // changes.
    EXPECT_EQ(connectionChanges, 0);
}

TEST_F(EnvironmentsPresenterTest, SyncOptionsAndTheLastCheckKeptCurrentOnlyWhileShown) {
    serveClickUp(oneTeam());
    start();
    EXPECT_EQ(presenter->pollChoices(), QStringList({"10 s", "15 s", "20 s", "30 s", "60 s", "120 s"}));
    // Index 2 is 20 s, the interval in force before anything is chosen.
    EXPECT_EQ(presenter->pollIndex(), 2);
    EXPECT_EQ(presenter->clientLevels(), QStringList({"Espacio", "Carpeta", "Lista"}));
    EXPECT_EQ(presenter->clientLevelIndex(), 1);
    // Index 5 is the last choice, 120 s, as the setting shows below.
    presenter->setPollIndex(5);
    presenter->setClientLevelIndex(0);
    presenter->setFollowTimers(false);
    presenter->setFollowTimers(true);
    presenter->setPushTimers(false);
    EXPECT_EQ(env->settings().pollSeconds(), 120);
    EXPECT_EQ(env->settings().clientLevel(), ClientLevel::space);
    EXPECT_FALSE(env->settings().pushTimersToClickUp());
    env->settings().setPollSeconds(45);
    // 45 s is not among the choices, so none is shown as selected instead of the nearest one.
    EXPECT_EQ(presenter->pollIndex(), -1);

    // There is no time to show until a poll has been made.
    EXPECT_FALSE(presenter->showLastPoll());
    connectNew(QStringLiteral("pk_sync"));
    ASSERT_TRUE(settle(env->sync().poll()).succeeded());
    ASSERT_TRUE(presenter->showLastPoll());
    EXPECT_EQ(presenter->lastPollText(), QStringLiteral("ahora"));

    // The first-run settings window opens meanwhile, with a pane of its own that ticks while shown.
    scheduler->advance(1s);
    const auto everySecond = [&] {
        // Kept in a local so that begin and end belong to the same list.
        const auto intervals = scheduler->repeatingIntervals();
        return std::count(intervals.begin(), intervals.end(), 1000ms);
    };
    const auto hiddenTimers = everySecond();
    // Compared with the count taken just before, because the settings window may already run
    // one-second timers of its own.
    presenter->setShown(true);
    EXPECT_EQ(everySecond(), hiddenTimers + 1);
    int updates = 0;
    QObject::connect(presenter.get(), &EnvironmentsPresenter::syncChanged, [&] { ++updates; });
    clock->advance(3s);
    scheduler->advance(1s);
    // At least one, since the signal may also be sent for reasons other than the tick.
    EXPECT_GE(updates, 1);
    // The 5 s are the 1 s advanced before showing, 3 s on the clock and 1 s more on the scheduler,
    // which therefore moves the clock as well.
    EXPECT_EQ(presenter->lastPollText(), QStringLiteral("hace 5 s"));
    presenter->setShown(false);
    // Hiding must stop the tick again, or it would go on waking the application for a text nobody
    // sees.
    EXPECT_EQ(everySecond(), hiddenTimers);
}

} // namespace
} // namespace tavril::testing
