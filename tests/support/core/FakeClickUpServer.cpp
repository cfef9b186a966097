/*
 * Runs a small HTTP/1.1 server on the loopback address that records requests and answers them from
 * routes set by the test. Bytes gather in a buffer per connection; `readFrom` cuts complete
 * requests out of it and `handle` finds the route and sends, holds, cuts, trickles or withholds
 * the answer. A connection marked as waiting keeps its later requests in the buffer until the
 * pending answer is through, so answers leave in order. Everything runs on the event loop, so a
 * test has to let it turn for requests to arrive.
 */
#include "FakeClickUpServer.h"

#include <QJsonDocument>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTest>

namespace tavril::testing {
namespace {

const QString kApiPrefix = QStringLiteral("/api/v2/");

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// HTTP header names compare without regard to case.
bool hasHeaderIn(const HeaderList& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// The query is no part of the key, so one route serves a path whatever its parameters are.
QString routeKey(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method) + u' ' + path;
}

} // namespace

// The first header of that name wins. An absent header and an empty one look the same here;
// `hasHeader` tells them apart.
QByteArray RecordedRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return QByteArray();
}

bool RecordedRequest::hasHeader(QByteArrayView name) const {
    return hasHeaderIn(headers, name);
}

QStringList RecordedRequest::queryNames() const {
    QStringList names;
    for (const auto& item : query) {
        names.append(item.first);
    }
    return names;
}

// A body that is not valid JSON, or is an array, gives an empty object rather than an error.
QJsonObject RecordedRequest::jsonBody() const {
    return QJsonDocument::fromJson(body).object();
}

void PrintTo(const RecordedRequest& request, std::ostream* out) {
    *out << request.method.constData() << ' ' << request.target.constData() << " (connection "
         << request.connection << ')';
    if (!request.body.isEmpty()) {
        *out << " body " << request.body.constData();
    }
}

FakeReply FakeReply::json(const QByteArray& body, int status) {
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

FakeReply FakeReply::raw(int status, const QByteArray& body, HeaderList headers) {
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = std::move(headers);
    return reply;
}

FakeReply FakeReply::closeConnection() {
    FakeReply reply;
    reply.action = Action::closeConnection;
    return reply;
}

FakeReply FakeReply::noAnswer() {
    FakeReply reply;
    reply.action = Action::noAnswer;
    return reply;
}

// `keep` is how many body bytes are sent: with a body of 100 and a keep of 40, the client is
// promised 100, gets 40 and then sees the connection close.
FakeReply FakeReply::cut(const QByteArray& body, qsizetype keep, int status) {
    FakeReply reply = json(body, status);
    reply.action = Action::cutAnswer;
    reply.cutAt = keep;
    return reply;
}

FakeReply FakeReply::trickled(const QByteArray& body, std::chrono::milliseconds every, int status) {
    FakeReply reply = json(body, status);
    reply.action = Action::trickle;
    reply.trickleEvery = every;
    return reply;
}

FakeReply FakeReply::rateLimited(int retryAfterSeconds) {
    return raw(
        429, R"({"err":"Rate limit reached","ECODE":"APP_002"})",
        {{"Content-Type", "application/json"}, {"Retry-After", QByteArray::number(retryAfterSeconds)}});
}

// Works on a copy, so one reply can be held under several tags. The tag matters for plain answers
// only; `handle` does not look at it for the other actions.
FakeReply FakeReply::heldUntil(const QString& tag) const {
    FakeReply reply = *this;
    reply.holdTag = tag;
    return reply;
}

FakeClickUpServer::FakeClickUpServer(QObject* parent)
    : QObject(parent) {
    // Set for the whole process, so that a proxy configured on the machine does not come between
    // the client and the loopback address.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    m_server.setProxy(QNetworkProxy::NoProxy);
    // Port 0 lets the system pick a free one, so test runs side by side do not collide.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        qFatal("FakeClickUpServer: cannot listen on 127.0.0.1");
    }
    // Kept apart from the socket server, which forgets its port on closing; `baseUrl` and
    // `comeBack` still need it then.
    m_port = m_server.serverPort();
    connect(&m_server, &QTcpServer::newConnection, this, &FakeClickUpServer::accept);
}

FakeClickUpServer::~FakeClickUpServer() {
    // Set before the sockets are aborted, so that their disconnected handlers return at once
    // instead of changing the connections during teardown.
    m_closing = true;
    m_server.close();
    const auto connections = m_connections;
    for (const Connection& connection : connections) {
        if (connection.socket) {
            connection.socket->abort();
            delete connection.socket.data();
        }
    }
}

QUrl FakeClickUpServer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/api/v2").arg(port()));
}

quint16 FakeClickUpServer::port() const {
    return m_port;
}

void FakeClickUpServer::goAway() {
    m_server.close();
    // abort() can emit disconnected at once, and its handler removes the connection from
    // `m_connections`, so the loop goes over a copy.
    const auto connections = m_connections;
    for (const Connection& connection : connections) {
        if (connection.socket) {
            // Marks the close as the server's own before it happens, which keeps it out of the
            // count of closes by the client.
            connection.socket->setProperty("closedByServer", true);
            connection.socket->abort();
        }
    }
}

