#pragma once

#include "FakeClickUpServer.h"
#include "time/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <deque>
#include <optional>
#include <ostream>
#include <utility>

namespace tavril::testing {

// ClickUp's time tracking of one workspace as ClickUp keeps it, served through the fake server's routes:
// its time entries (task, start, end), at most one of them running, changed by the starts, stops,
// corrections and deletions that arrive, at the times of the test's clock. Tests compare what it holds at
// the end with the local history. A request can be answered otherwise once (a 500 page, a 429), with or
// without ClickUp carrying it out.
class ClickUpTimers {
public:
    struct Entry {
        QString id;
        QString taskId;
        QDateTime start;
        // None while it runs.
        std::optional<QDateTime> end;

        bool operator==(const Entry&) const = default;
        friend void PrintTo(const Entry& entry, std::ostream* out) {
            *out << entry.id.toStdString() << " on " << entry.taskId.toStdString() << ' '
                 << entry.start.toString(Qt::ISODateWithMs).toStdString() << " – "
                 << (entry.end ? entry.end->toString(Qt::ISODateWithMs).toStdString() : "running");
        }
    };

    // Which request of the timer an answer is scripted for.
    enum class Request { current, start, stop };

    // Routes the workspace `teamId`'s timer requests of the server here. `tasks`: the ids and names of the
    // workspace's tasks (read by the client when it sees a timer on one).
    ClickUpTimers(FakeClickUpServer& server, QString teamId, const Clock& clock,
                  QList<std::pair<QString, QString>> tasks);

    const QList<Entry>& entries() const { return m_entries; }
    std::optional<Entry> running() const;

    // The user starts a timer in ClickUp's own application: the one running ends, as ClickUp does.
    QString startThere(const QString& taskId);

    // The next request of that kind gets this answer instead; `carriedOut`: ClickUp does what it asks all
    // the same.
    void answerNext(Request request, FakeReply reply, bool carriedOut = false);

private:
    FakeReply current();
    FakeReply start(const RecordedRequest& request);
    FakeReply stop();
    QString begin(const QString& taskId);
    std::optional<Entry> end();
    QByteArray json(const Entry& entry) const;
    void routeEntry(const QString& id);
    // The scripted answer for the request, when one waits; `carriedOut` is set from it.
    std::optional<FakeReply> scripted(Request request, bool& carriedOut);

    FakeClickUpServer& m_server;
    QString m_teamId;
    const Clock& m_clock;
    QHash<QString, QString> m_taskNames;
    QList<Entry> m_entries;
    int m_nextId = 1;
    std::deque<std::pair<Request, std::pair<FakeReply, bool>>> m_scripted;
};

} // namespace tavril::testing
