#include "models/TaskRef.h"

#include "models/ClickUpAccount.h"
#include "storage/JSONCoding.h"

namespace tavril {

QString rawValue(TaskSource source) {
    switch (source) {
    case TaskSource::clickup:
        return QStringLiteral("clickup");
    case TaskSource::local:
        return QStringLiteral("local");
    }
    return {};
}

std::optional<TaskSource> taskSourceFromRawValue(QStringView text) {
    if (text == u"clickup") {
        return TaskSource::clickup;
    }
    if (text == u"local") {
        return TaskSource::local;
    }
    return std::nullopt;
}

bool TaskRef::isDone() const {
    return statusType && (*statusType == u"done" || *statusType == u"closed");
}

bool TaskRef::belongs(const ClickUpAccount& account, const QList<ClickUpAccount>& accounts) const {
    if (source == TaskSource::local) {
        return true;
    }
    const auto resolved = accountFor(accounts, accountId);
    return resolved && resolved->id == account.id;
}

QJsonObject TaskRef::toJson() const {
    using JSONCoding::insertIfPresent;
    QJsonObject object;
    object.insert(QLatin1String("id"), id);
    object.insert(QLatin1String("name"), name);
    object.insert(QLatin1String("source"), rawValue(source));
    insertIfPresent(object, QLatin1String("url"), url);
    insertIfPresent(object, QLatin1String("status"), status);
    object.insert(QLatin1String("location"), location.toJson());
    insertIfPresent(object, QLatin1String("updatedAt"), updatedAt);
    insertIfPresent(object, QLatin1String("dueDate"), dueDate);
    insertIfPresent(object, QLatin1String("dueHasTime"), dueHasTime);
    insertIfPresent(object, QLatin1String("statusType"), statusType);
    insertIfPresent(object, QLatin1String("accountId"), accountId);
    return object;
}

std::optional<TaskRef> TaskRef::fromJson(const QJsonValue& value) {
    JSONCoding::ObjectReader reader(value);
    const QString sourceText = reader.string(QLatin1String("source"));
    const auto source = taskSourceFromRawValue(sourceText);
    if (!source) {
        return std::nullopt;
    }
    TaskRef task{
        .id = reader.string(QLatin1String("id")),
        .name = reader.string(QLatin1String("name")),
        .source = *source,
        .dueHasTime = reader.optionalBoolean(QLatin1String("dueHasTime")),
        .url = reader.optionalString(QLatin1String("url")),
        .status = reader.optionalString(QLatin1String("status")),
        .location = reader.record<TaskLocation>(QLatin1String("location")),
        .updatedAt = reader.optionalDate(QLatin1String("updatedAt")),
        .dueDate = reader.optionalDate(QLatin1String("dueDate")),
        .statusType = reader.optionalString(QLatin1String("statusType")),
        .accountId = reader.optionalString(QLatin1String("accountId")),
    };
    if (!reader.ok()) {
        return std::nullopt;
    }
    return task;
}

} // namespace tavril
