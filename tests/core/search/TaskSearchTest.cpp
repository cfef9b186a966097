#include "search/TaskSearch.h"
#include "EntryFixtures.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

QStringList idsOf(const QList<TaskRef>& tasks) {
    QStringList ids;
    for (const TaskRef& t : tasks) {
        ids.append(t.id);
    }
    return ids;
}

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

TaskRef named(const char* id, const char* name,
              TaskLocation location = folderLocation("Acme", "Web", "Sprint")) {
    return makeTask(u8(id), u8(name), std::move(location));
}

// The score of a single task, read off its rank against reference tasks of known scores would be
// indirect; instead, the search is asked whether the task survives and the ordering tests pin the points.
QStringList search(const char* query, const QList<TaskRef>& tasks, const QStringList& recent = {},
                   qsizetype limit = 40, ClientLevel level = ClientLevel::folder) {
    return idsOf(TaskSearch::search(u8(query), tasks, level, recent, limit));
}

} // namespace

TEST(TaskSearchTest, NormalizeFoldsCaseAccentsAndWidth) {
    for (const char* spelling :
         {"\u00c1rbol", "\u00c1RBOL", "arbol", "A\u0301rbol", "\uff41\uff52\uff42\uff4f\uff4c"}) {
        EXPECT_EQ(TaskSearch::normalize(u8(spelling)), "arbol") << spelling;
    }
    EXPECT_EQ(TaskSearch::normalize(u8("Ni\u00f1o")), "nino");
}

