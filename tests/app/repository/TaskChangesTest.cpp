/*
 * Checks how a TaskRepository creates, completes, reopens and remembers tasks, and what each step
 * leaves in memory, in the support folder and in the settings. Work that goes to ClickUp follows
 * one order: start the call, answer the fake provider's pending request by hand, then settle the
 * result and look at it. Local tasks have no request to answer, so their results are settled at
 * once. Files that a launch has to find are written before makeRepository. Later tests cover
 * unreadable and linked files, a repository destroyed before its answer arrives, and when a change
 * of the task list is announced.
 */
#include "RepositoryFixture.h"
#include "features/panel/NewTaskPage.h"
#include "services/TimeTracker.h"
#include "storage/EntryStore.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace tavril::testing {
namespace {

using TaskChangesTest = RepositoryTest;

// Sorted by name, so it can be compared with a literal list. Subfolders and hidden files are left
// out, as QDir does without further flags; an empty result therefore means that no visible file
// was written.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The earlier local task gives the order something to show: ClickUp's tasks come first, then the
// local ones from oldest to newest. It also gives the new id another one to differ from.
TEST_F(TaskChangesTest, ANameWithoutAListBecomesALocalTaskAfterTheClickUpTasks) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();
    refreshWith(a, {}, {clickUpTask(QStringLiteral("c1"), QStringLiteral("De ClickUp"))});
    const auto earlier = settle(repository.createTask(QStringLiteral("Primera"), std::nullopt));
    ASSERT_TRUE(earlier.succeeded());

    // Two blanks in front and a blank with a line break behind must go, which leaves "Diseño".
    const auto created = settle(repository.createTask(QStringLiteral("  Diseño \n"), std::nullopt));

    ASSERT_TRUE(created.succeeded()) << created.errorMessage().toStdString();
    const TaskRef& task = *created.value;
    // An upper-case UUID behind the "local-" prefix: 8 hex digits, three groups of 4, then 12. The
    // anchors refuse anything before or after it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^local-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(task.id)
                    .hasMatch())
        << task.id.toStdString();
    // Built from an empty TaskRef rather than copied from the result, so a field the repository
    // filled in unexpectedly, such as accountId, is not carried over into the expectation. The id
    // is random and has to be taken from the result; updatedAt can be compared exactly because the
    // clock is moved by hand.
    TaskRef expected;
    expected.id = task.id;
    expected.name = QStringLiteral("Diseño");
    expected.source = TaskSource::local;
    expected.updatedAt = clock.now();
    EXPECT_EQ(task, expected);
    EXPECT_NE(task.id, earlier.value->id);

    EXPECT_EQ(
        namesOf(repository.tasks()),
        (QStringList{QStringLiteral("De ClickUp"), QStringLiteral("Primera"), QStringLiteral("Diseño")}));
    EXPECT_EQ(readFile<QList<TaskRef>>(QStringLiteral("local-tasks.json")),
              (QList<TaskRef>{*earlier.value, task}));
    // refreshWith has already made the repository build its provider, so built is not empty here.
    // A name without a list sends no creation to it, and with no list chosen there is no last used
    // list to record.
    EXPECT_TRUE(built.back()->creations.empty());
    EXPECT_FALSE(settings->lastUsedListId());
}

// Whoever asks for it, a task's name is stored on one line and in its own direction.
TEST_F(TaskChangesTest, ANameIsStoredOnOneLine) {
    // No environment is added: a local task needs neither a provider nor a token.
    TaskRepository& repository = makeRepository();
    // Traced through: the leading blank and the direction override U+202E are dropped, the line
    // break between the words becomes one blank, and the null character and the final line break
    // disappear. What is left is "Informe mensual".
    const auto created = settle(repository.createTask(
        QStringLiteral(" \u202EInforme\nmensual") + QChar(u'\0') + QStringLiteral("\r\n"), std::nullopt));
    ASSERT_TRUE(created.succeeded()) << created.errorMessage().toStdString();
    EXPECT_EQ(created.value->name, QStringLiteral("Informe mensual"));
    EXPECT_EQ(namesOf(repository.tasks()), QStringList{QStringLiteral("Informe mensual")});

    // Two direction marks and a line break hold no visible character. Once they are removed the
    // name is empty, so it gets the same refusal as a blank one; checking for blanks before
    // removing the marks would let it through.
    const auto invisible = settle(repository.createTask(QStringLiteral("\u202E\u2066\n"), std::nullopt));
    ASSERT_TRUE(invisible.failed());
    EXPECT_EQ(invisible.errorMessage(), QStringLiteral("El nombre de la tarea no puede estar vacío."));
}

