/*
 * Converts task sources to stored texts and back through the single table taskSourceNames, and
 * tells whether a task is finished and whether it is shown under a given account.
 */
#include "models/TaskRef.h"

#include "models/ClickUpAccount.h"

namespace tavril {

QString rawValue(TaskSource source) {
    for (const auto& [name, named] : taskSourceNames) {
        if (named == source) {
            return QString::fromLatin1(name.data(), qsizetype(name.size()));
        }
    }
    return {};
}

std::optional<TaskSource> taskSourceFromRawValue(QStringView text) {
    for (const auto& [name, source] : taskSourceNames) {
        if (text == QLatin1String(name.data(), qsizetype(name.size()))) {
            return source;
        }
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
    // If accountFor resolves to nothing, the task belongs to no account, whichever one is asked
    // about.
    const auto resolved = accountFor(accounts, accountId);
    return resolved && resolved->id == account.id;
}

} // namespace tavril
