#pragma once

#include "models/TaskLocation.h"
#include "models/TaskRef.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavril::TaskSearch {

// The folding under which a query matches a task: case, accents and width ignored (see TextFolding).
QString normalize(const QString& text);

// The candidates in which every word of the query is found, best first, at most `limit` of them.
//
// Each word (the query is split at any Unicode white space) scores 30 when the task's name begins with it,
// 20 when a later word of the name does (after a plain space), 10 when the name holds it anywhere, and 5
// when only the client (at `level`), list or space name does; a word found nowhere drops the task. The
// recently worked tasks (`recentIds`, most recent first) gain 15, 14, … 1. Equal scores put the shorter
// name (in user-perceived characters) first, then the order given. A query without words gives the first
// `limit` candidates as they are.
// The points one task earns for a query before any recency bonus; none when a word is missing or the
// query has no words. search() ranks by exactly these points.
std::optional<int> score(const QString& query, const TaskRef& task, ClientLevel level);

QList<TaskRef> search(const QString& query, const QList<TaskRef>& candidates, ClientLevel level,
                      const QStringList& recentIds, qsizetype limit);

} // namespace tavril::TaskSearch
