#include "time/Calendar.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace std::chrono_literals;
using tavril::Calendar;

namespace {

// Points the process at another zone for the test's duration.
class ZoneOverride {
public:
    explicit ZoneOverride(const char* zone)
        : m_previous(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ZoneOverride() {
        if (m_had) {
            qputenv("TZ", m_previous);
        } else {
            qunsetenv("TZ");
        }
        ::tzset();
    }

private:
    QByteArray m_previous;
    bool m_had;
};

} // namespace

TEST(CalendarTest, TheSystemCalendarIsReadOnceAndFollowsAZoneChangeWithinHalfASecond) {
    const auto start = std::chrono::steady_clock::time_point(100000s);
    ZoneOverride madrid("Europe/Madrid");
    const Calendar first = Calendar::currentAt(start);
    EXPECT_EQ(first.timeZone.id(), QByteArray("Europe/Madrid"));

    ZoneOverride tokyo("Asia/Tokyo");
    // Within one tick the calendar read first is given again, without asking the system.
    EXPECT_EQ(Calendar::currentAt(start + 499ms), first);
    EXPECT_EQ(Calendar::currentAt(start + 500ms).timeZone.id(), QByteArray("Asia/Tokyo"));
    // A clock that went back never keeps a stale calendar for ever.
    EXPECT_EQ(Calendar::currentAt(start - 10s).timeZone.id(), QByteArray("Asia/Tokyo"));
}
