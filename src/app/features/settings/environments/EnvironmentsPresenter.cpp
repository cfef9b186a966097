/*
 * Presents the account store, the settings, the repository and the sync service as properties a
 * settings view can bind to, and writes the view's changes straight back to them. Service signals
 * are relayed as this object's own notifications, so the values are read from the services again
 * instead of being cached. What it keeps itself is the picked id, its editor, whether the pane is
 * shown, and a ticker. Store and selection changes go through placeEditor(), which keeps the
 * editor in step with selected(). The ticker announces the sync texts again while the pane is
 * shown and a poll has taken place.
 */
#include "features/settings/environments/EnvironmentsPresenter.h"

#include "features/settings/environments/EnvironmentTexts.h"
#include "services/AccountStore.h"
#include "services/AppSettings.h"
#include "services/ClickUpSyncService.h"
#include "services/TaskRepository.h"
#include "time/Clock.h"
#include "time/Scheduler.h"

#include <QDebug>
#include <QVariantMap>

#include <QCoroTask>

namespace tavril {
namespace {

// The rows and the editor tell the connected state from the repository's providers: they are read from the
// keyring here when nothing read them yet (the launch normally has).
QCoro::Task<> readProviders(TaskRepository& repo) {
    // begin() drops this task without awaiting it, so a failure has to end here: nobody further up
    // would receive the exception.
    try {
        co_await repo.loadProviders();
    } catch (const std::exception& error) {
        qWarning() << "Tavrilon: error leyendo el llavero del sistema:" << error.what();
    }
}

} // namespace

EnvironmentsPresenter::EnvironmentsPresenter(EnvironmentServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services)) {
    connect(&m_services.accounts, &AccountStore::accountsChanged, this, &EnvironmentsPresenter::storeChanged);
    // A change of active environment matters to the editor too, because selected() falls back on
    // the active one.
    connect(&m_services.accounts, &AccountStore::activeIdChanged, this, &EnvironmentsPresenter::storeChanged);
    // The connected state is the repository's: its providers, rebuilt from the keyring's tokens.
    for (const auto signal : {&TaskRepository::tasksChanged, &TaskRepository::projectsChanged,
                              &TaskRepository::refreshingChanged, &TaskRepository::providersChanged}) {
        connect(&m_services.repo, signal, this, &EnvironmentsPresenter::rowsChanged);
    }
    for (const auto signal : {&AppSettings::clientLevelChanged, &AppSettings::followClickUpTimersChanged,
                              &AppSettings::pushTimersToClickUpChanged, &AppSettings::pollSecondsChanged}) {
        connect(&m_services.settings, signal, this, &EnvironmentsPresenter::settingsChanged);
    }
    // updateTicker() refuses to start without a last poll, so the first poll has to run it again
    // for the relative time to begin ageing on screen.
    connect(&m_services.sync, &ClickUpSyncService::lastPollChanged, this, [this] {
        updateTicker();
        emit syncChanged();
    });
    connect(&m_services.sync, &ClickUpSyncService::lastErrorChanged, this,
            &EnvironmentsPresenter::syncChanged);
}

EnvironmentsPresenter::~EnvironmentsPresenter() {
    // As a child, the editor would be deleted by QObject's destructor anyway, but only after this
    // class's members are gone. Deleting it here lets it go while m_services still exists.
    delete m_editor;
}

std::optional<ClickUpAccount> EnvironmentsPresenter::selected() const {
    // A picked id that has left the store is not cleared, it just finds no match: with "b" picked
    // and then removed, the active environment is returned, or nothing if there is none.
    if (m_selectedId) {
        for (const ClickUpAccount& account : m_services.accounts.accounts()) {
            if (account.id == *m_selectedId) {
                return account;
            }
        }
    }
    return m_services.accounts.active();
}

QVariantList EnvironmentsPresenter::rows() const {
    const auto active = m_services.accounts.active();
    const auto chosen = selected();
    QVariantList rows;
    for (const ClickUpAccount& account : m_services.accounts.accounts()) {
        // Asked of the repository on each read, which is why its signals are tied to rowsChanged.
        const bool connected = EnvironmentEditorPresenter::connectedIn(m_services.repo, account);
        rows.append(QVariantMap{
            {QStringLiteral("id"), account.id},
            {QStringLiteral("name"), account.name},
            {QStringLiteral("subtitle"), EnvironmentTexts::rowSubtitle(account, connected)},
            {QStringLiteral("colorIndex"), account.colorIndex},
            {QStringLiteral("active"), active && active->id == account.id},
            {QStringLiteral("selected"), chosen && chosen->id == account.id},
        });
    }
    return rows;
}

void EnvironmentsPresenter::storeChanged() {
    // The editor is placed first, so whoever reads the rows on rowsChanged already finds the
    // editor of the row marked as selected.
    placeEditor();
    emit rowsChanged();
}

void EnvironmentsPresenter::placeEditor() {
    const auto chosen = selected();
    // A store change that leaves the selection alone, such as a rename, keeps the editor and its
    // view state.
    if (m_editor && chosen && m_editor->accountId() == chosen->id) {
        return;
    }
    // Another environment gets a fresh editor with fresh view state; the old one may still be read by the
    // view until the change is delivered, so it goes on the next turn.
    EnvironmentEditorPresenter* old = m_editor;
    m_editor = chosen ? new EnvironmentEditorPresenter(m_services, *chosen, this) : nullptr;
    emit editorChanged();
    if (old) {
        old->deleteLater();
    }
    // Loading starts only after editorChanged has announced the new editor.
    if (m_editor) {
        m_editor->load();
    }
}

