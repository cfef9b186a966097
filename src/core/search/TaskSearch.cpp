#include "search/TaskSearch.h"

#include "search/TextFolding.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace tavril::TaskSearch {

namespace {

// Folded texts, remembered between calls: the panel searches the same task names on every keystroke, and
// folding them again each time costs more than the matching itself. Keyed by the text itself, so a
// remembered result is exactly what folding would give. Per thread, because the search may run on any.
class FoldMemo {
public:
    // A copy (cheap: shared), since later insertions may move the stored one.
    QString fold(const QString& text) {
        if (const auto found = m_folded.constFind(text); found != m_folded.cend()) {
            return *found;
        }
        if (m_folded.size() >= capacity) {
            m_folded.clear(); // a crude bound: the working set of one panel is far smaller
        }
        const QString folded = TextFolding::fold(text);
        m_folded.insert(text, folded);
        return folded;
    }

    static FoldMemo& local() {
        thread_local FoldMemo memo;
        return memo;
    }

private:
    static constexpr qsizetype capacity = 100'000;
    QHash<QString, QString> m_folded;
};

// Points of one token against a folded name: 30 at the start, 20 at the start of a later word (after a
// plain space), 10 anywhere else, 0 when absent.
int namePoints(const QString& name, const QString& token) {
    qsizetype at = name.indexOf(token);
    if (at < 0) {
        return 0;
    }
    if (at == 0) {
        return 30;
    }
    for (; at > 0; at = name.indexOf(token, at + 1)) {
        if (name.at(at - 1) == u' ') {
            return 20;
        }
    }
    return 10;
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

// The points of every token against the task, or none as soon as one token is found nowhere.
std::optional<int> pointsOf(const QStringList& tokens, const TaskRef& task, ClientLevel level,
                            FoldMemo& memo) {
    const QString name = memo.fold(task.name);
    // The context is the client, list and space names joined by spaces. Folding never joins characters
    // across a space and a token holds no white space, so looking in each folded part alone finds exactly
    // what looking in the folded whole would, without building the whole for every task.
    QString context[3];
    bool contextFolded = false;
    int total = 0;
    for (const QString& token : tokens) {
        int points = namePoints(name, token);
        if (points == 0) {
            if (!contextFolded) {
                context[0] = memo.fold(task.location.clientName(level));
                context[1] = memo.fold(task.location.listName.value_or(QString()));
                context[2] = memo.fold(task.location.spaceName.value_or(QString()));
                contextFolded = true;
            }
            if (context[0].contains(token) || context[1].contains(token) || context[2].contains(token)) {
                points = 5;
            }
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
    const QStringList tokens = TextFolding::splitAtWhiteSpace(normalize(query));
    if (tokens.isEmpty()) {
        return std::nullopt;
    }
    return pointsOf(tokens, task, level, FoldMemo::local());
}

QList<TaskRef> search(const QString& query, const QList<TaskRef>& candidates, ClientLevel level,
                      const QStringList& recentIds, qsizetype limit) {
    limit = std::max<qsizetype>(limit, 0);
    const QStringList tokens = TextFolding::splitAtWhiteSpace(normalize(query));
    if (tokens.isEmpty()) {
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

    FoldMemo& memo = FoldMemo::local();
    std::vector<Scored> kept;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const TaskRef& task = candidates.at(i);
        const std::optional<int> points = pointsOf(tokens, task, level, memo);
        if (!points) {
            continue;
        }
        int score = *points;
        if (const auto found = recency.constFind(task.id); found != recency.cend()) {
            score += 15 - *found;
        }
        kept.push_back({i, score});
    }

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
