#include "search/TaskSearch.h"

#include "search/TextFolding.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tavril::TaskSearch {

namespace {

// The folded name and folded context of a task, as the search compares them, in one buffer (the name,
// then the context) so that matching a task touches one block of memory.
struct FoldedTask {
    QString text;
    qsizetype nameLength = 0;

    QStringView name() const { return QStringView(text).first(nameLength); }
    // Client name (at the level), list name and space name joined by single spaces, then folded.
    QStringView context() const { return QStringView(text).sliced(nameLength); }
};

FoldedTask foldTask(const TaskRef& task, ClientLevel level) {
    const TaskLocation& location = task.location;
    const QString name = normalize(task.name);
    const QString context =
        normalize(location.clientName(level) + u' ' + location.listName.value_or(QString()) + u' ' +
                  location.spaceName.value_or(QString()));
    return {name + context, name.size()};
}

// Whether a text can be recognised by the address of its characters: true for buffers Qt owns and for
// empty texts (whose contents cannot differ).
bool hasOwnBuffer(const QString& text) {
    return text.isEmpty() || text.data_ptr().isMutable();
}

// The addresses and sizes of a location's texts (size -1 for an absent one).
struct LocationBuffers {
    std::array<const QChar*, 6> data{};
    std::array<qsizetype, 6> sizes{};

    explicit LocationBuffers(const TaskLocation& location) {
        const std::array<const std::optional<QString>*, 6> fields{&location.spaceId,  &location.spaceName,
                                                                  &location.folderId, &location.folderName,
                                                                  &location.listId,   &location.listName};
        for (size_t i = 0; i < fields.size(); ++i) {
            data[i] = *fields[i] ? (*fields[i])->constData() : nullptr;
            sizes[i] = *fields[i] ? (*fields[i])->size() : -1;
        }
    }

    static bool allOwned(const TaskLocation& location) {
        for (const auto* field : {&location.spaceId, &location.spaceName, &location.folderId,
                                  &location.folderName, &location.listId, &location.listName}) {
            if (*field && !hasOwnBuffer(**field)) {
                return false;
            }
        }
        return true;
    }

    bool operator==(const LocationBuffers&) const = default;
};

// The folded texts of the tasks searched lately, remembered between calls. The panel searches the same
// tasks on every keystroke; folding them again, or even hashing their names' contents to find an earlier
// folding, would cost several times the matching itself.
//
// A task is recognised by the address of its name's characters and of each of its location's texts. That
// is sound because the memo keeps copies of those texts: their buffers stay alive, so no other text can
// be given the same address, and Qt copies a shared buffer before any change, so the contents behind an
// address never change either. Texts whose characters Qt does not own (raw data) are folded every time.
// What a search reads (the addresses to check and the folded texts) is kept apart from the copies that
// only keep buffers alive, in the order the tasks were first met, so a search over an unchanged task list
// walks a compact block of memory in order. Per thread, because the search may run on any.
class FoldMemo {
public:
    // Valid until the next call.
    const FoldedTask& folded(const TaskRef& task, ClientLevel level) {
        const TaskLocation& location = task.location;
        if (!recognisable(task)) {
            m_scratch = foldTask(task, level);
            return m_scratch;
        }
        const Key key{task.name.constData(), task.name.size()};
        const LocationBuffers buffers(location);
        if (const auto found = m_index.constFind(key); found != m_index.cend()) {
            Entry& entry = m_entries[*found];
            if (entry.level != level || !(entry.buffers == buffers)) {
                entry = {buffers, level, foldTask(task, level)};
                m_kept[*found] = {task.name, location};
            }
            return entry.folded;
        }
        if (qsizetype(m_entries.size()) >= capacity) {
            // The tasks of one panel are far fewer; this only bounds the memory kept alive.
            m_index.clear();
            m_entries.clear();
            m_kept.clear();
        }
        m_index.insert(key, qsizetype(m_entries.size()));
        m_entries.push_back({buffers, level, foldTask(task, level)});
        m_kept.push_back({task.name, location});
        return m_entries.back().folded;
    }

