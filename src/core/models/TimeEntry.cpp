#include "models/TimeEntry.h"

#include "storage/JSONCoding.h"

#include <algorithm>

namespace tavril {
namespace {

double secondsBetween(const QDateTime& from, const QDateTime& to) {
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

} // namespace

QString rawValue(EntryOrigin origin) {
    switch (origin) {
    case EntryOrigin::menuBar:
        return QStringLiteral("menuBar");
    case EntryOrigin::clickup:
        return QStringLiteral("clickup");
    case EntryOrigin::reminder:
        return QStringLiteral("reminder");
    case EntryOrigin::hotkey:
        return QStringLiteral("hotkey");
    case EntryOrigin::manual:
        return QStringLiteral("manual");
    }
    return {};
}

std::optional<EntryOrigin> entryOriginFromRawValue(QStringView text) {
    for (const EntryOrigin origin : {EntryOrigin::menuBar, EntryOrigin::clickup, EntryOrigin::reminder,
                                     EntryOrigin::hotkey, EntryOrigin::manual}) {
        if (text == rawValue(origin)) {
            return origin;
        }
    }
    return std::nullopt;
}

double TimeEntry::duration(const QDateTime& now) const {
    return std::max(0.0, secondsBetween(start, end.value_or(now)));
}

double TimeEntry::seconds(const DateInterval& interval, const QDateTime& now) const {
    const QDateTime& lo = std::max(interval.start, start);
    const QDateTime hi = std::min(interval.end, end.value_or(now));
    return std::max(0.0, secondsBetween(lo, hi));
}

QJsonObject TimeEntry::toJson() const {
    using JSONCoding::insertIfPresent;
    QJsonObject object;
    object.insert(QLatin1String("id"), JSONCoding::formatUuid(id));
    object.insert(QLatin1String("task"), task.toJson());
    object.insert(QLatin1String("start"), JSONCoding::formatDate(start));
    insertIfPresent(object, QLatin1String("end"), end);
    object.insert(QLatin1String("origin"), rawValue(origin));
    insertIfPresent(object, QLatin1String("remoteId"), remoteId);
    insertIfPresent(object, QLatin1String("note"), note);
    insertIfPresent(object, QLatin1String("lastConfirmedAt"), lastConfirmedAt);
    insertIfPresent(object, QLatin1String("startEdited"), startEdited);
    return object;
}

std::optional<TimeEntry> TimeEntry::fromJson(const QJsonValue& value) {
    JSONCoding::ObjectReader reader(value);
    const auto origin = entryOriginFromRawValue(reader.string(QLatin1String("origin")));
    if (!origin) {
        return std::nullopt;
    }
    TimeEntry entry{
        .id = reader.uuid(QLatin1String("id")),
        .task = reader.record<TaskRef>(QLatin1String("task")),
        .start = reader.date(QLatin1String("start")),
        .end = reader.optionalDate(QLatin1String("end")),
        .origin = *origin,
        .startEdited = reader.optionalBoolean(QLatin1String("startEdited")),
        .remoteId = reader.optionalString(QLatin1String("remoteId")),
        .note = reader.optionalString(QLatin1String("note")),
        .lastConfirmedAt = reader.optionalDate(QLatin1String("lastConfirmedAt")),
    };
    if (!reader.ok()) {
        return std::nullopt;
    }
    return entry;
}

} // namespace tavril
