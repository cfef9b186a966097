#pragma once

#include "models/TaskRef.h"
#include "models/TimeEntry.h"

#include <QByteArrayView>
#include <QList>

#include <optional>

namespace tavril {

// Reads the text of "entries.json" straight into entries, without building a JSON document first: the store
// is rebuilt from a file of tens of thousands of entries at every launch. It accepts what
// EntryFormat::fromJson accepts for an entry over a parsed array, with strict RFC 8259 syntax (no raw control
// characters in strings, no unknown escapes, no lone surrogates, no "1." numbers), and shares the texts that
// repeat from entry to entry (task names, locations, environment ids) instead of copying them. None when the
// text is not such an array or any entry cannot be read.
std::optional<QList<TimeEntry>> decodeEntriesFile(QByteArrayView text);

// Reads a stored list of tasks ("local-tasks.json", the task caches) the same way: exactly what
// EntryFormat::fromJson accepts for a task over a parsed array, none when the text is not such an array or
// any element is not a readable task.
std::optional<QList<TaskRef>> decodeTaskListFile(QByteArrayView text);

// What a syntactically valid "entries.json" holds, entry by entry.
struct EntriesFileContent {
    // The entries that could be read, in file order.
    QList<TimeEntry> entries;
    // For each read entry, its text in the file when that is exactly what the stored form writes for it
    // (views into the text that was read); empty where a save must encode it again.
    QList<QByteArrayView> storedTexts;
    // Elements of the array that are not a readable entry.
    qsizetype unreadable = 0;
};

// Reads the same syntax as decodeEntriesFile, but an entry that cannot be read is counted and skipped
// instead of spoiling the whole file. None when the text is not a JSON array.
// A large text is cut into pieces decoded on several threads at once (at most six); the result is always
// the one a single pass gives.
std::optional<EntriesFileContent> readEntriesFile(QByteArrayView text);
// The same in at most `pieces` pieces, one thread each (1: on the calling thread only).
std::optional<EntriesFileContent> readEntriesFile(QByteArrayView text, int pieces);

// The last elements of an "entries.json" read from the file's end alone (`tail`: its last bytes, which must
// end with the array's closing bracket): every complete element after the first place in it where elements
// decode, as readEntriesFile would, up to the end. None when no such place is found, when an element there
// cannot be read, or when what follows the bracket is not space. What lies before the place is not looked at:
// the caller judges what the entries found can tell.
std::optional<EntriesFileContent> readEntriesFileTail(QByteArrayView tail);

} // namespace tavril
