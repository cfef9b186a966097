#include "services/AccountStore.h"

#include "features/design/Design.h"
#include "services/UserDefaults.h"
#include "support/Keychain.h"

#include <QJsonArray>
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
        std::optional<ClickUpAccount> account = ClickUpAccount::fromJson(element);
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
    } else {
        migrateLegacyAccount();
    }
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
        .name = name,
        .colorIndex = nextColorIndex(m_accounts, Design::paletteCount),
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

void AccountStore::update(const ClickUpAccount& account) {
    const auto it = std::find_if(m_accounts.begin(), m_accounts.end(),
                                 [&](const ClickUpAccount& existing) { return existing.id == account.id; });
    if (it == m_accounts.end() || *it == account) {
        return;
    }
    *it = account;
    save();
    emit accountsChanged();
}

void AccountStore::remove(const QString& id) {
    const auto it = std::find_if(m_accounts.cbegin(), m_accounts.cend(),
                                 [&](const ClickUpAccount& account) { return account.id == id; });
    if (it == m_accounts.cend()) {
        return;
    }
    if (!m_keychain.remove(it->tokenKey())) {
        // The environment goes all the same: the user asked for it, and a token nobody reads harms less
        // than an environment that cannot be removed.
        qWarning("Tavrilon: no se pudo borrar el token del entorno %s del llavero del sistema",
                 qUtf8Printable(id));
    }
    m_accounts.removeIf([&](const ClickUpAccount& account) { return account.id == id; });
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
        array.append(account.toJson());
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

void AccountStore::migrateLegacyAccount() {
    const std::optional<QString> token = m_keychain.get(kLegacyToken);
    if (!token || token->isEmpty()) {
        return;
    }
    const std::optional<QString> teamName = m_defaults.string(kLegacyTeamName);
    ClickUpAccount account{
        .id = newId(),
        .name = teamName.value_or(QStringLiteral("ClickUp")),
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
    if (!m_keychain.set(token, account.tokenKey())) {
        qWarning(
            "Tavrilon: no se pudo copiar el token en el llavero del sistema; se reintentará al arrancar");
        return;
    }
    m_accounts = {account};
    save();
}

} // namespace tavril
