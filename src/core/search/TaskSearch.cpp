#include "search/TaskSearch.h"

#include "search/TextFolding.h"
#include "util/Graphemes.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tavril::TaskSearch {

namespace {

// The text TaskLocation::clientName gives, without copying it: thousands of tasks are folded at once.
const QString* clientNameOf(const TaskLocation& location, ClientLevel level) {
    const auto first = [](std::initializer_list<const OptionalText*> fields) {
        for (const auto* field : fields) {
            if (*field) {
                return &**field;
            }
        }
        return &TaskLocation::unassignedName;
    };
    switch (level) {
    case ClientLevel::space:
        return first({&location.spaceName});
    case ClientLevel::folder:
        return first({&location.folderName, &location.listName, &location.spaceName});
    case ClientLevel::list:
        return first({&location.listName, &location.folderName});
    }
    return &TaskLocation::unassignedName;
}

// The folded name and folded context of a task, as the search compares them.
struct FoldedView {
    QStringView name;
    // Client name (at the level), list name and space name joined by single spaces, then folded.
    QStringView context;
};

// The folded texts of a list of tasks, one after another in a single buffer, so that folding a fresh list
// allocates nothing per task and a search walks one block of memory in order.
class FoldedList {
public:
    void clear() {
        m_text.clear();
        m_spans.clear();
    }
    void reserve(qsizetype tasks) {
        m_spans.reserve(size_t(tasks));
        m_text.reserve(size_t(tasks) * 64);
    }
    qsizetype size() const { return qsizetype(m_spans.size()); }

    // Valid until the next change.
    FoldedView at(qsizetype i) const {
        const Span& span = m_spans[size_t(i)];
        const QStringView all(m_text.data() + span.start, span.length);
        return {all.first(span.nameLength), all.sliced(span.nameLength)};
    }

    // Folds a task at the end: fold(name) + fold(context), exactly as TaskSearch::normalize folds them.
    void append(const TaskRef& task, ClientLevel level, std::u16string& scratch) {
        const qsizetype start = qsizetype(m_text.size());
        TextFolding::appendFolded(task.name, m_text);
        const qsizetype nameLength = qsizetype(m_text.size()) - start;
        const TaskLocation& location = task.location;
        scratch.clear();
        const auto join = [&](const QString* text) {
            if (text) {
                scratch.append(reinterpret_cast<const char16_t*>(text->constData()), size_t(text->size()));
            }
        };
        join(clientNameOf(location, level));
        scratch.push_back(u' ');
        join(location.listName ? &*location.listName : nullptr);
        scratch.push_back(u' ');
        join(location.spaceName ? &*location.spaceName : nullptr);
        TextFolding::appendFolded(scratch, m_text);
        m_spans.push_back({start, nameLength, qsizetype(m_text.size()) - start});
    }

private:
    struct Span {
        qsizetype start;
        qsizetype nameLength;
        qsizetype length;
    };
    std::u16string m_text;
    std::vector<Span> m_spans;
};

// One token, searched for in thousands of short texts per keystroke: a Boyer-Moore-Horspool search that
// skips ahead by up to the token's length, with the skip table built once per token. Characters share
// table slots by their low byte, which can only shorten a skip, never make one unsafe. It finds exactly
// what QString::indexOf finds (code unit for code unit), only faster on these texts.
class Token {
public:
    explicit Token(const QString& text)
        : m_text(text) {
        const qsizetype m = m_text.size();
        const auto longest = static_cast<std::uint16_t>(std::min<qsizetype>(m, 0xffff));
        m_skip.fill(longest);
        for (qsizetype i = 0; i + 1 < m; ++i) {
            m_skip[m_text.at(i).unicode() & 0xff] =
                static_cast<std::uint16_t>(std::min<qsizetype>(m - 1 - i, 0xffff));
        }
    }

    // The first position at or after `from` where the token occurs in `text`, or -1.
    qsizetype indexIn(QStringView text, qsizetype from = 0) const {
        const qsizetype m = m_text.size();
        const qsizetype n = text.size();
        const char16_t* hay = text.utf16();
        const auto* needle = reinterpret_cast<const char16_t*>(m_text.constData());
        const char16_t last = needle[m - 1];
        for (qsizetype at = from; at + m <= n;) {
            const char16_t c = hay[at + m - 1];
            if (c == last && std::equal(needle, needle + m - 1, hay + at)) {
                return at;
            }
            at += m_skip[c & 0xff];
        }
        return -1;
    }

    bool isIn(QStringView text) const { return indexIn(text) >= 0; }

private:
    QString m_text; // never empty: tokens are pieces between white space
    std::array<std::uint16_t, 256> m_skip;
};

std::vector<Token> tokensOf(const QString& query) {
    std::vector<Token> tokens;
    for (const QString& piece : TextFolding::splitAtWhiteSpace(normalize(query))) {
        tokens.emplace_back(piece);
    }
    return tokens;
}

// Points of one token against a folded name: 30 at the start, 20 at the start of a later word (after a
// plain space), 10 anywhere else, 0 when absent.
int namePoints(QStringView name, const Token& token) {
    qsizetype at = token.indexIn(name);
    if (at < 0) {
        return 0;
    }
    if (at == 0) {
        return 30;
    }
    for (; at > 0; at = token.indexIn(name, at + 1)) {
        if (name.at(at - 1) == u' ') {
            return 20;
        }
    }
    return 10;
}

// The points of every token, or none as soon as one token is found nowhere. Tokens hold no white space, so
// none can match across the spaces that join the parts of the context.
std::optional<int> pointsOf(const std::vector<Token>& tokens, const FoldedView& task) {
    int total = 0;
    for (const Token& token : tokens) {
        int points = namePoints(task.name, token);
        if (points == 0 && token.isIn(task.context)) {
            points = 5;
        }
        if (points == 0) {
            return std::nullopt;
        }
        total += points;
    }
    return total;
}

struct Scored {
    qsizetype index;
    int score;
    mutable qsizetype length = -1; // perceived length of the name, computed when a tie needs it
};

} // namespace

