#pragma once

#include <QString>

#include <optional>

namespace tavril {

// Secret texts (the ClickUp tokens), one per key, kept in the system's keyring and nowhere else: no
// implementation may fall back to a plain file. Calls are synchronous and block the caller for the time the
// keyring takes.
class Keychain {
public:
    virtual ~Keychain() = default;

    // The stored text, or none when there is none or the keyring cannot be reached, is locked or refuses:
    // callers treat all of those alike, as "not connected".
    virtual std::optional<QString> get(const QString& key) = 0;

    // Stores the text under the key, replacing any earlier one in a single step, so a failed write leaves
    // the earlier text in place. None or the empty text deletes the key; deleting a key that is not there
    // succeeds. Answers whether the keyring now holds what was asked.
    virtual bool set(const std::optional<QString>& value, const QString& key) = 0;

    bool remove(const QString& key) { return set(std::nullopt, key); }
};

} // namespace tavril
