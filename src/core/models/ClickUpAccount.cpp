#include "models/ClickUpAccount.h"

#include "storage/JSONCoding.h"
#include "util/Graphemes.h"

#include <QJsonArray>

#include <limits>

#include <set>

namespace tavril {

QString ClickUpAccount::tokenKey() const {
    return QStringLiteral("clickup.token.") + id;
}

bool ClickUpAccount::includes(const std::optional<QString>& spaceId) const {
    if (spaceIds.isEmpty()) {
        return true;
    }
    return spaceId && spaceIds.contains(*spaceId);
}

QString ClickUpAccount::initials() const {
    QStringList words;
    QString word;
    for (const QChar c : name) {
        if (c == u' ' || c == u'-' || c == u'_') {
            if (!word.isEmpty()) {
                words << word;
            }
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty()) {
        words << word;
    }
    QString result;
    for (const QString& first : words.mid(0, 2)) {
        // The first user-perceived character: a letter with its combining marks stays whole.
        result += Graphemes::leading(first, 1).toUpper();
    }
    return result.isEmpty() ? QStringLiteral("?") : result;
}

QJsonObject ClickUpAccount::toJson() const {
    using JSONCoding::insertIfPresent;
    QJsonObject object;
    object.insert(QLatin1String("id"), id);
    object.insert(QLatin1String("name"), name);
    object.insert(QLatin1String("colorIndex"), colorIndex);
    insertIfPresent(object, QLatin1String("teamId"), teamId);
    insertIfPresent(object, QLatin1String("teamName"), teamName);
    insertIfPresent(object, QLatin1String("userId"), userId);
    insertIfPresent(object, QLatin1String("userName"), userName);
    object.insert(QLatin1String("spaceIds"), QJsonArray::fromStringList(spaceIds));
    object.insert(QLatin1String("onlyMyTasks"), onlyMyTasks);
    return object;
}

std::optional<ClickUpAccount> ClickUpAccount::fromJson(const QJsonValue& value) {
    JSONCoding::ObjectReader reader(value);
    const qint64 colorIndex = reader.integer(QLatin1String("colorIndex"));
    if (colorIndex < std::numeric_limits<int>::min() || colorIndex > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    QStringList spaceIds;
    for (const QJsonValue& spaceId : reader.array(QLatin1String("spaceIds"))) {
        if (!spaceId.isString()) {
            return std::nullopt;
        }
        spaceIds << spaceId.toString();
    }
    ClickUpAccount account{
        .id = reader.string(QLatin1String("id")),
        .name = reader.string(QLatin1String("name")),
        .colorIndex = static_cast<int>(colorIndex),
        .teamId = reader.optionalString(QLatin1String("teamId")),
        .teamName = reader.optionalString(QLatin1String("teamName")),
        .userId = reader.optionalInteger(QLatin1String("userId")),
        .userName = reader.optionalString(QLatin1String("userName")),
        .spaceIds = spaceIds,
        .onlyMyTasks = reader.boolean(QLatin1String("onlyMyTasks")),
    };
    if (!reader.ok()) {
        return std::nullopt;
    }
    return account;
}

std::optional<ClickUpAccount> accountFor(const QList<ClickUpAccount>& accounts,
                                         const std::optional<QString>& accountId) {
    if (!accountId) {
        if (accounts.isEmpty()) {
            return std::nullopt;
        }
        return accounts.first();
    }
    for (const ClickUpAccount& account : accounts) {
        if (account.id == *accountId) {
            return account;
        }
    }
    return std::nullopt;
}

int nextColorIndex(const QList<ClickUpAccount>& accounts, int paletteCount) {
    // A palette without colours has no index to give; 0 keeps callers' arithmetic defined.
    if (paletteCount <= 0) {
        return 0;
    }
    std::set<int> used;
    for (const ClickUpAccount& account : accounts) {
        used.insert(account.colorIndex);
    }
    for (int index = 0; index < paletteCount; ++index) {
        if (!used.contains(index)) {
            return index;
        }
    }
    return static_cast<int>(accounts.size() % paletteCount);
}

} // namespace tavril
