/*
 * Works out facts about the user's ClickUp environments: the key of a token, whether a space
 * belongs, the initials, which account an id means and which colour a new one takes. The results
 * come from the account's fields and the arguments; nothing is stored or changed.
 */
#include "models/ClickUpAccount.h"

#include "util/Graphemes.h"

#include <set>

namespace tavril {

QString ClickUpAccount::tokenKey() const {
    return QStringLiteral("clickup.token.") + id;
}

bool ClickUpAccount::includes(const std::optional<QString>& spaceId) const {
    if (spaceIds.isEmpty()) {
        return true;
    }
    // Once spaces are chosen, a missing id counts as not included.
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
    // The last word has no separator after it, so it is added here: "Acme-North west" gives three
    // words and the initials "AN".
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
    // With 0, 1 and 3 taken, the result is 2. A stored index outside the palette blocks nothing.
    for (int index = 0; index < paletteCount; ++index) {
        if (!used.contains(index)) {
            return index;
        }
    }
    // Four accounts over a fully used palette of three give 4 % 3 = 1.
    return static_cast<int>(accounts.size() % paletteCount);
}

} // namespace tavril
