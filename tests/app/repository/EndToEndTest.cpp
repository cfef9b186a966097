/*
 * Runs a task repository, built with its ClickUp provider factory, over HTTP against a fake server
 * and checks what it requests, caches and shows for two workspaces. The fixture first stores both
 * accounts and their tokens, then scripts the server's answers, and only afterwards does the test
 * build the repository. One answer is held back so that the test can look at the state halfway
 * through a refresh. The later part moves the test clock and the active account to tell a cached
 * display from a new read, with the server's request log as evidence.
 */
#include "RepositoryFixture.h"

#include "FakeClickUpServer.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

using namespace std::chrono_literals;

namespace tavril::testing {
namespace {

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One page of `count` tasks numbered from `first`, all in the list "l1" of the space "10".
QByteArray taskPage(const QString& prefix, int first, int count) {
    QJsonArray tasks;
    // The range is half open: first 200 and count 50 give the ids 200 to 249 after the prefix. The
    // update time grows by one second per task, so task 7 gets 1767225607000, which the test
    // compares later.
    for (int n = first; n < first + count; ++n) {
        tasks.append(QJsonObject{
            {"id", prefix + QString::number(n)},
            {"name", QStringLiteral("Tarea %1").arg(n)},
            {"status", QJsonObject{{"status", "abierta"}, {"type", "open"}}},
            {"space", QJsonObject{{"id", "10"}}},
            {"folder", QJsonObject{{"id", "f1"}, {"name", "Acme"}}},
            {"list", QJsonObject{{"id", "l1"}, {"name", "Proyecto 10"}}},
            {"date_updated", QString::number(1767225600000 + n * 1000)},
        });
    }
    return json(QJsonObject{{"tasks", tasks}});
}

// The real provider against the fake ClickUp server, for two environments.
class EndToEndTest : public RepositoryTest {
protected:
    // The base set-up comes first because addWorkspace works on the fixture's accounts and
    // keychain. The agency is added before the personal workspace, and the test expects the agency
    // to be the active one without ever selecting it at the start.
    void SetUp() override {
        RepositoryTest::SetUp();
        agency = addWorkspace(QStringLiteral("Agencia"), QStringLiteral("1"), QStringLiteral("pk_agencia"));
        personal =
            addWorkspace(QStringLiteral("Personal"), QStringLiteral("2"), QStringLiteral("pk_personal"));

        // Workspace 1: two spaces, a folder with two lists and folderless lists, 250 tasks on three pages.
        server.route(
            "GET", "team/1/space",
            FakeReply::json(R"({"spaces":[{"id":"10","name":"Clientes"},{"id":20,"name":"Interno"}]})"));
        // The hidden folder's list l9 must not show up among the projects. The number 9 in l2's
        // name against 10 in l1's makes numeric and alphabetical order differ.
        server.route("GET", "space/10/folder", FakeReply::json(R"({"folders":[
            {"id":"f1","name":"Acme","lists":[{"id":"l1","name":"Proyecto 10"},{"id":"l2","name":"Proyecto 9"}]},
            {"id":"f9","name":"Archivo","hidden":true,"lists":[{"id":"l9","name":"Vieja"}]}]})"));
        server.route("GET", "space/10/list", FakeReply::json(R"({"lists":[{"id":"l3","name":"Suelta"}]})"));
        server.route("GET", "space/20/folder", FakeReply::json(R"({"folders":[]})"));
        server.route("GET", "space/20/list", FakeReply::json(R"({"lists":[{"id":"l4","name":"General"}]})"));
        // The page number is taken from the first query item, so the answer depends on "page"
        // leading the query. Pages 0 and 1 are full with 100 tasks each, page 2 has 50 and waits
        // for the release of "last", and anything beyond gets a 500 that would spoil the refresh.
        server.route("GET", "team/1/task", [](const RecordedRequest& request) {
            const int page = request.query.value(0).second.toInt();
            if (page == 2) {
                return FakeReply::json(taskPage(QStringLiteral("a"), 200, 50))
                    .heldUntil(QStringLiteral("last"));
            }
            return page < 2 ? FakeReply::json(taskPage(QStringLiteral("a"), page * 100, 100))
                            : FakeReply::raw(500, "too far");
        });

