#include "async/CancelToken.h"

namespace tavril {

CancelToken CancelToken::create() {
    CancelToken token;
    token.m_state = std::make_shared<State>();
    return token;
}

CancelToken CancelToken::linked() const {
    CancelToken child = create();
    if (!m_state) {
        return child;
    }
    if (m_state->cancelled) {
        child.cancel();
        return child;
    }
    // The child's state is held weakly so a long-lived parent does not keep every child alive; the
    // connection goes away with the child's notifier.
    std::weak_ptr<State> weakChild = child.m_state;
    QObject::connect(&m_state->notifier, &CancelNotifier::cancelled, &child.m_state->notifier, [weakChild] {
        if (auto state = weakChild.lock()) {
            CancelToken token;
            token.m_state = std::move(state);
            token.cancel();
        }
    });
    return child;
}

void CancelToken::cancel() const {
    if (!m_state || m_state->cancelled) {
        return;
    }
    m_state->cancelled = true;
    // Receivers may drop the last other copy of this token; keep the state alive while it emits.
    auto keep = m_state;
    emit keep->notifier.cancelled();
}

} // namespace tavril
