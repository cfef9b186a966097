#pragma once

#include "support/Keychain.h"

#include <QMap>

#include <coroutine>
#include <memory>
#include <vector>

namespace tavril {

// A keyring that lives only in memory, for tests that must never reach the real one. It can be
// told to fail, to be locked (with an unlock prompt the user accepts or refuses), and to hold its answers
// until released, as a slow keyring or one waiting at its prompt would.
class InMemoryKeychain final : public Keychain {
    // Suspends a call while answers are held.
    struct Held {
        InMemoryKeychain* keychain;
        bool await_ready() const noexcept { return !keychain->m_holding; }
        void await_suspend(std::coroutine_handle<> call) { keychain->m_waiting.push_back(call); }
        void await_resume() const noexcept {}
    };

public:
    InMemoryKeychain() = default;
    InMemoryKeychain(const InMemoryKeychain&) = delete;
    InMemoryKeychain& operator=(const InMemoryKeychain&) = delete;
    // Held calls are answered first.
    ~InMemoryKeychain() override { release(); }

    QCoro::Task<Read> read(QString key) override {
        ++m_calls;
        co_await Held{this};
        const Outcome outcome = access();
        if (outcome != Outcome::done) {
            co_return Read{.value = std::nullopt, .outcome = outcome};
        }
        co_return Read{.value = get(key), .outcome = Outcome::done};
    }

    QCoro::Task<Read> readWithoutPrompt(QString key) override {
        ++m_calls;
        co_await Held{this};
        if (m_failing || m_locked) {
            co_return Read{.value = std::nullopt, .outcome = m_failing ? Outcome::failed : Outcome::locked};
        }
        co_return Read{.value = get(key), .outcome = Outcome::done};
    }

    QCoro::Task<Outcome> write(std::optional<QString> value, QString key) override {
        ++m_calls;
        co_await Held{this};
        const Outcome outcome = access();
        if (outcome == Outcome::done) {
            set(value, key);
        }
        co_return outcome;
    }

    // The stored text, at once and whatever the keyring's state: for tests to look inside.
    std::optional<QString> get(const QString& key) const {
        const auto it = m_items.constFind(key);
        return it == m_items.constEnd() ? std::nullopt : std::optional<QString>(it.value());
    }
    // Stores (none or empty: deletes) at once, whatever the keyring's state; true, for tests' assertions.
    bool set(const std::optional<QString>& value, const QString& key) {
        if (!value || value->isEmpty()) {
            m_items.remove(key);
        } else {
            m_items.insert(key, *value);
        }
        return true;
    }
    const QMap<QString, QString>& items() const { return m_items; }

    // While failing, calls answer `failed` and change nothing.
    void setFailing(bool failing) { m_failing = failing; }
    // While locked, every call asks the unlock prompt; an accepted prompt unlocks for good, a refused one
    // answers `locked` and changes nothing.
    void setLocked(bool locked, bool promptAccepted = false) {
        m_locked = locked;
        m_promptAccepted = promptAccepted;
    }
    bool isLocked() const { return m_locked; }
    int prompts() const { return m_prompts; }
    // Calls made so far, answered or not.
    int calls() const { return m_calls; }

    // While holding, calls wait until release(); they are then answered in the order they were made.
    void hold() { m_holding = true; }
    void release() {
        m_holding = false;
        // A resumed call may make another one; those are answered at once.
        std::vector<std::coroutine_handle<>> waiting;
        waiting.swap(m_waiting);
        for (const std::coroutine_handle<> call : waiting) {
            call.resume();
        }
    }
    int waiting() const { return static_cast<int>(m_waiting.size()); }

private:
    Outcome access() {
        if (m_failing) {
            return Outcome::failed;
        }
        if (m_locked) {
            ++m_prompts;
            if (!m_promptAccepted) {
                return Outcome::locked;
            }
            m_locked = false;
        }
        return Outcome::done;
    }

    QMap<QString, QString> m_items;
    bool m_failing = false;
    bool m_locked = false;
    bool m_promptAccepted = false;
    int m_prompts = 0;
    int m_calls = 0;
    bool m_holding = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

} // namespace tavril
