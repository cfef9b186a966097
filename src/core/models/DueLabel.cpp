#include "models/DueLabel.h"

#include <QHash>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace tavril {

namespace {

// Localised dates from a skeleton ("EEEd", "dMMM", "Hmm"): the locale decides the order of the fields,
// the separators and leading zeros. Qt can only format fixed patterns or its own short and long forms,
// so the pattern comes from ICU's DateTimePatternGenerator, the same CLDR data Qt's locales are built
// on; a fixed table of Spanish patterns would be wrong for every other locale the calendar may carry.
//
// The calendar's zone is applied by Qt (its zone data is what the rest of the program splits days by):
// the instant is turned into local wall-clock fields first, and ICU formats those as if in GMT.
class SkeletonFormatter {
public:
    static QString format(const QDateTime& instant, const QTimeZone& zone, const QLocale& locale,
                          const char* skeleton) {
        const QDateTime local = instant.toTimeZone(zone);
        const QDateTime wallClock(local.date(), local.time(), QTimeZone::utc());
        icu::SimpleDateFormat* formatter = formatterFor(locale, skeleton);
        if (!formatter) {
            return {};
        }
        icu::UnicodeString out;
        formatter->format(static_cast<UDate>(wallClock.toMSecsSinceEpoch()), out);
        return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
    }

private:
    // Building a generator loads locale data; the panel labels many tasks per render, so formatters are
    // kept per thread (ICU formatters are not safe to share between threads).
    static icu::SimpleDateFormat* formatterFor(const QLocale& locale, const char* skeleton) {
        thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formatters;
        const QString key = locale.name() + u'|' + QLatin1String(skeleton);
        if (const auto found = formatters.constFind(key); found != formatters.cend()) {
            return found->get();
        }
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale icuLocale(locale.name().toLatin1().constData());
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        std::shared_ptr<icu::SimpleDateFormat> formatter;
        if (U_SUCCESS(status) && generator) {
            const icu::UnicodeString pattern =
                generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
            if (U_SUCCESS(status)) {
                formatter = std::make_shared<icu::SimpleDateFormat>(pattern, icuLocale, status);
                if (U_SUCCESS(status)) {
                    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"GMT")));
                } else {
                    formatter.reset();
                }
            }
        }
        formatters.insert(key, formatter);
        return formatter.get();
    }
};

QString withoutFullStops(QString text) {
    text.remove(u'.');
    return text;
}

// The first letter of every blank-separated word upper case, the rest lower case: "mié 4" → "Mié 4".
QString capitalised(const QString& text) {
    QString result;
    result.reserve(text.size());
    bool wordStart = true;
    for (const char32_t c : text.toUcs4()) {
        const bool blank = QChar::isSpace(c);
        const char32_t mapped = blank ? c : wordStart ? QChar::toTitleCase(c) : QChar::toLower(c);
        result += QStringView(QChar::fromUcs4(mapped));
        wordStart = blank;
    }
    return result;
}

} // namespace

std::optional<DueLabel::Urgency> DueLabel::urgencyFromRawValue(int value) {
    if (value < 0 || value > 4) {
        return std::nullopt;
    }
    return static_cast<Urgency>(value);
}

std::optional<DueLabel> DueLabel::make(const TaskRef& task, const QDateTime& now, const Calendar& calendar) {
    if (!task.dueDate) {
        return std::nullopt;
    }
    const QDateTime& due = *task.dueDate;
    const bool timed = task.dueHasTime.value_or(false);
    const QDate today = calendar.dateOf(now);
    const QDate dueDay = calendar.dateOf(due);
    const qint64 days = today.isValid() && dueDay.isValid() ? today.daysTo(dueDay) : 0;

    if (days < 0 || (timed && due < now)) {
        return DueLabel{QStringLiteral("Vencida"), Urgency::Overdue};
    }
    if (days == 1) {
        return DueLabel{QStringLiteral("Mañana"), Urgency::Tomorrow};
    }
    if (days == 0) {
        if (!timed) {
            return DueLabel{QStringLiteral("Hoy"), Urgency::Today};
        }
        // The time follows the user's own locale when the calendar has none.
        const QLocale timeLocale = calendar.locale.value_or(QLocale());
        return DueLabel{QStringLiteral("Hoy ") +
                            SkeletonFormatter::format(due, calendar.timeZone, timeLocale, "Hmm"),
                        Urgency::Today};
    }
    // Weekday and month names are Spanish unless the calendar says otherwise.
    const QLocale dateLocale = calendar.locale.value_or(QLocale(QLocale::Spanish, QLocale::Spain));
    if (days <= 6) {
        const QString text = SkeletonFormatter::format(due, calendar.timeZone, dateLocale, "EEEd");
        return DueLabel{capitalised(withoutFullStops(text)), Urgency::ThisWeek};
    }
    const char* skeleton = dueDay.year() == today.year() ? "dMMM" : "dMMMyy";
    return DueLabel{withoutFullStops(SkeletonFormatter::format(due, calendar.timeZone, dateLocale, skeleton)),
                    Urgency::Later};
}

} // namespace tavril
