#pragma once

#include "models/TaskLocation.h"

#include <QString>

#include <optional>

namespace tavril {

// A ClickUp list in which tasks can be created.
struct ProjectList {
    QString id{};
    TaskLocation location{};
    // Lists sharing the list's folder, or, outside any folder, the folderless lists of its space; the list
    // itself included.
    qint64 siblingCount = 0;
    std::optional<QString> accountId{};

    // How the list is named in pickers and sorted: the client name at that level, followed by " › " and the
    // list's name when the list is not alone in its folder (or has no folder) and that adds something.
    QString displayName(ClientLevel level) const;

    bool operator==(const ProjectList&) const = default;
};

} // namespace tavril
