/*
 * Edits the start of the running entry as a draft kept in PanelState, so the tracker changes only
 * on save. Steps, nudges and typed times are all clamped between a lower bound and a "now" that
 * stands still until shown() reads it again, so shown() has to run each time the editor appears.
 * The texts are worked out at each read from the draft and a trial adjustment plan, and changed()
 * tells the view to read them again. Saving and cancelling both end by returning the header to its
 * normal mode.
 */
#include "features/panel/StartTimeEditorPresenter.h"

#include "features/panel/PanelState.h"
#include "models/StartAdjustment.h"
#include "reports/DurationFormat.h"
#include "services/TimeTracker.h"

#include <QRegularExpression>

#include <algorithm>

namespace tavril {

namespace {

const QChar kMinus(0x2212);

// In seconds. An entry without an end counts as 0, and so does one whose end lies before its
// start, so neither can lower the total.
double lengthOf(const TimeEntry& entry) {
    if (!entry.end) {
        return 0;
    }
    return std::max<double>(0, static_cast<double>(entry.start.secsTo(*entry.end)));
}

} // namespace

StartTimeEditorPresenter::StartTimeEditorPresenter(PanelContext context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_now(m_context.tracker.readRunningNow()) {
    // The draft is shared state, so a change made elsewhere arrives here too. The tracker's
    // signals matter because the bounds and the warnings depend on its entries.
    connect(&m_context.model, &PanelState::draftStartChanged, this, &StartTimeEditorPresenter::changed);
    connect(&m_context.tracker, &TimeTracker::revisionChanged, this, &StartTimeEditorPresenter::changed);
    connect(&m_context.tracker, &TimeTracker::currentChanged, this, &StartTimeEditorPresenter::changed);
}

QDateTime StartTimeEditorPresenter::draft() const {
    return m_context.model.draftStart();
}

// Stores the date as given; callers in this class clamp it first.
void StartTimeEditorPresenter::setDraft(const QDateTime& date) {
    m_context.model.setDraftStart(date);
}

QDateTime StartTimeEditorPresenter::lowerBound() const {
    const std::optional<QDateTime> earliest = m_context.tracker.earliestAdjustableStart();
    // With no earliest start known, the limit is 86400 seconds, one day, before now.
    const QDateTime lower = earliest ? *earliest : m_now.addSecs(-86400);
    // Keeps the bound from passing now, so clamp() always has a range to work with.
    return std::min(lower, m_now);
}

QDateTime StartTimeEditorPresenter::clamp(const QDateTime& date) const {
    const QDateTime lower = lowerBound();
    // With a lower bound of 08:00 and now at 10:00, 07:30 becomes 08:00, 10:20 becomes 10:00 and
    // 09:15 stays.
    if (date <= lower) {
        return lower;
    }
    return date > m_now ? m_now : date;
}

QString StartTimeEditorPresenter::timeText(const QDateTime& date) const {
    const Calendar calendar = m_context.calendar();
    const QLocale locale = calendar.locale.value_or(QLocale());
    return locale.toString(date.toTimeZone(calendar.timeZone).time(), QLocale::ShortFormat);
}

QString StartTimeEditorPresenter::draftText() const {
    const Calendar calendar = m_context.calendar();
    // A fixed 24-hour form, whatever the locale, which setDraftText can read back.
    return draft().toTimeZone(calendar.timeZone).time().toString(QStringLiteral("HH:mm"));
}

QString StartTimeEditorPresenter::runningText() const {
    // Measured to the held m_now, so the text does not tick while the editor is open. A draft
    // after that moment shows as zero.
    return DurationFormat::shortText(std::max<qint64>(0, draft().secsTo(m_now)));
}

QStringList StartTimeEditorPresenter::stepLabels() const {
    QStringList labels;
    // The labels keep the order of the steps, so a label's index is the one step() expects.
    for (const int minutes : steps) {
        labels.append(kMinus + (minutes > 59 ? QStringLiteral("1 h")
                                             : QString::number(minutes) + QStringLiteral(" min")));
    }
    return labels;
}

QString StartTimeEditorPresenter::cutText() const {
    const std::optional<TimeEntry>& current = m_context.tracker.current();
    if (!current) {
        return {};
    }
    // Only a trial on the current entries: the plan is read for its text and then dropped. An
    // empty text means that no entry would be cut short.
    const auto plan = StartAdjustment::plan(draft(), *current, m_context.tracker.store().entries(), m_now,
                                            m_context.calendar());
    if (plan.trimmed.isEmpty()) {
        return {};
    }
    // Only the last trimmed entry is named, with the draft as its new end.
    return QStringLiteral("«") + plan.trimmed.last().task.name + QStringLiteral("» terminará a las ") +
           timeText(draft()) + QLatin1Char('.');
}

QString StartTimeEditorPresenter::removalText() const {
    const std::optional<TimeEntry>& current = m_context.tracker.current();
    if (!current) {
        return {};
    }
    const auto plan = StartAdjustment::plan(draft(), *current, m_context.tracker.store().entries(), m_now,
                                            m_context.calendar());
    if (plan.removed.isEmpty()) {
        return {};
    }
    // Two removed entries of 600 and 1200 seconds give one text with the count 2 and the length of
    // 1800 seconds.
    double total = 0;
    for (const TimeEntry& entry : plan.removed) {
        total += lengthOf(entry);
    }
    if (plan.removed.size() == 1) {
        return QStringLiteral("Se quitará «") + plan.removed.first().task.name + QStringLiteral("» (") +
               DurationFormat::shortText(total) + QStringLiteral("), que queda dentro.");
    }
    return QStringLiteral("Se quitarán %1 registros (%2) que quedan dentro.")
        .arg(plan.removed.size())
        .arg(DurationFormat::shortText(total));
}

void StartTimeEditorPresenter::shown() {
    // On the running entry's timeline, as its start is: after the wall clock was set back while it ran, the
    // wall time lies before the start, and the start could only be "moved" to a time it never had.
    m_now = m_context.tracker.readRunningNow();
    // The bounds have moved since the last showing, so a draft kept from then may now lie outside
    // them.
    setDraft(clamp(draft()));
    // Needed even when the draft stays the same: setDraft then emits nothing, yet the running time
    // and the bounds have changed with m_now.
    emit changed();
}

void StartTimeEditorPresenter::step(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(steps))) {
        return;
    }
    // Steps go back in time: a step of 15 minutes takes a draft of 10:00 to 09:45, or to the lower
    // bound if that is later.
    setDraft(clamp(draft().addSecs(-steps[index] * 60)));
}

