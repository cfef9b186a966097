/*
 * Drives the fake server over raw TCP sockets, so the tests control the exact bytes sent and see
 * the exact bytes returned. Routes are registered first, then requests are written, and the
 * server's log and counters are compared with what the socket received. The waits run the Qt event
 * loop while they poll.
 */
#include "FakeClickUpServer.h"
#include "QtPrinters.h"

#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using tavril::testing::FakeClickUpServer;
using tavril::testing::FakeReply;

namespace {

// Reads from the socket until `count` answers (by their status lines) have come, or the socket closed.
QByteArray readAnswers(QTcpSocket& socket, int count) {
    QByteArray all;
    (void)QTest::qWaitFor(
        [&] {
            // Each readAll() drains the socket, so the pieces are joined before counting; a status
            // line split across two reads is still found.
            all += socket.readAll();
            return all.count("HTTP/1.1 ") >= count || socket.state() != QAbstractSocket::ConnectedState;
        },
        5000);
    return all + socket.readAll();
}

} // namespace

TEST(FakeClickUpServerTest, LogsEachRequestOnceAndAnswersInTurnOnOneConnection) {
    FakeClickUpServer server;
    server.route("GET", "task/a b", FakeReply::json(R"({"ok":1})"));
    server.route("PUT", "task/x", FakeReply::json("{}").heldUntil("later"));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // All three requests go out in one write. Content-Length: 4 ends the PUT after "body", so the
    // next byte starts the last GET.
    socket.write(
        "GET /api/v2/task/a%20b?x=1&y=%5B%5D&x=2 HTTP/1.1\r\nHost: h\r\nAuthorization: secret\r\n\r\n"
        "PUT /api/v2/task/x HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody"
        "GET /api/v2/nothing HTTP/1.1\r\n\r\n");
    // Waits for two, not three: the held PUT is logged on arrival, but the request behind it is
    // not read until release.
    ASSERT_TRUE(server.waitForRequests(2));
    const QByteArray first = readAnswers(socket, 1);
    EXPECT_TRUE(first.startsWith("HTTP/1.1 200 OK\r\n")) << first.constData();
    EXPECT_TRUE(first.endsWith(R"({"ok":1})")) << first.constData();
    EXPECT_EQ(server.requests().size(), 2) << "the third request waits behind the held answer";
    EXPECT_EQ(server.heldCount("later"), 1);

    server.release("later");
    // The first answer was already drained, so the two counted here are the PUT's 200 and the 404.
    const QByteArray rest = readAnswers(socket, 2);
    EXPECT_TRUE(rest.startsWith("HTTP/1.1 200 OK\r\n")) << rest.constData();
    EXPECT_TRUE(rest.contains("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")) << rest.constData();

    ASSERT_EQ(server.requests().size(), 3);
    const auto& get = server.requests()[0];
    EXPECT_EQ(get.path, "task/a b");
    EXPECT_EQ(get.target, "/api/v2/task/a%20b?x=1&y=%5B%5D&x=2");
    // A list of pairs keeps the order and both x values, which a map keyed by name would merge.
    EXPECT_EQ(get.query, (QList<QPair<QString, QString>>{{"x", "1"}, {"y", "[]"}, {"x", "2"}}));
    EXPECT_TRUE(get.header("authorization") == "secret");
    EXPECT_EQ(server.requests()[1].body, "body");
    EXPECT_EQ(server.requests()[2].path, "nothing");
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.connection, 1);
        EXPECT_EQ(::testing::PrintToString(request).find("secret"), std::string::npos);
    }
    EXPECT_EQ(server.clientClosedConnections(), 0);
}

TEST(FakeClickUpServerTest, ClosesWithoutAnAnswerAndCountsClientCloses) {
    FakeClickUpServer server;
    server.route("GET", "close", FakeReply::closeConnection());
    server.route("GET", "never", FakeReply::noAnswer());

    QTcpSocket closing;
    closing.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(closing.waitForConnected(5000));
    closing.write("GET /api/v2/close HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(readAnswers(closing, 1).isEmpty());
    EXPECT_EQ(closing.state(), QAbstractSocket::UnconnectedState);

    QTcpSocket waiting;
    waiting.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(waiting.waitForConnected(5000));
    waiting.write("GET /api/v2/never HTTP/1.1\r\n\r\n");
    // The count includes the earlier "close" request. Aborting before this one is logged could
    // drop it unread.
    ASSERT_TRUE(server.waitForRequests(2));
    waiting.abort();
    // Exactly 1, because the connection the server closed itself is not counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.clientClosedConnections() == 1; }, 5000));
}
