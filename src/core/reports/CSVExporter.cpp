#include "reports/CSVExporter.h"

#include "reports/DurationFormat.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>
#include <vector>

namespace tavril::CSVExporter {

namespace {

// The zone's offset from UTC at an instant, remembered together with the span between the zone's
// transitions around it: an export of a year of entries meets a handful of offsets, and asking the zone
// for each of thousands of instants would dominate the export.
class ZoneOffsets {
public:
    explicit ZoneOffsets(const QTimeZone& zone)
        : m_zone(zone) {}

    qint64 offsetMsecs(qint64 instant) {
        if (m_valid && m_from <= instant && instant < m_until) {
            return m_offset;
        }
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(instant, QTimeZone::utc());
        m_offset = qint64(m_zone.offsetFromUtc(at)) * 1000;
        m_from = std::numeric_limits<qint64>::min();
        m_until = std::numeric_limits<qint64>::max();
        if (m_zone.hasTransitions()) {
            // previousTransition() looks strictly before its argument, so step just past the instant to
            // include a transition that happens exactly at it.
            const auto previous = m_zone.previousTransition(at.addMSecs(1));
            const auto next = m_zone.nextTransition(at);
            if (previous.atUtc.isValid()) {
                m_from = previous.atUtc.toMSecsSinceEpoch();
            }
            if (next.atUtc.isValid()) {
                m_until = next.atUtc.toMSecsSinceEpoch();
            }
            // Without a consistent window, remember nothing rather than something wrong.
            m_valid = m_from <= instant && instant < m_until;
        } else {
            m_valid = true;
        }
        return m_offset;
    }

private:
    const QTimeZone& m_zone;
    bool m_valid = false;
    qint64 m_from = 0;
    qint64 m_until = 0;
    qint64 m_offset = 0;
};

// Digits written straight into the text: an export formats a dozen numbers per entry.
void appendPadded(QString& out, qint64 value, int width) {
    if (value < 0) {
        out += u'-';
        value = -value;
    }
    char16_t digits[24];
    int count = 0;
    do {
        digits[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 24);
    for (int pad = count; pad < width; ++pad) {
        out += u'0';
    }
    while (count > 0) {
        out += QChar(digits[--count]);
    }
}

// d / 3600 with two decimals, rounded to nearest from the exact binary value as printf's "%.2f" does, and
// a decimal comma.
void appendHours(QString& out, double seconds) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, seconds / 3600.0, std::chars_format::fixed, 2);
    if (error != std::errc()) {
        out += QStringLiteral("0,00");
        return;
    }
    for (const char* c = buffer; c != end; ++c) {
        out += QChar(*c == '.' ? u',' : char16_t(*c));
    }
}

constexpr qint64 msecsPerDay = 86'400'000;

qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The fixed patterns "yyyy-MM-dd" and "HH:mm:ss" on the Gregorian calendar with ASCII digits, fractions of
// a second dropped, in the export's zone.
struct LocalTime {
    QDate date;
    qint64 msecsOfDay;
};

LocalTime localTime(qint64 instant, ZoneOffsets& offsets) {
    const qint64 local = instant + offsets.offsetMsecs(instant);
    const qint64 day = floorDiv(local, msecsPerDay);
    return {QDate::fromJulianDay(QDate(1970, 1, 1).toJulianDay() + day), local - day * msecsPerDay};
}

void appendDate(QString& out, QDate date) {
    appendPadded(out, date.year(), 4);
    out += u'-';
    appendPadded(out, date.month(), 2);
    out += u'-';
    appendPadded(out, date.day(), 2);
}

void appendTime(QString& out, qint64 msecsOfDay) {
    const qint64 seconds = msecsOfDay / 1000;
    appendPadded(out, seconds / 3600, 2);
    out += u':';
    appendPadded(out, seconds % 3600 / 60, 2);
    out += u':';
    appendPadded(out, seconds % 60, 2);
}

// A field holding a separator, a quote or a line break goes in quotes with its quotes doubled. A carriage
// return counts as a line break too: spreadsheet programs end a row at a bare one, which would cut the
// line apart.
void appendField(QString& out, QStringView field) {
    const bool quoted = std::any_of(field.begin(), field.end(), [](QChar c) {
        return c == u';' || c == u'"' || c == u'\n' || c == u'\r';
    });
    if (!quoted) {
        out += field;
        return;
    }
    out += u'"';
    for (const QChar c : field) {
        if (c == u'"') {
            out += u'"';
        }
        out += c;
    }
    out += u'"';
}

} // namespace

QString csv(const QList<TimeEntry>& entries, ClientLevel level, const QDateTime& now,
            const QTimeZone& timeZone) {
    std::vector<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return entries.at(a).start < entries.at(b).start; });

    ZoneOffsets offsets(timeZone);
    QString out;
    out.reserve(header.size() + 1 + entries.size() * 160);
    out += header;
    out += u'\n';

    const auto textOrEmpty = [](const std::optional<QString>& text) {
        return text ? QStringView(*text) : QStringView();
    };
    for (const qsizetype index : order) {
        const TimeEntry& entry = entries.at(index);
        const double seconds = entry.duration(now);

        const LocalTime start = localTime(entry.start.toMSecsSinceEpoch(), offsets);
        appendDate(out, start.date);
        out += u';';
        appendTime(out, start.msecsOfDay);
        out += u';';
        if (entry.end) {
            appendTime(out, localTime(entry.end->toMSecsSinceEpoch(), offsets).msecsOfDay);
        }
        out += u';';
        out += DurationFormat::clock(seconds, true);
        out += u';';
        appendHours(out, seconds);
        out += u';';
        const TaskLocation& location = entry.task.location;
        appendField(out, location.clientName(level));
        out += u';';
        appendField(out, textOrEmpty(location.spaceName));
        out += u';';
        appendField(out, textOrEmpty(location.folderName));
        out += u';';
        appendField(out, textOrEmpty(location.listName));
        out += u';';
        appendField(out, entry.task.name);
        out += u';';
        appendField(out, entry.task.id);
        out += u';';
        appendField(out, rawValue(entry.origin));
        out += u';';
        appendField(out, textOrEmpty(entry.note));
        out += u'\n';
    }
    return out;
}

} // namespace tavril::CSVExporter
