/*
 * Runs ClickUpAPI over real sockets against a local server whose answers each test sets up per
 * method and path. A test routes a reply, starts a call, lets settle bring the coroutine to its
 * end, then compares the decoded value or the ClickUpError, and often the requests the server
 * recorded. Those recordings accumulate across calls, so tests that count requests clear them
 * first or count from an earlier size. A few tests need no server and check the error texts, the
 * rate limit pause and the default address directly.
 */
#include "clickup/ClickUpAPI.h"
#include "AsyncTest.h"
#include "FakeClickUpServer.h"
#include "LogCapture.h"
#include "ManualClock.h"
#include "ManualScheduler.h"
#include "QtPrinters.h"
#include "clickup/ClickUpError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;
using namespace tavril;
using tavril::testing::FakeClickUpServer;
using tavril::testing::FakeReply;
using tavril::testing::HeaderList;
using tavril::testing::RecordedRequest;
using tavril::testing::settle;

namespace {

const QByteArray kToken = "pk_123_ABC";

// Compares without ever printing the header's value: it is the token.
bool carriesToken(const RecordedRequest& request, const QByteArray& token) {
    // The comparison yields a bool, so a failing EXPECT_TRUE around it prints only true or false.
    return request.header("Authorization") == token;
}

QDateTime utcMillis(qint64 millis) {
    return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc());
}

class ClickUpAPITest : public ::testing::Test {
protected:
    // EXPECT_EQ records a mismatch without stopping, so the return has to work for any count:
    // value(0) gives the first request, or a default-constructed one when the list is empty.
    RecordedRequest onlyRequest() const {
        EXPECT_EQ(server.requests().size(), 1);
        return server.requests().value(0);
    }

    // The error a call ended with; fails the test when it succeeded or did not end.
    template <typename T>
    ClickUpError errorOf(QCoro::Task<T> task) {
        const auto settled = settle(std::move(task));
        EXPECT_TRUE(settled.failed()) << "the call did not fail";
        // The template keyword is needed because the type of settled depends on T; without it the
        // compiler would read the angle bracket as a comparison.
        const auto error = settled.template errorAs<ClickUpError>();
        EXPECT_TRUE(error.has_value()) << "not a ClickUpError: " << settled.errorMessage().toStdString();
        // A failed expectation does not leave the function, so a placeholder error is returned
        // when there is none. The caller's own checks then fail as well, instead of reading an
        // empty optional.
        return error.value_or(ClickUpError::decoding(QStringLiteral("(ninguno)")));
    }

    FakeClickUpServer server;
    QNetworkAccessManager session;
    // Declared last because it is built from the two members above, and so it is destroyed before
    // them. The blanks and the newline around the token are part of the fixture: the requests are
    // expected to carry it trimmed.
    ClickUpAPI api{QStringLiteral("  pk_123_ABC \n"), &session, server.baseUrl(), 5s};
};

// The call's result is checked elsewhere; here only the request counts.
template <typename T>
QCoro::Task<> discard(QCoro::Task<T> task) {
    // Dropping the value gives calls with different result types the one return type that the case
    // tables store. An error still passes through, so settle sees a failed call as failed.
    co_await task;
}

// One row per call. The path is the key under which the answer is routed, while the target is the
// raw request line with its query and percent-encoding, so a mistake in escaping shows up in the
// target.
struct EndpointCase {
    const char* name;
    std::function<QCoro::Task<>(const ClickUpAPI&)> call;
    QByteArray method;
    QString path; // as routed: decoded, under the base
    QByteArray target;
    QByteArray answer;
    QJsonObject body; // empty: the request has no body
};

} // namespace

