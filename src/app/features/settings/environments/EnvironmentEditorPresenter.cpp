/*
 * Backs the editor of one environment, from its name and colour to its token, workspace and
 * spaces. Edits are made on a copy of m_account and written to AccountStore; the store's signal
 * then brings the new value back through followStore. Work that waits for the keyring or ClickUp
 * runs in EditorAttempt's coroutines, which are started and not awaited by the presenter.
 * Connecting goes from identifying the user to storing the token, updating the account, choosing a
 * workspace and loading its spaces. Showing the editor goes through load, which reads the token
 * and fetches the lists again.
 */
#include "features/settings/environments/EnvironmentEditorPresenter.h"

#include "features/settings/environments/ConnectionChanges.h"

#include "clickup/ClickUpAPI.h"
#include "clickup/ClickUpError.h"
#include "features/design/Design.h"
#include "features/settings/environments/EnvironmentTexts.h"
#include "features/settings/environments/SecretFieldAccessible.h"
#include "services/AccountStore.h"
#include "services/TaskRepository.h"
#include "support/Blanks.h"
#include "support/ClickUpLinks.h"
#include "support/Keychain.h"
#include "support/TypedText.h"
#include "time/Scheduler.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QVariantMap>

#include <QCoroTask>

#include <algorithm>
#include <coroutine>
#include <tuple>
#include <utility>

namespace tavril {
namespace {

// Nobody awaits the coroutines the presenter starts, so an exception they do not turn into a
// message is logged here.
Q_LOGGING_CATEGORY(lcEditor, "tavrilon.settings")

void announceTo(const EnvironmentServices& services) {
    // The pointer may be null, and then nobody is told. Callers write the store first, so whoever
    // listens reads the new values.
    if (services.connectionChanges) {
        services.connectionChanges->tell();
    }
}

// Returns a copy, so it does not follow later changes, and nothing when the environment has been
// removed. Coroutines call it after a wait to start from the present value instead of one captured
// before it.
std::optional<ClickUpAccount> stored(const AccountStore& accounts, const QString& id) {
    for (const ClickUpAccount& account : accounts.accounts()) {
        if (account.id == id) {
            return account;
        }
    }
    return std::nullopt;
}

// Resumes the awaiting coroutine once the delay has passed on the scheduler (the tests' manual one moves only
// when the test moves it). The resumption is posted, so the timer is not destroyed from inside its own firing
// when the coroutine ends right after.
class Pause {
public:
    Pause(Scheduler& scheduler, Milliseconds delay)
        : m_scheduler(scheduler)
        , m_delay(delay) {}
    // Suspends even for a delay of zero, so the rest runs from the scheduler and not inside the
    // call that started it.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        // The closures take the scheduler's address and the handle, not `this`: the Pause lives in
        // the coroutine's frame and is gone once the coroutine moves past the co_await.
        Scheduler* scheduler = &m_scheduler;
        m_timer = m_scheduler.after(m_delay,
                                    [scheduler, handle] { scheduler->post([handle] { handle.resume(); }); });
    }
    void await_resume() const noexcept {}

private:
    Scheduler& m_scheduler;
    Milliseconds m_delay;
    // Held in the coroutine's frame for the length of the wait.
    std::unique_ptr<TimerHandle> m_timer;
};

} // namespace

