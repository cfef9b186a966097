#include "clickup/ClickUpAPI.h"

#include "clickup/ClickUpError.h"
#include "clickup/WireDecoding.h"
#include "util/Graphemes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtDebug>

#include <coroutine>
#include <utility>

namespace tavril {
namespace {

// What the user reads after "Sin conexión con ClickUp: " when Qt reports OperationCanceledError, which it
// uses both for our own abort() and for its transfer time-out.
const QString kCancelledText = QStringLiteral("Operación cancelada.");
const QString kTimedOutText = QStringLiteral("Se ha agotado el tiempo de espera.");
// The connection closed before the answer; also a POST, PUT or DELETE that Qt wanted to send again
// (OneShotBody).
const QString kClosedText = QStringLiteral("Conexión cerrada.");
// A host that keeps redirecting: each request carries the token, so the chain is cut short.
const QString kTooManyRedirectsText = QStringLiteral("demasiadas redirecciones.");
constexpr int kMaximumRedirects = 5;

// Waits until the reply finishes, or until it is destroyed unfinished (its manager went away with it), and
// aborts it when the request's cancel token is cancelled meanwhile.
//
// `destroyed` comes from ~QObject: what is left then is no longer a QNetworkReply, yet every connection to it
// still stands until ~QObject ends. The awaiting coroutine goes on from inside that signal (a failed request
// may cancel its siblings, whose tokens are this request's too), so every way to the reply is cut before it
// resumes: nothing reached from the coroutine may touch a reply that is being destroyed.
class ReplyDone {
public:
    ReplyDone(QNetworkReply* reply, CancelNotifier* cancel)
        : m_reply(reply)
        , m_cancel(cancel) {}
    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) {
        m_handle = handle;
        QNetworkReply* reply = m_reply.data();
        m_finished = QObject::connect(reply, &QNetworkReply::finished, [this] { resume(); });
        m_destroyed = QObject::connect(reply, &QObject::destroyed, [this] { resume(); });
        if (m_cancel) {
            m_abort = QObject::connect(m_cancel, &CancelNotifier::cancelled, reply, [this] {
                // Null once the reply's destruction has begun.
                if (QNetworkReply* whole = m_reply.data()) {
                    whole->abort();
                }
            });
        }
    }
    void await_resume() const noexcept {}

private:
    void resume() {
        QObject::disconnect(m_abort);
        QObject::disconnect(m_finished);
        QObject::disconnect(m_destroyed);
        std::exchange(m_handle, {}).resume(); // `this` may be gone afterwards
    }

