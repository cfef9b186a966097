/*
 * Pins down what an entry store answers about its list, using in-memory stores filled by hand. The
 * two queries, which entries overlap an interval and which one is running, are tried at their
 * exact boundaries. The last test then follows one store through removals and upserts, where order
 * matters: the list stays as given until an upsert sorts it, so its steps can't be rearranged.
 */
#include "storage/EntryStore.h"
#include "QtPrinters.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

TEST(EntryStoreTest, OverlappingEntriesExcludeTouchingOnes) {
    struct Case {
        const char* what;
        TimeEntry entry;
        // Stands in for the end of a running entry: from 9:30 with now at 10:00 it merely touches
        // the interval, one second later it overlaps.
        QDateTime now;
        bool overlaps;
    };
    const DateInterval interval{utcAt(10), utcAt(11)};
    const Case cases[] = {
        {"ends at the interval's start", makeEntry(1, utcAt(9), utcAt(10)), utcAt(23), false},
        {"ends a second into it", makeEntry(1, utcAt(9), utcAt(10, 0, 1)), utcAt(23), true},
        {"starts at the interval's end", makeEntry(1, utcAt(11), utcAt(12)), utcAt(23), false},
        {"covers it whole", makeEntry(1, utcAt(9), utcAt(12)), utcAt(23), true},
        {"running, now after the start", makeEntry(1, utcAt(9, 30)), utcAt(10, 0, 1), true},
        {"running, now exactly at the start", makeEntry(1, utcAt(9, 30)), utcAt(10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InMemoryEntryStore store({c.entry});
        const QList<TimeEntry> found = store.entriesOverlapping(interval, c.now);
        EXPECT_EQ(found.size(), c.overlaps ? 1 : 0);
        if (c.overlaps) {
            EXPECT_EQ(found[0], c.entry); // whole, not cut to the interval
        }
    }
    // Entry 1 ends at nine and drops out; the other two come back as listed, 3 before 2, although
    // 2 starts earlier.
    const InMemoryEntryStore several({makeEntry(3, utcAt(10, 30), utcAt(10, 40)),
                                      makeEntry(1, utcAt(8), utcAt(9)),
                                      makeEntry(2, utcAt(9), utcAt(10, 10))});
    const QList<TimeEntry> found = several.entriesOverlapping(interval, utcAt(23));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, entryUuid(3)); // store order
    EXPECT_EQ(found[1].id, entryUuid(2));
}

TEST(EntryStoreTest, RunningEntryIsTheLastOneWithoutEnd) {
    EXPECT_EQ(InMemoryEntryStore().runningEntry(), std::nullopt);
    EXPECT_EQ(InMemoryEntryStore({makeEntry(1, utcAt(9), utcAt(10))}).runningEntry(), std::nullopt);
    const InMemoryEntryStore store(
        {makeEntry(1, utcAt(9)), makeEntry(2, utcAt(10)), makeEntry(3, utcAt(11), utcAt(12))});
    // Entry 3 starts later but has ended, so the later of the two open ones wins.
    EXPECT_EQ(store.runningEntry()->id, entryUuid(2));
}

TEST(InMemoryEntryStoreTest, KeepsTheGivenOrderUntilTheFirstUpsertSortsIt) {
    InMemoryEntryStore store({makeEntry(2, utcAt(10)), makeEntry(1, utcAt(9), utcAt(9, 30)),
                              makeEntry(3, utcAt(10), utcAt(10, 5))});
    EXPECT_EQ(store.entries()[0].id, entryUuid(2));
    // Removing an id the store doesn't hold still succeeds, and leaves the list unsorted.
    EXPECT_TRUE(store.remove(entryUuid(9)));
    EXPECT_EQ(store.entries()[0].id, entryUuid(2));

    EXPECT_TRUE(store.upsert(makeEntry(4, utcAt(10))));
    QList<QUuid> order;
    for (const TimeEntry& entry : store.entries()) {
        order << entry.id;
    }
    // Entry 1 starts at nine and leads; the other three share ten o'clock and follow as 2, 3, 4.
    EXPECT_EQ(order, (QList<QUuid>{entryUuid(1), entryUuid(2), entryUuid(3), entryUuid(4)}));

    // An id already held is replaced, not added: the count stays at four and entry 2 keeps index 1
    // with its new end.
    EXPECT_TRUE(store.upsert(makeEntry(2, utcAt(10), utcAt(11))));
    EXPECT_EQ(store.entries().size(), 4);
    EXPECT_EQ(store.entries()[1].end, utcAt(11));
    EXPECT_TRUE(store.remove(entryUuid(2)));
    EXPECT_EQ(store.entries().size(), 3);
}