TEST_F(ClickUpAPITest, EveryEndpointSendsItsMethodPathQueryHeadersAndBody) {
    // Each answer is the least its call accepts, since a call that fails to decode would stop the
    // test before its request is examined. The two rows with an empty answer, updateTimeEntry and
    // deleteTimeEntry, show that those calls succeed without a body to read.
    const EndpointCase cases[] = {
        {"currentUser",
         [](const ClickUpAPI& api) { return discard(api.currentUser()); },
         "GET",
         "user",
         "/api/v2/user",
         R"({"user":{"id":1}})",
         {}},
        {"teams",
         [](const ClickUpAPI& api) { return discard(api.teams()); },
         "GET",
         "team",
         "/api/v2/team",
         R"({"teams":[]})",
         {}},
        {"spaces",
         [](const ClickUpAPI& api) { return discard(api.spaces("7")); },
         "GET",
         "team/7/space",
         "/api/v2/team/7/space?archived=false",
         R"({"spaces":[]})",
         {}},
        {"folders",
         [](const ClickUpAPI& api) { return discard(api.folders("s1")); },
         "GET",
         "space/s1/folder",
         "/api/v2/space/s1/folder?archived=false",
         R"({"folders":[]})",
         {}},
        {"folderlessLists",
         [](const ClickUpAPI& api) { return discard(api.folderlessLists("s1")); },
         "GET",
         "space/s1/list",
         "/api/v2/space/s1/list?archived=false",
         R"({"lists":[]})",
         {}},
        {"tasks, fixed items only",
         [](const ClickUpAPI& api) { return discard(api.tasks("7", std::nullopt, {}, 0)); },
         "GET",
         "team/7/task",
         "/api/v2/team/7/task?page=0&subtasks=true&include_closed=false&order_by=updated",
         R"({"tasks":[]})",
         {}},
        {"tasks, assignee and spaces",
         [](const ClickUpAPI& api) {
             // The spaces are passed as s2, s1 and expected in that same order, so the list is
             // neither sorted nor merged: each id becomes a space_ids[] item of its own, after the
             // assignee.
             return discard(api.tasks("7", 42, {"s2", "s1"}, 3));
         },
         "GET",
         "team/7/task",
         "/api/v2/team/7/task?page=3&subtasks=true&include_closed=false&order_by=updated&assignees%5B%5D=42"
         "&space_ids%5B%5D=s2&space_ids%5B%5D=s1",
         R"({"tasks":[]})",
         {}},
        {"task",
         [](const ClickUpAPI& api) { return discard(api.task("abc")); },
         "GET",
         "task/abc",
         "/api/v2/task/abc",
         R"({"id":"abc","name":"A"})",
         {}},
        {"createTask without assignee",
         [](const ClickUpAPI& api) { return discard(api.createTask("l1", "Nueva tarea", std::nullopt)); },
         "POST", "list/l1/task", "/api/v2/list/l1/task", R"({"id":"n","name":"Nueva tarea"})",
         QJsonObject{{"name", "Nueva tarea"}}},
        {"createTask with assignee",
         [](const ClickUpAPI& api) { return discard(api.createTask("l1", "Nueva", 9007199254740993)); },
         "POST", "list/l1/task", "/api/v2/list/l1/task", R"({"id":"n","name":"Nueva"})",
         QJsonObject{{"name", "Nueva"}, {"assignees", QJsonArray{qint64(9007199254740993)}}}},
        {"setTaskStatus", [](const ClickUpAPI& api) { return discard(api.setTaskStatus("abc", "cerrada")); },
         "PUT", "task/abc", "/api/v2/task/abc", R"({"id":"abc","name":"A"})",
         QJsonObject{{"status", "cerrada"}}},
        {"listStatuses",
         [](const ClickUpAPI& api) { return discard(api.listStatuses("l1")); },
         "GET",
         "list/l1",
         "/api/v2/list/l1",
         R"({"id":"l1"})",
         {}},
        {"currentTimeEntry without assignee",
         [](const ClickUpAPI& api) { return discard(api.currentTimeEntry("7", std::nullopt)); },
         "GET",
         "team/7/time_entries/current",
         "/api/v2/team/7/time_entries/current",
         R"({"data":null})",
         {}},
        {"currentTimeEntry with assignee",
         [](const ClickUpAPI& api) { return discard(api.currentTimeEntry("7", 42)); },
         "GET",
         "team/7/time_entries/current",
         "/api/v2/team/7/time_entries/current?assignee=42",
         R"({"data":null})",
         {}},
        {"startTimer", [](const ClickUpAPI& api) { return discard(api.startTimer("7", "abc")); }, "POST",
         "team/7/time_entries/start", "/api/v2/team/7/time_entries/start", R"({"data":{"id":1}})",
         QJsonObject{{"tid", "abc"}}},
        {"stopTimer",
         [](const ClickUpAPI& api) { return discard(api.stopTimer("7")); },
         "POST",
         "team/7/time_entries/stop",
         "/api/v2/team/7/time_entries/stop",
         R"({"data":{"id":1}})",
         {}},
        {"updateTimeEntry",
         [](const ClickUpAPI& api) {
             // The entry id is a string because its 19 digits go beyond what a double holds
             // exactly. The times end in 123 and 999 milliseconds, so rounding to whole seconds
             // would be noticed.
             return discard(api.updateTimeEntry("7", "4164287563373558466", utcMillis(1700000000123),
                                                utcMillis(1700000360999)));
         },
         "PUT", "team/7/time_entries/4164287563373558466", "/api/v2/team/7/time_entries/4164287563373558466",
         "", QJsonObject{{"start", qint64(1700000000123)}, {"end", qint64(1700000360999)}}},
        {"deleteTimeEntry",
         [](const ClickUpAPI& api) { return discard(api.deleteTimeEntry("7", "e1")); },
         "DELETE",
         "team/7/time_entries/e1",
         "/api/v2/team/7/time_entries/e1",
         "",
         {}},
    };

    for (const EndpointCase& endpoint : cases) {
        SCOPED_TRACE(endpoint.name);
        // Requests of the previous row are dropped here, because onlyRequest expects exactly one.
        server.clearRequests();
        server.route(endpoint.method, endpoint.path, FakeReply::json(endpoint.answer));

        const auto settled = settle(endpoint.call(api));
        ASSERT_TRUE(settled.succeeded()) << settled.errorMessage().toStdString();

        const RecordedRequest request = onlyRequest();
        EXPECT_EQ(request.method, endpoint.method);
        EXPECT_EQ(request.target, endpoint.target);
        EXPECT_TRUE(carriesToken(request, kToken)) << "Authorization is not the trimmed token";
        // Expected on every row, including the GET and DELETE ones that send no body.
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        if (endpoint.body.isEmpty()) {
            EXPECT_TRUE(request.body.isEmpty()) << request.body.constData();
        } else {
            // Compared as parsed JSON, so the order of keys and the spacing do not matter. The
            // assignee 9007199254740993 is 2^53 + 1, which no double can represent, so the row
            // passes only if the number stays an integer all the way.
            EXPECT_EQ(request.jsonBody(), endpoint.body) << request.body.constData();
        }
    }
}

TEST_F(ClickUpAPITest, QueryItemsAreDecodedInTheirOrderAndTimesAsWholeMilliseconds) {
    server.route("GET", "team/7/task", FakeReply::json(R"({"tasks":[]})"));
    // The blank and the ampersand have to arrive inside their values. An unescaped "a&b" would
    // reach the server as two items, space_ids[]=a and b, and the list below would have eight
    // entries instead of seven.
    ASSERT_TRUE(settle(api.tasks("7", 42, {"b c", "a&b"}, 1)).succeeded());
    EXPECT_EQ(onlyRequest().query, (QList<QPair<QString, QString>>{{"page", "1"},
                                                                   {"subtasks", "true"},
                                                                   {"include_closed", "false"},
                                                                   {"order_by", "updated"},
                                                                   {"assignees[]", "42"},
                                                                   {"space_ids[]", "b c"},
                                                                   {"space_ids[]", "a&b"}}));

    server.clearRequests();
    server.route("PUT", "team/7/time_entries/e1", FakeReply::json(""));
    ASSERT_TRUE(settle(api.updateTimeEntry("7", "e1", utcMillis(-1), utcMillis(4102444800000))).succeeded());
    // The raw text is searched rather than the parsed JSON, since parsing would accept
    // 4102444800000 written with an exponent just as well. The -1 shows that a time before the
    // epoch is sent as it is and not taken for a missing value.
    const QByteArray body = onlyRequest().body;
    EXPECT_TRUE(body.contains(R"("start":-1)")) << body.constData();
    EXPECT_TRUE(body.contains(R"("end":4102444800000)")) << body.constData();
}

TEST_F(ClickUpAPITest, AnswersAreDecodedIntoTheirRecords) {
    // The unknown key "extra" is ignored, and a field the answer lacks comes out as nullopt in the
    // expected record.
    server.route("GET", "user", FakeReply::json(R"({"user":{"id":81,"username":"ana","extra":1}})"));
    // One id is a JSON number and the other a string. Both have to end as the same kind of text,
    // "1" and "2", because callers compare ids as FlexString.
    server.route("GET", "team",
                 FakeReply::json(R"({"teams":[{"id":1,"name":"Uno"},{"id":"2","name":"Dos"}]})"));
    server.route("GET", "list/l1",
                 FakeReply::json(R"({"id":"l1","statuses":[{"status":"hecho","type":"closed"}]})"));
    // A null list counts as an empty one, not as a decoding error.
    server.route("GET", "list/l2", FakeReply::json(R"({"id":"l2","statuses":null})"));
    // The id is a bare JSON number of 19 digits. Doubles of that size lie 512 apart, so passing
    // through one would change the last digits and a later request would name another entry.
    server.route("GET", "team/7/time_entries/current",
                 FakeReply::json(R"({"data":{"id":4164287563373558466,"start":"1700000000000"}})"));
    server.route("POST", "team/7/time_entries/stop",
                 FakeReply::json(R"({"data":{"id":4164287563373558467}})"));

    EXPECT_EQ(settle(api.currentUser()).value, (CUUser{81, "ana", std::nullopt}));
    EXPECT_EQ(settle(api.teams()).value, (QList<CUTeam>{{FlexString("1"), "Uno"}, {FlexString("2"), "Dos"}}));
    EXPECT_EQ(settle(api.listStatuses("l1")).value, (QList<CUStatus>{{"hecho", std::nullopt, "closed"}}));
    EXPECT_EQ(settle(api.listStatuses("l2")).value, QList<CUStatus>());
    const auto current = settle(api.currentTimeEntry("7", std::nullopt));
    ASSERT_TRUE(current.succeeded() && current.value->has_value());
    EXPECT_EQ((*current.value)->id.value, "4164287563373558466");
    EXPECT_EQ((*current.value)->start, FlexString("1700000000000"));
    const auto stopped = settle(api.stopTimer("7"));
    ASSERT_TRUE(stopped.succeeded() && stopped.value->has_value());
    EXPECT_EQ((*stopped.value)->id.value, "4164287563373558467");
}

