// The search over many generated tasks against a plain reference that folds every text afresh on every
// call, for every way the panel hands a task list over: the same list, one rebuilt in the same order,
// shuffled, with tasks added in front, or read afresh with texts of its own.

#include "EntryFixtures.h"
#include "QtPrinters.h"
#include "search/TaskSearch.h"
#include "search/TextFolding.h"
#include "util/Graphemes.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>

using namespace tavril;
using namespace tavril::testing;

namespace {

// Points of one token, with name and context already normalized: 30 at the start of the name, 20
// after a space, 10 elsewhere in the name, 5 in the context, 0 for no match.
int referencePoints(const QString& name, const QString& context, const QString& token) {
    qsizetype at = name.indexOf(token);
    if (at == 0) {
        return 30;
    }
    if (at > 0) {
        // A later occurrence can still earn 20. In "frontend end" the token "end" is found at 5,
        // after a "t", then at 9, after a space. The search starts past 0, so at - 1 is a valid
        // index.
        for (; at >= 0; at = name.indexOf(token, at + 1)) {
            if (name.at(at - 1) == u' ') {
                return 20;
            }
        }
        return 10;
    }
    return context.contains(token) ? 5 : 0;
}

// Expects a query with at least one word: without tokens each task would pass and be ranked by
// bonus and length, while TaskSearchTest wants the first candidates in the order given.
QStringList referenceSearch(const QString& query, const QList<TaskRef>& tasks, ClientLevel level,
                            const QStringList& recent, qsizetype limit) {
    const QStringList tokens = TextFolding::splitAtWhiteSpace(TaskSearch::normalize(query));
    QHash<QString, int> bonus;
    for (qsizetype i = 0; i < std::min<qsizetype>(recent.size(), 15); ++i) {
        // Looking up the id first lets a repeated one keep its earlier, higher bonus. For t3, t10,
        // t3, t500 the result is t3 15, t10 14 and t500 12.
        bonus.insert(recent[i], bonus.value(recent[i], 15 - int(i)));
    }
    struct Hit {
        qsizetype index;
        int score;
        qsizetype length;
    };
    std::vector<Hit> hits;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const TaskRef& task = tasks[i];
        const QString name = TaskSearch::normalize(task.name);
        // Tokens hold no white space, so the spaces between the parts stop a token from matching
        // across two of them.
        const QString context = TaskSearch::normalize(task.location.clientName(level) + u' ' +
                                                      task.location.listName.value_or(QString()) + u' ' +
                                                      task.location.spaceName.value_or(QString()));
        int score = 0;
        bool all = true;
        for (const QString& token : tokens) {
            const int points = referencePoints(name, context, token);
            all = all && points > 0;
            score += points;
        }
        if (all) {
            // The bonus is added after the match test, so a recent task that lacks a token stays
            // out. Length is counted on the name as written, not on its folded form.
            hits.push_back({i, score + bonus.value(task.id, 0), Graphemes::count(task.name)});
        }
    }
    // Hits were collected in list order, and the stable sort keeps that order when score and
    // length are equal.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.score != b.score ? a.score > b.score : a.length < b.length;
    });
    QStringList ids;
    for (size_t i = 0; i < hits.size() && qsizetype(i) < limit; ++i) {
        ids.append(tasks[hits[i].index].id);
    }
    return ids;
}

QString pick(QRandomGenerator& random, const QStringList& from) {
    return from[random.bounded(qsizetype(from.size()))];
}