        // Workspace 2: one space with one folderless list and two tasks.
        server.route("GET", "team/2/space", FakeReply::json(R"({"spaces":[{"id":"30","name":"Casa"}]})"));
        server.route("GET", "space/30/folder", FakeReply::json(R"({"folders":[]})"));
        server.route("GET", "space/30/list", FakeReply::json(R"({"lists":[{"id":"l5","name":"Recados"}]})"));
        // The same two tasks are returned whatever page is asked for.
        server.route("GET", "team/2/task", FakeReply::json(taskPage(QStringLiteral("p"), 0, 2)));
    }

    // The team id is set on a local copy, so it has to be written back with update. The token is
    // kept apart from the account, in the keychain under the account's token key.
    ClickUpAccount addWorkspace(const QString& name, const QString& teamId, const QString& token) {
        ClickUpAccount account = accounts->add(name);
        account.teamId = teamId;
        accounts->update(account);
        keychain.set(token, account.tokenKey());
        return account;
    }

    // The fixture owns the repository; a second call replaces it and leaves the earlier reference
    // dangling.
    TaskRepository& makeRealRepository() {
        repo = std::make_unique<TaskRepository>(
            *settings, *accounts, keychain, clock, scheduler,
            TaskRepository::clickUpProviderFactory(&session, server.baseUrl()), support);
        return *repo;
    }

    // Matches only when "page" is the first query item, as the task route also assumes.
    bool requestedPage(const QString& path, int page) const {
        for (const RecordedRequest& request : server.requestsTo("GET", path)) {
            if (request.query.value(0) == qMakePair(QStringLiteral("page"), QString::number(page))) {
                return true;
            }
        }
        return false;
    }

