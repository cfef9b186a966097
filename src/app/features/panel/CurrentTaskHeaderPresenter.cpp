/*
 * Turns the tracker's current entry into the texts and flags the panel header binds to. The
 * getters read the tracker, the settings and the accounts afresh at each call, so the view depends
 * on the change signals to know when to read again. Those signals pass through notify() or
 * notifyClock(), which hold them back while the header is not live. The actions stop the tracker
 * directly, switch the header mode in the shared PanelState, or ask the panel's owner to act.
 */
#include "features/panel/CurrentTaskHeaderPresenter.h"

#include "features/panel/PanelState.h"
#include "models/ClickUpAccount.h"
#include "reports/DurationFormat.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/TimeTracker.h"

namespace tavril {

// m_context is declared before m_editor, so the copy is taken before `context` is moved from.
CurrentTaskHeaderPresenter::CurrentTaskHeaderPresenter(PanelContext context, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_editor(std::move(context)) {
    // An entry already running at construction counts as shown, so the one that replaces it resets
    // the header mode.
    if (m_context.tracker.current()) {
        m_shownEntryId = m_context.tracker.current()->id;
    }
    connect(&m_context.tracker, &TimeTracker::currentChanged, this,
            &CurrentTaskHeaderPresenter::onCurrentChanged);
    connect(&m_context.tracker, &TimeTracker::nowChanged, this, &CurrentTaskHeaderPresenter::notifyClock);
    connect(&m_context.model, &PanelState::headerModeChanged, this, &CurrentTaskHeaderPresenter::notify);
    connect(&m_context.accounts, &AccountStore::accountsChanged, this, &CurrentTaskHeaderPresenter::notify);
    connect(&m_context.accounts, &AccountStore::activeIdChanged, this, &CurrentTaskHeaderPresenter::notify);
    connect(&m_context.settings, &AppSettings::clientLevelChanged, this, &CurrentTaskHeaderPresenter::notify);
}

void CurrentTaskHeaderPresenter::setLive(bool live) {
    m_live = live;
    // One flag covers both kinds of missed change, so both signals go out: sixty clock ticks while
    // hidden become one changed() and one clockChanged().
    if (live && m_stale) {
        m_stale = false;
        emit changed();
        emit clockChanged();
    }
}

void CurrentTaskHeaderPresenter::notify() {
    if (!m_live) {
        m_stale = true;
        return;
    }
    emit changed();
    emit clockChanged();
}

void CurrentTaskHeaderPresenter::notifyClock() {
    if (!m_live) {
        m_stale = true;
        return;
    }
    emit clockChanged();
}

// A change that keeps the entry's id leaves an open question or editor alone. The mode is set
// before notify(), so whoever reads the header on changed() finds the new mode.
void CurrentTaskHeaderPresenter::onCurrentChanged() {
    const std::optional<TimeEntry>& current = m_context.tracker.current();
    // One running entry replaced by another puts the buttons back; the first entry after idle does not.
    if (current) {
        if (m_shownEntryId && *m_shownEntryId != current->id) {
            m_context.model.setHeaderMode(PanelState::HeaderMode::Normal);
        }
        m_shownEntryId = current->id;
    }
    notify();
}

bool CurrentTaskHeaderPresenter::running() const {
    return m_context.tracker.isRunning();
}

PanelState::HeaderMode CurrentTaskHeaderPresenter::mode() const {
    return m_context.model.headerMode();
}

QString CurrentTaskHeaderPresenter::taskName() const {
    const auto& current = m_context.tracker.current();
    return current ? current->task.name : QString();
}

QString CurrentTaskHeaderPresenter::clientName() const {
    const auto& current = m_context.tracker.current();
    return current ? current->task.location.clientName(m_context.settings.clientLevel()) : QString();
}

QString CurrentTaskHeaderPresenter::clientKey() const {
    const auto& current = m_context.tracker.current();
    return current ? current->task.location.clientKey(m_context.settings.clientLevel()) : QString();
}

// Empty when idle and for tasks that do not come from ClickUp; the badge, name, colour and help
// text all rest on this lookup.
std::optional<ClickUpAccount> CurrentTaskHeaderPresenter::taskAccount() const {
    const auto& current = m_context.tracker.current();
    if (!current || current->task.source != TaskSource::clickup) {
        return std::nullopt;
    }
    return accountFor(m_context.accounts.accounts(), current->task.accountId);
}

// With a single account the badge would tell nothing apart, so it needs at least two as well as an
// account for the task.
bool CurrentTaskHeaderPresenter::showAccountBadge() const {
    return m_context.accounts.accounts().size() >= 2 && taskAccount().has_value();
}

QString CurrentTaskHeaderPresenter::accountName() const {
    const auto account = taskAccount();
    return account ? account->name : QString();
}

int CurrentTaskHeaderPresenter::accountColorIndex() const {
    const auto account = taskAccount();
    return account ? account->colorIndex : 0;
}

QString CurrentTaskHeaderPresenter::accountHelp() const {
    const auto account = taskAccount();
    if (!account) {
        return {};
    }
    const auto active = m_context.accounts.active();
    if (active && active->id == account->id) {
        return QStringLiteral("Entorno de la tarea en marcha");
    }
    return QStringLiteral("La tarea en marcha es de otro entorno: ") + account->name;
}

QString CurrentTaskHeaderPresenter::clockText() const {
    return DurationFormat::clock(m_context.tracker.elapsed(), true);
}

QString CurrentTaskHeaderPresenter::startText() const {
    const auto& current = m_context.tracker.current();
    if (!current) {
        return {};
    }
    const Calendar calendar = m_context.calendar();
    const QLocale locale = calendar.locale.value_or(QLocale());
    const QDateTime local = current->start.toTimeZone(calendar.timeZone);
    QString text = locale.toString(local.time(), QLocale::ShortFormat);
    // The date depends on today as well as on the start, so the text follows the clock: an entry
    // begun on 4 March at 23:50 reads "Desde 23:50" until midnight and then, in a Spanish locale,
    // "Desde 4 mar 23:50".
    if (!calendar.isSameDay(current->start, m_context.clock.now())) {
        text = locale.toString(local.date(), QStringLiteral("d MMM")) + QLatin1Char(' ') + text;
    }
    return QStringLiteral("Desde ") + text;
}

QString CurrentTaskHeaderPresenter::completeHelp() const {
    const auto& current = m_context.tracker.current();
    if (current && current->task.source == TaskSource::clickup) {
        return QStringLiteral("Parar el contador y marcar la tarea como completada en ClickUp");
    }
    return QStringLiteral("Parar el contador y dar la tarea por completada");
}

bool CurrentTaskHeaderPresenter::showInfo() const {
    const auto& current = m_context.tracker.current();
    return current && (current->task.source == TaskSource::clickup || current->task.url.has_value());
}

QString CurrentTaskHeaderPresenter::discardQuestion() const {
    return QStringLiteral("¿Descartar ") + DurationFormat::shortText(m_context.tracker.elapsed()) +
           QStringLiteral(" sin guardarlos?");
}

void CurrentTaskHeaderPresenter::stop() {
    m_context.tracker.stop(m_context.clock.now(), ChangeCause::local);
}

// Only asks: unlike stop(), it leaves the tracker untouched, so ending the entry falls to the
// listener.
void CurrentTaskHeaderPresenter::complete() {
    emit completeCurrentRequested();
}

void CurrentTaskHeaderPresenter::askDiscard() {
    m_context.model.setHeaderMode(PanelState::HeaderMode::ConfirmDiscard);
}

void CurrentTaskHeaderPresenter::cancelDiscard() {
    m_context.model.setHeaderMode(PanelState::HeaderMode::Normal);
}

void CurrentTaskHeaderPresenter::confirmDiscard() {
    // The buttons come back before the request goes out, so listeners that discard the entry find
    // the header already in its normal mode.
    m_context.model.setHeaderMode(PanelState::HeaderMode::Normal);
    emit discardCurrentRequested();
}

void CurrentTaskHeaderPresenter::openTask() {
    const auto& current = m_context.tracker.current();
    if (current) {
        emit openTaskRequested(current->task);
    }
}

void CurrentTaskHeaderPresenter::editStart() {
    const auto& current = m_context.tracker.current();
    if (!current) {
        return;
    }
    // The draft goes in before the mode changes, so an editor shown in response to the mode finds
    // the entry's start waiting.
    m_context.model.setDraftStart(current->start);
    m_context.model.setHeaderMode(PanelState::HeaderMode::EditStart);
}

} // namespace tavril
