#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavril {

// How many colours an environment's stored colour index can name: a new environment takes the first free one
// of them, and the views' palette has exactly this many colours.
inline constexpr int accountColorCount = 8;

// One environment: a ClickUp connection the user set up. The token never lives here (it is in the keyring,
// under tokenKey()).
struct ClickUpAccount {
    QString id{};
    QString name{};
    // Index into the environment colour palette (accountColorCount colours).
    int colorIndex = 0;
    std::optional<QString> teamId{};
    std::optional<QString> teamName{};
    std::optional<qint64> userId{};
    std::optional<QString> userName{};
    // The chosen spaces in the user's order; empty means every space.
    QStringList spaceIds{};
    bool onlyMyTasks = false;

    // "clickup.token." followed by the id: the keyring account of the environment's token.
    QString tokenKey() const;
    // True for every space id when no space is chosen; otherwise whether the (present) id is chosen.
    bool includes(const std::optional<QString>& spaceId) const;
    // Up to two upper-case initials of the name's words (split at spaces, "-" and "_"); "?" without words.
    QString initials() const;

    bool operator==(const ClickUpAccount&) const = default;
};

// With no id, the first environment of the list; with an id, the first environment with that id; none
// otherwise (also for an empty list).
std::optional<ClickUpAccount> accountFor(const QList<ClickUpAccount>& accounts,
                                         const std::optional<QString>& accountId);

// The colour index for a new environment: the smallest palette index no environment uses, or, with every
// index taken, the number of environments modulo the palette size. A palette size of 0 or less gives 0.
int nextColorIndex(const QList<ClickUpAccount>& accounts, int paletteCount);

} // namespace tavril
