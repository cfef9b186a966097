#include "reports/Report.h"

#include <charconv>

namespace tavril {

QString DayBucket::id() const {
    const double secondsSince1970 = static_cast<double>(day.toMSecsSinceEpoch()) / 1000.0;
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, secondsSince1970);
    QString text = error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QStringLiteral("0");
    // The shortest form of a whole number has no decimals; the id always shows them ("86400.0").
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i')) {
        text += QStringLiteral(".0");
    }
    return text + u'-' + clientKey;
}

} // namespace tavril
