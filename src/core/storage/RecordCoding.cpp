/*
 * Turns account, project list and hidden task records into JSON objects and back. The writers
 * insert keys themselves and leave nested locations and tasks to EntryFormat and dates to
 * JSONCoding. The readers pull the keys through one ObjectReader and ask ok() once, so what it
 * hands out counts only after that. DailyHiddenTasks is built from the coding of its Entry. The
 * key strings of a writer and its reader must stay the same.
 */
#include "storage/RecordCoding.h"

#include "storage/EntryFormat.h"
#include "storage/JSONCoding.h"

#include <QJsonArray>

#include <limits>

namespace tavril::RecordCoding {

QJsonObject toJson(const ClickUpAccount& account) {
    using JSONCoding::insertIfPresent;
    QJsonObject object;
    object.insert(QLatin1String("id"), account.id);
    object.insert(QLatin1String("name"), account.name);
    object.insert(QLatin1String("colorIndex"), account.colorIndex);
    // These four may be absent from the record, and fromJson() reads them with the optional
    // readers, so an account without a team still reads back.
    insertIfPresent(object, QLatin1String("teamId"), account.teamId);
    insertIfPresent(object, QLatin1String("teamName"), account.teamName);
    insertIfPresent(object, QLatin1String("userId"), account.userId);
    insertIfPresent(object, QLatin1String("userName"), account.userName);
    object.insert(QLatin1String("spaceIds"), QJsonArray::fromStringList(account.spaceIds));
    object.insert(QLatin1String("onlyMyTasks"), account.onlyMyTasks);
    return object;
}

template <>
std::optional<ClickUpAccount> fromJson<ClickUpAccount>(const QJsonValue& value) {
    JSONCoding::ObjectReader reader(value);
    const qint64 colorIndex = reader.integer(QLatin1String("colorIndex"));
    // The reader gives 64 bits and the field is an int: 2147483648 refuses the record here, where
    // the cast below would otherwise change the value.
    if (colorIndex < std::numeric_limits<int>::min() || colorIndex > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    QStringList spaceIds;
    // Each element is checked because toString() on a number gives an empty string, which would
    // slip in as an id.
    for (const QJsonValue& spaceId : reader.array(QLatin1String("spaceIds"))) {
        if (!spaceId.isString()) {
            return std::nullopt;
        }
        spaceIds << spaceId.toString();
    }
    ClickUpAccount account{
        .id = reader.string(QLatin1String("id")),
        .name = reader.string(QLatin1String("name")),
        .colorIndex = static_cast<int>(colorIndex),
        .teamId = reader.optionalString(QLatin1String("teamId")),
        .teamName = reader.optionalString(QLatin1String("teamName")),
        .userId = reader.optionalInteger(QLatin1String("userId")),
        .userName = reader.optionalString(QLatin1String("userName")),
        .spaceIds = spaceIds,
        .onlyMyTasks = reader.boolean(QLatin1String("onlyMyTasks")),
    };
    // Asked after the last key, so that a failure at any of them, "colorIndex" and "spaceIds"
    // included, refuses the whole account.
    if (!reader.ok()) {
        return std::nullopt;
    }
    return account;
}

QJsonObject toJson(const ProjectList& list) {
    QJsonObject object;
    object.insert(QLatin1String("id"), list.id);
    object.insert(QLatin1String("location"), EntryFormat::toJson(list.location));
    object.insert(QLatin1String("siblingCount"), list.siblingCount);
    JSONCoding::insertIfPresent(object, QLatin1String("accountId"), list.accountId);
    return object;
}

template <>
std::optional<ProjectList> fromJson<ProjectList>(const QJsonValue& value) {
    JSONCoding::ObjectReader reader(value);
    // The location's own reader is handed over as a function, which lets an unreadable location
    // count as a failure of this reader too.
    ProjectList list{
        .id = reader.string(QLatin1String("id")),
        .location = reader.record(QLatin1String("location"), &EntryFormat::fromJson<TaskLocation>),
        .siblingCount = reader.integer(QLatin1String("siblingCount")),
        .accountId = reader.optionalString(QLatin1String("accountId")),
    };
    if (!reader.ok()) {
        return std::nullopt;
    }
    return list;
}

QJsonObject toJson(const DailyHiddenTasks::Entry& entry) {
    QJsonObject object;
    object.insert(QLatin1String("day"), JSONCoding::formatDate(entry.day));
    object.insert(QLatin1String("task"), EntryFormat::toJson(entry.task));
    object.insert(QLatin1String("hiddenAt"), JSONCoding::formatDate(entry.hiddenAt));
    return object;
}

template <>
std::optional<DailyHiddenTasks::Entry> fromJson<DailyHiddenTasks::Entry>(const QJsonValue& value) {
    JSONCoding::ObjectReader reader(value);
    DailyHiddenTasks::Entry entry{
        .day = reader.date(QLatin1String("day")),
        .task = reader.record(QLatin1String("task"), &EntryFormat::fromJson<TaskRef>),
        .hiddenAt = reader.date(QLatin1String("hiddenAt")),
    };
    if (!reader.ok()) {
        return std::nullopt;
    }
    return entry;
}

QJsonObject toJson(const DailyHiddenTasks& hidden) {
    QJsonObject map;
    // An EncodingError thrown for one entry's date leaves through here, so a partly filled map is
    // never returned.
    for (auto it = hidden.entries.cbegin(); it != hidden.entries.cend(); ++it) {
        map.insert(it.key(), toJson(*it));
    }
    return QJsonObject{{QStringLiteral("entries"), map}};
}

template <>
std::optional<DailyHiddenTasks> fromJson<DailyHiddenTasks>(const QJsonValue& value) {
    JSONCoding::ObjectReader reader(value);
    const QJsonObject map = reader.jsonObject(QLatin1String("entries"));
    // Checked before the loop, as the map of a failed read must not pass for a day with nothing
    // hidden. An "entries" that is present but empty is valid and gives an empty record.
    if (!reader.ok()) {
        return std::nullopt;
    }
    DailyHiddenTasks hidden;
    for (auto it = map.begin(); it != map.end(); ++it) {
        auto entry = fromJson<DailyHiddenTasks::Entry>(it.value());
        // One unreadable entry refuses them all: with three entries and the second lacking "day",
        // none is returned, not the other two.
        if (!entry) {
            return std::nullopt;
        }
        hidden.entries.insert(it.key(), *std::move(entry));
    }
    return hidden;
}

} // namespace tavril::RecordCoding
