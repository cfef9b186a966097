/*
 * Runs ClickUpProvider through a real ClickUpAPI client and Qt's network stack against a fake
 * ClickUp server, then checks the results, the error texts and the requests sent. A test sets
 * routes on the server, builds a provider, starts an asynchronous call and passes it to settle,
 * which yields the outcome. Where the order of answers matters, a reply is held under a label, the
 * test waits for the other traffic, and then releases it. The fixture owns server, network manager
 * and client, while tests build their own providers, because a provider carries the cached tasks
 * and space names under test.
 */
#include "clickup/ClickUpProvider.h"
#include "AsyncTest.h"
#include "FakeClickUpServer.h"
#include "QtPrinters.h"
#include "clickup/ClickUpAPI.h"
#include "clickup/ClickUpError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tavril::testing::FakeClickUpServer;
using tavril::testing::FakeReply;
using tavril::testing::RecordedRequest;
using tavril::testing::settle;

namespace tavril {

// Readable failures for the records compared below.
void PrintTo(const TaskLocation& l, std::ostream* out) {
    // A missing value prints as a bare dash and a present one in quotes, so a string that is there
    // but empty can be told apart from one that is absent.
    auto text = [](const std::optional<QString>& value) {
        return value ? '"' + value->toStdString() + '"' : std::string("-");
    };
    *out << "{space " << text(l.spaceId) << ' ' << text(l.spaceName) << ", folder " << text(l.folderId) << ' '
         << text(l.folderName) << ", list " << text(l.listId) << ' ' << text(l.listName) << '}';
}

// googletest finds these overloads through argument-dependent lookup, so they must stay in the
// namespace of the types they print; in the unnamed namespace further down they would not be
// found. The due time flag has three states here: yes, no, and a dash when the task does not say.
void PrintTo(const TaskRef& t, std::ostream* out) {
    auto text = [](const std::optional<QString>& value) {
        return value ? '"' + value->toStdString() + '"' : std::string("-");
    };
    // Milliseconds are printed because the mapping test depends on them: it expects a time ending
    // in 124, and a result ending in 123 would look the same in whole seconds.
    auto date = [](const std::optional<QDateTime>& value) {
        return value ? value->toString(Qt::ISODateWithMs).toStdString() : std::string("-");
    };
    *out << "TaskRef{" << t.id.toStdString() << ", \"" << t.name.toStdString() << "\", "
         << (t.source == TaskSource::clickup ? "clickup" : "local") << ", url " << text(t.url) << ", status "
         << text(t.status) << "/" << text(t.statusType) << ", ";
    PrintTo(t.location, out);
    *out << ", updated " << date(t.updatedAt) << ", due " << date(t.dueDate) << " time "
         << (t.dueHasTime ? (*t.dueHasTime ? "yes" : "no") : "-") << ", account " << text(t.accountId) << '}';
}

void PrintTo(const ProjectList& p, std::ostream* out) {
    *out << "ProjectList{" << p.id.toStdString() << ", ";
    PrintTo(p.location, out);
    *out << ", siblings " << p.siblingCount << ", account "
         << (p.accountId ? p.accountId->toStdString() : "-") << '}';
}

} // namespace tavril

using namespace tavril;

namespace {

// Expected times are built in UTC from epoch milliseconds, so they do not depend on the time zone
// of the machine running the tests.
QDateTime utcMillis(qint64 millis) {
    return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc());
}

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// `count` minimal tasks named prefix0, prefix1, ...
QJsonArray someTasks(int count, const QString& prefix) {
    QJsonArray tasks;
    for (int i = 0; i < count; ++i) {
        // An id and a name are enough for a task to be read. Tests that join several pages give
        // each page its own prefix, so that ids such as a0 and b0 do not collide.
        tasks.append(QJsonObject{{"id", prefix + QString::number(i)}, {"name", "Tarea"}});
    }
    return tasks;
}

// Leaving lastPage out omits the key, which is a different answer from last_page false: without
// the key a short page ends the reading, with false it goes on. The paging test relies on both
// forms.
QByteArray page(const QJsonArray& tasks, std::optional<bool> lastPage = std::nullopt) {
    QJsonObject answer{{"tasks", tasks}};
    if (lastPage) {
        answer.insert("last_page", *lastPage);
    }
    return json(answer);
}

// Takes the six values in the order id and name of space, folder and list. An empty pair of braces
// stands for a missing value, not for an empty string.
TaskLocation location(std::optional<QString> spaceId, std::optional<QString> spaceName,
                      std::optional<QString> folderId, std::optional<QString> folderName,
                      std::optional<QString> listId, std::optional<QString> listName) {
    return TaskLocation{std::move(spaceId),    std::move(spaceName), std::move(folderId),
                        std::move(folderName), std::move(listId),    std::move(listName)};
}

// The first id is a number and the others are strings, so tests using this answer also check that
// a numeric id is read as the text 101.
const QByteArray kSpaces =
    R"({"spaces":[{"id":101,"name":"Cliente A","private":false},{"id":"s2","name":"Cliente B"},{"id":"s3","name":"Interno"}]})";

// The constructor arguments that tests vary. Tests name the fields they change, and C++ requires
// such initialisers to follow the declaration order, so reordering these fields breaks the tests'
// initialisers. An empty spaceIds chooses all spaces, and a missing userId means there is nobody
// to assign tasks to or filter by.
struct Options {
    std::optional<qint64> userId = 42;
    bool onlyMine = false;
    QStringList spaceIds{};
    int maxPages = 15;
};

class ClickUpProviderTest : public ::testing::Test {
protected:
    // Counts the replies that finished on the client's side. The server knows when it has sent an
    // answer, but a test that depends on the order of answers must know that the client has
    // received it.
    ClickUpProviderTest() {
        QObject::connect(&session, &QNetworkAccessManager::finished, [this] { ++finishedReplies; });
    }