TEST(TaskSearchTest, QueryWithoutWordsGivesTheFirstCandidatesUnscored) {
    const QList<TaskRef> tasks{named("a", "Uno"), named("b", "Dos"), named("c", "Tres")};
    EXPECT_EQ(search("", tasks, {"c"}, 2), (QStringList{"a", "b"}));
    EXPECT_EQ(search(" \u00a0\u3000\n", tasks, {"c"}, 40), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(search("  ", tasks, {}, 0).isEmpty());
}

TEST(TaskSearchTest, LimitCutsTheRankedSurvivors) {
    const QList<TaskRef> tasks{named("a", "Caf\u00e9 uno"), named("b", "Caf\u00e9 2"), named("c", "T\u00e9")};
    EXPECT_TRUE(search("caf", tasks, {}, 0).isEmpty());
    EXPECT_EQ(search("caf", tasks, {}, 1), QStringList{"b"}); // equal scores: shorter name first
    EXPECT_EQ(search("caf", tasks, {}, 40), (QStringList{"b", "a"}));
}

TEST(TaskSearchTest, PointsPerTokenRule) {
    const struct {
        const char* what;
        const char* query;
        const char* name;
        TaskLocation location;
        std::optional<int> points; // none: dropped
    } cases[] = {
        {"prefix, accent folded", "cafe", "Caf\u00e9", {}, 30},
        {"two tokens add up", "caf ter", "Cafeter\u00eda", {}, 40},
        {"later word", "end", "Front end", {}, 20},
        {"after a hyphen only contains", "end", "Front-end", {}, 10},
        {"after a slash only contains", "end", "Front/end", {}, 10},
        {"a later occurrence after a space still counts", "end", "Frontend end", {}, 20},
        {"start wins over a later word", "ab", "Ab ab", {}, 30},
        {"repeated token counts twice", "ab ab", "Abc", {}, 60},
        {"client name in context", "acme", "Landing", folderLocation("Acme", "Web", "Sprint"), 5},
        {"list name in context", "sprint", "Landing", folderLocation("Acme", "Web", "Sprint"), 5},
        {"space name in context", "acm", "Landing", folderLocation("Acme", "Web", "Sprint"), 5},
        {"Sin cliente in context", "sin cliente", "Landing", TaskLocation::none, 10},
        {"every token must match", "api cliente", "API p\u00fablica", folderLocation("Acme", "Web", "Sprint"),
         std::nullopt},
        {"no match across context parts", "sprintacme", "Landing", folderLocation("Acme", "Web", "Sprint"),
         std::nullopt},
        {"full-width query", "\uff23\uff21\uff26\u00c9", "cafe", {}, 30},
        {"full-width name", "cafe", "\uff23\uff41\uff46\u00e9", {}, 30},
        {"decomposed query, precomposed name", "cafe\u0301", "Caf\u00e9 con leche", {}, 30},
        {"precomposed query, decomposed name", "caf\u00e9", "Cafe\u0301 con leche", {}, 30},
        {"NBSP between tokens", "caf\u00a0leche", "Caf\u00e9 con leche", {}, 50},
        {"ideographic space between tokens", "caf\u3000leche", "Caf\u00e9 con leche", {}, 50},
        {"ideographic space in the name starts a word", "leche", "Caf\u00e9\u3000leche", {}, 20},
        {"NBSP in the name does not start a word", "leche", "Caf\u00e9\u00a0leche", {}, 10},
        {"\u00f1 folds to n", "nino", "Ni\u00f1o", {}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TaskRef scored = makeTask("scored", u8(c.name), c.location);
        EXPECT_EQ(TaskSearch::score(u8(c.query), scored, ClientLevel::folder), c.points);
        const QList<TaskRef> found = TaskSearch::search(u8(c.query), {scored}, ClientLevel::folder, {}, 40);
        EXPECT_EQ(found.size(), c.points ? 1 : 0);
    }
}

TEST(TaskSearchTest, ContextUsesTheClientAtTheChosenLevel) {
    const TaskRef task = named("t", "Landing", folderLocation("Acme", "Web", "Sprint"));
    EXPECT_EQ(TaskSearch::score(u8("web"), task, ClientLevel::folder), 5);
    EXPECT_EQ(TaskSearch::score(u8("web"), task, ClientLevel::space), std::nullopt);
    EXPECT_EQ(TaskSearch::score(u8("web"), task, ClientLevel::list), std::nullopt);
}

TEST(TaskSearchTest, RecentTasksGainABonusByPosition) {
    QList<TaskRef> tasks;
    QStringList recent;
    for (int i = 0; i < 17; ++i) {
        tasks.append(
            makeTask(QStringLiteral("t%1").arg(i), QStringLiteral("Tarea %1").arg(i, 2, 10, QChar(u'0'))));
    }
    // t16 most recent (15), t15 next (14), ... ; the sixteenth recent id, t1, gets nothing.
    for (int i = 16; i >= 1; --i) {
        recent.append(QStringLiteral("t%1").arg(i));
    }
    const QStringList ranked = search("tarea", tasks, recent);
    EXPECT_EQ(ranked.mid(0, 3), (QStringList{"t16", "t15", "t14"}));
    // t2 (fifteenth: +1) comes before the untouched t0 and t1, which keep their given order.
    EXPECT_EQ(ranked.mid(14), (QStringList{"t2", "t0", "t1"}));

    // An id listed twice keeps its first position; a bonus never rescues a task that did not match.
    const QList<TaskRef> pair{named("a", "Informe mensual"), named("b", "Informe anual")};
    EXPECT_EQ(search("informe", pair, {"x", "a", "b", "a"}), (QStringList{"a", "b"}));
    EXPECT_EQ(search("anual", pair, {"a"}), QStringList{"b"});
    // 20 (later word) + 15 beats 30 (prefix).
    const QList<TaskRef> words{named("p", "Mensual informe"), named("q", "Informe")};
    EXPECT_EQ(search("informe", words, {"p"}), (QStringList{"p", "q"}));
}

TEST(TaskSearchTest, TiesGoToTheShorterNameInPerceivedCharactersThenToTheOrderGiven) {
    const QList<TaskRef> tasks{
        named("long", "Dise\u00f1o web largo"),
        named("decomposed", "Disen\u0303o web"), // 10 characters, 11 code units
        named("precomposed", "Dise\u00f1o wex"), // 10 characters
        named("short", "Dise\u00f1o"),
    };
    EXPECT_EQ(search("dise", tasks), (QStringList{"short", "decomposed", "precomposed", "long"}));
}

TEST(TaskSearchTest, RepeatedSearchesGiveTheSameResults) {
    QList<TaskRef> tasks;
    for (int i = 0; i < 300; ++i) {
        tasks.append(makeTask(
            QStringLiteral("t%1").arg(i), QStringLiteral("Revisi\u00f3n %1 \u00c1rea").arg(i),
            folderLocation(QStringLiteral("Espacio %1").arg(i % 7), QStringLiteral("Cliente %1").arg(i % 13),
                           QStringLiteral("Lista %1").arg(i % 5))));
    }
    const QStringList first = search("revision area", tasks, {"t5", "t9"});
    const QStringList context = search("cliente 1", tasks);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(search("revision area", tasks, {"t5", "t9"}), first);
        EXPECT_EQ(search("cliente 1", tasks), context);
    }
    EXPECT_EQ(first.size(), 40);
    EXPECT_EQ(first.mid(0, 2), (QStringList{"t5", "t9"}));
}

// A cache keeps the foldings between searches while its owner's revision stays; every way a task list can
// change, under a new revision, must still show, and the cache must agree with the search without one.
TEST(TaskSearchTest, RememberedFoldingsFollowEveryChange) {
    QList<TaskRef> tasks{named("a", "Alfa", TaskLocation::none),
                         named("b", "Beta", folderLocation("Acme", "Web", "Sprint"))};
    TaskSearch::Cache cache;
    quint64 revision = 1;
    const auto searchThrice = [&](const char* query, ClientLevel level = ClientLevel::folder) {
        const QStringList first = search(query, tasks, {}, 40, level);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(idsOf(TaskSearch::search(cache, revision, u8(query), tasks, level, {}, 40)), first)
                << query;
        }
        return first;
    };
    EXPECT_EQ(searchThrice("alfa"), QStringList{"a"});
    EXPECT_EQ(searchThrice("web"), QStringList{"b"});

    tasks[0].name = "Gamma";
    ++revision;
    EXPECT_TRUE(searchThrice("alfa").isEmpty());
    EXPECT_EQ(searchThrice("gamma"), QStringList{"a"});

    tasks[1].location.folderName = "Otro";
    ++revision;
    EXPECT_TRUE(searchThrice("web").isEmpty());
    EXPECT_EQ(searchThrice("otro"), QStringList{"b"});
    // Another client level folds again under the same revision.
    EXPECT_TRUE(searchThrice("otro", ClientLevel::list).isEmpty());
    EXPECT_EQ(searchThrice("sprint", ClientLevel::list), QStringList{"b"});
    EXPECT_EQ(searchThrice("otro"), QStringList{"b"});

    // Lists built afresh over the same tasks, in another order, or with other tasks.
    tasks = QList<TaskRef>{tasks[1], tasks[0]};
    ++revision;
    EXPECT_EQ(searchThrice("otro"), QStringList{"b"});
    EXPECT_EQ(searchThrice("gamma"), QStringList{"a"});
    tasks = QList<TaskRef>{named("c", "Gamma bis", folderLocation("X", "Otro", "Y")), tasks[1]};
    ++revision;
    EXPECT_EQ(searchThrice("gamma"), (QStringList{"a", "c"}));
    EXPECT_EQ(searchThrice("otro"), QStringList{"c"});

    // A name over memory Qt does not own, changed by its owner, who says so.
    char16_t raw[] = u"Delta";
    tasks[1].name = QString::fromRawData(reinterpret_cast<const QChar*>(raw), 5);
    ++revision;
    EXPECT_EQ(searchThrice("delta"), QStringList{"a"});
    raw[0] = u'Z';
    ++revision;
    EXPECT_TRUE(searchThrice("delta").isEmpty());
    EXPECT_EQ(searchThrice("zelta"), QStringList{"a"});
}

