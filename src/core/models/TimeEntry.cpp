/*
 * Translates entry origins to and from their stored text through one shared table, and measures an
 * entry's length with the caller's `now` standing in for an absent end.
 */
#include "models/TimeEntry.h"

#include <algorithm>

namespace tavril {
namespace {

double secondsBetween(const QDateTime& from, const QDateTime& to) {
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

} // namespace

QString rawValue(EntryOrigin origin) {
    // Made once: CSV export asks for one per entry.
    static const std::array<QString, entryOriginNames.size()> texts = [] {
        std::array<QString, entryOriginNames.size()> made;
        for (std::size_t i = 0; i < made.size(); ++i) {
            const std::string_view name = entryOriginNames[i].first;
            made[i] = QString::fromLatin1(name.data(), qsizetype(name.size()));
        }
        return made;
    }();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (entryOriginNames[i].second == origin) {
            return texts[i];
        }
    }
    return {};
}

std::optional<EntryOrigin> entryOriginFromRawValue(QStringView text) {
    for (const auto& [name, origin] : entryOriginNames) {
        if (text == QLatin1String(name.data(), qsizetype(name.size()))) {
            return origin;
        }
    }
    return std::nullopt;
}

double TimeEntry::duration(const QDateTime& now) const {
    return std::max(0.0, secondsBetween(start, end.value_or(now)));
}

double TimeEntry::seconds(const DateInterval& interval, const QDateTime& now) const {
    // The overlap runs from the later start to the earlier end: 9:00 to 11:00 against an interval
    // of 10:00 to 12:00 gives 3600, and no overlap gives a negative span, cut to 0.
    const QDateTime& lo = std::max(interval.start, start);
    // A copy, unlike `lo`: value_or returns a temporary, which a reference would outlive.
    const QDateTime hi = std::min(interval.end, end.value_or(now));
    return std::max(0.0, secondsBetween(lo, hi));
}

} // namespace tavril