    // Each call gives a provider with an empty cache and no space names, sharing the fixture's
    // client. The account id env-1 ends up in the records, while 7 is the team id in the request
    // paths.
    std::unique_ptr<ClickUpProvider> makeProvider(const Options& options = {}) {
        return std::make_unique<ClickUpProvider>(api, QStringLiteral("env-1"), QStringLiteral("7"),
                                                 options.userId, options.onlyMine, options.spaceIds,
                                                 options.maxPages);
    }

    // Runs the event loop until the client has seen `count` answers in all.
    bool waitForFinishedReplies(int count) {
        // The count runs from the start of the test and is not reset by clearing the server's
        // requests, so callers pass a running total. After five seconds the result is false, which
        // callers turn into a failed assertion.
        return QTest::qWaitFor([&] { return finishedReplies >= count; }, 5000);
    }

    // The declaration order matters: the client is built from the address of the session and the
    // base URL of the server, so both must exist before it. Destruction runs the other way, so the
    // session is gone before the server it talks to.
    FakeClickUpServer server;
    QNetworkAccessManager session;
    std::shared_ptr<const ClickUpAPI> api =
        std::make_shared<ClickUpAPI>(QStringLiteral("pk_provider"), &session, server.baseUrl(), 5s);
    int finishedReplies = 0;
};

} // namespace

// Name and account id come from what the provider was built with, so they can be shown before
// anything has been read; building it sends no request.
TEST_F(ClickUpProviderTest, NameAndEnvironmentAreThereAtOnce) {
    const auto provider = makeProvider();
    EXPECT_EQ(provider->displayName(), "ClickUp");
    EXPECT_EQ(provider->accountId(), "env-1");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ClickUpProviderTest, ListsComeSpaceBySpaceInTheOrderTheSpacesFinish) {
    // The folder answer of space 101 is held back so that s2, listed after 101 in the spaces
    // answer, finishes first. The folders cover a numeric list id, a hidden folder whose list must
    // not appear, a folder without a lists key and one with an empty array.
    server.route("GET", "team/7/space", FakeReply::json(kSpaces));
    server.route("GET", "space/101/folder",
                 FakeReply::json(R"({"folders":[
        {"id":"f1","name":"Proyecto","lists":[{"id":"l1","name":"Uno"},{"id":"l2","name":"Dos"},{"id":3,"name":"Tres"}]},
        {"id":"f2","name":"Oculta","hidden":true,"lists":[{"id":"l9","name":"Nunca"}]},
        {"id":"f3","name":"Sin listas"},
        {"id":"f4","name":"Vacía","hidden":false,"lists":[]}
    ]})")
                     .heldUntil("space 101"));
    server.route("GET", "space/101/list", FakeReply::json(R"({"lists":[{"id":"l4","name":"Suelta"}]})"));
    server.route("GET", "space/s2/folder", FakeReply::json(R"({"folders":[]})"));
    server.route("GET", "space/s2/list",
                 FakeReply::json(R"({"lists":[{"id":"b1","name":"B uno"},{"id":"b2","name":"B dos"}]})"));
    // The chosen id gone matches no space of the team and adds nothing to the result; it is not an
    // error.
    const auto provider = makeProvider({.spaceIds = {"s2", "101", "gone"}});

    auto reading = provider->fetchProjects();
    // Five requests are the spaces plus folders and folderless lists of both s2 and 101. Waiting
    // for four finished replies before the release makes sure s2 is complete; releasing earlier
    // would let the two spaces finish in either order.
    ASSERT_TRUE(server.waitForRequests(5));
    ASSERT_TRUE(waitForFinishedReplies(4)); // spaces, both of s2, the folderless lists of 101
    server.release("space 101");
    const auto lists = settle(std::move(reading));

    ASSERT_TRUE(lists.succeeded()) << lists.errorMessage().toStdString();
    const std::optional<QString> env = QStringLiteral("env-1");
    // The lists of s2 come first because that space finished first. Within 101 the folder lists
    // precede the folderless l4, although the answer with l4 arrived earlier. The number is how
    // many lists share the same place: three in folder f1, two folderless ones in s2, one
    // folderless in 101.
    const QList<ProjectList> expected{
        {"b1", location("s2", "Cliente B", {}, {}, "b1", "B uno"), 2, env},
        {"b2", location("s2", "Cliente B", {}, {}, "b2", "B dos"), 2, env},
        {"l1", location("101", "Cliente A", "f1", "Proyecto", "l1", "Uno"), 3, env},
        {"l2", location("101", "Cliente A", "f1", "Proyecto", "l2", "Dos"), 3, env},
        {"3", location("101", "Cliente A", "f1", "Proyecto", "3", "Tres"), 3, env},
        {"l4", location("101", "Cliente A", {}, {}, "l4", "Suelta"), 1, env},
    };
    EXPECT_EQ(*lists.value, expected);
    // Names are kept for the whole team, including s3, which was not chosen and whose folders are
    // not requested.
    EXPECT_EQ(provider->spaceNames(),
              (QHash<QString, QString>{{"101", "Cliente A"}, {"s2", "Cliente B"}, {"s3", "Interno"}}));
    EXPECT_TRUE(server.requestsTo("GET", "space/s3/folder").isEmpty());
    EXPECT_EQ(server.requestsTo("GET", "team/7/space").value(0).target,
              "/api/v2/team/7/space?archived=false");
}

TEST_F(ClickUpProviderTest, SpaceChoiceSelectsWhichSpacesAreRead) {
    server.route("GET", "team/7/space", FakeReply::json(kSpaces));
    for (const QString space : {"101", "s2", "s3"}) {
        server.route("GET", "space/" + space + "/folder", FakeReply::json(R"({"folders":[]})"));
        server.route("GET", "space/" + space + "/list",
                     FakeReply::json(json(QJsonObject{
                         {"lists", QJsonArray{QJsonObject{{"id", "in-" + space}, {"name", "L"}}}}})));
    }

    // The provider is a temporary that lives until the end of the full expression, so it still
    // exists while settle waits for the answer. Splitting this into two statements would destroy
    // it with the reading under way.
    const auto every = settle(makeProvider()->fetchProjects());
    ASSERT_TRUE(every.succeeded());
    QStringList ids;
    for (const ProjectList& list : *every.value) {
        ids.append(list.id);
    }
    // Spaces are added as they finish, which is not fixed here, so the ids are sorted before
    // comparing.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"in-101", "in-s2", "in-s3"}));

    server.clearRequests();
    // A choice that matches no space is a successful, empty reading. It costs the one request for
    // the spaces, and their three names are still learnt from it.
    const auto provider = makeProvider({.spaceIds = {"elsewhere"}});
    const auto none = settle(provider->fetchProjects());
    ASSERT_TRUE(none.succeeded());
    EXPECT_TRUE(none.value->isEmpty());
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(provider->spaceNames().size(), 3);
}

