/*
 * Simulates a workspace's timers behind the fake server's routes. Handlers for current, start and
 * stop first look for a scripted answer, then read or change the shared list of entries and reply
 * with JSON made from it. Starting an entry also adds its own PUT and DELETE routes, which correct
 * or remove it in that list. Times come from the test's clock, apart from corrections, which bring
 * their own.
 */
#include "ClickUpTimers.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tavril::testing {

ClickUpTimers::ClickUpTimers(FakeClickUpServer& server, QString teamId, const Clock& clock,
                             QList<std::pair<QString, QString>> tasks)
    : m_server(server)
    , m_teamId(std::move(teamId))
    , m_clock(clock) {
    const QString base = QStringLiteral("team/") + m_teamId + QStringLiteral("/time_entries/");
    // The handlers capture `this`, so this object has to outlive the last request the server
    // passes to them.
    m_server.route("GET", base + QStringLiteral("current"),
                   [this](const RecordedRequest&) { return current(); });
    m_server.route("POST", base + QStringLiteral("start"),
                   [this](const RecordedRequest& request) { return start(request); });
    m_server.route("POST", base + QStringLiteral("stop"), [this](const RecordedRequest&) { return stop(); });
    for (const auto& [id, name] : tasks) {
        m_taskNames.insert(id, name);
        const QJsonObject task{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
        m_server.route("GET", QStringLiteral("task/") + id,
                       FakeReply::json(QJsonDocument(task).toJson(QJsonDocument::Compact)));
    }
}

std::optional<ClickUpTimers::Entry> ClickUpTimers::running() const {
    // The entry without an end is the running one; `begin` ends it before adding another, so the
    // first found is enough.
    for (const Entry& entry : m_entries) {
        if (!entry.end) {
            return entry;
        }
    }
    return std::nullopt;
}

QString ClickUpTimers::startThere(const QString& taskId) {
    return begin(taskId);
}

void ClickUpTimers::answerNext(Request request, FakeReply reply, bool carriedOut) {
    m_scripted.push_back({request, {std::move(reply), carriedOut}});
}

std::optional<FakeReply> ClickUpTimers::scripted(Request request, bool& carriedOut) {
    // Answers queued for the same request are used in the order they were added, and those for
    // other requests stay in place.
    for (auto it = m_scripted.begin(); it != m_scripted.end(); ++it) {
        if (it->first == request) {
            FakeReply reply = it->second.first;
            carriedOut = it->second.second;
            m_scripted.erase(it);
            return reply;
        }
    }
    // With nothing scripted the request counts as carried out, which lets `start` and `stop` go on
    // to change the entries.
    carriedOut = true;
    return std::nullopt;
}

FakeReply ClickUpTimers::current() {
    bool carriedOut = true;
    // Reading changes nothing, so the flag makes no difference here.
    if (std::optional<FakeReply> reply = scripted(Request::current, carriedOut)) {
        return *reply;
    }
    const std::optional<Entry> entry = running();
    return FakeReply::json("{\"data\":" + (entry ? json(*entry) : QByteArray("null")) + "}");
}

FakeReply ClickUpTimers::start(const RecordedRequest& request) {
    bool carriedOut = true;
    const std::optional<FakeReply> reply = scripted(Request::start, carriedOut);
    const QString taskId = request.jsonBody().value(QStringLiteral("tid")).toString();
    // False only when a scripted answer was found, so `reply` holds a value here.
    if (!carriedOut) {
        return *reply;
    }
    begin(taskId);
    // The timer is running by now though the client may be told otherwise, as with a 500 for a
    // start that took effect.
    if (reply) {
        return *reply;
    }
    return FakeReply::json("{\"data\":" + json(*running()) + "}");
}

FakeReply ClickUpTimers::stop() {
    bool carriedOut = true;
    const std::optional<FakeReply> reply = scripted(Request::stop, carriedOut);
    if (!carriedOut) {
        return *reply;
    }
    // Nothing running is no error: the reply then carries null as its data.
    const std::optional<Entry> ended = end();
    if (reply) {
        return *reply;
    }
    return FakeReply::json("{\"data\":" + (ended ? json(*ended) : QByteArray("null")) + "}");
}

QString ClickUpTimers::begin(const QString& taskId) {
    // Ends the running entry first, which keeps at most one open.
    end();
    // The team id goes in front as text: for team "9" the first entry is "9101", the next "9102".
    const QString id = m_teamId + QString::number(100 + m_nextId++);
    m_entries.append(Entry{id, taskId, m_clock.now(), std::nullopt});
    routeEntry(id);
    return id;
}

std::optional<ClickUpTimers::Entry> ClickUpTimers::end() {
    for (Entry& entry : m_entries) {
        if (!entry.end) {
            entry.end = m_clock.now();
            // Copied after the end is set, so the reply to a stop includes it.
            return entry;
        }
    }
    return std::nullopt;
}

void ClickUpTimers::routeEntry(const QString& id) {
    const QString path = QStringLiteral("team/") + m_teamId + QStringLiteral("/time_entries/") + id;
    // Looks the entry up by id on each request, because the list may have grown or shrunk since
    // the route was added. Start and end are both replaced, in milliseconds since the epoch.
    m_server.route("PUT", path, [this, id](const RecordedRequest& request) {
        const QJsonObject times = request.jsonBody();
        for (Entry& entry : m_entries) {
            if (entry.id == id) {
                entry.start = QDateTime::fromMSecsSinceEpoch(times.value(QStringLiteral("start")).toInteger(),
                                                             QTimeZone::utc());
                entry.end = QDateTime::fromMSecsSinceEpoch(times.value(QStringLiteral("end")).toInteger(),
                                                           QTimeZone::utc());
                return FakeReply::json("{}");
            }
        }
        return FakeReply::json(R"({"err":"Time entry not found","ECODE":"TIMEENTRY_001"})", 404);
    });
    // The route stays after the entry is gone, so a second deletion gets the 404.
    m_server.route("DELETE", path, [this, id](const RecordedRequest&) {
        const qsizetype removed = m_entries.removeIf([&](const Entry& entry) { return entry.id == id; });
        if (removed == 0) {
            return FakeReply::json(R"({"err":"Time entry not found","ECODE":"TIMEENTRY_001"})", 404);
        }
        return FakeReply::json("{\"data\":[]}");
    });
}

QByteArray ClickUpTimers::json(const Entry& entry) const {
    const qint64 start = entry.start.toMSecsSinceEpoch();
    // A start at 1000 and an end at 4000 give 3000; while running, the same start gives -1000.
    const qint64 duration =
        entry.end ? entry.end->toMSecsSinceEpoch() - start : -start; // ClickUp's sign for a running timer
    // Times and durations go out as strings of milliseconds, not JSON numbers. A task id that was
    // not given to the constructor gets the fallback name.
    QJsonObject object{
        {QStringLiteral("id"), entry.id},
        {QStringLiteral("task"),
         QJsonObject{{QStringLiteral("id"), entry.taskId},
                     {QStringLiteral("name"), m_taskNames.value(entry.taskId, QStringLiteral("Tarea"))}}},
        {QStringLiteral("start"), QString::number(start)},
        {QStringLiteral("duration"), QString::number(duration)},
    };
    // A running entry has no end key at all, rather than a null one.
    if (entry.end) {
        object.insert(QStringLiteral("end"), QString::number(entry.end->toMSecsSinceEpoch()));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace tavril::testing
