#include "models/TaskRef.h"

#include "models/ClickUpAccount.h"
#include "storage/EntryFormat.h"

namespace tavril {

QString rawValue(TaskSource source) {
    const std::string_view name = EntryFormat::Choice<taskSourceNames>::name(source);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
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
    const auto resolved = accountFor(accounts, accountId);
    return resolved && resolved->id == account.id;
}

QJsonObject TaskRef::toJson() const {
    return EntryFormat::toJson(*this);
}

std::optional<TaskRef> TaskRef::fromJson(const QJsonValue& value) {
    return EntryFormat::fromJson<TaskRef>(value);
}

} // namespace tavril
