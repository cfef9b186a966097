/*
 * Builds a list's display name from its client name, adding the list's own name where needed.
 */
#include "models/ProjectList.h"

namespace tavril {

QString ProjectList::displayName(ClientLevel level) const {
    const QString client = location.clientName(level);
    if (level == ClientLevel::list) {
        return client;
    }
    const auto& listName = location.listName;
    const bool sharesOrNoFolder = !location.folderName || siblingCount >= 2;
    // clientName may already have fallen back to the list's name, which would then appear twice.
    if (listName && sharesOrNoFolder && *listName != client) {
        return client + QStringLiteral(" \u203A ") + *listName;
    }
    return client;
}

} // namespace tavril