TEST_F(ClickUpProviderTest, OneFailingSpaceFailsTheWholeReadingAndCancelsTheRest) {
    server.route("GET", "team/7/space", FakeReply::json(kSpaces));
    // The three spaces end up in different states: 101 is about to fail with its other request
    // pending, s2 succeeds, and s3 has both requests unanswered.
    server.route("GET", "space/101/folder", FakeReply::raw(500, "oops").heldUntil("fail"));
    server.route("GET", "space/101/list", FakeReply::noAnswer());
    server.route("GET", "space/s2/folder", FakeReply::json(R"({"folders":[]})"));
    server.route("GET", "space/s2/list", FakeReply::json(R"({"lists":[{"id":"b1","name":"B"}]})"));
    server.route("GET", "space/s3/folder", FakeReply::noAnswer());
    server.route("GET", "space/s3/list", FakeReply::noAnswer());
    const auto provider = makeProvider();

    auto reading = provider->fetchProjects();
    // Seven requests are the spaces plus two for each of three spaces. By the time those six are
    // sent the first has finished, so they fit in the six parallel connections Qt opens per host;
    // a fourth space here would leave requests queued and unseen by the server.
    ASSERT_TRUE(server.waitForRequests(7));
    ASSERT_TRUE(waitForFinishedReplies(3)); // spaces and both of s2: that space is done
    server.release("fail");
    const auto lists = settle(std::move(reading));

    ASSERT_TRUE(lists.failed());
    EXPECT_EQ(lists.errorMessage(), "ClickUp respondió 500: error interno del servidor");
    // Three requests are left without an answer: the folderless lists of 101 and both of s3. Each
    // abort closes its connection, which the server notices a little later, hence the wait instead
    // of a direct check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.clientClosedConnections() >= 3; }, 5000))
        << "the unanswered requests of 101 and s3 were not aborted";
    // The spaces themselves were read before the failure, so their names are kept although the
    // reading failed.
    EXPECT_EQ(provider->spaceNames().size(), 3);

    // A failing folderless-lists request fails its space just the same.
    server.route("GET", "space/101/folder", FakeReply::json(R"({"folders":[]})"));
    server.route("GET", "space/101/list", FakeReply::raw(404, ""));
    // Choosing 101 alone keeps s3 out of this reading, since its routes still give no answer.
    const auto second = settle(makeProvider({.spaceIds = {"101"}})->fetchProjects());
    EXPECT_EQ(second.errorMessage(), "ClickUp respondió 404: no encontrado");
}

// Quitting while the lists are read: the network manager goes, destroying the replies of every space one by
// one. The first one destroyed fails its space, which cancels the other spaces' requests, among them replies
// that are being (or were) destroyed; the reading ends as cancelled and nothing touches a dead reply.
TEST_F(ClickUpProviderTest, QuittingWhileTheListsAreReadEndsTheReadingAsCancelled) {
    server.route("GET", "team/7/space", FakeReply::json(kSpaces));
    for (const QString space : {"101", "s2", "s3"}) {
        server.route("GET", "space/" + space + "/folder", FakeReply::noAnswer());
        server.route("GET", "space/" + space + "/list", FakeReply::noAnswer());
    }
    // A manager of its own, because the test destroys it halfway; the fixture's session has to
    // last as long as the fixture. The client holds a plain pointer to it, so nothing may be sent
    // through this provider after the reset.
    auto doomed = std::make_unique<QNetworkAccessManager>();
    const auto provider = std::make_unique<ClickUpProvider>(
        std::make_shared<ClickUpAPI>(QStringLiteral("pk_provider"), doomed.get(), server.baseUrl(), 5s),
        QStringLiteral("env-1"), QStringLiteral("7"), 42, false, QStringList(), 15);

    auto reading = provider->fetchProjects();
    // With all seven requests sent, the two of each space are in flight when the manager goes, so
    // there are six replies to destroy.
    ASSERT_TRUE(server.waitForRequests(7));
    doomed.reset();
    const auto lists = settle(std::move(reading), 1s);

    ASSERT_TRUE(lists.failed());
    // The same text as for a reading stopped through a cancel token, so callers need not tell the
    // two apart.
    EXPECT_EQ(lists.errorMessage(), "Sin conexión con ClickUp: Operación cancelada.");
}