void StartTimeEditorPresenter::nudgeMinutes(int minutes) {
    // Positive minutes move the start later, negative ones earlier. Widening before the
    // multiplication keeps a large count from overflowing int.
    setDraft(clamp(draft().addSecs(qint64(minutes) * 60)));
}

bool StartTimeEditorPresenter::setDraftText(const QString& text) {
    // Takes "9:05", "09.05" and " 9 : 05 ", but not "9:5" or "905", as the minutes need two digits
    // and a separator.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2})\\s*[:.]\\s*(\\d{2})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return false;
    }
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    // The pattern checks only the number of digits, so "24:00" and "12:75" get this far.
    if (hour > 23 || minute > 59) {
        return false;
    }
    const Calendar calendar = m_context.calendar();
    // The typed time falls on the draft's day in the calendar's time zone: a draft of 14:20 and
    // the text "9:05" give 09:05 on that same day, before clamping.
    const QDate day = calendar.dateOf(draft());
    const QDateTime typed = QDateTime(day, QTime(hour, minute), calendar.timeZone).toUTC();
    if (!typed.isValid()) {
        return false;
    }
    setDraft(clamp(typed));
    // True means that the text was understood; after clamping, the draft can still differ from
    // what was typed.
    return true;
}

void StartTimeEditorPresenter::save() {
    // The draft is handed over as it stands, without another clamp or a new reading of now.
    m_context.tracker.adjustStart(draft());
    m_context.model.setHeaderMode(PanelState::HeaderMode::Normal);
}

void StartTimeEditorPresenter::cancel() {
    // The draft keeps its edited value in PanelState; only the tracker's entry is left unchanged.
    m_context.model.setHeaderMode(PanelState::HeaderMode::Normal);
}

} // namespace tavril