TEST_F(ClickUpAPITest, LastTaskPageFollowsTheFlagOrElseAShortPage) {
    // Builds an array of that many minimal tasks, with just the id and name each record needs.
    auto tasks = [](int count) {
        QJsonArray array;
        for (int i = 0; i < count; ++i) {
            array.append(QJsonObject{{"id", QString("t%1").arg(i)}, {"name", "T"}});
        }
        return array;
    };
    struct Case {
        int count;
        QJsonValue flag;
        bool last;
    };
    // The flag wins whenever it is a boolean: 3 tasks with false is not the last page, and 100
    // tasks with true is. When it is absent or null the count decides: 100 tasks are a full page,
    // so more may follow, while 99 or 0 end the listing.
    const Case cases[] = {
        {100, QJsonValue::Undefined, false},
        {99, QJsonValue::Undefined, true},
        {100, QJsonValue::Null, false},
        {0, QJsonValue::Null, true},
        {3, false, false},
        {100, true, true},
    };
    for (const Case& c : cases) {
        QJsonObject answer{{"tasks", tasks(c.count)}};
        // Absent and null are separate cases, so the key is left out altogether for an undefined
        // flag.
        if (!c.flag.isUndefined()) {
            answer.insert("last_page", c.flag);
        }
        server.route("GET", "team/7/task", FakeReply::json(QJsonDocument(answer).toJson()));
        const auto page = settle(api.tasks("7", std::nullopt, {}, 0));
        ASSERT_TRUE(page.succeeded()) << page.errorMessage().toStdString();
        EXPECT_EQ(page.value->tasks.size(), c.count);
        EXPECT_EQ(page.value->isLastPage, c.last)
            << c.count << " tasks, flag " << c.flag.toVariant().toString().toStdString();
    }
}

TEST_F(ClickUpAPITest, TimerStartAndStopForgiveOnlyAnswersThatDoNotDecode) {
    // Both answers have status 200 but yield no entry: the first is not JSON, the second is JSON
    // whose data lacks an id. The calls succeed with an empty optional, since the status says the
    // timer was changed even though the entry cannot be read.
    server.route("POST", "team/7/time_entries/start", FakeReply::json("<html>ok</html>"));
    server.route("POST", "team/7/time_entries/stop", FakeReply::json(R"({"data":{"task":{"id":"t"}}})"));
    const auto started = settle(api.startTimer("7", "abc"));
    ASSERT_TRUE(started.succeeded()) << started.errorMessage().toStdString();
    EXPECT_EQ(*started.value, std::nullopt);
    const auto stopped = settle(api.stopTimer("7"));
    ASSERT_TRUE(stopped.succeeded()) << stopped.errorMessage().toStdString();
    EXPECT_EQ(*stopped.value, std::nullopt);

    // The leniency covers only the decoding. With status 500 the same two calls throw, and the
    // body does not matter.
    server.route("POST", "team/7/time_entries/start", FakeReply::json("[]", 500));
    server.route("POST", "team/7/time_entries/stop", FakeReply::json("boom", 500));
    EXPECT_EQ(errorOf(api.startTimer("7", "abc")).message(),
              "ClickUp respondió 500: error interno del servidor");
    EXPECT_EQ(errorOf(api.stopTimer("7")).message(), "ClickUp respondió 500: error interno del servidor");

    // Reading the current entry has no such leniency: an answer of the wrong shape is an error
    // here. An empty optional would be mistaken for an answer that says no timer is running.
    server.route("GET", "team/7/time_entries/current", FakeReply::json("[]"));
    const ClickUpError current = errorOf(api.currentTimeEntry("7", std::nullopt));
    EXPECT_EQ(current.kind(), ClickUpError::Kind::decoding);
    EXPECT_EQ(
        current.message(),
        "Respuesta inesperada de ClickUp: typeMismatch en (raíz): se esperaba un objeto y llegó una lista");
}