// The asynchronous roads of the editor. Each runs on the main thread, holds the editor weakly and the
// services strongly: the store and the keyring are written even when the editor is gone, its view state only
// while it lives.
struct EditorAttempt {
    // Connects an environment with the typed token. The arguments are taken by value because the
    // coroutine goes on after its caller has returned. `editor` may become null during any wait,
    // so it is tested again after each one.
    static QCoro::Task<> connect(QPointer<EnvironmentEditorPresenter> editor, EnvironmentServices services,
                                 ClickUpAccount account, QString typed) {
        try {
            const QString token = TypedText::usedLine(typed);
            CUUser user;
            QList<CUTeam> teams;
            // Holds the message of whichever step failed, ClickUp or the keyring, so that both
            // leave through the same exit below.
            std::optional<QString> failure;
            try {
                std::tie(user, teams) = co_await identify(editor, services, token);
            } catch (...) {
                failure = describeError(std::current_exception());
            }
            if (!failure) {
                // Without the token the environment would stay "Sin conectar" without a word: nothing is
                // stored, the typed token stays for another try.
                const Keychain::Outcome stored = co_await services.keychain.write(token, account.tokenKey());
                // Anything but `done` counts as a failure. A locked keyring gets its own text, as
                // the user can unlock it and try again.
                if (stored == Keychain::Outcome::locked) {
                    failure = Keychain::lockedText();
                } else if (stored != Keychain::Outcome::done) {
                    failure = EnvironmentEditorPresenter::keyringWriteFailedText();
                }
            }
            // The account has not been touched at this point, so a failed attempt leaves the
            // stored environment as it was. Clearing m_connecting lets canConnect allow another
            // try.
            if (failure) {
                if (editor) {
                    editor->m_error = failure;
                    editor->m_connecting = false;
                    emit editor->tokenChanged();
                    emit editor->changed();
                }
                co_return;
            }

            ClickUpAccount updated = account;
            updated.userId = user.id;
            // The email stands in when ClickUp gives no user name.
            updated.userName = user.username ? user.username : user.email;
            // Stored before the workspace is chosen: selectTeam reads the account from the store
            // again, and so keeps the user written here although it is handed the older `account`.
            services.accounts.update(updated);
            if (editor) {
                editor->m_teams = teams;
                emit editor->changed();
            }
            // A single workspace is taken without asking. With three, the first is taken if the
            // environment had none, while one chosen earlier is kept. With none there is nothing
            // to choose.
            if (teams.size() == 1 || (!account.teamId && !teams.isEmpty())) {
                selectTeam(editor, services, account, teams.first());
            } else {
                // selectTeam makes this announcement itself, so it is made here only when that
                // call is skipped.
                announceTo(services);
            }
            if (editor) {
                // The typed token is dropped only now that the keyring holds it.
                editor->m_token.clear();
                editor->m_connecting = false;
                emit editor->tokenChanged();
                emit editor->changed();
            }
        } catch (const std::exception& error) {
            qCWarning(lcEditor) << "Tavrilon: error al conectar un entorno:" << error.what();
        }
    }

    // Who owns the token and which workspaces it sees. When ClickUp limits the requests, the attempt waits
    // as long as its Retry-After asks (at most a minute; a short while when it does not say) and asks once
    // more; the message then shown says so, and is true. A second refusal ends the attempt plainly.
    static QCoro::Task<std::pair<CUUser, QList<CUTeam>>>
    identify(QPointer<EnvironmentEditorPresenter> editor, EnvironmentServices services, QString token) {
        const ClickUpAPI api(token, services.session, services.apiBase);
        // Kept across the two rounds: if the user was fetched and only the workspaces were
        // refused, the second round asks for the workspaces alone.
        std::optional<CUUser> user;
        bool retried = false;
        for (;;) {
            std::optional<Milliseconds> delay;
            try {
                if (!user) {
                    user = co_await api.currentUser();
                }
                QList<CUTeam> teams = co_await api.teams();
                co_return std::pair<CUUser, QList<CUTeam>>(*user, std::move(teams));
            } catch (const ClickUpError& error) {
                if (error.kind() != ClickUpError::Kind::rateLimited) {
                    // Every other error goes up to connect, which shows it as text.
                    throw;
                }
                if (retried) {
                    throw Error(EnvironmentEditorPresenter::rateLimitedText());
                }
                // Only the length of the pause is worked out here; the wait itself comes after the
                // handler, because C++ does not allow co_await inside a catch block.
                delay = ClickUpError::rateLimitPause(error.retryAfter());
                if (editor) {
                    editor->m_error = error.message();
                    emit editor->changed();
                }
            }
            // Allows one repeat: a first refusal sets this and waits, a second one finds it set
            // and throws.
            retried = true;
            co_await Pause(services.scheduler, *delay);
            if (editor) {
                // The message about waiting is no longer true once the second round starts.
                editor->m_error.reset();
                emit editor->changed();
            }
        }
    }

