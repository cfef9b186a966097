#include "models/TaskLocation.h"

#include "storage/EntryFormat.h"

#include <initializer_list>

namespace tavril {
namespace {

const OptionalText* firstPresent(std::initializer_list<const OptionalText*> fields) {
    for (const auto* field : fields) {
        if (field->has_value()) {
            return field;
        }
    }
    return nullptr;
}

QString firstPresentOr(std::initializer_list<const OptionalText*> fields, const QString& fallback) {
    const auto* found = firstPresent(fields);
    return found ? **found : fallback;
}

} // namespace

QString rawValue(ClientLevel level) {
    switch (level) {
    case ClientLevel::space:
        return QStringLiteral("space");
    case ClientLevel::folder:
        return QStringLiteral("folder");
    case ClientLevel::list:
        return QStringLiteral("list");
    }
    return {};
}

QString label(ClientLevel level) {
    switch (level) {
    case ClientLevel::space:
        return QStringLiteral("Espacio");
    case ClientLevel::folder:
        return QStringLiteral("Carpeta");
    case ClientLevel::list:
        return QStringLiteral("Lista");
    }
    return {};
}

std::optional<ClientLevel> clientLevelFromRawValue(QStringView text) {
    for (const ClientLevel level : allClientLevels) {
        if (text == rawValue(level)) {
            return level;
        }
    }
    return std::nullopt;
}

QString TaskLocation::clientName(ClientLevel level) const {
    switch (level) {
    case ClientLevel::space:
        return firstPresentOr({&spaceName}, unassignedName);
    case ClientLevel::folder:
        return firstPresentOr({&folderName, &listName, &spaceName}, unassignedName);
    case ClientLevel::list:
        return firstPresentOr({&listName, &folderName}, unassignedName);
    }
    return unassignedName;
}

QString TaskLocation::clientKey(ClientLevel level) const {
    static const QString noClient = QStringLiteral("_none");
    switch (level) {
    case ClientLevel::space:
        return firstPresentOr({&spaceId, &spaceName}, noClient);
    case ClientLevel::folder:
        return firstPresentOr({&folderId, &listId, &spaceId}, noClient);
    case ClientLevel::list:
        return firstPresentOr({&listId, &folderId}, noClient);
    }
    return noClient;
}

QString TaskLocation::breadcrumb() const {
    QStringList parts;
    for (const auto* name : {&spaceName, &folderName, &listName}) {
        if (*name) {
            parts << **name;
        }
    }
    return parts.join(QStringLiteral(" \u203A "));
}

QJsonObject TaskLocation::toJson() const {
    return EntryFormat::toJson(*this);
}

std::optional<TaskLocation> TaskLocation::fromJson(const QJsonValue& value) {
    return EntryFormat::fromJson<TaskLocation>(value);
}

} // namespace tavril