// The new-task page offers to create exactly the names the repository keeps: blanks alone, of any width,
// are refused by both, and the blanks around a name go from what is stored as they do from what is checked.
TEST_F(TaskChangesTest, ThePageOffersToCreateExactlyTheNamesThatAreKept) {
    // Both sides are given the same typed text, so a change to the blank rule of one without the
    // other shows up as a mismatch here.
    TaskRepository& repository = makeRepository();
    InMemoryEntryStore store;
    TimeTracker tracker(store, clock, scheduler);
    // Declared after the tracker and the store, so it is destroyed before them; the repository
    // belongs to the fixture and outlives all three.
    NewTaskPage page(tracker, *settings, *accounts, NewTaskServices::of(repository));
    const struct {
        QString typed;
        QString kept;
    } cases[] = {
        {QStringLiteral(" \t "), {}},
        {QStringLiteral("\u00A0"), {}},
        {QStringLiteral("\u2003\u3000 \u202F"), {}},
        {QStringLiteral("\n\u00A0\r\n\u2028"), {}},
        {QStringLiteral("\u00A0Obra\u2003"), QStringLiteral("Obra")},
        {QStringLiteral(" Obra\u00A0nueva\t\n"), QStringLiteral("Obra\u00A0nueva")},
    };
    for (const auto& c : cases) {
        page.setNewTaskName(c.typed);
        // The failure message prints the UTF-8 bytes in hex, since these names would look alike or
        // empty as text: U+00A0 appears as c2a0.
        EXPECT_EQ(page.canCreate(), !c.kept.isEmpty()) << qPrintable(c.typed.toUtf8().toHex());
        const auto created = settle(repository.createTask(c.typed, std::nullopt));
        // An assertion rather than an expectation, because the next step reads the value according
        // to this outcome.
        ASSERT_EQ(created.succeeded(), !c.kept.isEmpty()) << qPrintable(c.typed.toUtf8().toHex());
        if (created.succeeded()) {
            EXPECT_EQ(created.value->name, c.kept);
        }
    }
}

// The refusal has to come before any side effect. The list is a valid one of an environment with a
// provider, so a creation that checked the name too late would leave a request or a last used list
// behind. Compare a creation that ClickUp itself rejects, which does leave the chosen list
// recorded.
TEST_F(TaskChangesTest, ANameThatIsOnlyBlanksIsRefused) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();
    const ProjectList list = projectList(QStringLiteral("l1"), QStringLiteral("Lista"), a.id);

    // A null string, plain blanks, line breaks with tabs, and wide Unicode blanks all end in the
    // same message.
    for (const QString& name :
         {QString(), QStringLiteral("   "), QStringLiteral(" \n\t\r\n "), QStringLiteral("\u00A0\u2003")}) {
        const auto created = settle(repository.createTask(name, list));
        ASSERT_TRUE(created.failed());
        EXPECT_EQ(created.errorMessage(), QStringLiteral("El nombre de la tarea no puede estar vacío."));
    }
    EXPECT_TRUE(repository.tasks().isEmpty());
    // No refresh has run, so providerOf loads the providers itself; the absence of creations is
    // then checked on a provider that really exists.
    EXPECT_TRUE(providerOf(a).creations.empty());
    EXPECT_FALSE(settings->lastUsedListId());
    EXPECT_FALSE(QFileInfo::exists(supportFile(QStringLiteral("local-tasks.json"))));
}

// The environment has a workspace but no token, so no provider is built for it. The creation then
// falls back to a local task instead of failing.
TEST_F(TaskChangesTest, AListOfAnEnvironmentWithoutProviderGivesALocalTaskInThatList) {
    const ClickUpAccount offline = addEnvironment(QStringLiteral("Sin token"), false);
    TaskRepository& repository = makeRepository();
    ProjectList list = projectList(QStringLiteral("l7"), QStringLiteral("Lista"), offline.id);
    // The folder is filled in so that the comparison below covers the whole location and not just
    // the space and list that projectList sets.
    list.location.folderId = QStringLiteral("f1");
    list.location.folderName = QStringLiteral("Carpeta");

    const auto created = settle(repository.createTask(QStringLiteral("Nota"), list));

    ASSERT_TRUE(created.succeeded());
    EXPECT_EQ(created.value->source, TaskSource::local);
    EXPECT_EQ(created.value->location, list.location);
    // The task keeps the place of the list but not its environment: it is local, and only its
    // location tells where it was meant to go. The list still counts as the last used one.
    EXPECT_FALSE(created.value->accountId);
    EXPECT_EQ(settings->lastUsedListId(), QStringLiteral("l7"));
}