    // Stores the chosen workspace, or none, and then loads its spaces. This is no coroutine: the
    // account is written and announced before it returns, and only the loading of spaces goes on
    // afterwards.
    static void selectTeam(QPointer<EnvironmentEditorPresenter> editor, const EnvironmentServices& services,
                           const ClickUpAccount& held, const std::optional<CUTeam>& team) {
        // `held` may be older than the store, so its id is used to find the present account; the
        // rest of it serves only when the store no longer has that id.
        const ClickUpAccount current = stored(services.accounts, held.id).value_or(held);
        ClickUpAccount copy = current;
        const std::optional<QString> teamId = team ? std::optional(team->id.value) : std::nullopt;
        const bool sameTeam = current.teamId == teamId;
        copy.teamId = teamId;
        copy.teamName = team ? std::optional(team->name) : std::nullopt;
        // Space ids belong to one workspace and mean nothing in another. Choosing the same
        // workspace again keeps the chosen spaces.
        if (!sameTeam) {
            copy.spaceIds.clear();
        }
        // When hasGivenName holds for the current name, the workspace's name replaces it. m_name
        // is set directly and not through setName, which would save the name in a store update of
        // its own.
        if (team && EnvironmentTexts::hasGivenName(current.name)) {
            copy.name = team->name;
            if (editor) {
                editor->m_name = team->name;
                emit editor->nameChanged();
            }
        }
        services.accounts.update(copy);
        announceTo(services);
        // The spaces are only shown by the editor, so without one they are not fetched. If no
        // workspace was chosen, loadSpaces turns back by itself.
        if (editor) {
            spacesOfStoredToken(editor, services, current.tokenKey());
        }
    }

    // The spaces of the stored environment's workspace, with the token the keyring holds for it.
    // Never asks to unlock the keyring: the action that led here (a connection, a workspace chosen) either
    // asked already or needs no token.
    static QCoro::Task<> spacesOfStoredToken(QPointer<EnvironmentEditorPresenter> editor,
                                             EnvironmentServices services, QString tokenKey) {
        try {
            const Keychain::Read token = co_await services.keychain.readWithoutPrompt(tokenKey);
            // What follows only fills the editor's view, so there is nothing left to do without
            // it.
            if (!editor) {
                co_return;
            }
            if (token.outcome == Keychain::Outcome::locked) {
                editor->keyringLocked();
                co_return;
            }
            // An environment with no stored token ends here without a message.
            if (token.value) {
                co_await loadSpaces(editor, services, *token.value);
            }
        } catch (const std::exception& error) {
            qCWarning(lcEditor) << "Tavrilon: error al cargar los espacios:" << error.what();
        }
    }

    // With `reload`, the workspaces and spaces of a connected environment are fetched again with its token.
    // Showing the editor is no action of the user's: the keyring is read without its unlock prompt, and a
    // locked one leaves the lists as they are. Only the latest read of an editor counts.
    static QCoro::Task<> readToken(QPointer<EnvironmentEditorPresenter> editor, EnvironmentServices services,
                                   QString tokenKey, quint64 sequence, bool reloadLists) {
        try {
            const Keychain::Read token = co_await services.keychain.readWithoutPrompt(tokenKey);
            // Each read carries the number it was started with. If read 2 starts while read 1
            // still waits, m_tokenReads is 2 and the answer to read 1 is dropped, whichever comes
            // back first.
            if (!editor || editor->m_tokenReads != sequence) {
                co_return;
            }
            // A keyring that answers is open, so a message saying it is locked is out of date.
            // Other errors stay.
            if (token.outcome == Keychain::Outcome::done && editor->m_error == Keychain::lockedText()) {
                editor->clearKeyringLocked();
                emit editor->changed();
            }
            // Without a token there is nothing to ask ClickUp with, and without a workspace there
            // are no spaces to show.
            if (reloadLists && token.value && editor->m_account.teamId) {
                co_await reload(editor, services, *token.value);
            }
        } catch (const std::exception& error) {
            qCWarning(lcEditor) << "Tavrilon: error al leer el llavero del sistema:" << error.what();
        }
    }