    QPointer<QNetworkReply> m_reply;
    QPointer<CancelNotifier> m_cancel;
    std::coroutine_handle<> m_handle;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
    QMetaObject::Connection m_abort;
};

// Marks the reply once Qt has written its request to a connection. (Qt does not say so for every request
// without a body, so it only confirms what the kind of failure already tells.)
const char* const kSentProperty = "tavrilRequestSent";

void watchSending(QNetworkReply* reply) {
    QObject::connect(reply, &QNetworkReply::requestSent, reply,
                     [reply] { reply->setProperty(kSentProperty, true); });
}

// A failure that happens before a connection carries anything: the connection refused, no route, the name
// not resolved, the secure connection not set up.
bool failsBeforeSending(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::UnknownNetworkError: // "no route to host", "network unreachable"
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

// A transport failure: of a request that certainly never reached ClickUp, or of one that ClickUp may have
// carried out (closed or timed out after sending).
ClickUpError transportFailure(const QNetworkReply* reply, QNetworkReply::NetworkError error,
                              const QString& detail) {
    if (failsBeforeSending(error) && !reply->property(kSentProperty).toBool()) {
        return ClickUpError::notSent(detail);
    }
    return ClickUpError::network(detail);
}

// Where a request's deadline is kept when the client was given no scheduler: the event loop's own timers.
Scheduler& deadlineScheduler(Scheduler* given) {
    static QtScheduler real;
    return given ? *given : real;
}

// Deletes the reply (later, it may still be emitting) when the request's coroutine is done with it.
struct ReplyHolder {
    QPointer<QNetworkReply> reply;
    ~ReplyHolder() {
        if (reply) {
            reply->deleteLater();
        }
    }
};

// The body of every request that changes something (POST, PUT, DELETE), also an empty one. Qt's HTTP layer
// silently sends a request again when a kept-alive connection closes before the answer starts; for a POST
// that would create a second task or stop a timer twice. Qt must rewind the body to send it again, and this
// body never rewinds, so Qt reports the failure instead of repeating. An empty body matters most: without a
// body Qt has nothing to rewind and repeats unasked.
// (GET keeps Qt's behaviour: it changes nothing.)
class OneShotBody final : public QIODevice {
public:
    OneShotBody(QByteArray data, QObject* parent)
        : QIODevice(parent)
        , m_data(std::move(data)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return m_data.size() - m_position + QIODevice::bytesAvailable();
    }
    qint64 size() const override { return m_data.size(); }
    // Qt asks only when it wants to send the request once more.
    bool reset() override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = qMin(maxSize, m_data.size() - m_position);
        memcpy(data, m_data.constData() + m_position, static_cast<size_t>(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

// Line breaks and other control characters would let a token add or split headers.
bool isSendableToken(const QString& token) {
    for (const QChar c : token) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            return false;
        }
    }
    return true;
}

// An id must stay one segment: "/" is encoded by toPercentEncoding, but an empty, "." or ".." segment would
// change which resource the path names.
bool isSafeSegment(const QString& segment) {
    return !segment.isEmpty() && segment != u"." && segment != u"..";
}

QUrl buildUrl(const QUrl& base, const QStringList& segments, const QList<QPair<QString, QString>>& query) {
    QByteArray text =
        base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash).toEncoded();
    for (const QString& segment : segments) {
        text += '/';
        text += QUrl::toPercentEncoding(segment);
    }
    if (!query.isEmpty()) {
        text += '?';
        bool first = true;
        for (const auto& [name, value] : query) {
            if (!first) {
                text += '&';
            }
            first = false;
            text += QUrl::toPercentEncoding(name);
            text += '=';
            text += QUrl::toPercentEncoding(value);
        }
    }
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

template <typename T>
T decodeAnswer(const QByteArray& body) {
    try {
        return decodeWire<T>(body);
    } catch (const WireDecodeError& error) {
        throw ClickUpError::unreadable(Graphemes::leading(error.description(), 300));
    }
}

template <typename T>
std::optional<T> decodeForgiving(const QByteArray& body) {
    try {
        return decodeWire<T>(body);
    } catch (const WireDecodeError&) {
        return std::nullopt;
    }
}

std::optional<QString> decimal(const std::optional<qint64>& number) {
    if (!number) {
        return std::nullopt;
    }
    return QString::number(*number);
}

const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kPost = QByteArrayLiteral("POST");
const QByteArray kPut = QByteArrayLiteral("PUT");
const QByteArray kDelete = QByteArrayLiteral("DELETE");

QList<QPair<QString, QString>> notArchived() {
    return {{QStringLiteral("archived"), QStringLiteral("false")}};
}

qint64 wholeMillis(const QDateTime& when) {
    if (!when.isValid()) {
        throw ClickUpError::decoding(QStringLiteral("fecha no válida"));
    }
    return when.toMSecsSinceEpoch(); // QDateTime holds whole milliseconds already
}

} // namespace

QUrl ClickUpAPI::defaultBaseUrl() {
    return QUrl(QStringLiteral("https://api.clickup.com/api/v2"));
}

QUrl ClickUpAPI::baseUrlFromOverride(const QString& overrideText) {
    const QString text = overrideText.trimmed();
    if (text.isEmpty()) {
        return defaultBaseUrl();
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString host = url.host();
    const bool loopback = host == u"127.0.0.1" || host == u"localhost" || host == u"::1";
    if (url.isValid() && url.scheme() == u"http" && loopback && url.userInfo().isEmpty() && !url.hasQuery() &&
        !url.hasFragment()) {
        return url;
    }
    return defaultBaseUrl();
}

QUrl ClickUpAPI::baseUrlFromEnvironment() {
    const QString overrideText = qEnvironmentVariable("TAVRILON_CLICKUP_API");
    const QUrl base = baseUrlFromOverride(overrideText);
    if (!overrideText.trimmed().isEmpty() && base == defaultBaseUrl()) {
        qWarning(
            "Tavrilon: se ignora TAVRILON_CLICKUP_API: solo se admite http://127.0.0.1, http://localhost o "
            "http://[::1]");
    }
    return base;
}

ClickUpAPI::ClickUpAPI(const QString& token, QNetworkAccessManager* session, QUrl base,
                       std::chrono::milliseconds timeout, Scheduler* deadlines)
    : m_token(token.trimmed())
    , m_session(session)
    , m_base(std::move(base))
    , m_timeout(timeout)
    , m_deadlines(deadlines) {}

QCoro::Task<QByteArray> ClickUpAPI::send(QByteArray method, QStringList path, QueryItems query,
                                         std::optional<QJsonObject> body, CancelToken cancel) const {
    // Everything taken from the client is read before the first suspension, so the client may be dropped
    // while the request runs.
    if (!isSendableToken(m_token)) {
        throw ClickUpError::unauthorized();
    }
    for (const QString& segment : path) {
        if (!isSafeSegment(segment)) {
            throw ClickUpError::decoding(QStringLiteral("id no válido"));
        }
    }
    if (!m_session) {
        throw ClickUpError::network(kCancelledText);
    }
    if (cancel.isCancelled()) {
        throw ClickUpError::network(kCancelledText);
    }

    QNetworkRequest request(buildUrl(m_base, path, query));
    request.setRawHeader("Authorization", m_token.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaximumRedirects);

    const QByteArray payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    // Qt's transfer time-out counts only silence: an answer that keeps trickling in would hold the request
    // (and whoever awaits it) for as long as it trickles. The deadline aborts it through a token of its own,
    // so the caller's token still tells a cancellation from a time-out.
    const CancelToken abort = cancel.linked();
    const std::unique_ptr<TimerHandle> deadline =
        deadlineScheduler(m_deadlines).after(m_timeout, [abort] { abort.cancel(); });
    ReplyHolder holder;
    if (method == "GET") {
        holder.reply = m_session->get(request);
    } else {
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
        auto* upload = new OneShotBody(payload, nullptr);
        holder.reply = m_session->sendCustomRequest(request, method, upload);
        upload->setParent(holder.reply.data());
    }
    watchSending(holder.reply.data());
    co_await ReplyDone(holder.reply.data(), abort.notifier());

    QNetworkReply* reply = holder.reply.data();
    if (!reply) {
        // Destroyed unfinished, with its manager: the application is quitting or dropped its session.
        throw ClickUpError::network(kCancelledText);
    }
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::ContentReSendError || error == QNetworkReply::RemoteHostClosedError) {
        throw ClickUpError::network(kClosedText);
    }
    if (error == QNetworkReply::TooManyRedirectsError) {
        throw ClickUpError::network(kTooManyRedirectsText);
    }
    // Errors below the content range mean the answer never arrived whole (refused, closed, timed out,
    // aborted, refused redirect), even when a status line had already come.
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) {
        if (error == QNetworkReply::OperationCanceledError) {
            throw ClickUpError::network(cancel.isCancelled() ? kCancelledText : kTimedOutText);
        }
        throw transportFailure(reply, error, reply->errorString());
    }
    const QByteArray answer = reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int code = status.toInt();
        if (code >= 200 && code <= 299) {
            co_return answer;
        }
        if (code == 401) {
            throw ClickUpError::unauthorized();
        }
        if (code == 429) {
            throw ClickUpError::rateLimited(ClickUpError::retryAfterFrom(reply->rawHeader("Retry-After")));
        }
        throw ClickUpError::httpAnswer(code, answer);
    }
    if (error != QNetworkReply::NoError) {
        throw ClickUpError::network(reply->errorString());
    }
    throw ClickUpError::httpAnswer(0, answer);
}

