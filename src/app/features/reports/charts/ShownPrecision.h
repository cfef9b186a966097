#pragma once

#include <cmath>

namespace tavril {

// A duration as the reports window reads it out: whole seconds under a minute ("45 s"), whole minutes
// from there on ("2 h 05 min"). The charts draw their sectors and bars from these values, so a running
// timer changes a drawing when it changes a figure beside it (once a minute), not every second; a second
// is far below a pixel of any of them.
inline double atShownPrecision(double seconds) {
    if (!(seconds > 0)) {
        return 0;
    }
    return seconds < 60 ? std::floor(seconds) : std::floor(seconds / 60) * 60;
}

} // namespace tavril