    static QCoro::Task<> disconnect(QPointer<EnvironmentEditorPresenter> editor, EnvironmentServices services,
                                    ClickUpAccount held) {
        try {
            // The token goes first and the account is changed only if that worked.
            const Keychain::Outcome deleted = co_await services.keychain.remove(held.tokenKey());
            if (deleted != Keychain::Outcome::done) {
                // Forgetting the workspace while the token stays would look disconnected yet keep the secret.
                if (editor) {
                    editor->m_error = deleted == Keychain::Outcome::locked
                                          ? Keychain::lockedText()
                                          : EnvironmentEditorPresenter::keyringDeleteFailedText();
                    emit editor->changed();
                }
                co_return;
            }
            // The environment as it is now: it may have been renamed while the keyring answered.
            if (std::optional<ClickUpAccount> copy = stored(services.accounts, held.id)) {
                // connectedIn needs a workspace, so taking it away is enough for the environment
                // to count as disconnected. The name, the colour and the user stay.
                copy->teamId.reset();
                copy->teamName.reset();
                copy->spaceIds.clear();
                services.accounts.update(*copy);
            }
            if (editor) {
                // Removes only the message about the locked keyring, not an error of another kind.
                editor->clearKeyringLocked();
                editor->m_token.clear();
                editor->m_teams.clear();
                editor->m_spaces.clear();
                emit editor->tokenChanged();
                emit editor->changed();
            }
            // Outside the test for the editor: the application is told even when the editor closed
            // meanwhile.
            announceTo(services);
        } catch (const std::exception& error) {
            qCWarning(lcEditor) << "Tavrilon: error al desconectar un entorno:" << error.what();
        }
    }

    // Removes the environment through the store, which answers with the keyring's outcome. Only a
    // locked keyring stops the announcement.
    static QCoro::Task<> remove(QPointer<EnvironmentEditorPresenter> editor, EnvironmentServices services,
                                QString id) {
        try {
            const Keychain::Outcome outcome = co_await services.accounts.remove(id);
            if (outcome == Keychain::Outcome::locked) {
                // The environment and its token stay.
                if (editor) {
                    editor->keyringLocked();
                }
                co_return;
            }
            announceTo(services);
        } catch (const std::exception& error) {
            qCWarning(lcEditor) << "Tavrilon: error al eliminar un entorno:" << error.what();
        }
    }

    static QCoro::Task<> loadSpaces(QPointer<EnvironmentEditorPresenter> editor, EnvironmentServices services,
                                    QString token) {
        try {
            if (!editor) {
                co_return;
            }
            // The workspace comes from the store and not from the caller, so the spaces are those
            // of the workspace stored at this moment.
            const auto account = stored(services.accounts, editor->m_account.id);
            if (!account || !account->teamId) {
                co_return;
            }
            // The flag is lowered again below whether the request worked or not.
            editor->m_loadingSpaces = true;
            emit editor->changed();
            const ClickUpAPI api(token, services.session, services.apiBase);
            // Tells a failed request from an empty answer: a failure keeps the previous list,
            // while an answer with no spaces replaces it.
            std::optional<QList<CUSpace>> spaces;
            try {
                spaces = co_await api.spaces(*account->teamId);
            } catch (...) {
                // Silent: the previous list stays.
            }
            if (editor) {
                if (spaces) {
                    editor->m_spaces = *spaces;
                }
                editor->m_loadingSpaces = false;
                emit editor->changed();
            }
        } catch (const std::exception& error) {
            qCWarning(lcEditor) << "Tavrilon: error al cargar los espacios:" << error.what();
        }
    }

