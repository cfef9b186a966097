#pragma once

#include "platform/IdleTimeSource.h"

namespace tavril {

// An idle time set by hand, for tests of whatever asks whether the user is at the machine.
class FakeIdleTimeSource final : public IdleTimeSource {
public:
    explicit FakeIdleTimeSource(std::optional<double> seconds = 0.0)
        : seconds(seconds) {}

    std::optional<double> read() override {
        ++reads;
        return seconds;
    }

    // What the next reads answer; nothing plays a source that cannot tell.
    std::optional<double> seconds;
    int reads = 0;
};

} // namespace tavril