// The list belongs to B while A is the active environment, so the request, the cache file and the
// visible list can each be seen to follow the right one.
TEST_F(TaskChangesTest, ATaskCreatedInClickUpStandsFirstInItsEnvironmentsCache) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    const ClickUpAccount b = addEnvironment(QStringLiteral("B"));
    TaskRepository& repository = makeRepository();
    refreshWith(b, {}, {clickUpTask(QStringLiteral("b1"), QStringLiteral("Vieja"), b.id)});
    const ProjectList list = projectList(QStringLiteral("lb"), QStringLiteral("Lista"), b.id);

    auto creating = repository.createTask(QStringLiteral(" Informe "), list);
    // Read before the request is answered or anything is settled: the chosen list is recorded by
    // the call itself, not by its success.
    EXPECT_EQ(settings->lastUsedListId(), QStringLiteral("lb"));
    ASSERT_EQ(providerOf(b).creations.size(), 1u);
    EXPECT_TRUE(providerOf(a).creations.empty());
    EXPECT_EQ(providerOf(b).creations.back().name, QStringLiteral("Informe"));
    EXPECT_EQ(providerOf(b).creations.back().list, list);
    // The answer carries no environment id, as clickUpTask leaves it empty by default. The
    // repository has to add B's id before it returns and stores the task; without it the two
    // checks below would fail.
    providerOf(b).creations.back().answer.resolve(
        clickUpTask(QStringLiteral("b2"), QStringLiteral("Informe")));
    const auto created = settle(std::move(creating));

    ASSERT_TRUE(created.succeeded());
    EXPECT_EQ(created.value->accountId, b.id);
    // The new task goes in front of the one the refresh brought: b2, then b1.
    const QList<TaskRef> expected{*created.value,
                                  clickUpTask(QStringLiteral("b1"), QStringLiteral("Vieja"), b.id)};
    EXPECT_EQ(readFile<QList<TaskRef>>(QStringLiteral("tasks-") + b.id + QStringLiteral(".json")), expected);
    // This holds when the file could be loaded, even with no lists in it; the refresh above
    // answered with none.
    EXPECT_TRUE(readFile<QList<ProjectList>>(QStringLiteral("projects-") + b.id + QStringLiteral(".json")));
    EXPECT_EQ(repository.taskCount(b), 2);
    // A is the active environment: its list of tasks does not show B's.
    EXPECT_TRUE(repository.tasks().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(supportFile(QStringLiteral("local-tasks.json"))));
}

// A is added first and B is made active, so a fallback to the first environment instead of the
// active one would send the request to the wrong provider.
TEST_F(TaskChangesTest, AListWithoutEnvironmentGoesToTheActiveOne) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    const ClickUpAccount b = addEnvironment(QStringLiteral("B"));
    accounts->setActive(b.id);
    TaskRepository& repository = makeRepository();

    auto creating =
        repository.createTask(QStringLiteral("Algo"), projectList(QStringLiteral("l"), QStringLiteral("L")));
    ASSERT_EQ(providerOf(b).creations.size(), 1u);
    EXPECT_TRUE(providerOf(a).creations.empty());
    providerOf(b).creations.back().answer.resolve(clickUpTask(QStringLiteral("n"), QStringLiteral("Algo")));
    const auto created = settle(std::move(creating));
    ASSERT_TRUE(created.succeeded());
    EXPECT_EQ(created.value->accountId, b.id);
    EXPECT_EQ(namesOf(repository.tasks()), QStringList{QStringLiteral("Algo")});
}

// A rejected creation must not leave a local task in its place: that fallback is for environments
// without a provider. The error reaches the caller with its ClickUpError type and message intact.
TEST_F(TaskChangesTest, AFailedCreationInClickUpStoresNothingButTheChosenList) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();

    auto creating = repository.createTask(QStringLiteral("Algo"),
                                          projectList(QStringLiteral("l1"), QStringLiteral("L"), a.id));
    // providerOf settles the loading of the providers before it returns, so the creation has
    // reached the fake by the time back() looks for it.
    providerOf(a).creations.back().answer.reject(ClickUpError::http(400, QStringLiteral("nombre")));
    const auto created = settle(std::move(creating));

    ASSERT_TRUE(created.failed());
    EXPECT_EQ(created.errorMessage(), ClickUpError::http(400, QStringLiteral("nombre")).message());
    ASSERT_TRUE(created.errorAs<ClickUpError>());
    EXPECT_TRUE(repository.tasks().isEmpty());
    EXPECT_EQ(settings->lastUsedListId(), QStringLiteral("l1"));
    // The settings file lies beside the support folder, not in it, so recording the last used list
    // does not show up here.
    EXPECT_EQ(filesIn(support), QStringList{});
}

// Completion keeps the task in the list, at the same position and with a closed status; the moment
// goes to a separate map from task id to time.
TEST_F(TaskChangesTest, CompletingALocalTaskMarksItAndRecordsWhen) {
    TaskRepository& repository = makeRepository();
    const TaskRef first = *settle(repository.createTask(QStringLiteral("Uno"), std::nullopt)).value;
    const TaskRef second = *settle(repository.createTask(QStringLiteral("Dos"), std::nullopt)).value;
    // Sets the time of completion apart from that of creation. The expected task is a copy of the
    // first one, so its updatedAt must stay five minutes behind the time found in completedAt; if
    // completing touched updatedAt, the comparison would fail.
    clock.advance(5min);
    int completedSignals = 0;
    QObject::connect(&repository, &TaskRepository::completedAtChanged, [&] { ++completedSignals; });

    const auto done = settle(repository.complete(first));

    ASSERT_TRUE(done.succeeded());
    TaskRef expected = first;
    expected.status = QStringLiteral("completada");
    expected.statusType = QStringLiteral("closed");
    EXPECT_EQ(*done.value, expected);
    EXPECT_EQ(repository.tasks(), (QList<TaskRef>{expected, second}));
    EXPECT_EQ(readFile<QList<TaskRef>>(QStringLiteral("local-tasks.json")),
              (QList<TaskRef>{expected, second}));
    EXPECT_EQ(repository.completedAt(), (QMap<QString, QDateTime>{{first.id, clock.now()}}));
    EXPECT_EQ(completedSignals, 1);
    EXPECT_EQ((readFile<QMap<QString, QDateTime>>(QStringLiteral("completed.json"))),
              repository.completedAt());
}

