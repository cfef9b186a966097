#pragma once

#include "support/Keychain.h"

#include <QMap>

namespace tavril {

// A keyring that lives only in memory, for tests and for code that must never reach the real one. It can
// be told to fail, to play a locked or missing keyring.
class InMemoryKeychain final : public Keychain {
public:
    std::optional<QString> get(const QString& key) override {
        if (m_failing) {
            return std::nullopt;
        }
        const auto it = m_items.constFind(key);
        if (it == m_items.constEnd()) {
            return std::nullopt;
        }
        return it.value();
    }

    bool set(const std::optional<QString>& value, const QString& key) override {
        if (m_failing) {
            return false;
        }
        if (!value || value->isEmpty()) {
            m_items.remove(key);
        } else {
            m_items.insert(key, *value);
        }
        return true;
    }

    // While failing, reads give none and writes change nothing and answer false.
    void setFailing(bool failing) { m_failing = failing; }
    const QMap<QString, QString>& items() const { return m_items; }

private:
    QMap<QString, QString> m_items;
    bool m_failing = false;
};

} // namespace tavril
