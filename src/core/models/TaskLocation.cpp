/*
 * Converts client levels to their stored and shown texts and back, and reads a location's client
 * name and key through the header's field selectors, so these copies and callers comparing in
 * place use the same field.
 */
#include "models/TaskLocation.h"

#include <QStringList>

namespace tavril {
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
    // Matches against rawValue itself, so a level left out of allClientLevels could be written but
    // not read back.
    for (const ClientLevel level : allClientLevels) {
        if (text == rawValue(level)) {
            return level;
        }
    }
    return std::nullopt;
}

QString TaskLocation::clientName(ClientLevel level) const {
    const OptionalText* name = clientNameField(level);
    // The first star gives the OptionalText, the second its text. A present but empty name comes
    // back empty, not as unassignedName.
    return name ? **name : unassignedName;
}

QString TaskLocation::clientKey(ClientLevel level) const {
    const OptionalText* key = clientKeyField(level);
    return key ? **key : noClientKey;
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

} // namespace tavril