// The task is not in the repository's list, as may happen with one held from elsewhere. Its id is
// recorded as completed, but it is not added to the tasks.
TEST_F(TaskChangesTest, CompletingALocalTaskThatIsNotKnownStillRecordsIt) {
    TaskRepository& repository = makeRepository();
    TaskRef stranger;
    stranger.id = QStringLiteral("local-X");
    stranger.name = QStringLiteral("Ajena");

    const auto done = settle(repository.complete(stranger));

    ASSERT_TRUE(done.succeeded());
    EXPECT_EQ(done.value->statusType, QStringLiteral("closed"));
    // An empty list, not a missing file: readFile gives nullopt when it cannot load, and that does
    // not equal an empty list. The local tasks are thus written even when no entry matched.
    EXPECT_EQ(readFile<QList<TaskRef>>(QStringLiteral("local-tasks.json")), QList<TaskRef>{});
    EXPECT_TRUE(repository.tasks().isEmpty());
    EXPECT_TRUE(repository.completedAt().contains(stranger.id));
}

// The environment has no token and so no provider. Unlike a creation, a completion has no local
// fallback: it fails as unauthorized, and no time is recorded for a task that ClickUp still has
// open.
TEST_F(TaskChangesTest, CompletingAClickUpTaskWithoutProviderIsRefused) {
    addEnvironment(QStringLiteral("A"), false);
    TaskRepository& repository = makeRepository();

    const auto done = settle(repository.complete(clickUpTask(QStringLiteral("t"), QStringLiteral("T"))));

    ASSERT_TRUE(done.failed());
    ASSERT_TRUE(done.errorAs<ClickUpError>());
    EXPECT_EQ(done.errorAs<ClickUpError>()->kind(), ClickUpError::Kind::unauthorized);
    EXPECT_EQ(done.errorMessage(), QStringLiteral("El token de ClickUp no es válido o ha caducado."));
    EXPECT_TRUE(repository.completedAt().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(supportFile(QStringLiteral("completed.json"))));
}

// One answer to a completion: the status type the provider sends back, possibly none, and the one
// the repository must end up keeping.
struct StatusTypeCase {
    // Becomes the end of the test's name, where googletest accepts only letters, digits and
    // underscores.
    const char* name;
    std::optional<QString> answered;
    QString kept;
};

// RepositoryTest already derives from ::testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CompleteInClickUpTest : public RepositoryTest, public ::testing::WithParamInterface<StatusTypeCase> {};

// The provider's answer replaces the cached task where it stands. A status type in the answer is
// kept; a missing one becomes "closed", so that the task does not pass for an open one.
TEST_P(CompleteInClickUpTest, TheAnswerIsRememberedWithAStatusType) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();
    refreshWith(a, {},
                {clickUpTask(QStringLiteral("x"), QStringLiteral("Otra"), a.id),
                 clickUpTask(QStringLiteral("t"), QStringLiteral("Tarea"), a.id)});
    // The second of two tasks is completed on purpose: if the answer were put in front instead of
    // in place, the checks on positions 0 and 1 would both fail.
    const TaskRef task = repository.tasks().at(1);

    auto completing = repository.complete(task);
    ASSERT_EQ(providerOf(a).completions.size(), 1u);
    EXPECT_EQ(providerOf(a).completions.back().task, task);
    TaskRef answer = task;
    answer.status = QStringLiteral("hecho");
    answer.statusType = GetParam().answered;
    providerOf(a).completions.back().answer.resolve(answer);
    const auto done = settle(std::move(completing));

    ASSERT_TRUE(done.succeeded());
    EXPECT_EQ(done.value->statusType, GetParam().kept);
    EXPECT_EQ(repository.tasks().at(1), *done.value);
    EXPECT_EQ(repository.tasks().at(0).id, QStringLiteral("x"));
    EXPECT_EQ(readFile<QList<TaskRef>>(QStringLiteral("tasks-") + a.id + QStringLiteral(".json"))->at(1),
              *done.value);
    // The clock does not move in this test, so the recorded time equals the present one exactly.
    EXPECT_EQ(repository.completedAt().value(QStringLiteral("t")), clock.now());
    EXPECT_TRUE((readFile<QMap<QString, QDateTime>>(QStringLiteral("completed.json")))
                    ->contains(QStringLiteral("t")));
}