// The request pieces are built into named locals before co_await: g++ 12 miscompiles braced lists and string
// literals used as temporaries inside a co_await expression.

QCoro::Task<CUUser> ClickUpAPI::currentUser(CancelToken cancel) const {
    const QStringList path{QStringLiteral("user")};
    const QByteArray body = co_await send(kGet, path, QueryItems(), std::nullopt, cancel);
    co_return decodeAnswer<CUUserResponse>(body).user;
}

QCoro::Task<QList<CUTeam>> ClickUpAPI::teams(CancelToken cancel) const {
    const QStringList path{QStringLiteral("team")};
    const QByteArray body = co_await send(kGet, path, QueryItems(), std::nullopt, cancel);
    co_return decodeAnswer<CUTeamsResponse>(body).teams;
}

QCoro::Task<QList<CUSpace>> ClickUpAPI::spaces(QString teamId, CancelToken cancel) const {
    const QStringList path{QStringLiteral("team"), teamId, QStringLiteral("space")};
    const QByteArray body = co_await send(kGet, path, notArchived(), std::nullopt, cancel);
    co_return decodeAnswer<CUSpacesResponse>(body).spaces;
}

QCoro::Task<QList<CUFolder>> ClickUpAPI::folders(QString spaceId, CancelToken cancel) const {
    const QStringList path{QStringLiteral("space"), spaceId, QStringLiteral("folder")};
    const QByteArray body = co_await send(kGet, path, notArchived(), std::nullopt, cancel);
    co_return decodeAnswer<CUFoldersResponse>(body).folders;
}