TEST_F(ClickUpProviderTest, TasksArePagedUntilTheLastPageAnEmptyPageOrMaxPages) {
    server.route("GET", "team/7/space", FakeReply::json(kSpaces));
    struct Case {
        const char* name;
        int maxPages;
        QList<QByteArray> pages; // answer per page number
        int expectedRequests;
        int expectedTasks;
    };
    // A last_page flag decides where there is one: three tasks with false go on to the next page.
    // Without it the size decides: 100 tasks ask for more, 99 end the reading, giving 100 + 99 =
    // 199 in two requests. An empty page ends it even when the flag says false, and maxPages stops
    // it whatever the answer says. Zero pages succeed with no tasks and no task request.
    const Case cases[] = {
        {"flag ends", 15, {page(someTasks(100, "a"), true)}, 1, 100},
        {"short page ends", 15, {page(someTasks(100, "a")), page(someTasks(99, "b"))}, 2, 199},
        {"flag false keeps going", 15, {page(someTasks(3, "a"), false), page(someTasks(2, "b"), true)}, 2, 5},
        {"empty page ends", 15, {page(someTasks(100, "a"), false), page(QJsonArray(), false)}, 2, 100},
        {"maxPages caps", 2, {page(someTasks(100, "a"), false), page(someTasks(100, "b"), false)}, 2, 200},
        {"maxPages one", 1, {page(someTasks(100, "a"), false)}, 1, 100},
        {"maxPages zero", 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // Copied so that the handler can capture the pages by value: the server keeps the handler
        // and, being a fixture member, outlives the locals of this test.
        const QList<QByteArray> pages = c.pages;
        server.route("GET", "team/7/task", [pages](const RecordedRequest& request) {
            // The page number is read from the first query parameter, which the checks below also
            // require to be the page.
            const int number = request.query.value(0).second.toInt();
            // Asking for a page beyond the prepared ones is answered with an error, so one request
            // too many fails the reading instead of passing as an empty page.
            return number < pages.size() ? FakeReply::json(pages[number]) : FakeReply::raw(500, "too far");
        });
        const auto tasks = settle(makeProvider({.maxPages = c.maxPages})->fetchTasks());
        ASSERT_TRUE(tasks.succeeded()) << tasks.errorMessage().toStdString();
        EXPECT_EQ(tasks.value->size(), c.expectedTasks);
        // Requests are filtered by path because every case uses a new provider, which may read the
        // spaces as well.
        const auto requests = server.requestsTo("GET", "team/7/task");
        ASSERT_EQ(requests.size(), c.expectedRequests);
        for (int i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].query.value(0), (QPair<QString, QString>("page", QString::number(i))));
        }
    }
}

TEST_F(ClickUpProviderTest, TaskReadingSendsTheAssigneeOnlyForOnlyMineAndTheChosenSpaces) {
    server.route("GET", "team/7/space", FakeReply::json(kSpaces));
    // An empty page without a flag ends the reading at once, so there is one task request to
    // examine per case.
    server.route("GET", "team/7/task", FakeReply::json(page({})));
    struct Case {
        Options options;
        QStringList expectedNames;
    };
    // These four parameters are sent for every case in this order, so the assignee, when present,
    // is at index 4 and the space ids start at index 5.
    const QStringList fixed{"page", "subtasks", "include_closed", "order_by"};
    // The assignee needs both onlyMine and a user id: onlyMine without a known user reads the
    // tasks of everybody instead of failing. Chosen spaces repeat the same parameter name, once
    // per id, in the order chosen rather than the order ClickUp lists them.
    const Case cases[] = {
        {{.userId = 42, .onlyMine = false}, fixed},
        {{.userId = std::nullopt, .onlyMine = true}, fixed},
        {{.userId = 42, .onlyMine = true}, fixed + QStringList{"assignees[]"}},
        {{.userId = 42, .onlyMine = true, .spaceIds = {"s2", "101"}},
         fixed + QStringList{"assignees[]", "space_ids[]", "space_ids[]"}},
    };
    for (const Case& c : cases) {
        server.clearRequests();
        ASSERT_TRUE(settle(makeProvider(c.options)->fetchTasks()).succeeded());
        const RecordedRequest request = server.requestsTo("GET", "team/7/task").value(0);
        EXPECT_EQ(request.queryNames(), c.expectedNames);
        if (c.expectedNames.contains("assignees[]")) {
            EXPECT_EQ(request.query.value(4).second, "42");
        }
        if (c.expectedNames.contains("space_ids[]")) {
            EXPECT_EQ(request.query.value(5).second, "s2");
            EXPECT_EQ(request.query.value(6).second, "101");
        }
    }
}

TEST_F(ClickUpProviderTest, ACancelledTaskFetchStopsItsPageAndAsksForNoMore) {
    server.route("GET", "team/7/space", FakeReply::json(kSpaces));
    // The held page is full and has no last_page flag, so by the paging rules a second request
    // would follow if the reading carried on after it.
    server.route("GET", "team/7/task", FakeReply::json(page(someTasks(100, "p"))).heldUntil("page"));
    const auto provider = makeProvider();
    const CancelToken cancel = CancelToken::create();
    auto fetching = provider->fetchTasks(cancel);
    // The second request is the task page, so the cancellation hits a page already in flight and
    // not the reading of the spaces before it.
    ASSERT_TRUE(server.waitForRequests(2));
    cancel.cancel();
    const auto outcome = settle(std::move(fetching));
    EXPECT_EQ(outcome.errorMessage(), "Sin conexión con ClickUp: Operación cancelada.");
    server.release("page");
    EXPECT_EQ(server.requestsTo("GET", "team/7/task").size(), 1);
}

