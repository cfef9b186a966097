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

// The location texts a task's folding reads: the client name (at any level) and the context are made of
// these and only these.
constexpr std::array nameFields{&TaskLocation::spaceName, &TaskLocation::folderName, &TaskLocation::listName};

// Whether a text can be recognised by the address of its characters: true for buffers Qt owns and for
// empty texts (whose contents cannot differ).
bool hasOwnBuffer(const QString& text) {
    return text.isEmpty() || text.data_ptr().isMutable();
}

// Whether every text the folding of a task reads lives in a buffer Qt owns, so the task can be recognised
// later by the addresses of those texts.
bool recognisable(const TaskRef& task) {
    if (!hasOwnBuffer(task.name)) {
        return false;
    }
    for (const auto field : nameFields) {
        const OptionalText& text = task.location.*field;
        if (text && !hasOwnBuffer(*text)) {
            return false;
        }
    }
    return true;
}

// The addresses and sizes of the texts the folding of one task read (size -1 for an absent one).
struct Recorded {
    std::array<const QChar*, 1 + nameFields.size()> data{};
    std::array<qsizetype, 1 + nameFields.size()> sizes{};

    explicit Recorded(const TaskRef& task) {
        data[0] = task.name.constData();
        sizes[0] = task.name.size();
        for (size_t i = 0; i < nameFields.size(); ++i) {
            const OptionalText& text = task.location.*nameFields[i];
            data[i + 1] = text ? text->constData() : nullptr;
            sizes[i + 1] = text ? text->size() : -1;
        }
    }
    bool operator==(const Recorded&) const = default;
};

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

    // Appends the folded texts of `other`'s task at `i`.
    void appendCopy(const FoldedList& other, qsizetype i) {
        const Span& span = other.m_spans[size_t(i)];
        const qsizetype start = qsizetype(m_text.size());
        m_text.append(other.m_text, size_t(span.start), size_t(span.length));
        m_spans.push_back({start, span.nameLength, span.length});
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

// The positions of a list's tasks by the address of their names' characters: an open-addressing table,
// built when a search first needs it.
class PositionsByName {
public:
    void build(const std::vector<Recorded>& recorded) {
        size_t size = 16;
        while (size < recorded.size() * 2) {
            size *= 2;
        }
        m_slots.assign(size, Slot{});
        for (size_t i = 0; i < recorded.size(); ++i) {
            for (size_t at = slotOf(recorded[i].data[0]);; at = (at + 1) & (size - 1)) {
                if (m_slots[at].position < 0) {
                    m_slots[at] = {recorded[i].data[0], qsizetype(i)};
                    break;
                }
                if (m_slots[at].name == recorded[i].data[0]) {
                    break; // names that share a buffer (empty ones): the first is enough
                }
            }
        }
    }
    void clear() { m_slots.clear(); }
    bool built() const { return !m_slots.empty(); }

    // -1 when absent.
    qsizetype find(const QChar* name) const {
        for (size_t at = slotOf(name);; at = (at + 1) & (m_slots.size() - 1)) {
            if (m_slots[at].position < 0 || m_slots[at].name == name) {
                return m_slots[at].position;
            }
        }
    }

private:
    struct Slot {
        const QChar* name = nullptr;
        qsizetype position = -1;
    };
    size_t slotOf(const QChar* name) const {
        const auto bits = std::uint64_t(reinterpret_cast<std::uintptr_t>(name)) * 0x9E3779B97F4A7C15ull;
        return size_t(bits >> 32) & (m_slots.size() - 1);
    }
    std::vector<Slot> m_slots;
};

// The folded texts of the last candidate list. The panel searches the same tasks on every keystroke,
// either in the very same list or in a list built afresh with the same tasks (in the same order, or with
// some added, removed or moved); folding them again would cost several times the matching itself. The
// same list is recognised by its own buffer, and a task of a rebuilt list by the addresses of the texts
// its folding reads: first at the same position, then anywhere in the last list.
//
// That is sound because the memo holds a copy of the last list, which keeps its buffer and every task's
// texts alive: no other text can be given the same address, and Qt copies a shared buffer before any
// change, so the contents behind an address never change either. Texts whose characters Qt does not own
// (raw data) are folded every time. Only the last list is kept: a refresh replaces the tasks, and with
// them the reason to remember their foldings. Per thread, because the search may run on any.
class ListMemo {
public:
    // Starts a search over `candidates`.
    void begin(const QList<TaskRef>& candidates, ClientLevel level) {
        m_same = m_list.isSharedWith(candidates) && m_list.constData() == candidates.constData() &&
                 m_list.size() == candidates.size() && m_level == level;
        if (m_same) {
            return;
        }
        m_candidates = candidates;
        m_nextLevel = level;
        m_nextFolded.clear();
        m_nextRecorded.clear();
        m_nextFolded.reserve(candidates.size());
        m_nextRecorded.reserve(candidates.size());
        m_byName.clear();
        m_rememberNext = true;
    }

    // The folded texts of the task at `position` of the list begun; valid until the next call.
    FoldedView at(qsizetype position, const TaskRef& task) {
        if (m_same) {
            return m_folded.at(position);
        }
        if (!recognisable(task)) {
            m_rememberNext = false;
        } else {
            m_nextRecorded.emplace_back(task);
            if (const qsizetype earlier = earlierPosition(position, m_nextRecorded.back()); earlier >= 0) {
                m_nextFolded.appendCopy(m_folded, earlier);
                return m_nextFolded.at(m_nextFolded.size() - 1);
            }
        }
        m_nextFolded.append(task, m_nextLevel, m_scratch);
        return m_nextFolded.at(m_nextFolded.size() - 1);
    }

    // Ends the search; the list just searched becomes the one remembered.
    void finish() {
        if (m_same) {
            return;
        }
        if (m_rememberNext) {
            m_list = std::move(m_candidates);
            m_level = m_nextLevel;
            std::swap(m_folded, m_nextFolded);
            std::swap(m_recorded, m_nextRecorded);
        } else {
            *this = ListMemo();
        }
        m_candidates = {};
        m_nextFolded.clear();
        m_nextRecorded.clear();
        m_byName.clear();
    }

    static ListMemo& local() {
        thread_local ListMemo memo;
        return memo;
    }

private:
    // The position in the last list of a task whose folding read the very same texts; -1 for none.
    qsizetype earlierPosition(qsizetype position, const Recorded& recorded) {
        if (m_level != m_nextLevel || m_recorded.empty()) {
            return -1;
        }
        if (size_t(position) < m_recorded.size() && m_recorded[size_t(position)] == recorded) {
            return position;
        }
        if (!m_byName.built()) {
            m_byName.build(m_recorded);
        }
        const qsizetype earlier = m_byName.find(recorded.data[0]);
        return earlier >= 0 && m_recorded[size_t(earlier)] == recorded ? earlier : -1;
    }

    // The last list searched and its foldings.
    QList<TaskRef> m_list;
    ClientLevel m_level = ClientLevel::folder;
    FoldedList m_folded;
    std::vector<Recorded> m_recorded;
    PositionsByName m_byName;

    // The search under way.
    bool m_same = false;
    QList<TaskRef> m_candidates;
    ClientLevel m_nextLevel = ClientLevel::folder;
    FoldedList m_nextFolded;
    std::vector<Recorded> m_nextRecorded;
    bool m_rememberNext = false;
    std::u16string m_scratch;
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

    QHash<QString, int> recency;
    // Only the first fifteen positions earn a bonus; an id listed twice keeps its first position.
    for (qsizetype position = 0; position < std::min<qsizetype>(recentIds.size(), 15); ++position) {
        if (!recency.contains(recentIds.at(position))) {
            recency.insert(recentIds.at(position), int(position));
        }
    }

    ListMemo& memo = ListMemo::local();
    memo.begin(candidates, level);
    std::vector<Scored> kept;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const TaskRef& task = candidates.at(i);
        const FoldedView folded = memo.at(i, task);
        const std::optional<int> points = pointsOf(tokens, folded);
        if (!points) {
            continue;
        }
        int score = *points;
        if (const auto found = recency.constFind(task.id); found != recency.cend()) {
            score += 15 - *found;
        }
        kept.push_back({i, score});
    }
    memo.finish();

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

} // namespace tavril::TaskSearch