TEST_F(ClickUpAPITest, StatusDecidesTheErrorBeforeAnythingElse) {
    QString longBody;
    for (int i = 0; i < 250; ++i) {
        longBody += QStringLiteral("e\u0301"); // one user-perceived character, two code units
    }
    QString flags;
    for (int i = 0; i < 201; ++i) {
        flags += QStringLiteral("🇪🇸"); // one character, four code units
    }
    struct Case {
        FakeReply reply;
        ClickUpError::Kind kind;
        QString message;
    };
    // 401 and 429 have fixed texts, so the err text in the 401 body does not show. Other refusals
    // carry the status and a detail, and only an answer with status 200 gets as far as a decoding
    // error. In the two long rows left() counts UTF-16 code units: 200 characters of two units
    // make 400, and 200 flags of four units make 800.
    const Case cases[] = {
        {FakeReply::json(R"({"err":"Token invalid"})", 401), ClickUpError::Kind::unauthorized,
         "El token de ClickUp no es válido o ha caducado."},
        {FakeReply::json("", 429), ClickUpError::Kind::rateLimited,
         "ClickUp ha limitado las peticiones. Reintentando en breve."},
        {FakeReply::raw(500, "oops"), ClickUpError::Kind::http,
         "ClickUp respondió 500: error interno del servidor"},
        // ClickUp's own message is cut to 200 user-perceived characters.
        {FakeReply::raw(503, "{\"err\":\"" + longBody.toUtf8() + "\"}"), ClickUpError::Kind::http,
         "ClickUp respondió 503: " + longBody.left(400)},
        {FakeReply::raw(503, "{\"err\":\"" + flags.toUtf8() + "\"}"), ClickUpError::Kind::http,
         "ClickUp respondió 503: " + flags.left(800)},
        {FakeReply::raw(403, "{\"err\":\"no\"}"), ClickUpError::Kind::http, "ClickUp respondió 403: no"},
        {FakeReply::json("<html>", 200), ClickUpError::Kind::decoding, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        server.route("GET", "user", c.reply);
        const ClickUpError error = errorOf(api.currentUser());
        EXPECT_EQ(error.kind(), c.kind);
        // An empty message in the table means that only the start of the text is checked, because
        // the rest is the JSON parser's explanation.
        if (!c.message.isEmpty()) {
            EXPECT_EQ(error.message(), c.message);
        } else {
            EXPECT_TRUE(
                error.message().startsWith("Respuesta inesperada de ClickUp: dataCorrupted en (raíz)"))
                << error.message().toStdString();
        }
    }
    EXPECT_EQ(ClickUpError::http(500, "oops").status(), 500);
}

// A refusal shows ClickUp's own message when its body is ClickUp's JSON error; any other body (a proxy's HTML
// page, plain text, nothing, broken JSON) gives way to what the status means.
TEST_F(ClickUpAPITest, AnErrorAnswerShowsClickUpsMessageOrWhatTheStatusMeans) {
    const QByteArray html = "<!DOCTYPE html><html><head><title>431 Request Header Fields Too Large</title>"
                            "</head><body><center><h1>431</h1></center><hr><center>cloudflare</center>"
                            "</body></html>";
    struct Body {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing and convert
        // to it. Each row thus chooses how its bytes are wrapped, while the status comes from the
        // outer loop.
        FakeReply (*reply)(int status, const QByteArray& body);
        QByteArray bytes;
        QString clickUpText; // empty: the status's meaning is shown
    };
    // FakeReply::raw takes the status first and FakeReply::json takes the body first. These two
    // lambdas give both the same signature, so they can share one column.
    const auto raw = [](int status, const QByteArray& body) { return FakeReply::raw(status, body); };
    const auto json = [](int status, const QByteArray& body) { return FakeReply::json(body, status); };
    const Body bodies[] = {
        {"HTML",
         +[](int status, const QByteArray& body) {
             return FakeReply::raw(status, body, {{"Content-Type", "text/html"}});
         },
         html,
         {}},
        {"empty", raw, "", {}},
        {"plain text", raw, "upstream connect error or disconnect/reset before headers", {}},
        {"ClickUp JSON", json, R"({"err":"Team not authorized","ECODE":"OAUTH_027"})",
         "Team not authorized (OAUTH_027)"},
        {"ClickUp JSON without a code", json, R"({"err":"Task not found"})", "Task not found"},
        {"ClickUp JSON over lines", json, R"({"err":"  Route\nnot found ","ECODE":""})", "Route not found"},
        {"invalid JSON", json, R"({"err":"Team not auth)", {}},
        {"JSON without err", json, R"({"error":"x","ECODE":"E1"})", {}},
        {"JSON err not a text", json, R"({"err":{"a":1},"ECODE":"E1"})", {}},
        {"not UTF-8", raw, "\xff\xfe<b>", {}},
    };
    const struct {
        int status;
        QString meaning;
    } statuses[] = {
        {400, "petición incorrecta"},
        {404, "no encontrado"},
        {431, "cabeceras de la petición demasiado grandes"},
        {500, "error interno del servidor"},
        {502, "pasarela incorrecta"},
        {503, "servicio no disponible"},
        {418, "petición rechazada"},
        {599, "error del servidor"},
    };
    // Every status meets every body, 8 times 10 combinations, which shows that the choice of text
    // depends on the body alone. Status 404 with the body coded OAUTH_027 ends in "Team not
    // authorized (OAUTH_027)", while 404 with the HTML page ends in "no encontrado".
    for (const auto& status : statuses) {
        for (const Body& body : bodies) {
            SCOPED_TRACE(std::to_string(status.status) + " " + body.name);
            server.route("GET", "team", body.reply(status.status, body.bytes));
            const ClickUpError error = errorOf(api.teams());
            // The err text loses its outer blanks, and its line break becomes a single space. An
            // empty ECODE adds no parentheses, and an ECODE without a readable err is not shown at
            // all.
            const QString expected = body.clickUpText.isEmpty() ? status.meaning : body.clickUpText;
            EXPECT_EQ(error.kind(), ClickUpError::Kind::http);
            EXPECT_EQ(error.status(), status.status);
            EXPECT_EQ(error.detail(), expected);
            EXPECT_EQ(error.message(),
                      QStringLiteral("ClickUp respondió %1: ").arg(status.status) + expected);
            EXPECT_FALSE(error.message().contains(u'<')) << error.message().toStdString();
        }
    }
    // Three values outside the refusals: 0 stands for an answer without an HTTP status, 307 for a
    // redirect that was not followed, and 99 belongs to no class.
    EXPECT_EQ(ClickUpError::statusMeaning(0), "la respuesta no es HTTP");
    EXPECT_EQ(ClickUpError::statusMeaning(307), "redirección no seguida");
    EXPECT_EQ(ClickUpError::statusMeaning(99), "respuesta inesperada");
}

// 429 carries how long ClickUp asked to wait, when its Retry-After says so in seconds.
TEST_F(ClickUpAPITest, RateLimitingCarriesTheRetryAfterSeconds) {
    const struct {
        // Two different absences: nullopt sends no header at all, while an empty string sends the
        // header with nothing in it. Both have to end without a waiting time.
        std::optional<QByteArray> header;
        std::optional<std::chrono::seconds> retryAfter;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"30", 30s},
        {" 7 ", 7s},
        {"0", 0s},
        {"3600", 3600s},
        {"99999999999999999999", 999'999'999s},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.value_or("(none)").toStdString());
        HeaderList headers;
        // Only a plain run of digits is accepted, with blanks around it allowed. The twenty-digit
        // value is held at 999,999,999 seconds instead of overflowing, and 0 is kept as a real
        // answer, distinct from none. A sign, a fraction, a word or an HTTP date gives no waiting
        // time.
        if (c.header) {
            headers.append({"Retry-After", *c.header});
        }
        server.route("GET", "user", FakeReply::raw(429, R"({"err":"Rate limit reached"})", headers));
        const ClickUpError error = errorOf(api.currentUser());
        EXPECT_EQ(error.kind(), ClickUpError::Kind::rateLimited);
        // The error keeps what the server asked for, so 3600 s stays 3600 s here; the one-minute
        // cap is applied later, by rateLimitPause.
        EXPECT_EQ(error.retryAfter(), c.retryAfter);
        EXPECT_EQ(error.message(), "ClickUp ha limitado las peticiones. Reintentando en breve.");
    }
}

