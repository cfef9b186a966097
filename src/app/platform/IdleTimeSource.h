#pragma once

#include <optional>

namespace tavril {

// Tells how long the user has left keyboard and mouse alone, for the whole desktop session (not only our
// own windows). Read on the main thread.
class IdleTimeSource {
public:
    virtual ~IdleTimeSource() = default;

    // Seconds since the user's last input, or nothing when this source cannot tell (no X server, no such
    // service on the bus…).
    virtual std::optional<double> read() = 0;

    // What the reminder check goes by: when nothing can tell, the user counts as present (0 s).
    double secondsSinceLastInput() { return read().value_or(0.0); }
};

} // namespace tavril