void EnvironmentsPresenter::begin() {
    // Not awaited: the rest of begin() goes on at once, and the rows are read again when the
    // repository signals a change.
    readProviders(m_services.repo);
    m_selectedId.reset();
    if (const auto active = m_services.accounts.active()) {
        m_selectedId = active->id;
    }
    // A fresh editor; the one placed while the pane was being shown is still bound to its view until the
    // change is delivered, so it goes only after that, as in placeEditor.
    const QPointer<EnvironmentEditorPresenter> old = m_editor;
    // Emptying the pointer gets placeEditor() past its early return, so the same environment gets
    // a fresh editor too. placeEditor() then sees no old editor, which is why the old one is
    // disposed of here.
    m_editor = nullptr;
    placeEditor();
    if (old) {
        old->deleteLater();
    }
    emit rowsChanged();
}

void EnvironmentsPresenter::select(const QString& id) {
    // The id is not checked: an unknown one makes selected() fall back on the active environment.
    m_selectedId = id;
    placeEditor();
    emit rowsChanged();
}

void EnvironmentsPresenter::addEnvironment() {
    const QString name = EnvironmentTexts::newEnvironmentName(m_services.accounts.accounts());
    // The store signals before it returns; the selection is set right after, so the new one is edited.
    const ClickUpAccount added = m_services.accounts.add(name);
    select(added.id);
}

QStringList EnvironmentsPresenter::clientLevels() const {
    QStringList labels;
    // The labels follow the order of allClientLevels, which clientLevelIndex() and
    // setClientLevelIndex() count in as well.
    for (const ClientLevel level : allClientLevels) {
        labels.append(label(level));
    }
    return labels;
}

int EnvironmentsPresenter::clientLevelIndex() const {
    for (std::size_t i = 0; i < allClientLevels.size(); ++i) {
        if (allClientLevels.at(i) == m_services.settings.clientLevel()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void EnvironmentsPresenter::setClientLevelIndex(int index) {
    // The -1 that clientLevelIndex() gives for an unlisted level is ignored when written back.
    if (index >= 0 && index < static_cast<int>(allClientLevels.size())) {
        m_services.settings.setClientLevel(allClientLevels.at(static_cast<std::size_t>(index)));
    }
}

bool EnvironmentsPresenter::followTimers() const {
    return m_services.settings.followClickUpTimers();
}

void EnvironmentsPresenter::setFollowTimers(bool on) {
    m_services.settings.setFollowClickUpTimers(on);
}

bool EnvironmentsPresenter::pushTimers() const {
    return m_services.settings.pushTimersToClickUp();
}

void EnvironmentsPresenter::setPushTimers(bool on) {
    m_services.settings.setPushTimersToClickUp(on);
}

QStringList EnvironmentsPresenter::pollChoices() const {
    QStringList labels;
    for (const int seconds : kPollChoices) {
        labels.append(QStringLiteral("%1 s").arg(seconds));
    }
    return labels;
}

int EnvironmentsPresenter::pollIndex() const {
    const int stored = m_services.settings.pollSeconds();
    for (int i = 0; i < static_cast<int>(std::size(kPollChoices)); ++i) {
        // A stored 30 gives index 3; a stored 45 is not offered and gives -1.
        if (kPollChoices[i] == stored) {
            return i;
        }
    }
    return -1;
}

void EnvironmentsPresenter::setPollIndex(int index) {
    if (index >= 0 && index < static_cast<int>(std::size(kPollChoices))) {
        m_services.settings.setPollSeconds(kPollChoices[index]);
    }
}

bool EnvironmentsPresenter::showLastPoll() const {
    return m_services.sync.lastPoll().has_value();
}

QString EnvironmentsPresenter::lastPollText() const {
    const auto& last = m_services.sync.lastPoll();
    // Empty until there is a poll; afterwards the text depends on the clock, so it changes even
    // when the poll time does not.
    return last ? EnvironmentTexts::relativeTime(*last, m_services.clock.now()) : QString();
}

QString EnvironmentsPresenter::syncError() const {
    return m_services.sync.lastError().value_or(QString());
}

void EnvironmentsPresenter::setShown(bool shown) {
    if (shown == m_shown) {
        return;
    }
    m_shown = shown;
    // Makes up for a missing selection when the pane appears; one already made is left alone.
    if (m_shown && !m_selectedId) {
        if (const auto active = m_services.accounts.active()) {
            m_selectedId = active->id;
            placeEditor();
            emit rowsChanged();
        }
    }
    updateTicker();
    emit syncChanged();
}

void EnvironmentsPresenter::updateTicker() {
    // Only a pane on screen with something to age keeps a timer.
    if (!m_shown || !m_services.sync.lastPoll()) {
        m_ticker.reset();
        return;
    }
    // A running ticker is kept, so a new poll does not restart its period.
    if (!m_ticker) {
        // Nothing stored changes on a tick: the signal only makes the view read lastPollText again
        // against the current time.
        m_ticker = m_services.scheduler.repeat(Milliseconds(1000), Milliseconds(200),
                                               [this] { emit syncChanged(); });
    }
}

} // namespace tavril
