#pragma once

#include <QDateTime>

namespace tavril {

// A span of time between two instants (start included, end excluded where it matters), in UTC.
struct DateInterval {
    QDateTime start;
    QDateTime end;

    bool operator==(const DateInterval&) const = default;
};

} // namespace tavril