// The last argument names each case by its name field, so a failure reads as doneIsKept or
// missingBecomesClosed instead of an index.
INSTANTIATE_TEST_SUITE_P(
    StatusTypes, CompleteInClickUpTest,
    ::testing::Values(StatusTypeCase{"doneIsKept", QStringLiteral("done"), QStringLiteral("done")},
                      StatusTypeCase{"missingBecomesClosed", std::nullopt, QStringLiteral("closed")}),
    [](const auto& info) { return std::string(info.param.name); });

// The task was never in the cache. A failure must neither record a time nor add the task, hence
// the count of 0 at the end. The message shows that a decoding error puts its own prefix before
// the text it is given.
TEST_F(TaskChangesTest, AFailedCompletionInClickUpRecordsNothing) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();

    auto completing = repository.complete(clickUpTask(QStringLiteral("t"), QStringLiteral("T"), a.id));
    providerOf(a).completions.back().answer.reject(
        ClickUpError::decoding(QStringLiteral("La lista no tiene un estado de «completada».")));
    const auto done = settle(std::move(completing));

    ASSERT_TRUE(done.failed());
    EXPECT_EQ(
        done.errorMessage(),
        QStringLiteral("Respuesta inesperada de ClickUp: La lista no tiene un estado de «completada»."));
    EXPECT_TRUE(repository.completedAt().isEmpty());
    EXPECT_EQ(repository.taskCount(a), 0);
}

TEST_F(TaskChangesTest, CompletionsAreForgottenAfterFortyFiveDays) {
    // Taken once so that the stored times and the launch share one reference. The limit is 45 * 24
    // * 3600 = 3,888,000 seconds: an entry of exactly that age is dropped, while one a second
    // younger stays.
    const QDateTime launch = clock.now();
    const QMap<QString, QDateTime> stored{
        {QStringLiteral("exactly45"), launch.addSecs(-45 * 24 * 3600)},
        {QStringLiteral("secondYounger"), launch.addSecs(-45 * 24 * 3600 + 1)},
        {QStringLiteral("yesterday"), launch.addDays(-1)},
    };
    // Has to be on disk before the repository is made, as it stands for what an earlier run left
    // behind.
    writeFile(QStringLiteral("completed.json"), stored);

    TaskRepository& repository = makeRepository();

    // QMap gives its keys in sorted order, so the expected lists are alphabetical and not by age.
    EXPECT_EQ(repository.completedAt().keys(),
              (QStringList{QStringLiteral("secondYounger"), QStringLiteral("yesterday")}));
    // Not written back at launch; the next completion writes the pruned map.
    using Completions = QMap<QString, QDateTime>;
    EXPECT_EQ(readFile<Completions>(QStringLiteral("completed.json")), stored);
    // An id is enough: completing an unknown local task still records it and so causes the write.
    // The file goes from three entries to three others, with "exactly45" gone and "local-1" added.
    TaskRef local;
    local.id = QStringLiteral("local-1");
    ASSERT_TRUE(settle(repository.complete(local)).succeeded());
    EXPECT_EQ(readFile<Completions>(QStringLiteral("completed.json"))->keys(),
              (QStringList{QStringLiteral("local-1"), QStringLiteral("secondYounger"),
                           QStringLiteral("yesterday")}));
}

// The answer names a space and a list by id but has no space name. The repository then takes the
// whole location of the completed task, not just the missing name: list "otra" gives way to "l1",
// and the folder comes back too.
TEST_F(TaskChangesTest, AReopenedTaskIsRememberedWithTheGivenLocationWhenItLacksASpaceName) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();
    TaskRef completed = clickUpTask(QStringLiteral("r"), QStringLiteral("Semanal"), a.id);
    completed.location = projectList(QStringLiteral("l1"), QStringLiteral("Lista")).location;
    completed.location.folderId = QStringLiteral("f1");
    completed.location.folderName = QStringLiteral("Carpeta");
    completed.statusType = QStringLiteral("closed");

    auto checking = repository.checkReopened(completed);
    ASSERT_EQ(providerOf(a).taskReads.size(), 1u);
    EXPECT_EQ(providerOf(a).taskReads.back().id, QStringLiteral("r"));
    TaskRef reopened = clickUpTask(QStringLiteral("r"), QStringLiteral("Semanal"), a.id);
    reopened.statusType = QStringLiteral("open");
    reopened.location.spaceId = QStringLiteral("s1");
    reopened.location.listId = QStringLiteral("otra");
    providerOf(a).taskReads.back().answer.resolve(reopened);
    const auto result = settle(std::move(checking));

    ASSERT_TRUE(result.succeeded());
    // Two layers: the outer value says that the check ended without error, the inner one whether
    // the task was reopened. That is why the task itself is read with two dereferences.
    ASSERT_TRUE(*result.value);
    TaskRef expected = reopened;
    expected.location = completed.location;
    EXPECT_EQ(**result.value, expected);
    // The cache was empty before, so the check itself has stored the reopened task, with the
    // corrected location.
    EXPECT_EQ(repository.tasks(), QList<TaskRef>{expected});
}

