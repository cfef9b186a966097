#pragma once

#include "support/AppIdentity.h"
#include "support/Keychain.h"

#include <QByteArray>

namespace tavril {

// The keyring of the Secret Service (GNOME Keyring, KWallet, KeePassXC) through libsecret's asynchronous
// calls, answered on the main thread's GLib main context (the default one, which Qt's event loop runs on
// Linux; where Qt runs without GLib, that context is run by a timer while calls are pending). Each key is one
// item of the default collection, found by a schema named after the application and two attributes: the
// application's name and the key. Storing an item with the same attributes replaces it in one step, so a
// failed write leaves the old token.
//
// A locked item or collection is unlocked through the Secret Service's own prompt before it is read, written
// or deleted; when the user refuses it (or it cannot be shown) the call answers `locked`, having changed
// nothing. The calls never use the object after they start: it may go before they are answered.
class LibsecretKeychain final : public Keychain {
public:
    // `appId` names the schema and the "application" attribute; tests pass their own so they never meet the
    // user's real items.
    explicit LibsecretKeychain(QByteArray appId = QByteArray(kAppId));

    QCoro::Task<Read> read(QString key) override;
    QCoro::Task<Read> readWithoutPrompt(QString key) override;
    QCoro::Task<Outcome> write(std::optional<QString> value, QString key) override;

private:
    QByteArray m_appId;
};

} // namespace tavril
