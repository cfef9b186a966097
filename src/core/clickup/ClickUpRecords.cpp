#include "clickup/ClickUpRecords.h"

namespace tavril {

std::optional<QString> CUStatus::completion(const QList<CUStatus>& statuses) {
    const QString closed = QStringLiteral("closed");
    const QString done = QStringLiteral("done");
    for (const CUStatus& status : statuses) {
        if (status.type == closed) {
            if (status.status) {
                return status.status;
            }
            break; // only the first "closed" status counts
        }
    }
    for (auto it = statuses.crbegin(); it != statuses.crend(); ++it) {
        if (it->type == done) {
            return it->status; // only the last "done" status counts, named or not
        }
    }
    return std::nullopt;
}

} // namespace tavril