    static QCoro::Task<> reload(QPointer<EnvironmentEditorPresenter> editor, EnvironmentServices services,
                                QString token) {
        try {
            const ClickUpAPI api(token, services.session, services.apiBase);
            // Empty after a failure, so an answer without workspaces can still clear the list.
            std::optional<QList<CUTeam>> teams;
            try {
                teams = co_await api.teams();
            } catch (...) {
                // Silent: the previous list stays.
            }
            if (!editor) {
                co_return;
            }
            if (teams) {
                editor->m_teams = *teams;
                emit editor->changed();
            }
            // Runs even when the workspaces could not be fetched, as the two requests do not
            // depend on each other.
            co_await loadSpaces(editor, services, token);
        } catch (const std::exception& error) {
            qCWarning(lcEditor) << "Tavrilon: error al recargar los workspaces:" << error.what();
        }
    }

    // Takes no editor: the counts, progress and error live in the repository, whose signals the
    // presenter already passes on. The reference means the repository must outlive the refresh.
    static QCoro::Task<> refresh(TaskRepository& repo, ClickUpAccount account) {
        try {
            co_await repo.refresh(account);
        } catch (const std::exception& error) {
            qCWarning(lcEditor) << "Tavrilon: error al actualizar las tareas:" << error.what();
        }
    }
};

QString EnvironmentEditorPresenter::keyringWriteFailedText() {
    return QStringLiteral("No se pudo guardar el token en el llavero del sistema.");
}

QString EnvironmentEditorPresenter::rateLimitedText() {
    return QStringLiteral(
        "ClickUp ha limitado las peticiones y no se pudo conectar. Vuelve a intentarlo en unos minutos.");
}

QString EnvironmentEditorPresenter::keyringDeleteFailedText() {
    return QStringLiteral("No se pudo borrar el token del llavero del sistema.");
}

