#pragma once

#include "async/CancelToken.h"
#include "clickup/ClickUpRecords.h"
#include "time/Scheduler.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace tavril {

// The only way into ClickUp's REST API, version 2. One client holds one personal API token; each operation
// is one request through the shared QNetworkAccessManager, judged by its HTTP status first and decoded into
// the CU* records. Every failure is thrown as a ClickUpError. Nothing is cached, retried or rate-limited
// here.
//
// Safety: ids are placed in the path as single percent-encoded segments ("/" included; "", "." and ".." are
// refused before sending); a token holding control characters is refused before any request; redirects are
// followed only within the same origin and at most five in a row, so the token never reaches another host
// and a redirect loop ends quickly. A request that changes something (POST, PUT, DELETE) goes out at most
// once, also when a kept-alive connection closes under it. The token is never logged
// and never part of an error message.
//
// Every request has a deadline: the time-out counts from when it was sent, however the answer comes (an
// answer trickling in byte by byte included); past it the request is aborted and fails with
// ClickUpError::network, as a time-out. The scheduler given at creation (the real one when none) keeps it.
//
// Every operation takes an optional CancelToken: cancelling it aborts the request, which then fails with
// ClickUpError::network. A client may be dropped while its requests run; a session destroyed under them (at
// quit) ends them with ClickUpError::network as well.
class ClickUpAPI final {
public:
    static QUrl defaultBaseUrl(); // https://api.clickup.com/api/v2
    static constexpr std::chrono::milliseconds defaultTimeout{20000};

    // The base address for the running application: TAVRILON_CLICKUP_API when it names a plain-http loopback
    // address (127.0.0.1, localhost or [::1], any port), otherwise the public one.
    static QUrl baseUrlFromEnvironment();
    // The same decision for a given override text (empty: none).
    static QUrl baseUrlFromOverride(const QString& overrideText);

    // The token is trimmed of surrounding white space and line breaks; inner characters are kept. The
    // time-out is both the longest idle wait of a request and its whole time from sending to the answer's
    // end (tests pass a short one). `deadlines` keeps that whole time (none: the real event loop's timers);
    // it must outlive every request.
    ClickUpAPI(const QString& token, QNetworkAccessManager* session, QUrl base = defaultBaseUrl(),
               std::chrono::milliseconds timeout = defaultTimeout, Scheduler* deadlines = nullptr);

    const QUrl& base() const { return m_base; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    QCoro::Task<CUUser> currentUser(CancelToken cancel = {}) const;
    QCoro::Task<QList<CUTeam>> teams(CancelToken cancel = {}) const;
    QCoro::Task<QList<CUSpace>> spaces(QString teamId, CancelToken cancel = {}) const;
    QCoro::Task<QList<CUFolder>> folders(QString spaceId, CancelToken cancel = {}) const;
    QCoro::Task<QList<CUList>> folderlessLists(QString spaceId, CancelToken cancel = {}) const;
    // One page (from 0) of the workspace's open tasks and subtasks, most recently updated first.
    QCoro::Task<CUTaskPage> tasks(QString teamId, std::optional<qint64> assignee, QStringList spaceIds,
                                  int page, CancelToken cancel = {}) const;
    QCoro::Task<CUTask> task(QString id, CancelToken cancel = {}) const;
    QCoro::Task<CUTask> createTask(QString listId, QString name, std::optional<qint64> assignee,
                                   CancelToken cancel = {}) const;
    QCoro::Task<CUTask> setTaskStatus(QString id, QString status, CancelToken cancel = {}) const;
    // Empty when the list's answer has no statuses.
    QCoro::Task<QList<CUStatus>> listStatuses(QString listId, CancelToken cancel = {}) const;
    // Empty when no timer runs.
    QCoro::Task<std::optional<CUTimeEntry>> currentTimeEntry(QString teamId, std::optional<qint64> assignee,
                                                             CancelToken cancel = {}) const;
    // The started entry; empty when the successful answer holds none that can be read.
    QCoro::Task<std::optional<CUTimeEntry>> startTimer(QString teamId, QString taskId,
                                                       CancelToken cancel = {}) const;
    // The entry just stopped; empty when the successful answer holds none that can be read.
    QCoro::Task<std::optional<CUTimeEntry>> stopTimer(QString teamId, CancelToken cancel = {}) const;
    // Start and end are sent as whole milliseconds since 1970 (signed 64-bit). The answer is not read.
    QCoro::Task<> updateTimeEntry(QString teamId, QString id, QDateTime start, QDateTime end,
                                  CancelToken cancel = {}) const;
    QCoro::Task<> deleteTimeEntry(QString teamId, QString id, CancelToken cancel = {}) const;

private:
    using QueryItems = QList<QPair<QString, QString>>;

    // Builds, sends and judges one request: the body bytes of a 2xx answer. The path is given as its
    // segments, each placed as one percent-encoded segment.
    QCoro::Task<QByteArray> send(QByteArray method, QStringList path, QueryItems query,
                                 std::optional<QJsonObject> body, CancelToken cancel) const;

    QString m_token;
    QPointer<QNetworkAccessManager> m_session;
    QUrl m_base;
    std::chrono::milliseconds m_timeout;
    Scheduler* m_deadlines;
};

} // namespace tavril
