#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace tavril {

// Where the current time comes from. Everything that reads the time takes a Clock, so tests can pin it.
class Clock {
public:
    virtual ~Clock() = default;
    // Always in UTC.
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

} // namespace tavril