// m_name is copied from m_account and not from `account`, which has been moved from by then;
// m_account must therefore stay declared before m_name.
EnvironmentEditorPresenter::EnvironmentEditorPresenter(EnvironmentServices services, ClickUpAccount account,
                                                       QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_account(std::move(account))
    , m_name(m_account.name) {
    // Before its view, and so its token field, is made.
    SecretFieldAccessible::install();
    QObject::connect(&m_services.accounts, &AccountStore::accountsChanged, this,
                     &EnvironmentEditorPresenter::followStore);
    // Which environment is active decides showUseButton, so the view has to read it again.
    QObject::connect(&m_services.accounts, &AccountStore::activeIdChanged, this,
                     &EnvironmentEditorPresenter::changed);
    // The connection state, the counts and the refresh error are read from the repository on
    // demand; these signals tell the view when to ask again.
    for (const auto signal :
         {&TaskRepository::tasksChanged, &TaskRepository::projectsChanged, &TaskRepository::refreshingChanged,
          &TaskRepository::lastErrorChanged, &TaskRepository::providersChanged}) {
        QObject::connect(&m_services.repo, signal, this, &EnvironmentEditorPresenter::changed);
    }
}

EnvironmentEditorPresenter::~EnvironmentEditorPresenter() = default;

void EnvironmentEditorPresenter::followStore() {
    // A removed environment keeps its last value here; the pane moves on to another editor.
    if (const auto account = stored(m_services.accounts, m_account.id)) {
        // A connection made or undone elsewhere (an earlier editor's attempt still running) changes these:
        // only then is the keyring asked again, not on every keystroke of the name.
        const bool connectionChanged = account->teamId != m_account.teamId ||
                                       account->userId != m_account.userId ||
                                       account->userName != m_account.userName;
        // Replaced before readToken, which takes the token's key from it. m_name is left alone:
        // typing "Casa " stores "Casa", and refilling the field from the store would take the
        // space away while the user is still writing.
        m_account = *account;
        if (connectionChanged) {
            // Only the locked message is looked at again; the workspaces and spaces are not
            // fetched.
            readToken(false);
        }
    }
    emit changed();
}

void EnvironmentEditorPresenter::readToken(bool reloadLists) {
    // Raising the counter makes every earlier read of this editor out of date. The returned task
    // is dropped on purpose of running free: QCoro tasks start at once and go on without being
    // awaited.
    EditorAttempt::readToken(QPointer(this), m_services, m_account.tokenKey(), ++m_tokenReads, reloadLists);
}

void EnvironmentEditorPresenter::keyringLocked() {
    m_error = Keychain::lockedText();
    emit changed();
}

void EnvironmentEditorPresenter::clearKeyringLocked() {
    // The message is recognised by its text, as m_error keeps no kind beside it.
    if (m_error == Keychain::lockedText()) {
        m_error.reset();
    }
}

void EnvironmentEditorPresenter::announce() {
    announceTo(m_services);
}

QString EnvironmentEditorPresenter::header() const {
    return m_account.name.isEmpty() ? QStringLiteral("Entorno") : m_account.name;
}

void EnvironmentEditorPresenter::setName(const QString& name) {
    // Stops a binding that writes the same value back from causing another signal and another
    // save.
    if (name == m_name) {
        return;
    }
    m_name = name;
    emit nameChanged();
    saveName();
}

void EnvironmentEditorPresenter::saveName() {
    // Invisible characters go first: a name of nothing but those is no name.
    const QString trimmed = Blanks::trimmedOfSpacesAndTabs(TypedText::oneLine(m_name));
    // An emptied field writes nothing, so the store keeps its last name and the header goes on
    // showing it. An unchanged name is skipped too, which spares the store an update for a blank
    // typed at the end.
    if (trimmed.isEmpty() || trimmed == m_account.name) {
        return;
    }
    ClickUpAccount copy = m_account;
    copy.name = trimmed;
    m_services.accounts.update(copy);
}

bool EnvironmentEditorPresenter::showUseButton() const {
    const auto active = m_services.accounts.active();
    // With no active environment the button is shown as well.
    return !active || active->id != m_account.id;
}

bool EnvironmentEditorPresenter::connectedIn(const TaskRepository& repo, const ClickUpAccount& account) {
    // Both are needed: a workspace in the account, and a provider the repository has built for
    // this id. An environment whose token could not be read may have the first without the second.
    return account.teamId.has_value() && repo.providers().contains(account.id);
}

bool EnvironmentEditorPresenter::connected() const {
    return connectedIn(m_services.repo, m_account);
}

QString EnvironmentEditorPresenter::error() const {
    // The editor's own error comes before the repository's.
    if (m_error) {
        return *m_error;
    }
    // Not connected because its token stayed behind the locked keyring: the rows say "Sin conectar", and
    // this says why.
    if (!connected() && m_services.repo.error(m_account) == Keychain::lockedText()) {
        return Keychain::lockedText();
    }
    return {};
}

void EnvironmentEditorPresenter::chooseColor(int index) {
    // An index outside the palette is ignored, so no colour is stored that the palette cannot
    // show.
    if (index < 0 || index >= Design::paletteCount) {
        return;
    }
    ClickUpAccount copy = m_account;
    copy.colorIndex = index;
    m_services.accounts.update(copy);
}

void EnvironmentEditorPresenter::useNow() {
    m_services.accounts.setActive(m_account.id);
}

void EnvironmentEditorPresenter::setToken(const QString& token) {
    if (token == m_token) {
        return;
    }
    // Typing changes only this field; the keyring is written when a connection succeeds.
    m_token = token;
    emit tokenChanged();
}

QString EnvironmentEditorPresenter::tokenPrompt() const {
    return QLatin1String(EnvironmentTexts::kPersonalTokenPrefix) + QChar(0x2026);
}

QString EnvironmentEditorPresenter::tokenHint() const {
    return EnvironmentTexts::tokenHint(m_token);
}

bool EnvironmentEditorPresenter::tokenHintWarning() const {
    bool warning = false;
    // Asks for the same hint again only for the flag, so the text and its warning come from one
    // rule.
    EnvironmentTexts::tokenHint(m_token, &warning);
    return warning;
}

bool EnvironmentEditorPresenter::canConnect() const {
    // Tests the token as usedLine leaves it, the form connect sends, and not the raw text of the
    // field.
    return !m_connecting && !TypedText::usedLine(m_token).isEmpty();
}

QString EnvironmentEditorPresenter::userLine() const {
    return QStringLiteral("Conectado como ") + m_account.userName.value_or(QStringLiteral("—"));
}

QString EnvironmentEditorPresenter::accountFooter() const {
    if (connected()) {
        return {};
    }
    return QStringLiteral("En ClickUp: avatar › Ajustes › Apps › API Token. El token se guarda en el llavero "
                          "del sistema.");
}

QStringList EnvironmentEditorPresenter::pickerRows() const {
    QStringList rows;
    // The prompt takes row 0 only while no workspace is chosen, which moves every workspace one
    // row down. pickerIndex and chooseWorkspace count on the same shift.
    if (!m_account.teamId) {
        rows.append(QStringLiteral("Elige un workspace"));
    }
    for (const CUTeam& team : m_teams) {
        rows.append(team.name);
    }
    return rows;
}

int EnvironmentEditorPresenter::pickerIndex() const {
    if (!m_account.teamId) {
        return 0;
    }
    for (qsizetype i = 0; i < m_teams.size(); ++i) {
        if (m_teams.at(i).id.value == *m_account.teamId) {
            return static_cast<int>(i);
        }
    }
    // A workspace this token does not see: the picker shows no choice.
    return -1;
}

void EnvironmentEditorPresenter::chooseWorkspace(int row) {
    // With no workspace chosen, row 2 is the second one: 2 - 1 = index 1. Once one is chosen the
    // prompt is gone and row 1 is index 1.
    const int offset = m_account.teamId ? 0 : 1;
    const int index = row - offset;
    // The prompt, row 0, gives -1 and so chooses no workspace, as does a row past the end.
    if (index < 0 || index >= m_teams.size()) {
        selectTeam(std::nullopt);
        return;
    }
    selectTeam(m_teams.at(index));
}

void EnvironmentEditorPresenter::selectTeam(const std::optional<CUTeam>& team) {
    EditorAttempt::selectTeam(QPointer(this), m_services, m_account, team);
}

QVariantList EnvironmentEditorPresenter::spaceRows() const {
    QVariantList rows;
    for (const CUSpace& space : m_spaces) {
        // `on` tells only whether the id is listed in the account. An empty list, which
        // setAllSpaces(true) stores, therefore gives rows that are all off.
        rows.append(QVariantMap{{QStringLiteral("id"), space.id.value},
                                {QStringLiteral("name"), space.name},
                                {QStringLiteral("on"), m_account.spaceIds.contains(space.id.value)}});
    }
    return rows;
}

// The whole list is replaced. An empty one stands for all spaces, not for none.
void EnvironmentEditorPresenter::setSpaces(const QStringList& spaceIds) {
    ClickUpAccount copy = m_account;
    copy.spaceIds = spaceIds;
    m_services.accounts.update(copy);
    announce();
}

void EnvironmentEditorPresenter::setAllSpaces(bool on) {
    if (on) {
        setSpaces({});
        return;
    }
    // Leaving "all" means naming each fetched space: with three of them, three ids are stored, and
    // the user can then take single ones out.
    QStringList all;
    for (const CUSpace& space : m_spaces) {
        all.append(space.id.value);
    }
    setSpaces(all);
    // With no space fetched the switch could not turn off; the view must show it on again.
    emit changed();
}

void EnvironmentEditorPresenter::setSpace(const QString& spaceId, bool on) {
    QStringList ids = m_account.spaceIds;
    // Removed first in either case, so turning on a space already listed does not add it twice.
    // Turning off the last one leaves the empty list, the same as all spaces.
    ids.removeAll(spaceId);
    if (on) {
        ids.append(spaceId);
    }
    setSpaces(ids);
}

void EnvironmentEditorPresenter::setOnlyMyTasks(bool on) {
    ClickUpAccount copy = m_account;
    copy.onlyMyTasks = on;
    m_services.accounts.update(copy);
    // The filter decides which tasks are wanted, so the application must be told, unlike for a new
    // name or colour.
    announce();
}

QString EnvironmentEditorPresenter::countsText() const {
    return QStringLiteral("%1 tareas · %2 listas")
        .arg(m_services.repo.taskCount(m_account))
        .arg(m_services.repo.projectCount(m_account));
}

bool EnvironmentEditorPresenter::refreshingTasks() const {
    return m_services.repo.refreshing().contains(m_account.id);
}

QString EnvironmentEditorPresenter::refreshError() const {
    return m_services.repo.error(m_account).value_or(QString());
}

void EnvironmentEditorPresenter::refreshTasks() {
    // A second press while this environment is refreshing starts nothing.
    if (refreshingTasks()) {
        return;
    }
    EditorAttempt::refresh(m_services.repo, m_account);
}

QString EnvironmentEditorPresenter::deleteTitle() const {
    return QStringLiteral("¿Eliminar «%1»?").arg(m_account.name);
}

void EnvironmentEditorPresenter::askDelete() {
    // Deleting takes two steps: this only raises the question, and confirmDeletion does the work.
    m_confirmDelete = true;
    emit changed();
}

void EnvironmentEditorPresenter::cancelDelete() {
    m_confirmDelete = false;
    emit changed();
}

void EnvironmentEditorPresenter::confirmDeletion() {
    // Lowered before the removal starts, so the question is closed even if a locked keyring keeps
    // the environment.
    m_confirmDelete = false;
    emit changed();
    // The store may hand the pane another editor at once: this one is only reached through a weak pointer.
    EditorAttempt::remove(QPointer(this), m_services, m_account.id);
}

void EnvironmentEditorPresenter::load() {
    // Starts the field from the stored name, dropping typed text that was not saved, such as a
    // blank at the end.
    m_name = m_account.name;
    emit nameChanged();
    readToken(true);
}

void EnvironmentEditorPresenter::paste() {
    std::optional<QString> text;
    // When this closure is set it replaces the system clipboard entirely; if it gives nothing, the
    // clipboard is not asked.
    if (m_services.clipboardText) {
        text = m_services.clipboardText();
    } else if (const QClipboard* clipboard = QGuiApplication::clipboard()) {
        text = clipboard->text();
    }
    if (!text || text->isEmpty()) {
        return;
    }
    // Reduced before it reaches the field, so the user sees the text that connecting would use. An
    // empty clipboard has already returned and leaves the typed token alone.
    setToken(TypedText::usedLine(*text));
}

void EnvironmentEditorPresenter::openTokenHelp() {
    m_services.links.openWebPage(QUrl(EnvironmentTexts::tokenHelpAddress()));
}

void EnvironmentEditorPresenter::protectSecretField(QQuickItem* field, const QString& name) {
    SecretFieldAccessible::protect(field, name);
}

void EnvironmentEditorPresenter::connectToClickUp() {
    // Set before the attempt starts, because the coroutine runs at once up to its first wait. From
    // here canConnect refuses until the attempt ends.
    m_connecting = true;
    m_error.reset();
    emit tokenChanged();
    emit changed();
    // The token is passed as a copy, so typing during the attempt does not change what is sent or
    // stored.
    EditorAttempt::connect(QPointer(this), m_services, m_account, m_token);
}

void EnvironmentEditorPresenter::disconnectFromClickUp() {
    // Nothing changes in the view yet: the lists and the typed token are cleared only after the
    // keyring has removed the token.
    EditorAttempt::disconnect(QPointer(this), m_services, m_account);
}

} // namespace tavril