TEST_F(ClickUpProviderTest, SpaceNamesAreReadOnceAndTheCacheKeepsTheLaterCopy) {
    // Tasks need the space names first: when those cannot be read the whole fetch fails and no
    // task page is requested. The failure is not remembered, since the next fetch on the same
    // provider asks for the spaces again.
    server.route("GET", "team/7/space", FakeReply::raw(503, "caído"));
    const auto provider = makeProvider();
    EXPECT_EQ(settle(provider->fetchTasks()).errorMessage(), "ClickUp respondió 503: servicio no disponible");
    EXPECT_TRUE(server.requestsTo("GET", "team/7/task").isEmpty());

    server.route("GET", "team/7/space", FakeReply::json(kSpaces));
    // Page 0 has 99 fillers plus the first copy of dup and says more follows; page 1 has the
    // second copy and ends the reading. The result keeps both copies, at positions 99 and 100 of
    // 101 tasks, while the cache has one slot per id and the later copy wins.
    server.route("GET", "team/7/task", [](const RecordedRequest& request) {
        const QJsonObject first{{"id", "dup"}, {"name", "Primera"}};
        const QJsonObject second{{"id", "dup"}, {"name", "Segunda"}};
        QJsonArray tasks = request.query.value(0).second == "0" ? someTasks(99, "p") : QJsonArray();
        tasks.append(request.query.value(0).second == "0" ? first : second);
        return FakeReply::json(page(tasks, request.query.value(0).second != "0"));
    });
    const auto tasks = settle(provider->fetchTasks());
    ASSERT_TRUE(tasks.succeeded()) << tasks.errorMessage().toStdString();
    EXPECT_EQ(tasks.value->size(), 101);
    EXPECT_EQ(tasks.value->at(99).name, "Primera");
    EXPECT_EQ(tasks.value->at(100).name, "Segunda");
    EXPECT_EQ(provider->cachedTask("dup")->name, "Segunda");

    server.clearRequests();
    ASSERT_TRUE(settle(provider->fetchTasks()).succeeded());
    // The names stay with the provider after one successful reading, so fetching tasks again goes
    // straight to the task pages.
    EXPECT_TRUE(server.requestsTo("GET", "team/7/space").isEmpty());

    // A failing page discards everything read and leaves the cache alone.
    server.route("GET", "team/7/task", [](const RecordedRequest& request) {
        // Page 0 is read correctly with a new name for dup, then page 1 fails. If pages were
        // cached as they arrive, the cache would already say Tercera; it must change after the
        // last page has been read.
        return request.query.value(0).second == "0"
                   ? FakeReply::json(page(QJsonArray{QJsonObject{{"id", "dup"}, {"name", "Tercera"}}}, false))
                   : FakeReply::json("", 429);
    });
    const auto failed = settle(provider->fetchTasks());
    EXPECT_EQ(failed.errorMessage(), "ClickUp ha limitado las peticiones. Reintentando en breve.");
    EXPECT_EQ(provider->cachedTask("dup")->name, "Segunda");
}

TEST_F(ClickUpProviderTest, TasksMapToTaskReferences) {
    server.route("GET", "team/7/space", FakeReply::json(kSpaces));
    // What each task is for: t1 has numeric ids, a fractional time sent as text and a hidden flag
    // on its list, t2 has nothing optional, t3 has unreadable dates and a folder flagged hidden,
    // t4 and t5 differ in the capital letter of the folder name.
    server.route("GET", "team/7/task", FakeReply::json(R"({"tasks":[
        {"id":"t1","name":"Completa","url":"https://app.clickup.com/t/t1x","status":{"status":"en curso","type":"custom","color":"#abc"},
         "space":{"id":101,"name":"nombre propio"},"folder":{"id":"f1","name":"Proyecto","hidden":false},"list":{"id":"l1","name":"Uno","hidden":true},
         "date_updated":"1700000000123.6","due_date":1700003600000,"due_date_time":true,"points":3},
        {"id":"t2","name":"Sin nada"},
        {"id":"t3","name":"Carpeta oculta","url":"","space":{"id":"s9"},"folder":{"id":"f2","name":"Visible","hidden":true},"list":{"id":"l2"},
         "date_updated":"ayer","due_date":""},
        {"id":"t4","name":"Carpeta hidden","folder":{"id":"f3","name":"hidden"},"due_date":null,"due_date_time":false},
        {"id":"t5","name":"Carpeta Hidden","folder":{"id":"f4","name":"Hidden"},"status":{"type":"closed"}}
    ],"last_page":true})"));
    const auto tasks = settle(makeProvider()->fetchTasks());
    ASSERT_TRUE(tasks.succeeded()) << tasks.errorMessage().toStdString();

    const std::optional<QString> env = QStringLiteral("env-1");
    // In t1 the known space name replaces the one sent with the task, the hidden flag of the list
    // is ignored and 1700000000123.6 rounds up to 124. A missing url is built from the id, but the
    // empty one of t3 stays empty. A folder is dropped when flagged hidden or named exactly
    // hidden, so Hidden in t5 survives. The value after the source is the due time flag, where
    // false in t4 differs from missing.
    const QList<TaskRef> expected{
        {"t1", "Completa", TaskSource::clickup, true, "https://app.clickup.com/t/t1x", "en curso",
         location("101", "Cliente A", "f1", "Proyecto", "l1", "Uno"), utcMillis(1700000000124),
         utcMillis(1700003600000), "custom", env},
        {"t2",
         "Sin nada",
         TaskSource::clickup,
         {},
         "https://app.clickup.com/t/t2",
         {},
         TaskLocation::none,
         {},
         {},
         {},
         env},
        {"t3",
         "Carpeta oculta",
         TaskSource::clickup,
         {},
         "",
         {},
         location("s9", {}, {}, {}, "l2", {}),
         {},
         {},
         {},
         env},
        {"t4",
         "Carpeta hidden",
         TaskSource::clickup,
         false,
         "https://app.clickup.com/t/t4",
         {},
         TaskLocation::none,
         {},
         {},
         {},
         env},
        {"t5",
         "Carpeta Hidden",
         TaskSource::clickup,
         {},
         "https://app.clickup.com/t/t5",
         {},
         location({}, {}, "f4", "Hidden", {}, {}),
         {},
         {},
         "closed",
         env},
    };
    // The sizes must match before the loop indexes both lists. Comparing one by one prints just
    // the task that differs.
    ASSERT_EQ(tasks.value->size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tasks.value->at(i), expected[i]);
    }
}

TEST_F(ClickUpProviderTest, FetchingOneTaskCachesItUnderTheIdAskedFor) {
    server.route("GET", "task/abc", FakeReply::json(R"({"id":"abc","name":"Una"})"));
    // The text in the err field of the body replaces the general wording for a 404, which other
    // tests see when the body is empty.
    server.route("GET", "task/gone", FakeReply::raw(404, R"({"err":"Task not found"})"));
    const auto provider = makeProvider();
    const auto task = settle(provider->fetchTask("abc"));
    ASSERT_TRUE(task.succeeded());
    EXPECT_EQ(task.value->name, "Una");
    EXPECT_EQ(provider->cachedTask("abc"), *task.value);
    EXPECT_EQ(settle(provider->fetchTask("gone")).errorMessage(), "ClickUp respondió 404: Task not found");
    // A failed read leaves no entry behind, so a later lookup cannot mistake it for a known task.
    EXPECT_FALSE(provider->cachedTask("gone"));
}

