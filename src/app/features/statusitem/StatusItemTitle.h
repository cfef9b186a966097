#pragma once

#include "models/ClickUpAccount.h"
#include "models/TimeEntry.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace tavril {

// Everything the status item's title is made from, read from the services at the moment of drawing.
struct StatusTitleInputs {
    // The running entry; none when idle.
    std::optional<TimeEntry> running{};
    // The tracker's clock as the running entry reads it (its runningNow), not a fresh reading of the system
    // clock, so every display agrees.
    QDateTime now{};
    bool showTaskInMenuBar = true;
    int menuBarMaxChars = 22;
    bool showSecondsInMenuBar = true;
    QList<ClickUpAccount> accounts{};
    std::optional<QString> activeId{};
    // While changes of the user's wait to be saved, the line that says so (the tooltip's last); else empty.
    QString unsavedChanges{};
};

// One composed title: what the tray icon, the status window and the tooltip show.
struct StatusTitle {
    // The symbol's name in the icon set: "stopwatch" when idle, "stopwatch-fill" while a task runs.
    QString symbol{};
    // The environment whose coloured dot precedes the text.
    std::optional<ClickUpAccount> dot{};
    // " 0:12:05  Name": a space and the clock, then two spaces and the (possibly cut) name; empty when idle.
    QString text{};
    // Decides redraws: equal keys draw the same title.
    QString key{};
    QString tooltip{};
    // The elapsed time to the minute ("1:02") while a task runs; empty when idle.
    QString minuteClock{};

    bool isRunning() const { return !text.isEmpty(); }
    // The text without its leading spaces, for places that show the title as a line of plain text.
    QString line() const;
    // The tooltip as panels without a label show it (the Xfce and LXQt trays, KDE): its first line, after
    // the elapsed time to the minute while a task runs ("1:02  Maquetar"), so the running time is seen
    // there too, and the lines after it. The minute changes the heading once a minute, however often the
    // title is drawn.
    QString toolTipHeading() const;
    QString toolTipBody() const;

    bool operator==(const StatusTitle&) const = default;
};

namespace StatusTitles {

inline const QString idleSymbol = QStringLiteral("stopwatch");
inline const QString runningSymbol = QStringLiteral("stopwatch-fill");
inline const QString idleTooltip = QStringLiteral("Tavrilon · Sin contador activo");
// The tooltip shows the task's name whole up to this many characters, cut beyond as the title cuts it: a
// tray draws a tooltip on one line, as wide as its text.
inline constexpr int tooltipMaxChars = 100;
// U+25CF, the environment dot, drawn in the environment's colour.
inline const QString dotCharacter = QStringLiteral("\u25CF");

QString symbol(const std::optional<TimeEntry>& running);

// The environment of activeId, else the first one; none without environments.
std::optional<ClickUpAccount> activeAccount(const QList<ClickUpAccount>& accounts,
                                            const std::optional<QString>& activeId);

// Whose dot the title shows: none with fewer than two environments; the active one when idle or for a local
// task; otherwise the task's environment, falling back to the active one when it was removed. A ClickUp task
// without an environment id resolves to the first environment.
std::optional<ClickUpAccount> dotAccount(const std::optional<TimeEntry>& running,
                                         const QList<ClickUpAccount>& accounts,
                                         const std::optional<QString>& activeId);

// The name as the title shows it: whole when it has at most maxChars user-perceived characters (grapheme
// clusters); otherwise its first max(maxChars - 1, 1) characters, spaces and tabs trimmed at both ends, and
// "…". Cutting never splits a character, so accents and emoji sequences stay whole.
QString shortenedName(const QString& name, int maxChars);

// Seconds from the entry's start to its end, or to now while it runs; never negative.
double elapsedSeconds(const TimeEntry& entry, const QDateTime& now);

StatusTitle compose(const StatusTitleInputs& inputs);

} // namespace StatusTitles

} // namespace tavril

Q_DECLARE_METATYPE(tavril::StatusTitle)
