#include "services/AccountStore.h"

#include "services/UserDefaults.h"
#include "storage/RecordCoding.h"
#include "support/Keychain.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace tavril {
namespace {

const QString kAccountsKey = QStringLiteral("clickup.accounts");
const QString kActiveKey = QStringLiteral("clickup.activeAccount");

// What the single-environment versions left behind.
const QString kLegacyToken = QStringLiteral("clickup.token");
const QString kLegacyTeamName = QStringLiteral("clickup.teamName");
const QString kLegacyTeamId = QStringLiteral("clickup.teamId");
const QString kLegacyUserId = QStringLiteral("clickup.userId");
const QString kLegacyUserName = QStringLiteral("clickup.userName");
const QString kLegacyOnlyMyTasks = QStringLiteral("clickup.onlyMyTasks");

Q_LOGGING_CATEGORY(lcAccounts, "tavrilon.accounts")

// Marks that change the direction of the text around them without showing: the Arabic letter mark, the
// left-to-right and right-to-left marks, the embeddings and overrides, the isolates.
bool isDirectionMark(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// None unless every element reads as an environment.
std::optional<QList<ClickUpAccount>> decodeAccounts(const std::optional<QJsonValue>& stored) {
    if (!stored || !stored->isArray()) {
        return std::nullopt;
    }
    QList<ClickUpAccount> accounts;
    for (const QJsonValue& element : stored->toArray()) {
        std::optional<ClickUpAccount> account = RecordCoding::fromJson<ClickUpAccount>(element);
        if (!account) {
            return std::nullopt;
        }
        accounts.append(std::move(*account));
    }
    return accounts;
}

} // namespace

AccountStore::AccountStore(UserDefaults& defaults, Keychain& keychain, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_keychain(keychain) {
    if (auto stored = decodeAccounts(m_defaults.value(kAccountsKey))) {
        m_accounts = std::move(*stored);
        chooseActive();
        m_loaded.open();
    } else {
        // Ends later (the keyring may even be waiting for the user), or at once with a keyring in memory.
        migrateLegacyAccount();
    }
    m_constructed = true;
}

AccountStore::~AccountStore() = default;

QCoro::Task<bool> AccountStore::loaded() {
    co_return co_await m_loaded.wait();
}

QString AccountStore::storableName(const QString& name) {
    QString kept;
    kept.reserve(name.size());
    for (const QChar c : name) {
        if (c.category() != QChar::Other_Control && !isDirectionMark(c.unicode())) {
            kept.append(c);
        }
    }
    return kept.size() == name.size() ? name : kept;
}

// The stored active id when it names an environment, else the first environment's, in memory only.
void AccountStore::chooseActive() {
    const std::optional<QString> storedActive = m_defaults.string(kActiveKey);
    const bool known = storedActive && std::any_of(m_accounts.cbegin(), m_accounts.cend(),
                                                   [&](const auto& a) { return a.id == *storedActive; });
    if (known) {
        m_activeId = storedActive;
    } else if (!m_accounts.isEmpty()) {
        m_activeId = m_accounts.first().id;
    }
}

std::optional<ClickUpAccount> AccountStore::active() const {
    if (m_activeId) {
        for (const ClickUpAccount& account : m_accounts) {
            if (account.id == *m_activeId) {
                return account;
            }
        }
    }
    if (m_accounts.isEmpty()) {
        return std::nullopt;
    }
    return m_accounts.first();
}

void AccountStore::setActive(const QString& id) {
    if (m_activeId == id) {
        return;
    }
    const bool known = std::any_of(m_accounts.cbegin(), m_accounts.cend(),
                                   [&](const auto& account) { return account.id == id; });
    if (!known) {
        return;
    }
    m_activeId = id;
    storeActiveId();
    emit activeIdChanged();
}

ClickUpAccount AccountStore::add(const QString& name) {
    ClickUpAccount account{
        .id = newId(),
        .name = storableName(name),
        .colorIndex = nextColorIndex(m_accounts, accountColorCount),
        .teamId = std::nullopt,
        .teamName = std::nullopt,
        .userId = std::nullopt,
        .userName = std::nullopt,
        .spaceIds = {},
        .onlyMyTasks = true,
    };
    m_accounts.append(account);
    save();
    emit accountsChanged();
    if (m_accounts.size() == 1) {
        setActive(account.id);
    }
    return account;
}

void AccountStore::update(const ClickUpAccount& given) {
    const auto it = std::find_if(m_accounts.begin(), m_accounts.end(),
                                 [&](const ClickUpAccount& existing) { return existing.id == given.id; });
    if (it == m_accounts.end()) {
        return;
    }
    ClickUpAccount account = given;
    account.name = storableName(given.name);
    if (*it == account) {
        return;
    }
    *it = std::move(account);
    save();
    emit accountsChanged();
}

QCoro::Task<Keychain::Outcome> AccountStore::remove(QString id) {
    const auto known = [&](const ClickUpAccount& account) { return account.id == id; };
    const auto it = std::find_if(m_accounts.cbegin(), m_accounts.cend(), known);
    if (it == m_accounts.cend()) {
        co_return Keychain::Outcome::done;
    }
    const QString tokenKey = it->tokenKey();
    QPointer<AccountStore> self(this);
    const Keychain::Outcome outcome = co_await m_keychain.remove(tokenKey);
    if (!self) {
        co_return outcome;
    }
    switch (outcome) {
    case Keychain::Outcome::done:
        break;
    case Keychain::Outcome::locked:
        // The token is still there: so is its environment, and the caller tells the user why.
        co_return outcome;
    case Keychain::Outcome::failed:
        // The environment goes all the same: the user asked for it, and a token nobody reads harms less
        // than an environment that cannot be removed.
        qCWarning(lcAccounts, "Tavrilon: no se pudo borrar el token del entorno %s del llavero del sistema",
                  qUtf8Printable(id));
        break;
    }
    // Another caller may have removed it meanwhile.
    self->forget(id);
    co_return outcome;
}

void AccountStore::forget(const QString& id) {
    const auto known = [&](const ClickUpAccount& account) { return account.id == id; };
    if (std::none_of(m_accounts.cbegin(), m_accounts.cend(), known)) {
        return;
    }
    m_accounts.removeIf(known);
    save();
    emit accountsChanged();
    if (m_activeId == id) {
        m_activeId = m_accounts.isEmpty() ? std::nullopt : std::optional<QString>(m_accounts.first().id);
        storeActiveId();
        emit activeIdChanged();
    }
}

void AccountStore::save() {
    QJsonArray array;
    for (const ClickUpAccount& account : m_accounts) {
        array.append(RecordCoding::toJson(account));
    }
    m_defaults.setValue(kAccountsKey, array);
}

void AccountStore::storeActiveId() {
    if (m_activeId) {
        m_defaults.setString(kActiveKey, *m_activeId);
    } else {
        m_defaults.remove(kActiveKey);
    }
}

QCoro::Task<> AccountStore::migrateLegacyAccount() {
    QPointer<AccountStore> self(this);
    Keychain& keychain = m_keychain;
    const Keychain::Read token = co_await keychain.read(kLegacyToken);
    if (!self) {
        co_return;
    }
    if (!token.value || token.value->isEmpty()) {
        // A locked keyring whose prompt was refused reads as no token: the migration is tried again at the
        // next launch, since nothing is written.
        self->finishLoading(false);
        co_return;
    }
    const std::optional<QString> teamName = m_defaults.string(kLegacyTeamName);
    ClickUpAccount account{
        .id = newId(),
        .name = storableName(teamName.value_or(QStringLiteral("ClickUp"))),
        .colorIndex = 0,
        .teamId = m_defaults.string(kLegacyTeamId),
        .teamName = teamName,
        .userId = m_defaults.integer(kLegacyUserId),
        .userName = m_defaults.string(kLegacyUserName),
        .spaceIds = {},
        .onlyMyTasks = m_defaults.boolean(kLegacyOnlyMyTasks).value_or(true),
    };
    // Without its token the environment would be saved unconnected and the migration never tried again:
    // better to try again at the next launch.
    const Keychain::Outcome copied = co_await keychain.write(token.value, account.tokenKey());
    if (!self) {
        co_return;
    }
    if (copied != Keychain::Outcome::done) {
        qCWarning(
            lcAccounts,
            "Tavrilon: no se pudo copiar el token en el llavero del sistema; se reintentará al arrancar");
        self->finishLoading(false);
        co_return;
    }
    // Environments added while the keyring answered come first: the migrated one joins them.
    self->m_accounts.prepend(account);
    self->save();
    self->finishLoading(true);
}

void AccountStore::finishLoading(bool changed) {
    const std::optional<QString> previousActive = m_activeId;
    chooseActive();
    m_loaded.open();
    // Within the construction nobody listens yet.
    if (m_constructed && changed) {
        emit accountsChanged();
    }
    if (m_constructed && m_activeId != previousActive) {
        emit activeIdChanged();
    }
}

} // namespace tavril
