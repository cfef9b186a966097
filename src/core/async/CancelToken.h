#pragma once

#include <QObject>

#include <memory>

namespace tavril {

// Emits cancelled() once, when its token is cancelled. Network work connects its reply's abort() to it, so
// a cancelled operation stops at once instead of waiting for its answer.
class CancelNotifier final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void cancelled();
};

// A shared cancellation flag. Copies share one state; a default-made token has no state and can never be
// cancelled, so passing `{}` means "not cancellable". Everything happens on one thread.
class CancelToken {
public:
    CancelToken() = default;

    // A fresh token that only cancel() on it (or a linked parent) cancels.
    static CancelToken create();

    // A fresh token that is cancelled whenever this one is (at once when this one already is), and can also
    // be cancelled on its own without touching this one.
    CancelToken linked() const;

    void cancel() const;
    bool isCancelled() const { return m_state && m_state->cancelled; }
    bool canBeCancelled() const { return m_state != nullptr; }

    // Emits cancelled() when the token is cancelled; null for a token that can never be cancelled.
    CancelNotifier* notifier() const { return m_state ? &m_state->notifier : nullptr; }

private:
    struct State {
        bool cancelled = false;
        CancelNotifier notifier;
    };
    std::shared_ptr<State> m_state;
};

} // namespace tavril
