#include "reports/DurationFormat.h"

#include <algorithm>
#include <cmath>

namespace tavril::DurationFormat {

namespace {

// Whole seconds of a duration. Infinity is clamped rather than trusted, so a broken clock can never make
// the conversion to an integer undefined.
qint64 wholeSeconds(double seconds) {
    if (!(seconds > 0)) { // also NaN
        return 0;
    }
    constexpr double limit = 1e15; // about 31 million years
    return static_cast<qint64>(std::floor(std::min(seconds, limit)));
}

// Minutes and seconds, 0 to 59.
QString twoDigits(qint64 value) {
    const char16_t digits[2] = {char16_t(u'0' + value / 10), char16_t(u'0' + value % 10)};
    return QString(reinterpret_cast<const QChar*>(digits), 2);
}

} // namespace

QString clock(double seconds, bool withSeconds) {
    const qint64 s = wholeSeconds(seconds);
    QString text = QString::number(s / 3600) + u':' + twoDigits(s % 3600 / 60);
    if (withSeconds) {
        text += u':' + twoDigits(s % 60);
    }
    return text;
}

QString shortText(double seconds) {
    const qint64 s = wholeSeconds(seconds);
    if (s < 60) {
        return QString::number(s) + QStringLiteral(" s");
    }
    if (s < 3600) {
        return QString::number(s / 60) + QStringLiteral(" min");
    }
    if (s % 3600 < 60) {
        return QString::number(s / 3600) + QStringLiteral(" h");
    }
    return QString::number(s / 3600) + QStringLiteral(" h ") + twoDigits(s % 3600 / 60) +
           QStringLiteral(" min");
}

QString percent(double fraction) {
    if (!std::isfinite(fraction)) {
        return QStringLiteral("0%");
    }
    const double p = fraction * 100.0;
    if (p > 0 && p < 1) {
        return QStringLiteral("<1%");
    }
    // std::round takes halves away from zero; the clamp keeps the conversion defined for absurd inputs.
    const double rounded = std::round(std::clamp(p, -1e15, 1e15));
    return QString::number(static_cast<qint64>(rounded)) + u'%';
}

} // namespace tavril::DurationFormat