// Four ways to get nothing: a local task, one still closed, a failed read and an unknown
// environment. None of them is an error, and none may change the cache.
TEST_F(TaskChangesTest, CheckingAgainGivesNothingInEveryOtherCase) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();

    TaskRef local;
    local.id = QStringLiteral("local-1");
    const auto forLocal = settle(repository.checkReopened(local));
    ASSERT_TRUE(forLocal.succeeded());
    EXPECT_FALSE(*forLocal.value);
    EXPECT_TRUE(providerOf(a).taskReads.empty());

    // Still closed at ClickUp: nothing, and no cache changes.
    auto stillClosed = repository.checkReopened(clickUpTask(QStringLiteral("t"), QStringLiteral("T"), a.id));
    TaskRef closed = clickUpTask(QStringLiteral("t"), QStringLiteral("T"), a.id);
    closed.statusType = QStringLiteral("closed");
    providerOf(a).taskReads.back().answer.resolve(closed);
    EXPECT_FALSE(*settle(std::move(stillClosed)).value);

    // A failed read is not an error for the caller.
    auto failing = repository.checkReopened(clickUpTask(QStringLiteral("t"), QStringLiteral("T"), a.id));
    providerOf(a).taskReads.back().answer.reject(ClickUpError::network(QStringLiteral("sin red")));
    const auto failed = settle(std::move(failing));
    ASSERT_TRUE(failed.succeeded());
    EXPECT_FALSE(*failed.value);

    // No provider for its environment: nothing, without a request.
    const auto unknown = settle(
        repository.checkReopened(clickUpTask(QStringLiteral("t"), QStringLiteral("T"), QStringLiteral("?"))));
    EXPECT_FALSE(*unknown.value);
    // The two reads are those of the closed task and of the failed one; the local task and the
    // unknown environment asked for nothing.
    EXPECT_EQ(providerOf(a).taskReads.size(), 2u);
    EXPECT_EQ(repository.taskCount(a), 0);
    EXPECT_FALSE(QFileInfo::exists(supportFile(QStringLiteral("tasks-") + a.id + QStringLiteral(".json"))));
}

// Three fates by environment: an unknown id is ignored, a missing id falls to the first
// environment, and a known id goes to its own. Local tasks are not filed in a ClickUp cache at
// all.
TEST_F(TaskChangesTest, RememberFilesATaskUnderItsEnvironment) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    const ClickUpAccount b = addEnvironment(QStringLiteral("B"));
    TaskRepository& repository = makeRepository();

    repository.remember(
        clickUpTask(QStringLiteral("x"), QStringLiteral("De nadie"), QStringLiteral("desconocido")));
    TaskRef local;
    local.id = QStringLiteral("local-1");
    repository.remember(local);
    EXPECT_EQ(repository.taskCount(a) + repository.taskCount(b), 0);
    EXPECT_EQ(filesIn(support), QStringList{});

    // Without an environment id it belongs to the first environment.
    repository.remember(clickUpTask(QStringLiteral("y"), QStringLiteral("Sin entorno")));
    EXPECT_EQ(repository.tasks(),
              QList<TaskRef>{clickUpTask(QStringLiteral("y"), QStringLiteral("Sin entorno"), a.id)});
    // A new task goes in front and a known id is replaced where it is: [y] becomes [z, y] and then
    // [z, y renamed].
    repository.remember(clickUpTask(QStringLiteral("z"), QStringLiteral("Otra"), a.id));
    repository.remember(clickUpTask(QStringLiteral("y"), QStringLiteral("Renombrada"), a.id));
    EXPECT_EQ(namesOf(repository.tasks()),
              (QStringList{QStringLiteral("Otra"), QStringLiteral("Renombrada")}));
    EXPECT_EQ(readFile<QList<TaskRef>>(QStringLiteral("tasks-") + a.id + QStringLiteral(".json")),
              repository.tasks());
    // The lists are written along with the tasks, as an empty list here, although no refresh has
    // ever fetched any.
    EXPECT_EQ(readFile<QList<ProjectList>>(QStringLiteral("projects-") + a.id + QStringLiteral(".json")),
              QList<ProjectList>{});
}

TEST_F(TaskChangesTest, TheListOfATaskAndTheDefaultListComeFromTheActiveEnvironment) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();
    // The answer puts l2 before l1, yet l1 is expected as the default below. The first list is
    // therefore the first after sorting, not the first received.
    refreshWith(a,
                {projectList(QStringLiteral("l2"), QStringLiteral("Beta")),
                 projectList(QStringLiteral("l1"), QStringLiteral("Alfa"))},
                {});

    TaskRef task = clickUpTask(QStringLiteral("t"), QStringLiteral("T"), a.id);
    // No task, a task without a list id and, further down, a list id that is not known all give no
    // list.
    EXPECT_FALSE(repository.project(std::nullopt));
    EXPECT_FALSE(repository.project(task));
    task.location.listId = QStringLiteral("l2");
    EXPECT_EQ(repository.project(task)->id, QStringLiteral("l2"));
    task.location.listId = QStringLiteral("l9");
    EXPECT_FALSE(repository.project(task));

    EXPECT_EQ(repository.defaultProject()->id, QStringLiteral("l1"));
    // The stored id is looked up again at each call, so a change in the settings takes effect
    // without a refresh.
    settings->setLastUsedListId(QStringLiteral("l2"));
    EXPECT_EQ(repository.defaultProject()->id, QStringLiteral("l2"));
    // A last used list that is gone falls back to the first list.
    settings->setLastUsedListId(QStringLiteral("gone"));
    EXPECT_EQ(repository.defaultProject()->id, QStringLiteral("l1"));
}