TEST_F(ClickUpAPITest, RequestsWithoutAnAnswerAreNetworkErrors) {
    // Nothing listens on a port that was just freed.
    QTcpServer vacant;
    ASSERT_TRUE(vacant.listen(QHostAddress::LocalHost, 0));
    // The port is read before closing, because a closed server no longer reports one. Listening on
    // port 0 let the system pick a free port.
    const quint16 vacantPort = vacant.serverPort();
    vacant.close();
    const ClickUpAPI refused(kToken, &session, QUrl(QString("http://127.0.0.1:%1/api/v2").arg(vacantPort)),
                             5s);
    const ClickUpError refusal = errorOf(refused.teams());
    EXPECT_EQ(refusal.kind(), ClickUpError::Kind::network);
    EXPECT_EQ(refusal.message(), "Sin conexión con ClickUp: " + refusal.detail());
    EXPECT_FALSE(refusal.detail().isEmpty());
    // A refused connection carried nothing: ClickUp never saw the request, whatever it asked (a stop, which
    // has no body, too).
    EXPECT_TRUE(refusal.neverSent());
    EXPECT_TRUE(errorOf(refused.startTimer("7", "t1")).neverSent());
    EXPECT_TRUE(errorOf(refused.stopTimer("7")).neverSent());

    // Qt's HTTP layer may send a GET once more on a fresh connection; a request with a body never goes twice.
    // Any other failure may come after ClickUp has the request.
    server.route("GET", "team", FakeReply::closeConnection());
    EXPECT_EQ(errorOf(api.teams()).message(), "Sin conexión con ClickUp: Conexión cerrada.");
    server.route("POST", "team/7/time_entries/stop", FakeReply::closeConnection());
    EXPECT_FALSE(errorOf(api.stopTimer("7")).neverSent());
    server.route("POST", "list/l1/task", FakeReply::closeConnection());
    server.route("PUT", "task/t1", FakeReply::closeConnection());
    EXPECT_EQ(errorOf(api.createTask("l1", "Una vez", std::nullopt)).message(),
              "Sin conexión con ClickUp: Conexión cerrada.");
    EXPECT_EQ(errorOf(api.setTaskStatus("t1", "cerrada")).message(),
              "Sin conexión con ClickUp: Conexión cerrada.");
    // Counted on the server's side, since the client reports the same error whether a request went
    // out once or twice. A second POST here would create a second task.
    EXPECT_EQ(server.requestsTo("POST", "list/l1/task").size(), 1);
    EXPECT_EQ(server.requestsTo("PUT", "task/t1").size(), 1);

    server.route("GET", "team", FakeReply::noAnswer());
    // A client of its own with a short time-out, so that waiting for an answer that does not come
    // costs 150 ms and not the fixture's 5 s.
    const ClickUpAPI impatient(kToken, &session, server.baseUrl(), 150ms);
    const ClickUpError timedOut = errorOf(impatient.teams());
    EXPECT_EQ(timedOut.message(), "Sin conexión con ClickUp: Se ha agotado el tiempo de espera.");
    // The server had taken the request and merely kept silent, so the caller must not conclude
    // that nothing happened.
    EXPECT_FALSE(timedOut.neverSent());

    const CancelToken cancel = CancelToken::create();
    auto call = api.teams(cancel);
    // The server already holds requests from the steps above, so arrival is recognised by the
    // count growing by one. Cancelling only after that makes sure that a request under way is
    // aborted, not one still to be sent.
    const qsizetype before = server.requests().size();
    ASSERT_TRUE(server.waitForRequests(before + 1));
    cancel.cancel();
    const ClickUpError aborted = errorOf(std::move(call));
    EXPECT_EQ(aborted.message(), "Sin conexión con ClickUp: Operación cancelada.");

    // The same token, cancelled already, ends the call before a request is made, with the same
    // text as an abort halfway.
    const ClickUpError early = errorOf(api.teams(cancel));
    EXPECT_EQ(early.message(), "Sin conexión con ClickUp: Operación cancelada.");
    EXPECT_EQ(server.requests().size(), before + 1) << "a cancelled token sends nothing";
}

// Quitting destroys the network manager, and with it every reply still under way. The call ends as cancelled,
// and once the reply's destruction has begun nothing reaches it any more: the awaiting code goes on inside
// that destruction, and a failed request may well cancel its own token (its siblings' too).
TEST_F(ClickUpAPITest, AReplyDestroyedWithItsSessionEndsTheCallAndIsNeverTouchedAgain) {
    server.route("GET", "team", FakeReply::noAnswer());
    // A manager apart from the fixture's, so that it can be destroyed in the middle of a call. The
    // client only points to it and must not start another call afterwards.
    auto doomed = std::make_unique<QNetworkAccessManager>();
    const ClickUpAPI client(kToken, doomed.get(), server.baseUrl(), 5s);
    const CancelToken cancel = CancelToken::create();
    auto call = client.teams(cancel);
    ASSERT_TRUE(server.waitForRequests(1));
    // The manager is the parent of its replies, which is how the test gets hold of one that the
    // client keeps to itself, and also why destroying the manager destroys it.
    const QList<QNetworkReply*> replies = doomed->findChildren<QNetworkReply*>();
    ASSERT_EQ(replies.size(), 1);

    // Runs after the call went on, while the reply is still being destroyed.
    std::optional<bool> tokenStillReachesReply;
    // Qt runs slots in the order they were connected, so this one, connected after the call began,
    // comes after those the call attached to the same signal. By then only the QObject part of the
    // reply is left, which is why it is used as a bare QObject.
    QObject::connect(replies.first(), &QObject::destroyed, [&](QObject* dying) {
        // Cut here, if it is still there, so that a failing run does not go on to worse.
        tokenStillReachesReply =
            QObject::disconnect(cancel.notifier(), &CancelNotifier::cancelled, dying, nullptr);
        cancel.cancel();
    });
    doomed.reset();

    ASSERT_TRUE(tokenStillReachesReply.has_value());
    // disconnect returns true only if it found a connection, so false proves that the token was
    // detached from the reply before the slot ran.
    EXPECT_FALSE(*tokenStillReachesReply);
    EXPECT_EQ(errorOf(std::move(call)).message(), "Sin conexión con ClickUp: Operación cancelada.");
}