QString normalize(const QString& text) {
    return TextFolding::fold(text);
}

std::optional<int> score(const QString& query, const TaskRef& task, ClientLevel level) {
    const std::vector<Token> tokens = tokensOf(query);
    if (tokens.empty()) {
        return std::nullopt;
    }
    FoldedList folded;
    std::u16string scratch;
    folded.append(task, level, scratch);
    return pointsOf(tokens, folded.at(0));
}

namespace {

// The candidates ranked for the tokens, each read through `foldedAt(i)`, asked once per candidate in order.
template <typename FoldedAt>
QList<TaskRef> ranked(const std::vector<Token>& tokens, const QList<TaskRef>& candidates, FoldedAt&& foldedAt,
                      const QStringList& recentIds, qsizetype limit) {
    QHash<QString, int> recency;
    // Only the first fifteen positions earn a bonus; an id listed twice keeps its first position.
    for (qsizetype position = 0; position < std::min<qsizetype>(recentIds.size(), 15); ++position) {
        if (!recency.contains(recentIds.at(position))) {
            recency.insert(recentIds.at(position), int(position));
        }
    }

    std::vector<Scored> kept;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const std::optional<int> points = pointsOf(tokens, foldedAt(i));
        if (!points) {
            continue;
        }
        int score = *points;
        if (const auto found = recency.constFind(candidates.at(i).id); found != recency.cend()) {
            score += 15 - *found;
        }
        kept.push_back({i, score});
    }

    const auto lengthOf = [&](const Scored& scored) {
        if (scored.length < 0) {
            scored.length = Graphemes::count(candidates.at(scored.index).name);
        }
        return scored.length;
    };
    std::stable_sort(kept.begin(), kept.end(), [&](const Scored& a, const Scored& b) {
        if (a.score != b.score) {
            return a.score > b.score;
        }
        return lengthOf(a) < lengthOf(b);
    });

    QList<TaskRef> result;
    const qsizetype count = std::min<qsizetype>(limit, qsizetype(kept.size()));
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        result.append(candidates.at(kept[i].index));
    }
    return result;
}

// Folds each candidate just before it is scored, while its texts are at hand: folding the whole list first
// and reading it back made a first search slower.
struct FoldingAsItGoes {
    const QList<TaskRef>& candidates;
    ClientLevel level;
    FoldedList& folded;
    std::u16string scratch;

    FoldingAsItGoes(const QList<TaskRef>& list, ClientLevel at, FoldedList& into)
        : candidates(list)
        , level(at)
        , folded(into) {
        folded.clear();
        folded.reserve(candidates.size());
    }
    FoldedView operator()(qsizetype i) {
        folded.append(candidates.at(i), level, scratch);
        return folded.at(i);
    }
};

} // namespace

struct Cache::Folded {
    bool valid = false;
    quint64 revision = 0;
    ClientLevel level = ClientLevel::folder;
    // Only a guard: a list of another length under the same revision is folded anew rather than misread.
    qsizetype size = 0;
    FoldedList list;
};

Cache::Cache() = default;
Cache::~Cache() = default;
Cache::Cache(Cache&&) noexcept = default;
Cache& Cache::operator=(Cache&&) noexcept = default;

QList<TaskRef> search(const QString& query, const QList<TaskRef>& candidates, ClientLevel level,
                      const QStringList& recentIds, qsizetype limit) {
    limit = std::max<qsizetype>(limit, 0);
    const std::vector<Token> tokens = tokensOf(query);
    if (tokens.empty()) {
        return candidates.first(std::min(limit, candidates.size()));
    }
    if (limit == 0) {
        return {};
    }
    FoldedList folded;
    return ranked(tokens, candidates, FoldingAsItGoes(candidates, level, folded), recentIds, limit);
}

QList<TaskRef> search(Cache& cache, quint64 revision, const QString& query, const QList<TaskRef>& candidates,
                      ClientLevel level, const QStringList& recentIds, qsizetype limit) {
    limit = std::max<qsizetype>(limit, 0);
    const std::vector<Token> tokens = tokensOf(query);
    if (tokens.empty()) {
        return candidates.first(std::min(limit, candidates.size()));
    }
    if (limit == 0) {
        return {};
    }
    if (!cache.m_folded) {
        cache.m_folded = std::make_unique<Cache::Folded>();
    } else if (const Cache::Folded& known = *cache.m_folded; known.valid && known.revision == revision &&
                                                             known.level == level &&
                                                             known.size == candidates.size()) {
        return ranked(
            tokens, candidates, [&](qsizetype i) { return known.list.at(i); }, recentIds, limit);
    }
    Cache::Folded& folded = *cache.m_folded;
    // Known again only once every candidate was folded.
    folded.valid = false;
    QList<TaskRef> found =
        ranked(tokens, candidates, FoldingAsItGoes(candidates, level, folded.list), recentIds, limit);
    folded.valid = true;
    folded.revision = revision;
    folded.level = level;
    folded.size = candidates.size();
    return found;
}

} // namespace tavril::TaskSearch
