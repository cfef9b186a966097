/*
 * Turns a snapshot of the running entry, settings and environments into one finished title, and
 * cuts that title up for the places that show it. compose() drives the work: it picks the symbol
 * and dot first, because the key and the tooltip both build on the dot, then takes an idle or a
 * running path. Nothing is kept between calls, and the time comes in with the inputs instead of
 * being read here. The StatusTitle methods later derive the plain line and the tooltip's heading
 * and body from the composed strings.
 */
#include "features/statusitem/StatusItemTitle.h"

#include "reports/DurationFormat.h"
#include "support/Blanks.h"
#include "util/Graphemes.h"

#include <algorithm>

namespace tavril {

namespace {

QString dotKey(const ClickUpAccount& account) {
    return account.id + QLatin1Char('-') + QString::number(account.colorIndex);
}

QString environmentLine(const std::optional<ClickUpAccount>& dot) {
    return dot ? QStringLiteral("\nEntorno: ") + dot->name : QString();
}

// The last line of a tooltip that holds `before`: on a line of its own, without an empty one before it (the
// running task's place, when it has none, leaves the tooltip ending in a line break).
QString unsavedLine(const QString& before, const QString& unsaved) {
    // Nothing waiting adds nothing, not even a line break.
    if (unsaved.isEmpty()) {
        return {};
    }
    return before.endsWith(QLatin1Char('\n')) ? unsaved : QLatin1Char('\n') + unsaved;
}

// The tooltip is drawn when the key changes: what changes the tooltip alone goes into the key too.
QString unsavedKey(const QString& unsaved) {
    return unsaved.isEmpty() ? QString() : QStringLiteral("|unsaved:") + unsaved;
}

} // namespace

// Counts the leading spaces and copies the rest: " 0:12:05  Name" gives "0:12:05  Name", its inner
// double space kept. Idle text stays empty.
QString StatusTitle::line() const {
    qsizetype first = 0;
    while (first < text.size() && text.at(first) == QLatin1Char(' ')) {
        ++first;
    }
    return text.mid(first);
}

QString StatusTitle::toolTipHeading() const {
    const qsizetype end = tooltip.indexOf(QLatin1Char('\n'));
    const QString first = end < 0 ? tooltip : tooltip.left(end);
    return minuteClock.isEmpty() ? first : minuteClock + QStringLiteral("  ") + first;
}

// Null, not just empty, when the tooltip has a single line: StatusItemTrayView::toolTipFor() tests
// isNull() to decide whether a line break follows the heading.
QString StatusTitle::toolTipBody() const {
    const qsizetype end = tooltip.indexOf(QLatin1Char('\n'));
    return end < 0 ? QString() : tooltip.mid(end + 1);
}

namespace StatusTitles {

QString symbol(const std::optional<TimeEntry>& running) {
    return running ? runningSymbol : idleSymbol;
}

std::optional<ClickUpAccount> activeAccount(const QList<ClickUpAccount>& accounts,
                                            const std::optional<QString>& activeId) {
    // An id that matches no environment falls through to the first one, just like no id.
    if (activeId) {
        for (const ClickUpAccount& account : accounts) {
            if (account.id == *activeId) {
                return account;
            }
        }
    }
    if (accounts.isEmpty()) {
        return std::nullopt;
    }
    return accounts.first();
}

std::optional<ClickUpAccount> dotAccount(const std::optional<TimeEntry>& running,
                                         const QList<ClickUpAccount>& accounts,
                                         const std::optional<QString>& activeId) {
    if (accounts.size() < 2) {
        return std::nullopt;
    }
    if (!running || running->task.source == TaskSource::local) {
        return activeAccount(accounts, activeId);
    }
    // A found environment wins even when another one is active.
    if (auto own = accountFor(accounts, running->task.accountId)) {
        return own;
    }
    return activeAccount(accounts, activeId);
}

QString shortenedName(const QString& name, int maxChars) {
    // Counts graphemes, not QChars. With a limit of 10, "Maquetar portada" is cut to "Maquetar ",
    // trimmed, and becomes "Maquetar…", so the result can be shorter than the limit.
    if (maxChars >= Graphemes::count(name)) {
        return name;
    }
    // Written so that the most negative setting cannot overflow.
    const QString head = Graphemes::leading(name, maxChars <= 1 ? 1 : maxChars - 1);
    return Blanks::trimmedOfSpacesAndTabs(head) + QStringLiteral("\u2026");
}

double elapsedSeconds(const TimeEntry& entry, const QDateTime& now) {
    // An ended entry ignores now.
    const QDateTime& until = entry.end ? *entry.end : now;
    if (!entry.start.isValid() || !until.isValid()) {
        return 0;
    }
    // The division keeps fractions: 1500 ms gives 1.5. A start 2 s after the end gives -2, raised
    // to 0.
    return std::max(0.0, static_cast<double>(entry.start.msecsTo(until)) / 1000.0);
}

StatusTitle compose(const StatusTitleInputs& inputs) {
    StatusTitle title;
    title.symbol = symbol(inputs.running);
    title.dot = dotAccount(inputs.running, inputs.accounts, inputs.activeId);

    // Text and minuteClock stay empty here, which is how isRunning() and toolTipHeading()
    // recognise an idle title.
    if (!inputs.running) {
        title.key = (title.dot ? QStringLiteral("dot-") + dotKey(*title.dot) : QString()) +
                    unsavedKey(inputs.unsavedChanges);
        title.tooltip = idleTooltip + environmentLine(title.dot);
        // Must follow the rest of the tooltip, since unsavedLine() looks at its last character.
        title.tooltip += unsavedLine(title.tooltip, inputs.unsavedChanges);
        return title;
    }

    const TimeEntry& entry = *inputs.running;
    const double elapsed = elapsedSeconds(entry, inputs.now);
    title.text = QLatin1Char(' ') + DurationFormat::clock(elapsed, inputs.showSecondsInMenuBar);
    title.minuteClock = DurationFormat::clock(elapsed, false);
    if (inputs.showTaskInMenuBar) {
        title.text += QStringLiteral("  ") + shortenedName(entry.task.name, inputs.menuBarMaxChars);
    }
    // For example " 0:12:05  Maquetar|7-3" for environment "7" with colour index 3. The text's
    // leading space keeps a running key from ever equalling an idle one.
    title.key = title.text + (title.dot ? QLatin1Char('|') + dotKey(*title.dot) : QString()) +
                unsavedKey(inputs.unsavedChanges);
    title.tooltip = shortenedName(entry.task.name, tooltipMaxChars) + QLatin1Char('\n') +
                    entry.task.location.breadcrumb() + environmentLine(title.dot);
    title.tooltip += unsavedLine(title.tooltip, inputs.unsavedChanges);
    return title;
}

} // namespace StatusTitles

} // namespace tavril