TEST_F(ClickUpAPITest, IdsStayOneSegmentAndDotSegmentsAreNeverSent) {
    // A slash, a question mark or a hash inside an id is escaped so that it cannot end the path
    // segment. "%2e%2e" has its percent signs escaped once more, to %252e%252e, so it is not
    // decoded into two dots on the way. Three dots have no special meaning in a path and pass
    // unchanged.
    const std::pair<QString, QByteArray> encoded[] = {
        {"a/b", "/api/v2/task/a%2Fb"},
        {"x?y=1#z", "/api/v2/task/x%3Fy%3D1%23z"},
        {"é ñ", "/api/v2/task/%C3%A9%20%C3%B1"},
        {"%2e%2e", "/api/v2/task/%252e%252e"},
        {"...", "/api/v2/task/..."},
    };
    for (const auto& [id, target] : encoded) {
        server.clearRequests();
        // The route is keyed by the decoded path, so "a/b" is registered with its slash, while the
        // check below looks at the encoded target.
        server.route("GET", "task/" + id, FakeReply::json(R"({"id":"t","name":"T"})"));
        ASSERT_TRUE(settle(api.task(id)).succeeded()) << id.toStdString();
        EXPECT_EQ(onlyRequest().target, target);
    }

    server.clearRequests();
    // These ids have no escaped form that would help: the empty one leaves the path of the whole
    // collection, and dots are resolved away, so that "team/7/time_entries/.." would mean
    // "team/7". For a DELETE that is another resource entirely, hence the error before anything is
    // sent.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        const ClickUpError error = errorOf(api.deleteTimeEntry("7", id));
        EXPECT_EQ(error.message(), "Respuesta inesperada de ClickUp: id no válido") << id.toStdString();
        EXPECT_EQ(errorOf(api.spaces(id)).kind(), ClickUpError::Kind::decoding);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ClickUpAPITest, TokensAreTrimmedAndRefusedWithControlCharacters) {
    server.route("GET", "team", FakeReply::json(R"({"teams":[]})"));
    // The no-break space in front and the line separator at the end count as white space and are
    // trimmed along with the ordinary blank.
    const ClickUpAPI spaced("\u00a0 pk 12\u2028", &session, server.baseUrl(), 5s);
    ASSERT_TRUE(settle(spaced.teams()).succeeded());
    EXPECT_TRUE(carriesToken(onlyRequest(), "pk 12")) << "inner blank kept, outer white space trimmed";

    // Each token below has a control character or a line or paragraph separator where trimming
    // does not remove it. A carriage return and line feed inside a header value would start
    // another header, so the call is refused rather than the character dropped.
    server.clearRequests();
    for (const QString& token :
         {QStringLiteral("pk\r\nX-Injected: 1"), QStringLiteral("pk\u0001"), QStringLiteral("pk 1\t2"),
          QStringLiteral("pk\u007f"), QStringLiteral("pk\u0085x"), QStringLiteral("a\u2029b")}) {
        const ClickUpAPI unsafe(token, &session, server.baseUrl(), 5s);
        const ClickUpError error = errorOf(unsafe.teams());
        EXPECT_EQ(error.kind(), ClickUpError::Kind::unauthorized);
        // The message must not quote the refused token, since it can end up on screen or in the
        // log.
        EXPECT_FALSE(error.message().contains("pk"));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ClickUpAPITest, RedirectsAreFollowedOnlyWithinTheSameOrigin) {
    // A second server on another port of the same machine, which is enough to make it a different
    // origin.
    FakeClickUpServer elsewhere;
    elsewhere.route("GET", "user", FakeReply::json(R"({"user":{"id":2}})"));
    server.route("GET", "user2", FakeReply::json(R"({"user":{"id":1}})"));

    // A relative location is resolved against the request's own address and so stays within the
    // origin.
    server.route("GET", "user", FakeReply::raw(302, "", {{"Location", "/api/v2/user2"}}));
    const auto followed = settle(api.currentUser());
    ASSERT_TRUE(followed.succeeded()) << followed.errorMessage().toStdString();
    EXPECT_EQ(followed.value->id, 1);
    // Qt may send the first GET once more on its connection while it follows the redirect; the target of
    // the redirect is asked exactly once, with the token.
    const auto redirected = server.requestsTo("GET", "user2");
    ASSERT_EQ(redirected.size(), 1);
    EXPECT_TRUE(carriesToken(redirected[0], kToken));

    // Each target differs from the server's origin in one part: the port, the host name, or the
    // scheme. The host name leads to the same machine, yet it is refused because origins are
    // compared by their text.
    const QByteArray targets[] = {
        elsewhere.baseUrl().toEncoded() + "/user",
        "http://localhost:" + QByteArray::number(server.port()) + "/api/v2/user2",
        "https://127.0.0.1:" + QByteArray::number(server.port()) + "/api/v2/user2",
    };
    for (const QByteArray& location : targets) {
        server.route("GET", "user", FakeReply::raw(307, "", {{"Location", location}}));
        const ClickUpError error = errorOf(api.currentUser());
        EXPECT_EQ(error.kind(), ClickUpError::Kind::network) << location.constData();
    }
    // The refusal comes before the request, not after it: the other server saw nothing, and the
    // count for user2 is still the single one from the redirect that was followed.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    EXPECT_EQ(server.requestsTo("GET", "user2").size(), 1);
}

TEST_F(ClickUpAPITest, ARedirectLoopStopsAfterAHandfulOfRequests) {
    // The route redirects to itself, so every further request gets the same redirect again.
    server.route("GET", "user", FakeReply::raw(302, "", {{"Location", "/api/v2/user"}}));
    const ClickUpError error = errorOf(api.currentUser());
    EXPECT_EQ(error.kind(), ClickUpError::Kind::network);
    EXPECT_EQ(error.message(), "Sin conexión con ClickUp: demasiadas redirecciones.");
    // The first request and five redirects, each carrying the token; Qt repeats a GET now and then when the
    // server closes the connection after a redirect, so a little room is left. Unbounded, Qt goes on for 50.
    EXPECT_LE(server.requestsTo("GET", "user").size(), 12);
}

TEST_F(ClickUpAPITest, NoChangingRequestIsSentTwiceWhenAKeptAliveConnectionCloses) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(const ClickUpAPI&)> call;
        QByteArray method;
        QString path;
    };
    // The rows cover requests with and without a body, because Qt treats the two differently when
    // a reused connection drops.
    const Case cases[] = {
        {"stop, no body", [](const ClickUpAPI& a) { return discard(a.stopTimer("7")); }, "POST",
         "team/7/time_entries/stop"},
        {"start, a body", [](const ClickUpAPI& a) { return discard(a.startTimer("7", "t1")); }, "POST",
         "team/7/time_entries/start"},
        {"delete, no body", [](const ClickUpAPI& a) { return a.deleteTimeEntry("7", "e1"); }, "DELETE",
         "team/7/time_entries/e1"},
        {"update, a body",
         [](const ClickUpAPI& a) { return a.updateTimeEntry("7", "e2", utcMillis(1000), utcMillis(2000)); },
         "PUT", "team/7/time_entries/e2"},
    };
    server.route("GET", "team", FakeReply::json(R"({"teams":[]})"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A first answer leaves the connection open for the next request, which Qt then sends on it.
        ASSERT_TRUE(settle(api.teams()).succeeded());
        // The last recorded request is the GET just settled, so this is the connection left open.
        const int kept = server.requests().last().connection;
        server.route(c.method, c.path, FakeReply::closeConnection());
        const auto outcome = settle(c.call(api));
        ASSERT_TRUE(outcome.failed());
        EXPECT_EQ(outcome.errorMessage(), "Sin conexión con ClickUp: Conexión cerrada.");
        const auto sent = server.requestsTo(c.method, c.path);
        ASSERT_EQ(sent.size(), 1);
        // Proves that the request really used the kept connection. On a fresh one the single send
        // above would say nothing about the repeat this test is after.
        EXPECT_EQ(sent[0].connection, kept);
    }
}

