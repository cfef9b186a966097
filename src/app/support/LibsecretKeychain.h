#pragma once

#include "support/AppIdentity.h"
#include "support/Keychain.h"

#include <QByteArray>

namespace tavril {

// The keyring of the Secret Service (GNOME Keyring, KWallet, KeePassXC) through libsecret's synchronous
// calls. Each key is one item of the default collection, found by a schema named after the application and
// two attributes: the application's name and the key. Storing an item with the same attributes replaces it
// in one step, so a failed write leaves the old token.
class LibsecretKeychain final : public Keychain {
public:
    // `appId` names the schema and the "application" attribute; tests pass their own so they never meet the
    // user's real items.
    explicit LibsecretKeychain(QByteArray appId = QByteArray(kAppId));

    std::optional<QString> get(const QString& key) override;
    bool set(const std::optional<QString>& value, const QString& key) override;

private:
    QByteArray m_appId;
};

} // namespace tavril