// Spanish names with precomposed and decomposed accents, capitals, a few non-Latin letters, and locations
// lacking fields at random.
QList<TaskRef> generatedTasks(QRandomGenerator& random, int count) {
    const QStringList words{"Revisi\u00f3n",
                            "REVISION",
                            "Revisio\u0301n",
                            "dise\u00f1o",
                            "Dise\u00d1o",
                            "campa\u00f1a",
                            "Campana",
                            "cat\u00e1logo",
                            "Pe\u00f1a",
                            "l\u00ednea",
                            "stra\u00dfe",
                            "\u0130stanbul",
                            "\uff23\uff41\uff46\u00e9",
                            "caf\u00e9",
                            "r\u00e9union",
                            "\u4e2d\u6587",
                            "Acci\u00f3n-r\u00e1pida",
                            "n\u00famero #1"};
    const QStringList places{
        "Cl\u00ednica D\u00edaz", "Clinica Diaz", "Bodegas Mu\u00f1oz", "\u00d3ptica", "Le\u00f3n", "",
        "Soporte t\u00e9cnico",   "Sprint"};
    QList<TaskRef> tasks;
    for (int i = 0; i < count; ++i) {
        QString name = pick(random, words);
        // Adds none to three further words. About one separator in six is a no-break space, which
        // does not count as the start of a word.
        for (int extra = int(random.bounded(4)); extra > 0; --extra) {
            name += (random.bounded(6) == 0 ? QStringLiteral("\u00a0") : QStringLiteral(" ")) +
                    pick(random, words);
        }
        TaskLocation location;
        for (auto* field : {&location.spaceName, &location.folderName, &location.listName}) {
            if (random.bounded(10) < 7) {
                *field = pick(random, places);
            }
        }
        tasks.append(makeTask(QStringLiteral("t%1").arg(i), name, location));
    }
    return tasks;
}

QList<TaskRef> ownCopies(const QList<TaskRef>& tasks) {
    QList<TaskRef> copies;
    for (TaskRef task : tasks) {
        // Building from pointer and size allocates a new buffer, whereas copying a QString would
        // share the old one. The loop variable is a copy, so the caller's tasks keep their texts.
        task.name = QString(task.name.constData(), task.name.size());
        for (auto* field : {&task.location.spaceName, &task.location.folderName, &task.location.listName}) {
            if (*field) {
                *field = QString((*field)->constData(), (*field)->size());
            }
        }
        copies.append(task);
    }
    return copies;
}

} // namespace

TEST(TaskSearchReferenceTest, GeneratedTasksGiveTheReferenceResults) {
    // The fixed seed makes a failure repeatable.
    QRandomGenerator random(1492);
    const QList<TaskRef> tasks = generatedTasks(random, 600);
    QList<TaskRef> shuffled = tasks;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    // Ids start at t0 in each call, so t0 to t4 occur twice in this list. Both tasks named t3 get
    // the recent bonus.
    const QList<TaskRef> withNew = generatedTasks(random, 5) + tasks;
    // The lists differ in what they share with tasks: "same" shares the list storage, "rebuilt"
    // has its own array but shares the texts, and "read afresh" shares neither.
    const std::pair<const char*, QList<TaskRef>> lists[] = {
        {"same", tasks},
        {"same again", tasks},
        {"rebuilt", QList<TaskRef>(tasks.begin(), tasks.end())},
        {"shuffled", shuffled},
        {"tasks added in front", withNew},
        {"read afresh", ownCopies(tasks)},
        {"first half", tasks.first(300)},
    };
    // Some queries reach names, others mostly locations: neither "leon" nor "sprint" is among the
    // generated words, so "leon sprint" scores 5 + 5 from the context.
    const QStringList queries{"revision", "REVISIÓN diseño", "campaña",      "cafe",
                              "diaz",     "sin cliente",     "istanbul",     "strasse",
                              "ne",       "\u4e2d",          "a\u0301ccion", "leon sprint"};
    // In "first half", which ends at t299, the bonus for t500 finds no task.
    const QStringList recent{"t3", "t10", "t3", "t500"};
    for (const ClientLevel level : allClientLevels) {
        for (const auto& [what, list] : lists) {
            for (const QString& query : queries) {
                SCOPED_TRACE(::testing::Message() << what << ", " << query.toStdString() << ", level "
                                                  << rawValue(level).toStdString());
                QStringList found;
                for (const TaskRef& task : TaskSearch::search(query, list, level, recent, 40)) {
                    found.append(task.id);
                }
                // Compares ids in order, so ranking and cut-off must agree as well. Both sides
                // call TaskSearch::normalize, which leaves the folding itself to TaskSearchTest.
                EXPECT_EQ(found, referenceSearch(query, list, level, recent, 40));
            }
        }
    }
}
