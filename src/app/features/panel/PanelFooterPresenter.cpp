/*
 * Feeds the panel's footer and its account switcher, and passes the user's choices on as signals
 * or as a change of the panel's mode. Both presenters work alike: signals of the services reach a
 * notify slot, which emits while the presenter is live and otherwise sets a stale flag, so that
 * going live makes up for what was missed. Values are read from the services at each call, so a
 * skipped signal delays the view's update but leaves no old value here.
 */
#include "features/panel/PanelFooterPresenter.h"

#include "features/panel/PanelState.h"
#include "features/panel/PanelTaskSource.h"
#include "reports/DurationFormat.h"
#include "services/AccountStore.h"
#include "services/HiddenTasksService.h"
#include "services/TimeTracker.h"

#include <QVariantMap>

namespace tavril {

PanelFooterPresenter::PanelFooterPresenter(PanelContext context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context)) {
    // The tracker's signals lead to todayChanged alone, so its ticks do not set off changed as
    // well.
    connect(&m_context.tracker, &TimeTracker::nowChanged, this, &PanelFooterPresenter::notifyToday);
    connect(&m_context.tracker, &TimeTracker::revisionChanged, this, &PanelFooterPresenter::notifyToday);
    connect(&m_context.repo, &PanelTaskSource::changed, this, &PanelFooterPresenter::notify);
    connect(&m_context.hidden, &HiddenTasksService::stateChanged, this, &PanelFooterPresenter::notify);
}

void PanelFooterPresenter::setLive(bool live) {
    if (live == m_live) {
        return;
    }
    m_live = live;
    // One flag covers both kinds of missed signal, so both are sent: ten ticks while not live end
    // in one changed and one todayChanged.
    if (live && m_stale) {
        m_stale = false;
        emit changed();
        emit todayChanged();
    }
    emit liveChanged();
}

void PanelFooterPresenter::notify() {
    if (!m_live) {
        m_stale = true;
        return;
    }
    emit changed();
}

void PanelFooterPresenter::notifyToday() {
    if (!m_live) {
        m_stale = true;
        return;
    }
    emit todayChanged();
}

QString PanelFooterPresenter::todayText() const {
    return DurationFormat::shortText(m_context.tracker.todayTotal());
}

PanelFooterPresenter::RefreshState PanelFooterPresenter::refreshState() const {
    // Asked before the last error, so a retry after a failure shows as refreshing even while the
    // old error is still held.
    if (m_context.repo.isRefreshing()) {
        return RefreshState::Refreshing;
    }
    return m_context.repo.lastError() ? RefreshState::Failed : RefreshState::None;
}

QString PanelFooterPresenter::errorText() const {
    return m_context.repo.lastError().value_or(QString());
}

int PanelFooterPresenter::hiddenCount() const {
    return m_context.hidden.count();
}

void PanelFooterPresenter::showHidden() {
    // Stays inside the panel, so the mode is set directly, whereas reports and settings go out as
    // signals.
    m_context.model.setMode(PanelState::Mode::Hidden);
}

void PanelFooterPresenter::openReports() {
    emit reportsRequested();
}

void PanelFooterPresenter::openSettings() {
    emit settingsRequested();
}

AccountSwitcherPresenter::AccountSwitcherPresenter(PanelContext context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context)) {
    connect(&m_context.accounts, &AccountStore::accountsChanged, this, &AccountSwitcherPresenter::notify);
    connect(&m_context.accounts, &AccountStore::activeIdChanged, this, &AccountSwitcherPresenter::notify);
}

void AccountSwitcherPresenter::setLive(bool live) {
    m_live = live;
    // Repeated calls with true are harmless: the flag is cleared at the first, so the next emits
    // nothing.
    if (live && m_stale) {
        m_stale = false;
        emit changed();
    }
}

void AccountSwitcherPresenter::notify() {
    if (!m_live) {
        m_stale = true;
        return;
    }
    emit changed();
}

bool AccountSwitcherPresenter::isVisible() const {
    return m_context.accounts.accounts().size() >= 2;
}

QVariantList AccountSwitcherPresenter::chips() {
    QVariantList chips;
    const auto active = m_context.accounts.active();
    const QList<ClickUpAccount>& accounts = m_context.accounts.accounts();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const ClickUpAccount& account = accounts.at(i);
        QString help = account.name;
        // Only the digits 1 to 9 serve as shortcuts: index 0 gets Ctrl+1, index 8 gets Ctrl+9, and
        // a tenth account shows its name alone.
        if (i < 9) {
            help += QStringLiteral(" (Ctrl+%1)").arg(i + 1);
        }
        chips.append(QVariantMap{
            {QStringLiteral("id"), account.id},
            {QStringLiteral("name"), account.name},
            {QStringLiteral("colorIndex"), account.colorIndex},
            {QStringLiteral("active"), active && active->id == account.id},
            {QStringLiteral("help"), help},
            {QStringLiteral("switcher"), QVariant::fromValue(this)},
        });
    }
    return chips;
}

// Changes nothing here: the chips are announced anew once the store reports another active
// account.
void AccountSwitcherPresenter::select(const QString& id) {
    emit selected(id);
}

} // namespace tavril