TEST_F(ClickUpProviderTest, CreatedTasksTakeTheChosenListsLocation) {
    // The answer gives other names for space, folder and list than the chosen list has, so the
    // location check below shows which of the two was used. It has no url either, so that is built
    // from the id.
    server.route("POST", "list/l7/task", FakeReply::json(R"({"id":"new1","name":"Nueva",
        "space":{"id":"sX"},"folder":{"id":"fX","name":"Otra carpeta"},"list":{"id":"l7","name":"Lista"}})"));
    const ProjectList folderless{"l7", location("101", "Cliente A", {}, {}, "l7", "Suelta"), 1, "env-1"};

    struct Case {
        Options options;
        QJsonObject body;
    };
    // The new task is assigned to the user whenever the user id is known, whether or not onlyMine
    // is set; without an id the assignees key is left out rather than sent empty.
    const Case cases[] = {
        {{.userId = 42, .onlyMine = false}, {{"name", "Nueva"}, {"assignees", QJsonArray{42}}}},
        {{.userId = std::nullopt, .onlyMine = true}, {{"name", "Nueva"}}},
    };
    for (const Case& c : cases) {
        server.clearRequests();
        const auto provider = makeProvider(c.options);
        const auto created = settle(provider->createTask("Nueva", folderless));
        ASSERT_TRUE(created.succeeded()) << created.errorMessage().toStdString();
        // Creating a task sends the POST and nothing else; the space name comes with the chosen
        // list, so the spaces need not be read.
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests().value(0).jsonBody(), c.body);
        EXPECT_EQ(created.value->location, folderless.location);
        EXPECT_EQ(created.value->url, "https://app.clickup.com/t/new1");
        EXPECT_EQ(created.value->accountId, "env-1");
        EXPECT_EQ(provider->cachedTask("new1"), *created.value);
    }
}

TEST_F(ClickUpProviderTest, CompletingFindsTheListAndItsCompletionStatus) {
    // Both done and closed mean finished, and done is listed first. The closed status is the one
    // that must be sent, so taking the first finished status in the list would fail the check on
    // the request body.
    server.route("GET", "list/l1", FakeReply::json(R"({"id":"l1","statuses":[
        {"status":"abierta","type":"open"},{"status":"hecha","type":"done"},{"status":"cerrada","type":"closed"}]})"));
    server.route("PUT", "task/t1",
                 FakeReply::json(R"({"id":"t1","name":"T","status":{"status":"cerrada","type":"closed"},
        "space":{"id":"s9"},"list":{"id":"l1","name":"Uno"}})"));
    const TaskRef open{"t1",
                       "T",
                       TaskSource::clickup,
                       {},
                       {},
                       "abierta",
                       location("s9", "Espacio", "f1", "Carpeta", "l1", "Uno"),
                       {},
                       {},
                       "open",
                       "env-1"};
    const auto provider = makeProvider();

    const auto done = settle(provider->completeTask(open));
    ASSERT_TRUE(done.succeeded()) << done.errorMessage().toStdString();
    // Stops the test here if a request is missing, because the next lines index the list directly.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].target, "/api/v2/list/l1");
    EXPECT_EQ(server.requests()[1].jsonBody(), (QJsonObject{{"status", "cerrada"}}));
    EXPECT_EQ(done.value->statusType, "closed");
    // ClickUp named a list, so its location stays; only the missing space name comes from the task given.
    EXPECT_EQ(done.value->location, location("s9", "Espacio", {}, {}, "l1", "Uno"));
    EXPECT_EQ(provider->cachedTask("t1"), *done.value);

    // Without a list id the task is read first; an answer without a list keeps the given location.
    server.clearRequests();
    TaskRef listless = open;
    // Completing now takes three requests: the task to learn its list, the list for its statuses,
    // and the change itself. The list id found on the way serves the request but is not added to
    // the resulting location.
    listless.location = location("s9", "Espacio", {}, {}, {}, {});
    server.route("GET", "task/t1", FakeReply::json(R"({"id":"t1","name":"T","list":{"id":"l1"}})"));
    server.route("PUT", "task/t1", FakeReply::json(R"({"id":"t1","name":"T"})"));
    const auto reread = settle(provider->completeTask(listless));
    ASSERT_TRUE(reread.succeeded()) << reread.errorMessage().toStdString();
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_EQ(reread.value->location, listless.location);
}

TEST_F(ClickUpProviderTest, CompletingFailsWithoutAListOrACompletionStatus) {
    const auto provider = makeProvider();
    TaskRef task{"t1", "T", TaskSource::clickup, {}, {}, {}, TaskLocation::none, {}, {}, {}, "env-1"};

    server.route("GET", "task/t1", FakeReply::json(R"({"id":"t1","name":"T"})"));
    // The task is read in the hope of finding a list, and its answer has none. It is reported as a
    // decoding error after that single request.
    const auto noList = settle(provider->completeTask(task));
    EXPECT_EQ(noList.errorMessage(),
              "Respuesta inesperada de ClickUp: No se sabe en qué lista está la tarea.");
    EXPECT_EQ(noList.errorAs<ClickUpError>()->kind(), ClickUpError::Kind::decoding);
    EXPECT_EQ(server.requests().size(), 1);

    server.clearRequests();
    task.location.listId = "l1";
    // Neither status qualifies: the first has the type Closed with a capital letter, which does
    // not match, and the second has no name that could be sent.
    server.route(
        "GET", "list/l1",
        FakeReply::json(R"({"id":"l1","statuses":[{"status":"Closed","type":"Closed"},{"type":"done"}]})"));
    const auto noStatus = settle(provider->completeTask(task));
    EXPECT_EQ(noStatus.errorMessage(),
              "Respuesta inesperada de ClickUp: La lista no tiene un estado de «completada».");
    EXPECT_EQ(server.requests().size(), 1) << "no status change is sent";
    // The first half did read t1 from ClickUp, yet it is not cached: a task read in order to
    // complete it is not stored when completing fails.
    EXPECT_FALSE(provider->cachedTask("t1"));
}