    // Whether every text the folding reads lives in a buffer Qt owns, so the task can be recognised later.
    static bool recognisable(const TaskRef& task) {
        return hasOwnBuffer(task.name) && LocationBuffers::allOwned(task.location);
    }

    static FoldMemo& local() {
        thread_local FoldMemo memo;
        return memo;
    }

private:
    using Key = std::pair<const QChar*, qsizetype>;
    struct Entry {
        LocationBuffers buffers;
        ClientLevel level;
        FoldedTask folded;
    };
    // Keeps the buffers behind an entry's key and addresses alive.
    struct Kept {
        QString name;
        TaskLocation location;
    };
    static constexpr qsizetype capacity = 1 << 15;

    QHash<Key, qsizetype> m_index;
    std::vector<Entry> m_entries;
    std::vector<Kept> m_kept;
    FoldedTask m_scratch;
};

// The folded texts of the last candidate list, by position. The panel searches the same tasks on every
// keystroke, either in the very same list or in a list built afresh with the same tasks in the same order;
// both are recognised without looking anything up: the same list by its own buffer, and a task at the
// same position by the addresses of its texts. The same reasoning as above makes this sound: the memo
// holds a copy of the last list, which keeps its buffer and every task's texts as they were.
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
        m_rememberNext = true;
    }

    // The folded texts of the task at `position` of the list begun; valid until the next call.
    const FoldedTask& at(qsizetype position, const TaskRef& task) {
        const auto i = size_t(position);
        if (m_same) {
            return m_folded[i];
        }
        if (!FoldMemo::recognisable(task)) {
            m_rememberNext = false;
            return FoldMemo::local().folded(task, m_nextLevel);
        }
        const Recorded recorded(task);
        const bool samePlace = m_level == m_nextLevel && i < m_recorded.size() && m_recorded[i] == recorded;
        m_nextFolded.push_back(samePlace ? m_folded[i] : FoldMemo::local().folded(task, m_nextLevel));
        m_nextRecorded.push_back(recorded);
        return m_nextFolded.back();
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
    }

    static ListMemo& local() {
        thread_local ListMemo memo;
        return memo;
    }

private:
    // The addresses of the texts the folding of one task read.
    struct Recorded {
        const QChar* name;
        qsizetype nameSize;
        LocationBuffers location;

        explicit Recorded(const TaskRef& task)
            : name(task.name.constData())
            , nameSize(task.name.size())
            , location(task.location) {}
        bool operator==(const Recorded&) const = default;
    };

    // The last list searched and its foldings.
    QList<TaskRef> m_list;
    ClientLevel m_level = ClientLevel::folder;
    std::vector<FoldedTask> m_folded;
    std::vector<Recorded> m_recorded;

    // The search under way.
    bool m_same = false;
    QList<TaskRef> m_candidates;
    ClientLevel m_nextLevel = ClientLevel::folder;
    std::vector<FoldedTask> m_nextFolded;
    std::vector<Recorded> m_nextRecorded;
    bool m_rememberNext = false;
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
std::optional<int> pointsOf(const std::vector<Token>& tokens, const FoldedTask& task) {
    int total = 0;
    for (const Token& token : tokens) {
        int points = namePoints(task.name(), token);
        if (points == 0 && token.isIn(task.context())) {
            points = 5;
        }
        if (points == 0) {
            return std::nullopt;
        }
        total += points;
    }
    return total;
}

qsizetype perceivedLength(const QString& name) {
    // Below U+0300 every character is a grapheme of its own, but for a carriage return before a line feed.
    bool simple = true;
    qsizetype pairs = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c >= 0x300) {
            simple = false;
            break;
        }
        if (c == u'\r' && i + 1 < name.size() && name.at(i + 1) == u'\n') {
            ++pairs;
        }
    }
    return simple ? name.size() - pairs : TextFolding::graphemeCount(name);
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
    return pointsOf(tokens, FoldMemo::local().folded(task, level));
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
        const FoldedTask& folded = memo.at(i, task);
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
            scored.length = perceivedLength(candidates.at(scored.index).name);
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