QCoro::Task<QList<CUList>> ClickUpAPI::folderlessLists(QString spaceId, CancelToken cancel) const {
    const QStringList path{QStringLiteral("space"), spaceId, QStringLiteral("list")};
    const QByteArray body = co_await send(kGet, path, notArchived(), std::nullopt, cancel);
    co_return decodeAnswer<CUListsResponse>(body).lists;
}

QCoro::Task<CUTaskPage> ClickUpAPI::tasks(QString teamId, std::optional<qint64> assignee,
                                          QStringList spaceIds, int page, CancelToken cancel) const {
    QueryItems query{
        {QStringLiteral("page"), QString::number(page)},
        {QStringLiteral("subtasks"), QStringLiteral("true")},
        {QStringLiteral("include_closed"), QStringLiteral("false")},
        {QStringLiteral("order_by"), QStringLiteral("updated")},
    };
    if (const auto who = decimal(assignee)) {
        query.append({QStringLiteral("assignees[]"), *who});
    }
    for (const QString& spaceId : spaceIds) {
        query.append({QStringLiteral("space_ids[]"), spaceId});
    }
    const QStringList path{QStringLiteral("team"), teamId, QStringLiteral("task")};
    const QByteArray body = co_await send(kGet, path, query, std::nullopt, cancel);
    CUTasksResponse response = decodeAnswer<CUTasksResponse>(body);
    // ClickUp pages this request by 100 tasks; without the flag a short page is the last one.
    const bool last = response.lastPage.value_or(response.tasks.size() < 100);
    co_return CUTaskPage{std::move(response.tasks), last};
}

QCoro::Task<CUTask> ClickUpAPI::task(QString id, CancelToken cancel) const {
    const QStringList path{QStringLiteral("task"), id};
    const QByteArray body = co_await send(kGet, path, QueryItems(), std::nullopt, cancel);
    co_return decodeAnswer<CUTask>(body);
}

