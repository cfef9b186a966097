#include "models/ProjectList.h"

#include "storage/JSONCoding.h"

namespace tavril {

QString ProjectList::displayName(ClientLevel level) const {
    const QString client = location.clientName(level);
    if (level == ClientLevel::list) {
        return client;
    }
    const auto& listName = location.listName;
    const bool sharesOrNoFolder = !location.folderName || siblingCount >= 2;
    if (listName && sharesOrNoFolder && *listName != client) {
        return client + QStringLiteral(" \u203A ") + *listName;
    }
    return client;
}

QJsonObject ProjectList::toJson() const {
    QJsonObject object;
    object.insert(QLatin1String("id"), id);
    object.insert(QLatin1String("location"), location.toJson());
    object.insert(QLatin1String("siblingCount"), siblingCount);
    JSONCoding::insertIfPresent(object, QLatin1String("accountId"), accountId);
    return object;
}

std::optional<ProjectList> ProjectList::fromJson(const QJsonValue& value) {
    JSONCoding::ObjectReader reader(value);
    ProjectList list{
        .id = reader.string(QLatin1String("id")),
        .location = reader.record<TaskLocation>(QLatin1String("location")),
        .siblingCount = reader.integer(QLatin1String("siblingCount")),
        .accountId = reader.optionalString(QLatin1String("accountId")),
    };
    if (!reader.ok()) {
        return std::nullopt;
    }
    return list;
}

} // namespace tavril