TEST(ClickUpAPIDefaultsTest, PublicAddressTwentySecondsAndLoopbackOnlyOverrides) {
    QNetworkAccessManager session;
    const ClickUpAPI api("pk", &session);
    EXPECT_EQ(api.base(), QUrl("https://api.clickup.com/api/v2"));
    EXPECT_EQ(api.timeout(), 20000ms);

    // An override is taken only if it is plain http to a loopback host, with no user name and no
    // query; otherwise the public address is used. One rejected host merely begins with the
    // loopback address, so the whole host has to match, not its start.
    const std::pair<QString, QString> cases[] = {
        {"", "https://api.clickup.com/api/v2"},
        {"http://127.0.0.1:8080/api/v2", "http://127.0.0.1:8080/api/v2"},
        {"http://localhost:9", "http://localhost:9"},
        {"http://[::1]:7000/x", "http://[::1]:7000/x"},
        {"https://127.0.0.1:8080", "https://api.clickup.com/api/v2"},
        {"http://example.com", "https://api.clickup.com/api/v2"},
        {"http://127.0.0.1.example.com", "https://api.clickup.com/api/v2"},
        {"http://user:pw@127.0.0.1:1", "https://api.clickup.com/api/v2"},
        {"http://127.0.0.1:1/?q=1", "https://api.clickup.com/api/v2"},
        {"not a url", "https://api.clickup.com/api/v2"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ClickUpAPI::baseUrlFromOverride(text), QUrl(expected)) << text.toStdString();
    }
}

TEST(ClickUpErrorTest, ExcerptsAndCutsCountUserPerceivedCharacters) {
    // ClickUp's words are cut at 200 characters and its code at 40, each accent and emoji whole.
    const QString words = QString(199, u'a') + QStringLiteral("e\u0301 tail");
    const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");
    // The family emoji is one character made of three emoji and two joiners. As the 40th character
    // of the code it has to be kept whole, and "tail" is dropped.
    const QString code = QString(39, u'C') + family + QStringLiteral("tail");
    const QJsonObject body{{QStringLiteral("err"), words}, {QStringLiteral("ECODE"), code}};
    EXPECT_EQ(ClickUpError::httpAnswer(400, QJsonDocument(body).toJson()).message(),
              QStringLiteral("ClickUp respondió 400: ") + QString(199, u'a') + QStringLiteral("e\u0301 (") +
                  QString(39, u'C') + family + QStringLiteral(")"));
    EXPECT_EQ(ClickUpError::decoding("x").message(), "Respuesta inesperada de ClickUp: x");
    EXPECT_EQ(ClickUpError::network("y").message(), "Sin conexión con ClickUp: y");
}

// Everything that asks ClickUp again after a 429 waits as long as the answer asked, at most a minute, and
// 5 s when it did not say.
TEST(ClickUpErrorTest, TheRateLimitPauseIsRetryAfterCappedAtAMinute) {
    struct Case {
        std::optional<std::chrono::seconds> retryAfter;
        std::chrono::milliseconds pause;
    };
    // 0 s stays 0 s and is not replaced by the 5 s for a missing header. 60 s is the largest pause
    // kept as asked, and 3600 s is brought down to it.
    for (const Case& c :
         {Case{std::nullopt, 5s}, Case{0s, 0s}, Case{7s, 7s}, Case{60s, 60s}, Case{3600s, 60s}}) {
        SCOPED_TRACE(c.retryAfter ? c.retryAfter->count() : -1);
        EXPECT_EQ(ClickUpError::rateLimitPause(c.retryAfter), c.pause);
    }
}

TEST_F(ClickUpAPITest, TheTokenAppearsInNoLogLineAndNoErrorMessage) {
    const QString token = QStringLiteral("pk_31337_NEVERSHOWNTOKEN");
    const ClickUpAPI client(token, &session, server.baseUrl(), 150ms);
    // Capturing starts before the first call, so lines logged while a request is being built are
    // examined too.
    tavril::testing::LogCapture log;
    QStringList messages;
    // One reply for each way a call can end: success, a refused token, a server error, JSON of the
    // wrong shape, a redirect elsewhere, a dropped connection and a time-out.
    const FakeReply replies[] = {
        FakeReply::json(R"({"user":{"id":1}})"),
        FakeReply::json("", 401),
        FakeReply::raw(500, "oops"),
        FakeReply::json("{}"),
        FakeReply::raw(307, "", {{"Location", "http://localhost:1/user"}}),
        FakeReply::closeConnection(),
        FakeReply::noAnswer(),
    };
    for (const FakeReply& reply : replies) {
        server.route("GET", "user", reply);
        messages.append(settle(client.currentUser()).errorMessage());
    }
    messages.append(
        settle(ClickUpAPI(token + "\n\r", &session, server.baseUrl(), 150ms).teams()).errorMessage());
    messages.append(
        settle(ClickUpAPI(token + "\u0001", &session, server.baseUrl(), 150ms).teams()).errorMessage());

    // The search leaves out the token's first three characters, so a text that shows the token
    // without its prefix is caught as well.
    for (const QString& text : messages + log.lines()) {
        EXPECT_FALSE(text.contains(token.mid(3))) << "the token leaked into a message or log line";
    }
}

// ClickUp may carry out a start and still leave the client without its answer: held past the client's
// time-out, cut off by the connection closing, or cut short inside a whole answer. None is a readable
// start; the first two are failures of the transfer, the last a start whose entry cannot be read.
TEST_F(ClickUpAPITest, AStartCarriedOutButAnsweredLateOrCutLeavesNoEntryToRead) {
    const QByteArray started = R"({"data":{"id":"1103","task":{"id":"abc"},"start":"1767261600000"}})";
    int carriedOut = 0;
    // A handler is routed instead of a fixed reply so that the start counts as carried out when
    // the request arrives, while its answer stays held until release is called.
    server.route("POST", "team/7/time_entries/start", [&](const RecordedRequest&) {
        ++carriedOut;
        return FakeReply::json(started).heldUntil(QStringLiteral("late"));
    });
    const ClickUpAPI impatient(kToken, &session, server.baseUrl(), 150ms);
    const ClickUpError late = errorOf(impatient.startTimer("7", "abc"));
    EXPECT_EQ(late.kind(), ClickUpError::Kind::network);
    EXPECT_EQ(late.message(), "Sin conexión con ClickUp: Se ha agotado el tiempo de espera.");
    EXPECT_EQ(carriedOut, 1);
    // The server learns that the client gave up only when the closed connection reaches it, so the
    // test waits for that. Releasing earlier might still find the connection open and count an
    // answer as delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientClosedConnections() == 1; }, 5000));
    EXPECT_EQ(server.release(QStringLiteral("late")), 0) << "the answer found its client gone";

    server.route("POST", "team/7/time_entries/start", FakeReply::cut(started, 20));
    const ClickUpError cut = errorOf(api.startTimer("7", "abc"));
    EXPECT_EQ(cut.kind(), ClickUpError::Kind::network);
    // The count runs from the start of the test: one request from the late case and one from this.
    EXPECT_EQ(server.requestsTo("POST", "team/7/time_entries/start").size(), 2) << "never sent twice";

    // Here the HTTP answer is complete and only its JSON stops early. The first 20 bytes end right
    // after the id "1103" with both braces still open, and the result is empty: the id is not
    // picked out of a broken body.
    server.route("POST", "team/7/time_entries/start", FakeReply::json(started.left(20)));
    const auto truncated = settle(api.startTimer("7", "abc"));
    ASSERT_TRUE(truncated.succeeded()) << truncated.errorMessage().toStdString();
    EXPECT_EQ(*truncated.value, std::nullopt);
}