// The cache knows a list by its revision alone: a filtered copy under a new revision is searched afresh,
// and the same revision reuses the foldings it has (which is what an owner promises by not moving it).
TEST(TaskSearchTest, TheCacheKnowsAListByItsRevisionAlone) {
    const QList<TaskRef> all{named("a", "Informe anual"), named("b", "Informe mensual"),
                             named("c", "Revisi\u00f3n del informe")};
    TaskSearch::Cache cache;
    const auto found = [&](quint64 revision, const QList<TaskRef>& tasks, const char* query) {
        return idsOf(TaskSearch::search(cache, revision, u8(query), tasks, ClientLevel::folder, {}, 40));
    };
    EXPECT_EQ(found(7, all, "informe"), (QStringList{"a", "b", "c"}));

    // A caller's filtered copy under its own revision: only its tasks, read afresh.
    const QList<TaskRef> filtered{all[2], all[0]};
    EXPECT_EQ(found(8, filtered, "informe"), (QStringList{"a", "c"}));
    EXPECT_EQ(found(8, filtered, "revision"), QStringList{"c"});
    QList<TaskRef> renamed = filtered;
    renamed[1].name = "Acta mensual";
    EXPECT_EQ(found(9, renamed, "mensual"), QStringList{"a"});
    EXPECT_EQ(found(10, all, "mensual"), QStringList{"b"});

    // Under an unchanged revision the foldings of the list it named are used.
    QList<TaskRef> changedBehindIt = all;
    changedBehindIt[0].name = "Acta";
    EXPECT_EQ(found(10, changedBehindIt, "anual"), QStringList{"a"});
    EXPECT_TRUE(found(11, changedBehindIt, "anual").isEmpty());
    // A list of another length under the same revision is never misread: it is folded anew.
    EXPECT_EQ(found(11, changedBehindIt.first(2), "informe"), QStringList{"b"});
}
