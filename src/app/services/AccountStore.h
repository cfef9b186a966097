#pragma once

#include "models/ClickUpAccount.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tavril {

class Keychain;
class UserDefaults;

// The user's environments, in the order they were added, and which one is active, kept in the user
// defaults ("clickup.accounts", "clickup.activeAccount"). Tokens stay in the keyring under each
// environment's tokenKey(); the store only deletes an environment's token with the environment and copies
// the token of an older single-environment installation once. Every change is written before the call
// returns and then signalled, synchronously.
class AccountStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<tavril::ClickUpAccount> accounts READ accounts NOTIFY accountsChanged)

public:
    // Reads the environments, or builds the first one from a single-environment installation. `defaults`
    // and `keychain` must outlive the store.
    AccountStore(UserDefaults& defaults, Keychain& keychain, QObject* parent = nullptr);

    const QList<ClickUpAccount>& accounts() const { return m_accounts; }
    // The active environment's id. When the stored one names no environment, the first environment's, in
    // memory only until the next change.
    const std::optional<QString>& activeId() const { return m_activeId; }
    // The environment of activeId, else the first one; none without environments.
    std::optional<ClickUpAccount> active() const;

    // Makes an existing environment active and stores its id; an unknown id or the active one does nothing.
    void setActive(const QString& id);
    // Appends a new, not connected environment with the first free colour, and returns it. The first
    // environment ever added becomes the active one.
    ClickUpAccount add(const QString& name);
    // Replaces the environment with the same id; an unknown id or an identical record does nothing (no
    // write, no signal).
    void update(const ClickUpAccount& account);
    // Removes the environment and deletes its token; when it was the active one, the first remaining one
    // becomes active (or none). An unknown id does nothing, the keyring included.
    void remove(const QString& id);

signals:
    void accountsChanged();
    void activeIdChanged();

private:
    void save();
    void migrateLegacyAccount();
    void storeActiveId();

    UserDefaults& m_defaults;
    Keychain& m_keychain;
    QList<ClickUpAccount> m_accounts;
    std::optional<QString> m_activeId;
};

} // namespace tavril
