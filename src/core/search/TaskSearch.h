#pragma once

#include "models/TaskLocation.h"
#include "models/TaskRef.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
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

// The folded texts of one candidate list, kept for the searches that follow over it: the panel searches the
// same tasks on every keystroke, and folding them again would cost several times the matching itself. The
// list is known by the revision its owner gives with it, which must move whenever the list changes (the task
// repository's tasksRevision()); a search under another revision or client level folds the list anew and
// forgets the last one. It keeps folded copies only, never the tasks. One owner, one thread.
class Cache {
public:
    Cache();
    ~Cache();
    Cache(Cache&&) noexcept;
    Cache& operator=(Cache&&) noexcept;

private:
    friend QList<TaskRef> search(Cache& cache, quint64 revision, const QString& query,
                                 const QList<TaskRef>& candidates, ClientLevel level,
                                 const QStringList& recentIds, qsizetype limit);
    struct Folded;
    std::unique_ptr<Folded> m_folded;
};

// search() over `candidates`, whose foldings come from the cache while `revision` and `level` are those of
// its last search. The same results as search() whenever the revision follows the list.
QList<TaskRef> search(Cache& cache, quint64 revision, const QString& query, const QList<TaskRef>& candidates,
                      ClientLevel level, const QStringList& recentIds, qsizetype limit);

} // namespace tavril::TaskSearch
