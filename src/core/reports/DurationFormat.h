#pragma once

#include <QString>

namespace tavril::DurationFormat {

// The three texts in which durations and shares are shown everywhere: the status item, the panel, the
// reminder bubble, the reports and the CSV export. Fractions of a second are dropped, never rounded up, so
// a running clock never shows a second that has not passed yet; negative or NaN durations read as 0.

// "1:05:07" with seconds, "1:05" without; hours are neither padded nor wrapped at 24.
QString clock(double seconds, bool withSeconds);

// "45 s", "59 min", "2 h", "2 h 05 min". (`short` is a C++ keyword, hence the name.)
QString shortText(double seconds);

// A fraction (1 = 100 %) as a whole percentage, halves away from zero; a share that is not zero but
// would round to it reads "<1%".
QString percent(double fraction);

} // namespace tavril::DurationFormat