QCoro::Task<CUTask> ClickUpAPI::createTask(QString listId, QString name, std::optional<qint64> assignee,
                                           CancelToken cancel) const {
    QJsonObject payload{{QStringLiteral("name"), name}};
    if (assignee) {
        payload.insert(QStringLiteral("assignees"), QJsonArray{*assignee});
    }
    const QStringList path{QStringLiteral("list"), listId, QStringLiteral("task")};
    const QByteArray body = co_await send(kPost, path, QueryItems(), payload, cancel);
    co_return decodeAnswer<CUTask>(body);
}

QCoro::Task<CUTask> ClickUpAPI::setTaskStatus(QString id, QString status, CancelToken cancel) const {
    const QJsonObject payload{{QStringLiteral("status"), status}};
    const QStringList path{QStringLiteral("task"), id};
    const QByteArray body = co_await send(kPut, path, QueryItems(), payload, cancel);
    co_return decodeAnswer<CUTask>(body);
}

QCoro::Task<QList<CUStatus>> ClickUpAPI::listStatuses(QString listId, CancelToken cancel) const {
    const QStringList path{QStringLiteral("list"), listId};
    const QByteArray body = co_await send(kGet, path, QueryItems(), std::nullopt, cancel);
    co_return decodeAnswer<CUListDetail>(body).statuses.value_or(QList<CUStatus>());
}

QCoro::Task<std::optional<CUTimeEntry>>
ClickUpAPI::currentTimeEntry(QString teamId, std::optional<qint64> assignee, CancelToken cancel) const {
    QueryItems query;
    if (const auto who = decimal(assignee)) {
        query.append({QStringLiteral("assignee"), *who});
    }
    const QStringList path{QStringLiteral("team"), teamId, QStringLiteral("time_entries"),
                           QStringLiteral("current")};
    const QByteArray body = co_await send(kGet, path, query, std::nullopt, cancel);
    co_return decodeAnswer<CUTimeEntryResponse>(body).data;
}

QCoro::Task<std::optional<CUTimeEntry>> ClickUpAPI::startTimer(QString teamId, QString taskId,
                                                               CancelToken cancel) const {
    const QJsonObject payload{{QStringLiteral("tid"), taskId}};
    const QStringList path{QStringLiteral("team"), teamId, QStringLiteral("time_entries"),
                           QStringLiteral("start")};
    const QByteArray body = co_await send(kPost, path, QueryItems(), payload, cancel);
    const auto response = decodeForgiving<CUTimeEntryResponse>(body);
    co_return response ? response->data : std::nullopt;
}

QCoro::Task<std::optional<CUTimeEntry>> ClickUpAPI::stopTimer(QString teamId, CancelToken cancel) const {
    const QStringList path{QStringLiteral("team"), teamId, QStringLiteral("time_entries"),
                           QStringLiteral("stop")};
    const QByteArray body = co_await send(kPost, path, QueryItems(), std::nullopt, cancel);
    const auto response = decodeForgiving<CUTimeEntryResponse>(body);
    co_return response ? response->data : std::nullopt;
}

QCoro::Task<> ClickUpAPI::updateTimeEntry(QString teamId, QString id, QDateTime start, QDateTime end,
                                          CancelToken cancel) const {
    const QJsonObject payload{{QStringLiteral("start"), wholeMillis(start)},
                              {QStringLiteral("end"), wholeMillis(end)}};
    const QStringList path{QStringLiteral("team"), teamId, QStringLiteral("time_entries"), id};
    co_await send(kPut, path, QueryItems(), payload, cancel);
}

QCoro::Task<> ClickUpAPI::deleteTimeEntry(QString teamId, QString id, CancelToken cancel) const {
    const QStringList path{QStringLiteral("team"), teamId, QStringLiteral("time_entries"), id};
    co_await send(kDelete, path, QueryItems(), std::nullopt, cancel);
}

} // namespace tavril
