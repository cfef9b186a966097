#include "reports/Report.h"

#include <charconv>

namespace tavril {

QString DayBucket::id() const {
    const double secondsSince1970 = static_cast<double>(day.toMSecsSinceEpoch()) / 1000.0;
    char buffer[400];
    // The shortest digits that read back the same, always positional: the plain shortest form switches to
    // an exponent for round numbers ("1.728e+09").
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, secondsSince1970, std::chars_format::fixed);
    QString text = error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QStringLiteral("0");
    // A whole number has no decimals in that form; the id always shows them ("86400.0").
    if (!text.contains(u'.')) {
        text += QStringLiteral(".0");
    }
    return text + u'-' + clientKey;
}

} // namespace tavril
