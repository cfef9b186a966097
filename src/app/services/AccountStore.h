#pragma once

#include "models/ClickUpAccount.h"
#include "support/Gate.h"
#include "support/Keychain.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tavril {

class UserDefaults;

// The user's environments, in the order they were added, and which one is active, kept in the user
// defaults ("clickup.accounts", "clickup.activeAccount"). Tokens stay in the keyring under each
// environment's tokenKey(); the store only deletes an environment's token with the environment and copies
// the token of an older single-environment installation once. Every change is written before the call
// returns and then signalled, synchronously; only the keyring's part (the migration's token copy, a removal's
// token deletion) waits for the keyring's answer first.
//
// Names are stored without control characters and without the invisible marks that change the direction of
// text (a name could otherwise show reversed, or pose as another).
class AccountStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<tavril::ClickUpAccount> accounts READ accounts NOTIFY accountsChanged)

public:
    // Reads the environments, or starts building the first one from a single-environment installation (its
    // token is read and copied in the keyring, asynchronously: see loaded()). `defaults` and `keychain` must
    // outlive the store.
    AccountStore(UserDefaults& defaults, Keychain& keychain, QObject* parent = nullptr);
    ~AccountStore() override;

    // Ends once the store holds what the construction read, a single-environment installation's migration
    // included. False when the store went first.
    QCoro::Task<bool> loaded();

    // The name as it is stored: without control characters (line breaks and tabs included) and without the
    // marks that override or isolate the direction of text (U+061C, U+200E, U+200F, U+202A to U+202E,
    // U+2066 to U+2069).
    static QString storableName(const QString& name);

    const QList<ClickUpAccount>& accounts() const { return m_accounts; }
    // The active environment's id. When the stored one names no environment, the first environment's, in
    // memory only until the next change.
    const std::optional<QString>& activeId() const { return m_activeId; }
    // The environment of activeId, else the first one; none without environments.
    std::optional<ClickUpAccount> active() const;

    // Makes an existing environment active and stores its id; an unknown id or the active one does nothing.
    void setActive(const QString& id);
    // Appends a new, not connected environment with the first free colour, and returns it. The first
    // environment ever added becomes the active one. The name is stored as storableName() gives it.
    ClickUpAccount add(const QString& name);
    // Replaces the environment with the same id (its name as storableName() gives it); an unknown id or an
    // identical record does nothing (no write, no signal).
    void update(const ClickUpAccount& account);
    // Deletes the environment's token, then removes the environment; when it was the active one, the first
    // remaining one becomes active (or none). An unknown id does nothing, the keyring included. A keyring
    // that stays locked (its unlock prompt refused) keeps both, and the answer says `locked`; a keyring that
    // cannot be reached at all holds no token of it, and the environment goes. The answer is the keyring's.
    QCoro::Task<Keychain::Outcome> remove(QString id);

signals:
    void accountsChanged();
    void activeIdChanged();

private:
    void save();
    QCoro::Task<> migrateLegacyAccount();
    void storeActiveId();
    void forget(const QString& id);
    void chooseActive();
    void finishLoading(bool changed);

    UserDefaults& m_defaults;
    Keychain& m_keychain;
    QList<ClickUpAccount> m_accounts;
    std::optional<QString> m_activeId;
    Gate m_loaded;
    bool m_constructed = false;
};

} // namespace tavril
