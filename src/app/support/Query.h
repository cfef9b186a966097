#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <type_traits>
#include <utility>

namespace tavril {

// A question one object asks another and that returns a value (whether a panel is open, where the status
// item is). A command goes out as a signal; only a question is held this way. Like a connection, it takes the
// object it asks as its context: once that object is gone the question answers as one never set (`R{}`), so
// whoever holds it needs neither a guard of its own nor to be emptied by hand at quit. Main thread only.
template <typename R>
class Query {
public:
    Query() = default;
    // A question with no object behind it (a free function, a test's lambda): asked for as long as it is
    // held.
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Query> &&
                                                      std::is_invocable_r_v<R, F&>>>
    Query(F ask)
        : m_ask(std::move(ask)) {}
    // Asked only while the context lives.
    template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<R, F&>>>
    Query(const QObject* context, F ask)
        : m_context(context)
        , m_bound(true)
        , m_ask(std::move(ask)) {}
    // A const member function of the object asked, as `connect` takes a slot.
    template <typename T, typename Answer>
    Query(const T* object, Answer (T::*method)() const)
        : Query(object, [object, method] { return R((object->*method)()); }) {}

    R operator()() const {
        if (!m_ask || (m_bound && !m_context)) {
            return R{};
        }
        return m_ask();
    }

private:
    QPointer<const QObject> m_context;
    bool m_bound = false;
    std::function<R()> m_ask;
};

} // namespace tavril
