#pragma once

#include "models/CompactOptional.h"

#include <QString>

#include <array>
#include <optional>

namespace tavril {

// Which ClickUp level stands for the client when time is grouped and named. A user setting.
enum class ClientLevel { space, folder, list };

// In picker order.
inline constexpr std::array<ClientLevel, 3> allClientLevels{ClientLevel::space, ClientLevel::folder,
                                                            ClientLevel::list};

// "space", "folder", "list": the stored text, also the level's id in pickers.
QString rawValue(ClientLevel level);
// "Espacio", "Carpeta", "Lista".
QString label(ClientLevel level);
// Exactly the three stored texts, case-sensitive; none for anything else.
std::optional<ClientLevel> clientLevelFromRawValue(QStringView text);

// Where a task or a list sits in ClickUp: space, folder and list, each id and name possibly absent. An empty
// text is a present value, distinct from an absent one.
struct TaskLocation {
    OptionalText spaceId{};
    OptionalText spaceName{};
    OptionalText folderId{};
    OptionalText folderName{};
    OptionalText listId{};
    OptionalText listName{};

    // Every field absent (local tasks without a list).
    static const TaskLocation none;
    // Stands for a missing client name.
    static const QString unassignedName;
    // Stands for a missing client key.
    static const QString noClientKey;

    // The display name of the task's client at that level ("Sin cliente" when nothing fits).
    QString clientName(ClientLevel level) const;
    // The grouping key of the task's client at that level ("_none" when nothing fits).
    QString clientKey(ClientLevel level) const;
    // The members those two read: the first present one of the level's candidates, none when nothing fits.
    // Callers that group many entries compare the texts where they lie instead of copying them.
    const OptionalText* clientKeyField(ClientLevel level) const;
    const OptionalText* clientNameField(ClientLevel level) const;
    // The present names joined by " › "; ids never appear.
    QString breadcrumb() const;

    bool operator==(const TaskLocation&) const = default;
};

inline const TaskLocation TaskLocation::none{};
inline const QString TaskLocation::unassignedName = QStringLiteral("Sin cliente");
inline const QString TaskLocation::noClientKey = QStringLiteral("_none");

inline const OptionalText* TaskLocation::clientKeyField(ClientLevel level) const {
    switch (level) {
    case ClientLevel::space:
        return spaceId ? &spaceId : spaceName ? &spaceName : nullptr;
    case ClientLevel::folder:
        return folderId ? &folderId : listId ? &listId : spaceId ? &spaceId : nullptr;
    case ClientLevel::list:
        return listId ? &listId : folderId ? &folderId : nullptr;
    }
    return nullptr;
}

inline const OptionalText* TaskLocation::clientNameField(ClientLevel level) const {
    switch (level) {
    case ClientLevel::space:
        return spaceName ? &spaceName : nullptr;
    case ClientLevel::folder:
        return folderName ? &folderName : listName ? &listName : spaceName ? &spaceName : nullptr;
    case ClientLevel::list:
        return listName ? &listName : folderName ? &folderName : nullptr;
    }
    return nullptr;
}

} // namespace tavril

// Made only of values that move as their bytes (see TimeEntry).
Q_DECLARE_TYPEINFO(tavril::TaskLocation, Q_RELOCATABLE_TYPE);