    FakeClickUpServer server;
    QNetworkAccessManager session;
    ClickUpAccount agency;
    ClickUpAccount personal;
};

TEST_F(EndToEndTest, BothWorkspacesAreReadCachedAndShownAsTheActiveOneChanges) {
    TaskRepository& repository = makeRealRepository();
    ASSERT_EQ(settle(repository.loadProviders()).value, true);
    ASSERT_EQ(repository.providers().size(), 2);
    // Loading the providers must not touch the network; requests begin with the refresh.
    EXPECT_TRUE(server.requests().isEmpty());

    auto refreshing = repository.refreshAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestedPage(QStringLiteral("team/1/task"), 2); }, 5000));
    // The personal workspace finishes on its own while the agency still waits for its last page,
    // so one slow workspace doesn't hold up the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !repository.refreshing().contains(personal.id); }, 5000));
    // Two pages are in, the third is held: nothing of the first workspace is stored yet.
    EXPECT_TRUE(repository.isRefreshing());
    EXPECT_FALSE(
        QFileInfo::exists(supportFile(QStringLiteral("tasks-") + agency.id + QStringLiteral(".json"))));
    EXPECT_EQ(repository.taskCount(agency), 0);
    EXPECT_EQ(repository.taskCount(personal), 2);

    // The release has to come before settling, since the refresh can't finish while page 2 is
    // held.
    server.release(QStringLiteral("last"));
    ASSERT_TRUE(settle(std::move(refreshing)).succeeded());

    // Every request carried its own environment's token.
    for (const RecordedRequest& request : server.requests()) {
        // The paths of team 1 and its spaces 10 and 20 belong to the agency; every other path is
        // expected to carry the personal token.
        const bool first = request.path.startsWith(QStringLiteral("team/1")) ||
                           request.path.startsWith(QStringLiteral("space/10")) ||
                           request.path.startsWith(QStringLiteral("space/20"));
        EXPECT_TRUE(request.header("Authorization") == (first ? "pk_agencia" : "pk_personal"))
            << request.path.toStdString();
    }
    // The page of 50 ends the reading, so the 500 behind it is never reached.
    EXPECT_FALSE(requestedPage(QStringLiteral("team/1/task"), 3));

    EXPECT_FALSE(repository.isRefreshing());
    EXPECT_FALSE(repository.lastError());
    ASSERT_EQ(repository.tasks().size(), 250);
    EXPECT_EQ(repository.tasks().first().id, QStringLiteral("a0"));
    EXPECT_EQ(repository.tasks().last().id, QStringLiteral("a249"));
    TaskRef expected;
    expected.id = QStringLiteral("a7");
    expected.name = QStringLiteral("Tarea 7");
    expected.source = TaskSource::clickup;
    expected.url = QStringLiteral("https://app.clickup.com/t/a7");
    expected.status = QStringLiteral("abierta");
    expected.statusType = QStringLiteral("open");
    // The task's JSON has only the space's id, so the name "Clientes" must come from the space
    // list. The URL is likewise absent there and expected to follow from the id.
    expected.location =
        TaskLocation{QStringLiteral("10"),   QStringLiteral("Clientes"), QStringLiteral("f1"),
                     QStringLiteral("Acme"), QStringLiteral("l1"),       QStringLiteral("Proyecto 10")};
    expected.updatedAt = QDateTime::fromMSecsSinceEpoch(1767225607000, QTimeZone::utc());
    expected.accountId = agency.id;
    EXPECT_EQ(repository.tasks().at(7), expected);

    // The lists in display order at the folder level: the folder's two lists by number, then the folderless.
    EXPECT_EQ(idsOf(repository.projects()), (QStringList{QStringLiteral("l2"), QStringLiteral("l1"),
                                                         QStringLiteral("l4"), QStringLiteral("l3")}));
    EXPECT_EQ(repository.projects().first().siblingCount, 2);
    EXPECT_EQ(
        readFile<QList<TaskRef>>(QStringLiteral("tasks-") + agency.id + QStringLiteral(".json"))->size(),
        250);
    EXPECT_EQ(
        readFile<QList<ProjectList>>(QStringLiteral("projects-") + personal.id + QStringLiteral(".json"))
            ->size(),
        1);

    // Switching within two minutes shows the other workspace's cache without asking ClickUp again.
    const qsizetype requestsSoFar = server.requests().size();
    // 90 seconds is below the two-minute limit, so the cache is still fresh enough.
    clock.advance(90s);
    accounts->setActive(personal.id);
    scheduler.runPosted();
    EXPECT_EQ(namesOf(repository.tasks()),
              (QStringList{QStringLiteral("Tarea 0"), QStringLiteral("Tarea 1")}));
    EXPECT_EQ(idsOf(repository.projects()), QStringList{QStringLiteral("l5")});
    EXPECT_TRUE(repository.isConnected());
    // Gives the event loop time to deliver a stray request, which the count below would otherwise
    // miss.
    QTest::qWait(50);
    EXPECT_EQ(server.requests().size(), requestsSoFar);

    // Back to the first one more than two minutes after its refresh: it is read again.
    clock.advance(31s);
    accounts->setActive(agency.id);
    scheduler.runPosted();
    // 90 and 31 seconds make 121 since the refresh, just past the limit of 120.
    EXPECT_TRUE(repository.isRefreshing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !repository.isRefreshing(); }, 5000));
    EXPECT_EQ(repository.tasks().size(), 250);
    EXPECT_EQ(repository.lastRefresh(), clock.now());
    // The first refresh took three requests, for pages 0 to 2, so more than three proves a second
    // read. The personal workspace stays at its single request.
    EXPECT_GT(server.requestsTo("GET", QStringLiteral("team/1/task")).size(), 3);
    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("team/2/task")).size(), 1);
}

} // namespace
} // namespace tavril::testing