TEST_F(ClickUpProviderTest, CurrentTimerUsesTheCacheThenClickUpThenTheEntryItself) {
    server.route("GET", "team/7/space", FakeReply::json(kSpaces));
    server.route("GET", "team/7/task",
                 FakeReply::json(page(QJsonArray{QJsonObject{{"id", "cached"}, {"name", "Vieja"}}}, true)));
    const auto provider = makeProvider({.onlyMine = false});
    // Puts the task named cached into the cache and learns the space names, which the later steps
    // of this test use.
    ASSERT_TRUE(settle(provider->fetchTasks()).succeeded());

    QByteArray timer;
    // The handler holds a reference to the local, so assigning timer changes the next answer
    // without setting the route again.
    server.route("GET", "team/7/time_entries/current",
                 [&timer](const RecordedRequest&) { return FakeReply::json(timer); });
    // Clears the requests first, so the counts checked after a call belong to that reading alone.
    // A failed reading also comes back as no timer, which is why success is checked inside; that
    // check is an EXPECT because ASSERT cannot be used in a lambda that returns a value.
    auto read = [&] {
        server.clearRequests();
        const auto reading = settle(provider->currentTimer());
        EXPECT_TRUE(reading.succeeded()) << reading.errorMessage().toStdString();
        return reading.value.value_or(std::nullopt);
    };

    timer = R"({"data":null})";
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(server.requests().value(0).target, "/api/v2/team/7/time_entries/current?assignee=42");

    // This id is a bare number far above 2^53, beyond which a double cannot hold every integer.
    // Read as a double it would come back changed, so the digits must be kept as they were sent.
    // The entry has no task, which still counts as a running timer.
    timer = R"({"data":{"id":4164287563373558466,"start":"1700000000000","duration":"-1"}})";
    EXPECT_EQ(read(), (RemoteTimer{"4164287563373558466", {}, {}, utcMillis(1700000000000)}));

    // The cached copy is used, so the name stays Vieja although the entry says Nueva. The start
    // time cannot be parsed and is left empty without losing the timer.
    timer = R"({"data":{"id":"e1","task":{"id":"cached","name":"Nueva"},"start":"pronto"}})";
    EXPECT_EQ(read(), (RemoteTimer{"e1", "cached", provider->cachedTask("cached"), {}}));
    EXPECT_EQ(server.requests().size(), 1) << "a cached task costs no request";

    server.route("GET", "task/fresh",
                 FakeReply::json(R"({"id":"fresh","name":"Leída","space":{"id":"s2"}})"));
    timer = R"({"data":{"id":"e2","task":{"id":"fresh"}}})";
    const auto fresh = read();
    ASSERT_TRUE(fresh && fresh->task);
    EXPECT_EQ(fresh->task->name, "Leída");
    EXPECT_EQ(fresh->task->location.spaceName, "Cliente B");
    EXPECT_EQ(provider->cachedTask("fresh"), fresh->task);
    // The first reading fetched the task and cached it; the second gives the same result with just
    // the timer request.
    EXPECT_EQ(read(), fresh);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ClickUpProviderTest, TimerOnATaskThatCannotBeReadGetsAMinimalTask) {
    server.route("GET", "team/7/space", FakeReply::json(kSpaces));
    server.route("GET", "team/7/task", FakeReply::json(page({}, true)));
    // Two kinds of failure, not found and too many requests, lead to the same fallback, because a
    // running timer must be shown even when its task cannot be read.
    server.route("GET", "task/lost", FakeReply::raw(404, ""));
    server.route("GET", "task/away", FakeReply::json("", 429));
    const auto provider = makeProvider({.userId = std::nullopt});
    ASSERT_TRUE(settle(provider->fetchTasks()).succeeded()); // fills the space names

    struct Case {
        QByteArray entry;
        TaskRef expected;
    };
    const std::optional<QString> env = QStringLiteral("env-1");
    // The fallback is put together from the timer entry. The first case lacks a space name and
    // gets it from the known spaces, keeps its folder though it is named hidden, and does not
    // carry over the status type. The second has its own space name but no task name, so a general
    // one is used. The third names a space that is not known, so that name stays empty.
    const Case cases[] = {
        {R"({"id":"e1","task":{"id":"lost","name":"Perdida","status":{"status":"abierta","type":"open"}},
            "task_location":{"space_id":"s2","folder_id":"f9","folder_name":"hidden","list_id":7,"list_name":"L"}})",
         {"lost",
          "Perdida",
          TaskSource::clickup,
          {},
          "https://app.clickup.com/t/lost",
          "abierta",
          location("s2", "Cliente B", "f9", "hidden", "7", "L"),
          {},
          {},
          {},
          env}},
        {R"({"id":"e2","task":{"id":"away"},"task_location":{"space_id":"s8","space_name":"Propio"}})",
         {"away",
          "Tarea de ClickUp",
          TaskSource::clickup,
          {},
          "https://app.clickup.com/t/away",
          {},
          location("s8", "Propio", {}, {}, {}, {}),
          {},
          {},
          {},
          env}},
        {R"({"id":"e3","task":{"id":"lost"},"task_location":{"space_id":"unknown"}})",
         {"lost",
          "Tarea de ClickUp",
          TaskSource::clickup,
          {},
          "https://app.clickup.com/t/lost",
          {},
          location("unknown", {}, {}, {}, {}, {}),
          {},
          {},
          {},
          env}},
    };
    for (const Case& c : cases) {
        server.clearRequests();
        server.route("GET", "team/7/time_entries/current", FakeReply::json("{\"data\":" + c.entry + "}"));
        const auto reading = settle(provider->currentTimer());
        ASSERT_TRUE(reading.succeeded()) << reading.errorMessage().toStdString();
        ASSERT_TRUE(reading.value->has_value());
        EXPECT_EQ((*reading.value)->task, c.expected);
        EXPECT_EQ((*reading.value)->taskId, c.expected.id);
        // One request for the timer and one for the task. The fallback is not cached, so the real
        // task can replace it once it can be read; the third case reuses the id lost and would
        // show Perdida if the first had been stored.
        EXPECT_EQ(server.requests().size(), 2) << "the task request is tried every time";
        EXPECT_FALSE(provider->cachedTask(c.expected.id));
        // The target has no assignee parameter because this provider has no user id.
        EXPECT_EQ(server.requests().value(0).target, "/api/v2/team/7/time_entries/current");
    }

    // A failure of the timer request itself is reported, unlike a failure to read its task.
    server.route("GET", "team/7/time_entries/current", FakeReply::json("", 401));
    EXPECT_EQ(settle(provider->currentTimer()).errorAs<ClickUpError>()->kind(),
              ClickUpError::Kind::unauthorized);
}