// Records how a call ended: "ok", or the message of the error it threw.
template <typename T>
QCoro::Task<> recordOutcome(QCoro::Task<T> call, std::shared_ptr<std::optional<QString>> outcome) {
    // Catching the error here means that this coroutine itself ends normally and the outcome is
    // filled either way, which is what the loop below polls. The shared pointer keeps the outcome
    // alive for as long as the coroutine may write to it.
    try {
        co_await call;
        *outcome = QStringLiteral("ok");
    } catch (const std::exception& error) {
        *outcome = describeError(std::current_exception());
    }
}

// Qt's transfer time-out counts only silence: an answer trickling in a byte a second would hold the request,
// and whoever awaits it, for as long as it trickles. The time-out counts from sending, whatever comes.
TEST_F(ClickUpAPITest, AnAnswerTricklingInEndsAtTheTimeOutCountedFromSending) {
    // This clock moves only when the test advances it. The server's trickle and the client's
    // time-out share its scheduler, so both measure the same seconds, and twenty of them pass
    // without real waiting.
    tavril::testing::ManualClock clock;
    tavril::testing::ManualScheduler manual{clock};
    server.trickleOn(manual);
    const ClickUpAPI paced(kToken, &session, server.baseUrl(), 20s, &manual);
    const QByteArray started = R"({"data":{"id":"1103","task":{"id":"abc"},"start":"1767261600000"}})";
    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        QByteArray body;
        std::function<QCoro::Task<>(const ClickUpAPI&)> call;
        // Seconds after sending when the call ends, and how.
        int seconds;
        QString outcome;
    };
    const QString timedOut = QStringLiteral("Sin conexión con ClickUp: Se ha agotado el tiempo de espera.");
    // At one byte a second the length of the body is its duration. The null answer has 13 bytes
    // and is through after 13 s, within the 20 s allowed, while the started entry has 66 and is
    // cut off at 20 s.
    const QList<Case> cases{
        {"a short answer is through in time", "GET", "team/7/time_entries/current", R"({"data":null})",
         [](const ClickUpAPI& client) { return discard(client.currentTimeEntry("7", std::nullopt)); }, 13,
         QStringLiteral("ok")},
        {"a long poll answer is cut off", "GET", "team/7/time_entries/current", started,
         [](const ClickUpAPI& client) { return discard(client.currentTimeEntry("7", std::nullopt)); }, 20,
         timedOut},
        {"a long start answer is cut off", "POST", "team/7/time_entries/start", started,
         [](const ClickUpAPI& client) { return discard(client.startTimer("7", "abc")); }, 20, timedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(c.method, c.path, FakeReply::trickled(c.body, 1s));
        const qsizetype before = server.requests().size();
        // The byte counter runs on from case to case, so progress is measured from its value here.
        const qsizetype trickledBefore = server.trickledBytes();
        const QDateTime sent = clock.now();
        auto outcome = std::make_shared<std::optional<QString>>();
        QCoro::Task<> running = recordOutcome(c.call(paced), outcome);
        // The request has to arrive before the clock moves, or seconds would pass with no answer
        // trickling.
        ASSERT_TRUE(server.waitForRequests(before + 1));
        // A second at a time until the whole body went out, the call ended or its time-out passed.
        while (!outcome->has_value() && server.trickledBytes() - trickledBefore < c.body.size() &&
               clock.now() < sent.addSecs(20)) {
            // Advancing releases the next byte or fires the time-out. The events processed after
            // it let the byte travel through the real socket to the client.
            manual.advance(1s);
            QCoreApplication::processEvents();
        }
        // The last byte may still be on its way when the loop ends. This waits in real time while
        // the manual clock stands still, so the seconds checked below are not affected.
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->has_value(); }, 5000));
        EXPECT_EQ(**outcome, c.outcome);
        EXPECT_EQ(sent.secsTo(clock.now()), c.seconds);
        EXPECT_EQ(server.requestsTo(c.method, c.path).size(), 1) << "never sent twice";
        // Two cases share a method and path, so their requests must not add up in the count above.
        server.clearRequests();
    }
}

// An answer that cannot be read keeps the decoder's explanation as its detail (for the log); its plain
// message tells the user only that ClickUp's answer could not be read. A rate limit's plain message promises
// nothing about a retry.
TEST_F(ClickUpAPITest, AnUnreadableAnswerHasAPlainMessageAndKeepsTheDecodersDetail) {
    server.route("GET", "team/7/time_entries/current", FakeReply::json(R"({"data":{"id")"));
    const ClickUpError unreadable = errorOf(api.currentTimeEntry("7", std::nullopt));
    EXPECT_EQ(unreadable.kind(), ClickUpError::Kind::decoding);
    // isUnreadable separates a body that could not be decoded from an error built with
    // ClickUpError::decoding and a text of its own; both have the kind decoding.
    EXPECT_TRUE(unreadable.isUnreadable());
    EXPECT_TRUE(unreadable.detail().startsWith("dataCorrupted en (raíz): el cuerpo no es JSON válido"))
        << unreadable.detail().toStdString();
    EXPECT_EQ(unreadable.plainMessage(), "ClickUp respondió algo que Tavrilon no puede leer.");

    server.route("GET", "team/7/time_entries/current", FakeReply::rateLimited(30));
    const ClickUpError limited = errorOf(api.currentTimeEntry("7", std::nullopt));
    EXPECT_EQ(limited.kind(), ClickUpError::Kind::rateLimited);
    EXPECT_EQ(limited.retryAfter(), 30s);
    // The plain text leaves out the sentence about trying again that message() has.
    EXPECT_EQ(limited.plainMessage(), "ClickUp ha limitado las peticiones.");

    // The provider's own texts and every other error keep their message.
    const ClickUpError own = ClickUpError::decoding(QStringLiteral("No se sabe en qué lista está la tarea."));
    EXPECT_FALSE(own.isUnreadable());
    // This text was written for the user already, so plainMessage passes the usual message through
    // and does not replace it with the general one.
    EXPECT_EQ(own.plainMessage(), own.message());
    EXPECT_EQ(ClickUpError::unauthorized().plainMessage(), ClickUpError::unauthorized().message());
}