// A remembered id alone is not enough: it has to match a known list, and here there is no first
// list to fall back to.
TEST_F(TaskChangesTest, NoListsMeansNoDefaultList) {
    TaskRepository& repository = makeRepository();
    settings->setLastUsedListId(QStringLiteral("l1"));
    EXPECT_FALSE(repository.defaultProject());
}

TEST_F(TaskChangesTest, AnUnreadableLocalTasksFileIsSetAsideBeforeItIsReplaced) {
    // Cut off in the middle of an object, as after an interrupted write, so it cannot be parsed.
    writeRaw(QStringLiteral("local-tasks.json"), "[{\"id\": \"local-1\", \"name\": ");

    TaskRepository& repository = makeRepository();
    EXPECT_TRUE(repository.tasks().isEmpty());
    const QStringList setAside =
        QDir(support).entryList({QStringLiteral("local-tasks.json.unreadable-*")}, QDir::Files);
    // Found before anything is created: the copy is made when the file turns out to be unreadable,
    // not at the next save. It has to be there by then, as that save puts a new file under the old
    // name.
    ASSERT_EQ(setAside.size(), 1);
    // What the user is told once at launch.
    EXPECT_EQ(repository.localTasksNotice(),
              QStringLiteral("No se pudieron leer las tareas locales; se ha guardado una copia en ") +
                  supportFile(setAside.first()));

    const auto created = settle(repository.createTask(QStringLiteral("Nueva"), std::nullopt));
    ASSERT_TRUE(created.succeeded());
    EXPECT_EQ(readFile<QList<TaskRef>>(QStringLiteral("local-tasks.json")), QList<TaskRef>{*created.value});
    QFile kept(supportFile(setAside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy holds the same bytes as the damaged file, so what it contained can still be
    // recovered by hand.
    EXPECT_EQ(kept.readAll(), QByteArray("[{\"id\": \"local-1\", \"name\": "));
}

// Unlike local tasks, cached ones can be fetched again, so a damaged cache counts as empty and the
// next refresh overwrites it. No copy is left in the folder.
TEST_F(TaskChangesTest, AnUnreadableCacheIsSimplyReplaced) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    writeRaw(QStringLiteral("tasks-") + a.id + QStringLiteral(".json"), "not json");

    TaskRepository& repository = makeRepository();
    EXPECT_EQ(repository.taskCount(a), 0);
    refreshWith(a, {}, {clickUpTask(QStringLiteral("t"), QStringLiteral("T"))});

    EXPECT_EQ(readFile<QList<TaskRef>>(QStringLiteral("tasks-") + a.id + QStringLiteral(".json"))->size(), 1);
    EXPECT_EQ(QDir(support).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files), QStringList{});
}

TEST_F(TaskChangesTest, ReadableLocalTasksAreNothingToTell) {
    // The support folder is empty here, so a missing file is no reason for a notice either.
    EXPECT_EQ(makeRepository().localTasksNotice(), std::nullopt);
}

TEST_F(TaskChangesTest, LocalTasksThatAreALinkAreKeptUnreadNeverWrittenThroughAndTold) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("tareas.json"));
    // The content is valid and is moved out of the support folder, with a link left in its place.
    // The notice below can then come only from the link, not from damaged data.
    writeRaw(QStringLiteral("local-tasks.json"), "[]");
    ASSERT_TRUE(QFile::rename(supportFile(QStringLiteral("local-tasks.json")), target));
    ASSERT_TRUE(QFile::link(target, supportFile(QStringLiteral("local-tasks.json"))));

    TaskRepository& repository = makeRepository();
    // The wording differs from that for an unreadable file: nothing was copied or moved, and the
    // path given is that of the link itself.
    EXPECT_EQ(
        repository.localTasksNotice(),
        QStringLiteral("No se pudieron leer las tareas locales; el archivo se conserva sin cambios en ") +
            supportFile(QStringLiteral("local-tasks.json")));
    // The task is created although its file cannot be saved through the link; the caller is not
    // given an error for it.
    const auto created = settle(repository.createTask(QStringLiteral("Nueva"), std::nullopt));
    ASSERT_TRUE(created.succeeded());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[]"));
    // The link must also survive as it was. Saving by replacing it with a regular file would leave
    // the target untouched but fail here.
    EXPECT_EQ(QFile::symLinkTarget(supportFile(QStringLiteral("local-tasks.json"))), target);
}