void FakeClickUpServer::comeBack() {
    // Listens on the same port as before, so a client that kept the base URL reaches the server
    // again.
    if (!m_server.listen(QHostAddress::LocalHost, m_port)) {
        qFatal("FakeClickUpServer: cannot listen on 127.0.0.1 again");
    }
}

void FakeClickUpServer::route(const QByteArray& method, const QString& path, FakeReply reply) {
    route(method, path, [reply](const RecordedRequest&) { return reply; });
}

void FakeClickUpServer::route(const QByteArray& method, const QString& path, Handler handler) {
    m_routes.insert(routeKey(method, path), std::move(handler));
}

QList<RecordedRequest> FakeClickUpServer::requestsTo(const QByteArray& method, const QString& path) const {
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : m_requests) {
        if (request.method == method && request.path == path) {
            matching.append(request);
        }
    }
    return matching;
}

bool FakeClickUpServer::waitForRequests(qsizetype count, std::chrono::milliseconds limit) {
    // Waits by running the event loop, which the server needs to receive anything. `count` is the
    // total recorded, not how many more should come.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, static_cast<int>(limit.count()));
}

int FakeClickUpServer::release(const QString& tag) {
    // Remembered for good: a reply with this tag that comes up later is sent straight away, so
    // releasing before the request arrives works too.
    m_released.insert(tag);
    // Taken out of the map, so a second release of the tag delivers nothing twice.
    const QList<Held> held = m_held.take(tag);
    int delivered = 0;
    for (const Held& entry : held) {
        // Clients that left while their answer was held are skipped and not counted as delivered.
        if (entry.socket && entry.socket->state() == QAbstractSocket::ConnectedState &&
            m_connections.contains(entry.socket.data())) {
            ++delivered;
            auto it = m_connections.find(entry.socket.data());
            if (it != m_connections.end()) {
                // Cleared before `readFrom` below, which would otherwise leave the requests that
                // queued up behind the held answer in the buffer.
                it->waiting = false;
            }
            answer(entry.socket.data(), entry.bytes);
            readFrom(entry.socket.data());
        }
    }
    return delivered;
}

int FakeClickUpServer::heldCount(const QString& tag) const {
    return static_cast<int>(m_held.value(tag).size());
}

void FakeClickUpServer::accept() {
    // One signal may stand for several connections, so all pending ones are taken.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, Connection{socket, {}, ++m_accepted, false});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_closing) {
                return;
            }
            // Counts as closed by the client only when the server did not mark the socket
            // beforehand.
            if (m_connections.remove(socket) > 0 && socket->property("closedByServer").toBool() == false) {
                ++m_clientClosed;
            }
            // The socket is still emitting its signal, so it cannot be deleted on the spot.
            socket->deleteLater();
        });
    }
}

void FakeClickUpServer::readFrom(QTcpSocket* socket) {
    auto it = m_connections.find(socket);
    if (it == m_connections.end()) {
        return;
    }
    // Bytes are taken in even while an answer is pending; only their handling waits.
    it->buffer += socket->readAll();
    // One read may bring several requests, or one may be spread over several reads, so this goes
    // on until the buffer holds no complete one.
    while (!it->waiting) {
        RecordedRequest request;
        if (!takeRequest(it->buffer, request)) {
            return;
        }
        request.connection = it->number;
        handle(socket, request);
        it = m_connections.find(socket); // handling may have closed the connection
        if (it == m_connections.end()) {
            return;
        }
    }
}

// Takes one whole request off the front of the buffer. Until the head and the full body are there
// it returns false and leaves the buffer as it was, so parsing starts afresh with the next bytes:
// a Content-Length of 10 with 4 bytes arrived means waiting.
bool FakeClickUpServer::takeRequest(QByteArray& buffer, RecordedRequest& request) const {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return false;
    }
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    }
    const qsizetype bodyStart = headEnd + 4;
    // Without the header the empty value converts to 0, so the request has no body.
    const qsizetype length = request.header("Content-Length").toLongLong();
    if (buffer.size() < bodyStart + length) {
        return false;
    }
    request.body = buffer.mid(bodyStart, length);
    // What stays is the start of the next request.
    buffer.remove(0, bodyStart + length);

    const qsizetype question = request.target.indexOf('?');
    const QByteArray rawPath = question < 0 ? request.target : request.target.left(question);
    // Decoded after the query is cut off, so an encoded question mark in the path does not split
    // it.
    const QString path = QUrl::fromPercentEncoding(rawPath);
    // "/api/v2/task/7" becomes "task/7", the form in which routes are given; other paths stay
    // whole.
    request.path = path.startsWith(kApiPrefix) ? path.mid(kApiPrefix.size()) : path;
    if (question >= 0) {
        const QList<QByteArray> items = request.target.mid(question + 1).split('&');
        for (const QByteArray& item : items) {
            const qsizetype equals = item.indexOf('=');
            const QByteArray name = equals < 0 ? item : item.left(equals);
            const QByteArray value = equals < 0 ? QByteArray() : item.mid(equals + 1);
            // Decoded after splitting, so "name=a%26b" stays one item with the value "a&b".
            request.query.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
        }
    }
    return true;
}

