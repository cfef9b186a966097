#pragma once

#include "models/ClickUpAccount.h"
#include "models/DailyHiddenTasks.h"
#include "models/ProjectList.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// The stored form of the records kept in the settings and in small files of their own (environments, lists in
// which tasks can be created, the tasks hidden today), in JSONCoding's one JSON form. Entries, tasks and
// locations are stored by EntryFormat's tables instead.
namespace tavril::RecordCoding {

QJsonObject toJson(const ClickUpAccount& account);
QJsonObject toJson(const ProjectList& list);
QJsonObject toJson(const DailyHiddenTasks::Entry& entry);
// Throws JSONCoding::EncodingError for a date that cannot be stored.
QJsonObject toJson(const DailyHiddenTasks& hidden);

// The record read back strictly: none for a value that is not an object, a missing required key or a value of
// the wrong type. Only the records below are read here.
template <typename R>
std::optional<R> fromJson(const QJsonValue& value) = delete;

// Requires "id", "name", "colorIndex", "spaceIds" and "onlyMyTasks".
template <>
std::optional<ClickUpAccount> fromJson<ClickUpAccount>(const QJsonValue& value);
// Requires "id", "location" and "siblingCount".
template <>
std::optional<ProjectList> fromJson<ProjectList>(const QJsonValue& value);
// Requires "day", "task" and "hiddenAt".
template <>
std::optional<DailyHiddenTasks::Entry> fromJson<DailyHiddenTasks::Entry>(const QJsonValue& value);
// Requires "entries", each of them a readable entry.
template <>
std::optional<DailyHiddenTasks> fromJson<DailyHiddenTasks>(const QJsonValue& value);

} // namespace tavril::RecordCoding
