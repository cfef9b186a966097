/*
 * Turns account data, a typed token and timestamps into the Spanish text shown for environments,
 * keeping no state between calls.
 */
#include "features/settings/environments/EnvironmentTexts.h"

#include "util/Graphemes.h"

namespace tavril::EnvironmentTexts {

QString newEnvironmentName(const QList<ClickUpAccount>& existing) {
    if (existing.isEmpty()) {
        return QStringLiteral("ClickUp");
    }
    // Counts the one being added: with two existing environments the name is "Entorno 3".
    return QStringLiteral("Entorno %1").arg(existing.size() + 1);
}

// Matches the names newEnvironmentName produces, so both must change together. The prefix test
// accepts whatever follows "Entorno ", not just a number.
bool hasGivenName(const QString& name) {
    return name == QLatin1String("ClickUp") || name.startsWith(QLatin1String("Entorno "));
}

QString rowSubtitle(const ClickUpAccount& account, bool connected) {
    if (!connected) {
        return QStringLiteral("Sin conectar");
    }
    // Absent parts are skipped, so the separator appears only between two present ones; with
    // neither, the subtitle is empty.
    QStringList parts;
    if (account.teamName) {
        parts.append(*account.teamName);
    }
    if (account.userName) {
        parts.append(*account.userName);
    }
    return parts.join(QStringLiteral(" · "));
}

// A non-null warning is written on every path, so callers need not initialise it. An empty token
// gives neither hint nor warning.
QString tokenHint(const QString& token, bool* warning) {
    if (warning) {
        *warning = false;
    }
    if (token.isEmpty()) {
        return {};
    }
    const QString prefix = QLatin1String(kPersonalTokenPrefix);
    if (token.startsWith(prefix)) {
        return QStringLiteral("Token pegado (%1 caracteres)").arg(Graphemes::count(token));
    }
    if (warning) {
        *warning = true;
    }
    return QStringLiteral("El token suele empezar por «%1». Revisa que sea el correcto.").arg(prefix);
}

QString relativeTime(const QDateTime& moment, const QDateTime& now) {
    const qint64 seconds = moment.secsTo(now);
    // Also catches moments later than now, whose difference is negative, and invalid dates, for
    // which secsTo returns 0.
    if (seconds < 1) {
        return QStringLiteral("ahora");
    }
    if (seconds < 60) {
        return QStringLiteral("hace %1 s").arg(seconds);
    }
    if (seconds < 3600) {
        return QStringLiteral("hace %1 min").arg(seconds / 60);
    }
    if (seconds < 86400) {
        return QStringLiteral("hace %1 h").arg(seconds / 3600);
    }
    // Division drops the remainder: 172799 seconds is still 1 day, hence the singular.
    const qint64 days = seconds / 86400;
    return days == 1 ? QStringLiteral("hace 1 día") : QStringLiteral("hace %1 días").arg(days);
}

QString tokenHelpAddress() {
    return QStringLiteral("https://app.clickup.com/settings/apps");
}

} // namespace tavril::EnvironmentTexts