void FakeClickUpServer::handle(QTcpSocket* socket, const RecordedRequest& request) {
    // Recorded before the route is looked up, so requests that end in the 404 below are seen by
    // tests as well.
    m_requests.append(request);
    const auto route = m_routes.constFind(routeKey(request.method, request.path));
    const FakeReply reply =
        route != m_routes.constEnd() ? (*route)(request) : FakeReply::raw(404, QByteArray());

    switch (reply.action) {
    case FakeReply::Action::closeConnection:
        socket->setProperty("closedByServer", true);
        socket->disconnectFromHost();
        break;
    case FakeReply::Action::noAnswer:
        // Nothing clears the mark afterwards, so later requests on this connection stay unhandled
        // until it closes.
        markWaiting(socket);
        break;
    case FakeReply::Action::trickle:
    case FakeReply::Action::cutAnswer:
    case FakeReply::Action::answer: {
        QByteArray bytes =
            "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers) {
            bytes += name + ": " + value + "\r\n";
        }
        // A reply may bring its own Content-Length, which is then sent as given even if the body
        // differs.
        if (!hasHeaderIn(reply.headers, "Content-Length")) {
            bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        }
        if (reply.action == FakeReply::Action::cutAnswer) {
            // The length announced above is that of the full body, so the client can tell that the
            // answer broke off.
            bytes += "\r\n" + reply.body.left(reply.cutAt);
            answer(socket, bytes);
            socket->setProperty("closedByServer", true);
            socket->disconnectFromHost(); // after the bytes written so far
            break;
        }
        if (reply.action == FakeReply::Action::trickle) {
            answer(socket, bytes + "\r\n");
            startTrickle(socket, reply.body, reply.trickleEvery);
            break;
        }
        bytes += "\r\n" + reply.body;
        // Goes out at once when the tag was released earlier; otherwise the finished bytes are
        // parked for `release`.
        if (!reply.holdTag.isEmpty() && !m_released.contains(reply.holdTag)) {
            markWaiting(socket);
            m_held[reply.holdTag].append(Held{socket, bytes});
        } else {
            answer(socket, bytes);
        }
        break;
    }
    }
    // Comes after the reply was written, parked or withheld, so a listener finds the request
    // recorded and `heldCount` up to date.
    emit requestArrived();
}

void FakeClickUpServer::markWaiting(QTcpSocket* socket) {
    const auto it = m_connections.find(socket);
    if (it != m_connections.end()) {
        it->waiting = true;
    }
}

void FakeClickUpServer::startTrickle(QTcpSocket* socket, const QByteArray& body,
                                     std::chrono::milliseconds every) {
    // The next request on this connection waits until the body is through, as HTTP/1.1 has it.
    markWaiting(socket);
    // Trickles that ended are cleared away here, when a new one starts, because `trickleOnce` must
    // not destroy its own timer.
    std::erase_if(m_trickles, [](const std::unique_ptr<Trickle>& done) { return !done->timer->isActive(); });
    auto trickle = std::make_unique<Trickle>(Trickle{socket, body, nullptr});
    // The callback keeps this pointer; it stays valid as the list grows because the list holds
    // owning pointers, not the objects.
    Trickle* raw = trickle.get();
    trickle->timer =
        m_trickleScheduler->repeat(every, std::chrono::milliseconds(0), [this, raw] { trickleOnce(*raw); });
    m_trickles.push_back(std::move(trickle));
}

void FakeClickUpServer::trickleOnce(Trickle& trickle) {
    // Cancelled, never destroyed here: the timer may be the one firing.
    QTcpSocket* socket = trickle.socket.data();
    // The client may have gone between two ticks, or the server may have closed the connection.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState || !m_connections.contains(socket)) {
        trickle.timer->cancel();
        return;
    }
    // An empty body skips this and finishes at the first tick.
    if (!trickle.rest.isEmpty()) {
        answer(socket, trickle.rest.left(1));
        // Pushes the byte out now, so that bytes do not gather in the socket's buffer and leave
        // together.
        socket->flush();
        trickle.rest.remove(0, 1);
        ++m_trickledBytes;
    }
    if (trickle.rest.isEmpty()) {
        trickle.timer->cancel();
        // The body is through: the connection is freed first, then requests that came in meanwhile
        // are handled.
        m_connections[socket].waiting = false;
        readFrom(socket);
    }
}

void FakeClickUpServer::answer(QTcpSocket* socket, const QByteArray& bytes) {
    // Bytes for a socket that is closing or closed are dropped without a word.
    if (socket->state() == QAbstractSocket::ConnectedState) {
        socket->write(bytes);
    }
}

} // namespace tavril::testing
