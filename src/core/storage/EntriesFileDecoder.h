#pragma once

#include "models/TimeEntry.h"

#include <QByteArrayView>
#include <QList>

#include <optional>

namespace tavril {

// Reads the text of "entries.json" straight into entries, without building a JSON document first: the store
// is rebuilt from a file of tens of thousands of entries at every launch. It accepts what TimeEntry::fromJson
// accepts over a parsed array, with strict RFC 8259 syntax (no raw control characters in strings, no unknown
// escapes, no lone surrogates, no "1." numbers), and shares the texts that repeat from entry to entry (task
// names, locations, environment ids) instead of copying them. None when the text is not such an array or any
// entry cannot be read.
std::optional<QList<TimeEntry>> decodeEntriesFile(QByteArrayView text);

} // namespace tavril
