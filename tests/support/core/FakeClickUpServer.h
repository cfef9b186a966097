#pragma once

#include "time/Scheduler.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

class QTcpSocket;

namespace tavril::testing {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the fake server received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray target; // the request target as sent: percent-encoded path and query
    QString path;      // decoded, relative to the API base ("team/7/space"); the whole path when outside it
    QList<QPair<QString, QString>> query; // decoded, in the order sent
    HeaderList headers;                   // in the order sent, names as sent
    QByteArray body;
    int connection = 0; // which TCP connection carried it: 1 for the first the server accepted, and so on

    // The first header of that name, compared without case; empty when there is none.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    QStringList queryNames() const;
    // The body as a JSON object (empty when it is not one).
    QJsonObject jsonBody() const;
};

// Prints method, target and body only: header values are never printed, since one of them is the token.
void PrintTo(const RecordedRequest& request, std::ostream* out);

// What the server does with a request.
struct FakeReply {
    enum class Action {
        answer,          // send status, headers and body
        closeConnection, // close the connection without answering
        noAnswer,        // keep the connection open and never answer
        cutAnswer,       // send status, headers and the first `cutAt` bytes of the body, then close
        trickle,         // send status and headers, then the body one byte every `trickleEvery`
    };

    Action action = Action::answer;
    int status = 200;
    HeaderList headers;                           // Content-Length is added; Content-Type too, for json()
    QByteArray body;                              // raw bytes, sent as they are
    QString holdTag;                              // when set, the answer waits until release(holdTag)
    qsizetype cutAt = 0;                          // cutAnswer: how many bytes of the body go out
    std::chrono::milliseconds trickleEvery{1000}; // trickle: the pause before each byte of the body

    static FakeReply json(const QByteArray& body, int status = 200);
    static FakeReply raw(int status, const QByteArray& body, HeaderList headers = {});
    static FakeReply closeConnection();
    static FakeReply noAnswer();
    // A JSON answer whose Content-Length announces the whole body, cut off after `keep` bytes by the
    // connection closing: the client has the status and part of the body, never the rest.
    static FakeReply cut(const QByteArray& body, qsizetype keep, int status = 200);
    // A JSON answer whose status and headers go out at once and whose body follows one byte at a time,
    // `every` apart (on the server's trickle scheduler): never silent for long, never done soon.
    static FakeReply trickled(const QByteArray& body, std::chrono::milliseconds every, int status = 200);
    // 429 with the Retry-After header (whole seconds) and ClickUp's own error body.
    static FakeReply rateLimited(int retryAfterSeconds);
    // This answer, sent only once the test calls release(tag).
    FakeReply heldUntil(const QString& tag) const;
};

// A ClickUp stand-in speaking HTTP/1.1 on 127.0.0.1 on a free port. Routes are scripted per method and path
// (relative to baseUrl(), decoded); every request is logged; answers can be held until the test releases
// them (to fix the order in which concurrent requests finish), connections can be closed without an
// answer, and answers can be withheld for good (time-outs). Unrouted requests get 404 with an empty body.
//
// Creating the server switches the process to QNetworkProxy::NoProxy, so no test request leaves the
// machine through a proxy from the environment.
class FakeClickUpServer final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeReply(const RecordedRequest&)>;

    explicit FakeClickUpServer(QObject* parent = nullptr);
    ~FakeClickUpServer() override;

    // http://127.0.0.1:<port>/api/v2
    QUrl baseUrl() const;
    quint16 port() const;

    // The same answer to every such request; a later route for the same method and path replaces it.
    void route(const QByteArray& method, const QString& path, FakeReply reply);
    // An answer computed per request (paging, counting, answers that change).
    void route(const QByteArray& method, const QString& path, Handler handler);

    const QList<RecordedRequest>& requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QByteArray& method, const QString& path) const;
    void clearRequests() { m_requests.clear(); }

    // Runs the event loop until at least `count` requests have arrived in all; false when the limit passed.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds limit = std::chrono::seconds(5));

    // Sends the answers held under the tag, in the order their requests arrived; answers held under it
    // later go out at once. Gives how many found their client still waiting: an answer held past the
    // client's time-out finds the connection closed and is dropped.
    int release(const QString& tag);
    // Held answers waiting under the tag.
    int heldCount(const QString& tag) const;

    // The server goes away: open connections are cut and new ones refused, until it comes back on the same
    // port.
    void goAway();
    void comeBack();

    // Connections that the client closed (or aborted) itself.
    int clientClosedConnections() const { return m_clientClosed; }

    // Where trickled answers take their pauses from (the manual scheduler of a test); the event loop's
    // real timers until this is called. The scheduler must outlive the server.
    void trickleOn(Scheduler& scheduler) { m_trickleScheduler = &scheduler; }
    // Body bytes of trickled answers sent so far, over all requests.
    qsizetype trickledBytes() const { return m_trickledBytes; }

signals:
    void requestArrived();

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        int number = 0;
        bool waiting = false; // an answer is held or withheld: the next request waits for it
    };
    struct Held {
        QPointer<QTcpSocket> socket;
        QByteArray bytes;
    };
    struct Trickle {
        QPointer<QTcpSocket> socket;
        QByteArray rest;
        std::unique_ptr<TimerHandle> timer;
    };

    void accept();
    void readFrom(QTcpSocket* socket);
    // Takes one whole request off the buffer; false when it is not complete yet.
    bool takeRequest(QByteArray& buffer, RecordedRequest& request) const;
    void handle(QTcpSocket* socket, const RecordedRequest& request);
    void answer(QTcpSocket* socket, const QByteArray& bytes);
    void markWaiting(QTcpSocket* socket);
    void startTrickle(QTcpSocket* socket, const QByteArray& body, std::chrono::milliseconds every);
    void trickleOnce(Trickle& trickle);

    QTcpServer m_server;
    QHash<QTcpSocket*, Connection> m_connections;
    QHash<QString, Handler> m_routes; // "METHOD path"; lookups only
    QList<RecordedRequest> m_requests;
    QHash<QString, QList<Held>> m_held;
    QSet<QString> m_released;
    int m_clientClosed = 0;
    int m_accepted = 0;
    quint16 m_port = 0;
    bool m_closing = false;
    QtScheduler m_realTime;
    Scheduler* m_trickleScheduler = &m_realTime;
    std::vector<std::unique_ptr<Trickle>> m_trickles;
    qsizetype m_trickledBytes = 0;
};

} // namespace tavril::testing