TEST_F(TaskChangesTest, ACacheThatIsALinkIsNeitherReadNorWrittenThrough) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("zero"));
    const QByteArray before = "[]";
    {
        // The inner scope closes the file, so its bytes are on disk before the repository is made.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    const QString cache = supportFile(QStringLiteral("tasks-") + a.id + QStringLiteral(".json"));
    ASSERT_TRUE(QFile::link(target, cache));

    TaskRepository& repository = makeRepository();
    refreshWith(a, {}, {clickUpTask(QStringLiteral("t"), QStringLiteral("T"))});
    // The refresh succeeds and the task is there in memory, even though the cache on disk keeps
    // its old content.
    EXPECT_EQ(repository.taskCount(a), 1);

    EXPECT_EQ(QFile::symLinkTarget(cache), target);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(TaskChangesTest, ACreationOutlivingTheRepositoryStillAnswers) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    makeRepository();
    auto creating =
        repo->createTask(QStringLiteral("Algo"), projectList(QStringLiteral("l"), QStringLiteral("L"), a.id));
    // Nothing runs between the call and the reset below, so the provider must already be built and
    // hold the request when createTask returns. This pointer keeps it reachable without the
    // repository.
    const std::shared_ptr<FakeProvider> provider = built.back();

    // From here on the answer has no repository to come back to. The step that handles it may
    // still add the environment id, as checked below, but must not touch the repository's members
    // or write its cache.
    repo.reset();
    provider->creations.back().answer.resolve(clickUpTask(QStringLiteral("n"), QStringLiteral("Algo")));
    const auto created = settle(std::move(creating));

    ASSERT_TRUE(created.succeeded());
    EXPECT_EQ(created.value->accountId, a.id);
    EXPECT_FALSE(QFileInfo::exists(supportFile(QStringLiteral("tasks-") + a.id + QStringLiteral(".json"))));
}

// The panel rebuilds its rows on every announcement, and joining thousands of tasks is not free: the list is
// announced when the tasks or the environment changed, not each time a refresh starts or ends unchanged. Its
// revision moves with each announcement and only then, so what a reader worked out from it can be kept.
TEST_F(TaskChangesTest, TheTaskListIsAnnouncedOnlyWhenItChanged) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    const ClickUpAccount b = addEnvironment(QStringLiteral("B"));
    accounts->setActive(a.id);
    TaskRepository& repository = makeRepository();
    const TaskRef local = *settle(repository.createTask(QStringLiteral("Local"), std::nullopt)).value;
    const QList<TaskRef> fromClickUp{clickUpTask(QStringLiteral("c1"), QStringLiteral("De ClickUp"))};
    // Done before the signal is connected, so the creation of the local task and this first answer
    // are not counted.
    refreshWith(a, {}, fromClickUp);
    int announced = 0;
    // Holds the revision last announced. The handler requires a new one each time and stores it;
    // the comparisons outside the handler show that it did not move without an announcement.
    quint64 revision = repository.tasksRevision();
    QObject::connect(&repository, &TaskRepository::tasksChanged, [&] {
        ++announced;
        EXPECT_NE(repository.tasksRevision(), revision);
        revision = repository.tasksRevision();
    });

    // The very list already shown, an answer with equal tasks, and a refresh of another environment: nothing
    // to announce.
    refreshWith(a, {}, fromClickUp);
    refreshWith(a, {}, {clickUpTask(QStringLiteral("c1"), QStringLiteral("De ClickUp"))});
    // B's tasks are cached but not shown while A is active. They appear further down, on the
    // switch to B, without another refresh.
    refreshWith(b, {}, {clickUpTask(QStringLiteral("b1"), QStringLiteral("De B"))});
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(repository.tasksRevision(), revision);
    EXPECT_EQ(namesOf(repository.tasks()),
              (QStringList{QStringLiteral("De ClickUp"), QStringLiteral("Local")}));

    // An answer that differs in any task is a new list.
    refreshWith(a, {}, {clickUpTask(QStringLiteral("c1"), QStringLiteral("De ClickUp (renombrada)"))});
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(namesOf(repository.tasks()),
              (QStringList{QStringLiteral("De ClickUp (renombrada)"), QStringLiteral("Local")}));

    accounts->setActive(b.id);
    // Lets work queued by the switch run before the count is read.
    scheduler.runPosted();
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(namesOf(repository.tasks()), (QStringList{QStringLiteral("De B"), QStringLiteral("Local")}));
    // Local tasks are listed under either environment, so completing one changes the visible list
    // while B is active as well. It stands last, behind B's task.
    ASSERT_TRUE(settle(repository.complete(local)).succeeded());
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(repository.tasks().constLast().statusType, QStringLiteral("closed"));
    accounts->setActive(a.id);
    scheduler.runPosted();
    // One for the renamed task, one for the switch to B, one for the completion and one for the
    // switch back.
    EXPECT_EQ(announced, 4);
    EXPECT_EQ(namesOf(repository.tasks()),
              (QStringList{QStringLiteral("De ClickUp (renombrada)"), QStringLiteral("Local")}));
    EXPECT_EQ(repository.tasksRevision(), revision);
}

} // namespace
} // namespace tavril::testing
