#pragma once

#include "models/ClickUpAccount.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tavril::EnvironmentTexts {

// What a ClickUp personal token begins with; a pasted text that does not is probably something else.
inline constexpr char kPersonalTokenPrefix[] = "pk_";

// The name a new environment gets: "ClickUp" for the first one, "Entorno N" (N = how many there will be)
// after. Names are not made unique: removing one and adding another may repeat a name on purpose.
QString newEnvironmentName(const QList<ClickUpAccount>& existing);

// Whether the environment still carries a name the application gave it, which connecting replaces by the
// workspace's name: "ClickUp" exactly, or anything beginning with "Entorno " (with the blank).
bool hasGivenName(const QString& name);

// The second line of an environment's row: the workspace and the user joined by " · " when connected,
// "Sin conectar" otherwise.
QString rowSubtitle(const ClickUpAccount& account, bool connected);

// The line under the token field: empty for an empty field; "Token pegado (N caracteres)" when the untrimmed
// text begins with the personal-token prefix (N counts user-perceived characters); otherwise the warning
// that names the prefix. `warning` tells which of the two it is.
QString tokenHint(const QString& token, bool* warning = nullptr);

// How long ago a moment was, in short Spanish words: "hace 5 s", "hace 2 min", "hace 3 h", "hace 1 día",
// "hace 4 días"; "ahora" within the second (and for a moment in the future, as clocks may differ).
QString relativeTime(const QDateTime& moment, const QDateTime& now);

// ClickUp's web page where a personal API token is made.
QString tokenHelpAddress();

} // namespace tavril::EnvironmentTexts