TEST_F(ClickUpProviderTest, TimerStartStopCorrectAndDelete) {
    const auto provider = makeProvider();
    server.route("POST", "team/7/time_entries/start",
                 FakeReply::json(R"({"data":{"id":4164287563373558466}})"));
    server.route("POST", "team/7/time_entries/stop",
                 FakeReply::json(R"({"data":{"id":"x","task":{"id":"t1"}}})"));
    // Changing and deleting an entry succeed on an empty body, so their answers need not be JSON.
    server.route("PUT", "team/7/time_entries/e1", FakeReply::json(""));
    server.route("DELETE", "team/7/time_entries/e1", FakeReply::json(""));

    EXPECT_EQ(*settle(provider->startTimer("t1")).value, "4164287563373558466");
    EXPECT_EQ(server.requests().value(0).jsonBody(), (QJsonObject{{"tid", "t1"}}));
    // The entry the stop ended, as ClickUp names it.
    EXPECT_EQ(settle(provider->stopTimer()).value, std::optional<StoppedTimer>(StoppedTimer{"x", "t1"}));
    EXPECT_TRUE(
        settle(provider->updateTimes("e1", utcMillis(1700000000999), utcMillis(1700000360000))).succeeded());
    // Index 2 is the third request, after start and stop, as nothing is cleared in between. The
    // times go out as whole milliseconds without rounding: the start keeps its 999.
    EXPECT_EQ(server.requests().value(2).jsonBody(),
              (QJsonObject{{"start", qint64(1700000000999)}, {"end", qint64(1700000360000)}}));
    EXPECT_TRUE(settle(provider->deleteTimeEntry("e1")).succeeded());
    QList<QByteArray> sent;
    for (const RecordedRequest& request : server.requests()) {
        sent.append(request.method + ' ' + request.target);
    }
    // Comparing the whole sequence also shows that these four calls send no extra requests.
    EXPECT_EQ(sent, (QList<QByteArray>{
                        "POST /api/v2/team/7/time_entries/start", "POST /api/v2/team/7/time_entries/stop",
                        "PUT /api/v2/team/7/time_entries/e1", "DELETE /api/v2/team/7/time_entries/e1"}));

    // A start answered without an entry id is still a success, with no id to return. Treating it
    // as a failure would hide a timer that ClickUp accepted.
    server.route("POST", "team/7/time_entries/start", FakeReply::json(R"({"data":{"task":{}}})"));
    EXPECT_EQ(*settle(provider->startTimer("t1")).value, std::nullopt);
    server.route("DELETE", "team/7/time_entries/e1", FakeReply::raw(500, "no"));
    EXPECT_EQ(settle(provider->deleteTimeEntry("e1")).errorMessage(),
              "ClickUp respondió 500: error interno del servidor");
}

TEST_F(ClickUpProviderTest, DiscardStopsThenDeletesTheGivenOrTheStoppedEntry) {
    struct Case {
        const char* name;
        std::optional<QString> given;
        FakeReply stop;
        std::optional<QByteArray> deleted; // the entry id deleted, if any
        bool deleteFails;
        QString error;
    };
    // The given id wins over the one the stop reports: with R given and X stopped, R is deleted. A
    // failed stop is not reported: with an id given the deletion goes ahead, and without one
    // nothing is left to delete and the discard succeeds. A failed deletion is the error the
    // caller gets to see.
    const Case cases[] = {
        {"stopped entry", std::nullopt, FakeReply::json(R"({"data":{"id":"X"}})"), "X", false, ""},
        {"stop failed", std::nullopt, FakeReply::raw(500, "no"), std::nullopt, false, ""},
        {"stop reports none", std::nullopt, FakeReply::json(R"({"data":null})"), std::nullopt, false, ""},
        {"given entry", "R", FakeReply::json(R"({"data":{"id":"X"}})"), "R", false, ""},
        {"given entry, stop failed", "R", FakeReply::closeConnection(), "R", false, ""},
        {"deletion fails", "R", FakeReply::json("{}"), "R", true, "ClickUp respondió 404: no encontrado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.route("POST", "team/7/time_entries/stop", c.stop);
        // Both entries can be deleted, so picking the wrong one shows up in the recorded requests
        // below.
        for (const QString id : {"X", "R"}) {
            server.route("DELETE", "team/7/time_entries/" + id,
                         c.deleteFails ? FakeReply::raw(404, "") : FakeReply::json("{}"));
        }
        const auto discarded = settle(makeProvider()->discardTimer(c.given));
        EXPECT_EQ(discarded.errorMessage(), c.error);
        // The stop has to come first, since without a given id its answer is what tells which
        // entry to delete.
        EXPECT_EQ(server.requests().value(0).method, "POST");
        QList<QByteArray> deletions;
        // Joining the requests for both ids catches a wrong deletion as well as a second one; the
        // last part of the path is the entry id.
        for (const RecordedRequest& request : server.requestsTo("DELETE", "team/7/time_entries/X") +
                                                  server.requestsTo("DELETE", "team/7/time_entries/R")) {
            deletions.append(request.target.split('/').last());
        }
        EXPECT_EQ(deletions, c.deleted ? QList<QByteArray>{*c.deleted} : QList<QByteArray>());
    }
}
