#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace tavril {

// Secret texts (the ClickUp tokens), one per key, kept in the system's keyring and nowhere else: no
// implementation may fall back to a plain file.
//
// Every call is asynchronous: the keyring may be slow, or wait for the user at its own unlock prompt, and the
// program goes on meanwhile. Calls are made and answered on the main thread. A caller that may be gone when
// the answer comes checks for that itself after awaiting; the keychain must outlive the calls it answers.
class Keychain {
public:
    enum class Outcome {
        done,
        // The keyring is locked and stayed so: the user refused its unlock prompt, or it could not be shown.
        // Nothing was read, written or deleted.
        locked,
        // The keyring cannot be reached or refused for another reason; nothing was read, written or deleted.
        failed,
    };

    struct Read {
        // The stored text; none when there is none, and whenever the outcome is not `done`.
        std::optional<QString> value;
        Outcome outcome = Outcome::done;
    };

    virtual ~Keychain() = default;

    // The text stored under the key. When the keyring is locked, its unlock prompt is asked for first.
    virtual QCoro::Task<Read> read(QString key) = 0;

    // The text stored under the key, never asking the user: an item behind a locked keyring answers `locked`
    // at once, with no unlock prompt. For what no user action asked for (showing a view, reading the rest of
    // the tokens once the user refused the prompt): one action asks the user at most once. A keyring that
    // cannot tell without asking answers as read() does.
    virtual QCoro::Task<Read> readWithoutPrompt(QString key) { return read(std::move(key)); }

    // Stores the text under the key, replacing any earlier one in a single step, so a failed write leaves the
    // earlier text in place. None or the empty text deletes the key; deleting a key that is not there is
    // `done`. When the keyring is locked, its unlock prompt is asked for first.
    virtual QCoro::Task<Outcome> write(std::optional<QString> value, QString key) = 0;

    QCoro::Task<Outcome> remove(QString key) { return write(std::nullopt, std::move(key)); }

    // What the user is told when the keyring did not do what was asked.
    static QString lockedText() { return QStringLiteral("El llavero del sistema está bloqueado."); }
};

} // namespace tavril
