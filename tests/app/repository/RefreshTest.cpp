/*
 * Exercises a TaskRepository from launch to teardown: reading caches, making providers from
 * keyring tokens, refreshing, switching environments and reporting errors. A test adds
 * environments and writes cache files, then calls makeRepository(), because the repository reads
 * its caches as it starts. A refresh is then begun but not awaited, and it suspends on the answers
 * held in FakeProvider's projectFetches and taskFetches. The test resolves or rejects these in the
 * order it wants to study, lets settle() finish the task and checks what was published and stored.
 * Time and posted callbacks move only when the test drives clock and scheduler.
 */
#include "RepositoryFixture.h"

#include <QFileInfo>

using namespace std::chrono_literals;

namespace tavril::testing {
namespace {

using RefreshTest = RepositoryTest;

TEST_F(RefreshTest, WithoutEnvironmentsOnlyTheLocalTasksArePublished) {
    TaskRef local;
    local.id = QStringLiteral("local-1");
    local.name = QStringLiteral("Papeleo");
    writeFile<QList<TaskRef>>(QStringLiteral("local-tasks.json"), {local});

    // The local tasks file has to exist before this call, since nothing later in the test asks the
    // repository to load it.
    TaskRepository& repository = makeRepository();

    EXPECT_EQ(repository.tasks(), QList<TaskRef>{local});
    EXPECT_TRUE(repository.projects().isEmpty());
    EXPECT_FALSE(repository.lastError());
    EXPECT_FALSE(repository.isRefreshing());
    EXPECT_FALSE(repository.isConnected());
    EXPECT_FALSE(repository.lastRefresh());
    EXPECT_TRUE(repository.providers().isEmpty());
    EXPECT_TRUE(built.empty());
}

TEST_F(RepositoryTest, TheTokensAreReadWhenAProviderIsFirstNeededAndTheRestIsThereAtOnce) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    writeFile<QList<TaskRef>>(QStringLiteral("tasks-") + a.id + QStringLiteral(".json"),
                              {clickUpTask(QStringLiteral("t1"), QStringLiteral("En caché"))});
    // The count is taken after the setup, which may have used the keychain itself to store A's
    // token. The comparison below therefore covers just the calls made from the launch onwards.
    const int callsBefore = keychain.calls();
    TaskRepository& repository = makeRepository();
    // The launch does not wait for the keyring: the cached tasks show, no provider is made yet.
    EXPECT_EQ(repository.taskCount(a), 1);
    EXPECT_TRUE(built.empty());

    EXPECT_FALSE(repository.isConnected());
    // isConnected() answers false from what is already known. If asking it read the keyring,
    // merely drawing the connection state could bring up an unlock prompt.
    EXPECT_EQ(keychain.calls(), callsBefore);

    // Whoever needs them first reads the tokens; the environment's provider is made once.
    EXPECT_EQ(settle(repository.loadProviders()).value, true);
    EXPECT_TRUE(repository.isConnected());
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(repository.provider(a.id), built.front());
    EXPECT_TRUE(repository.providers().contains(a.id));
    // Counted again after provider() and providers() have been called: both must hand out the
    // provider that loadProviders() made, not build another one.
    EXPECT_EQ(built.size(), 1u);
}

// The keyring answers later (slow, or waiting at its unlock prompt): the first refresh waits for the tokens,
// and only the latest rebuild's tokens make the providers.
TEST_F(RepositoryTest, TheKeyringsLateAnswersMakeTheProvidersOfTheLatestRebuild) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();
    keychain.hold();
    // A QCoro task starts running at the call and goes on until it first has to wait. Here that is
    // the held keyring read, which is why one read is already waiting below without any event loop
    // turn.
    auto refreshing = repository.refresh(a);
    EXPECT_TRUE(repository.providers().isEmpty());
    EXPECT_EQ(keychain.waiting(), 1);

    // A rebuild started meanwhile reads again; the earlier answer no longer counts.
    const ClickUpAccount b = addEnvironment(QStringLiteral("B"));
    auto rebuilding = repository.rebuildProviders();
    // Two reads are waiting by now, the refresh's and the rebuild's, and both get their answers
    // here. The refresh asked for A alone before B existed, so finding both ids below shows that
    // the later read decided the result.
    keychain.release();
    EXPECT_EQ(QSet<QString>(repository.providers().keyBegin(), repository.providers().keyEnd()),
              (QSet<QString>{a.id, b.id}));
    // The first rebuild's provider of A was made from its answer, then dropped.
    EXPECT_EQ(repository.providers().value(a.id), built.at(1));
    FakeProvider& provider = providerOf(a);
    // One lists fetch on the final provider shows that the refresh, begun before any token was
    // known, went to the provider that survived and not to the dropped one. The assertion also
    // guards the back() calls below, which are undefined on an empty deque.
    ASSERT_EQ(provider.projectFetches.size(), 1u);
    provider.projectFetches.back().answer.resolve({});
    provider.taskFetches.back().answer.resolve({});
    EXPECT_TRUE(settle(std::move(refreshing)).succeeded());
}

// A token behind a locked keyring whose prompt is refused: no provider, and the reason as the environment's
// error, until a later rebuild reads it.
TEST_F(RepositoryTest, ATokenBehindALockedKeyringLeavesNoProviderAndSaysWhy) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();
    keychain.setLocked(true);
    // Loading reports true although no token could be read. The failure is kept as A's error
    // instead of coming back through the result, so a caller cannot take true to mean that a
    // provider exists.
    EXPECT_EQ(settle(repository.loadProviders()).value, true);
    EXPECT_TRUE(repository.providers().isEmpty());
    EXPECT_EQ(repository.lastError(), QStringLiteral("El llavero del sistema está bloqueado."));
    EXPECT_EQ(repository.error(a), QStringLiteral("El llavero del sistema está bloqueado."));

    // The keyring is still locked, but with the second argument set the read goes through this
    // time. The rebuild must then both make the provider and clear the error left by the failed
    // read.
    keychain.setLocked(true, true);
    EXPECT_TRUE(settle(repository.rebuildProviders()).succeeded());
    EXPECT_TRUE(repository.providers().contains(a.id));
    EXPECT_EQ(repository.lastError(), std::nullopt);
}

// One row of the table below. A token of nullopt means that no entry is written to the keyring,
// and a teamId of nullopt means an environment with no workspace chosen; connected is the outcome
// expected of all three ways of asking the repository.
struct ConnectionCase {
    const char* name;
    std::optional<QString> token;
    std::optional<QString> teamId;
    bool connected;
};

class ConnectionTest : public RepositoryTest, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(ConnectionTest, AProviderNeedsATokenAndAWorkspace) {
    const ConnectionCase& c = GetParam();
    ClickUpAccount account = accounts->add(QStringLiteral("Acme"));
    account.teamId = c.teamId;
    // teamId was set on the local account value, so it has to be handed back through update()
    // before the repository is made. Otherwise the repository would see the environment as add()
    // left it.
    accounts->update(account);
    if (c.token) {
        keychain.set(*c.token, account.tokenKey());
    }
    writeFile<QList<TaskRef>>(QStringLiteral("tasks-") + account.id + QStringLiteral(".json"),
                              {clickUpTask(QStringLiteral("t1"), QStringLiteral("En caché"))});

    TaskRepository& repository = makeRepository();
    auto refresh = repository.refresh(account);

    EXPECT_EQ(repository.providers().contains(account.id), c.connected);
    EXPECT_EQ(repository.isConnected(), c.connected);
    EXPECT_EQ(static_cast<bool>(repository.provider(account.id)), c.connected);
    // The cached tasks are shown either way.
    EXPECT_EQ(namesOf(repository.tasks()), QStringList{QStringLiteral("En caché")});
    // Without a provider there is nothing to wait for, so the refresh is finished as soon as
    // refresh() returns. With one, both fetches are outstanding and have to be answered here, or
    // the settle() below would wait for an end that does not come.
    if (!c.connected) {
        EXPECT_TRUE(refresh.isReady());
        EXPECT_FALSE(repository.isRefreshing());
    } else {
        EXPECT_EQ(providerOf(account).fetchesInFlight(), 2);
        providerOf(account).projectFetches.back().answer.resolve({});
        providerOf(account).taskFetches.back().answer.resolve({});
    }
    EXPECT_TRUE(settle(std::move(refresh)).succeeded());
}

// The last argument turns each row's name into the test's suffix. GoogleTest accepts only letters,
// digits and underscores there and needs the names to be unique, so a new row must follow the same
// style.
INSTANTIATE_TEST_SUITE_P(
    Environments, ConnectionTest,
    ::testing::Values(ConnectionCase{"tokenAndWorkspace", QStringLiteral("tok"), QStringLiteral("9"), true},
                      ConnectionCase{"emptyWorkspaceIdCounts", QStringLiteral("tok"), QString(""), true},
                      ConnectionCase{"noToken", std::nullopt, QStringLiteral("9"), false},
                      ConnectionCase{"emptyToken", QString(""), QStringLiteral("9"), false},
                      ConnectionCase{"noWorkspace", QStringLiteral("tok"), std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RefreshTest, TwoEnvironmentsRefreshAtTheSameTime) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    const ClickUpAccount b = addEnvironment(QStringLiteral("B"));
    TaskRepository& repository = makeRepository();

    auto all = repository.refreshAll();

    // Both environments' fetches are under way before either has an answer.
    EXPECT_EQ(providerOf(a).fetchesInFlight(), 2);
    EXPECT_EQ(providerOf(b).fetchesInFlight(), 2);
    EXPECT_EQ(repository.refreshing(), (QSet<QString>{a.id, b.id}));
    EXPECT_TRUE(repository.isRefreshing());

    // B ends first; A is still refreshing and refreshAll still waits.
    providerOf(b).taskFetches.back().answer.resolve(
        {clickUpTask(QStringLiteral("b1"), QStringLiteral("Be"))});
    providerOf(b).projectFetches.back().answer.resolve(
        {projectList(QStringLiteral("lb"), QStringLiteral("Lb"))});
    EXPECT_EQ(repository.refreshing(), QSet<QString>{a.id});
    EXPECT_FALSE(all.isReady());
    // B's result is stored as soon as B ends, while A is still running. It shows in taskCount(b)
    // and not in tasks(), because tasks() holds the active environment's tasks and A is the active
    // one.
    EXPECT_EQ(repository.taskCount(b), 1);

    // B got its tasks before its lists, and A gets its lists before its tasks. Between them the
    // two environments cover both orders in which a refresh can receive its answers.
    providerOf(a).projectFetches.back().answer.resolve(
        {projectList(QStringLiteral("la"), QStringLiteral("La"))});
    providerOf(a).taskFetches.back().answer.resolve(
        {clickUpTask(QStringLiteral("a1"), QStringLiteral("Ae"))});
    ASSERT_TRUE(settle(std::move(all)).succeeded());

    EXPECT_TRUE(repository.refreshing().isEmpty());
    EXPECT_FALSE(repository.isRefreshing());
    EXPECT_EQ(namesOf(repository.tasks()), QStringList{QStringLiteral("Ae")});
    EXPECT_EQ(idsOf(repository.projects()), QStringList{QStringLiteral("la")});
    EXPECT_EQ(repository.lastRefresh(), clock.now());
    EXPECT_EQ(repository.projectCount(b), 1);
}

TEST_F(RefreshTest, ASecondRefreshWhileOneRunsStartsNoFetch) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();

    auto first = repository.refresh(a);
    // The second call finds the id already refreshing and returns a finished task instead of
    // joining the first. Being ready therefore does not mean that fresh data has arrived. The
    // count of 2 below is one lists fetch plus one tasks fetch, both from the first call.
    auto second = repository.refresh(a);

    EXPECT_TRUE(second.isReady());
    EXPECT_FALSE(first.isReady());
    EXPECT_EQ(providerOf(a).fetchCount(), 2);
    EXPECT_TRUE(repository.isRefreshing());

    providerOf(a).projectFetches.back().answer.resolve({});
    providerOf(a).taskFetches.back().answer.resolve({});
    ASSERT_TRUE(settle(std::move(first)).succeeded());
    EXPECT_FALSE(repository.isRefreshing());

    // Once it has ended, the next refresh fetches again.
    auto third = repository.refresh(a);
    EXPECT_EQ(providerOf(a).fetchCount(), 4);
    // Each queue now holds two calls, the older one settled by the first refresh. back() picks the
    // new one, while front() would address an answer already given.
    providerOf(a).projectFetches.back().answer.resolve({});
    providerOf(a).taskFetches.back().answer.resolve({});
    EXPECT_TRUE(settle(std::move(third)).succeeded());
}

TEST_F(RefreshTest, AFailedListFetchFailsTheRefreshAndKeepsWhatWasThere) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    const ClickUpAccount b = addEnvironment(QStringLiteral("B"));
    TaskRepository& repository = makeRepository();
    refreshWith(a, {projectList(QStringLiteral("l1"), QStringLiteral("Lista"))},
                {clickUpTask(QStringLiteral("t1"), QStringLiteral("Vieja"))});
    // The time is noted before the clock moves on by 30 s. If the failed refresh stamped itself as
    // a success, lastRefresh() would be 30 s later than this value and the check below would catch
    // it.
    const QDateTime firstRefresh = clock.now();
    const auto cachedTasks =
        readFile<QList<TaskRef>>(QStringLiteral("tasks-") + a.id + QStringLiteral(".json"));
    clock.advance(30s);

    auto running = repository.refresh(a);
    // The tasks fail first, then the lists: the lists' error is the one kept.
    providerOf(a).taskFetches.back().answer.reject(ClickUpError::rateLimited());
    // The failed tasks do not end the refresh, because it still waits for the lists. That wait is
    // what lets the lists' error win even though it arrives second.
    EXPECT_FALSE(running.isReady());
    providerOf(a).projectFetches.back().answer.reject(ClickUpError::unauthorized());
    // succeeded() holds although the refresh failed: the error is recorded in the repository and
    // is not thrown out of the task. Callers have to look at lastError() or error() to learn the
    // outcome.
    ASSERT_TRUE(settle(std::move(running)).succeeded());

    const QString message = ClickUpError::unauthorized().message();
    EXPECT_EQ(repository.lastError(), message);
    EXPECT_EQ(repository.error(a), message);
    EXPECT_EQ(namesOf(repository.tasks()), QStringList{QStringLiteral("Vieja")});
    EXPECT_EQ(idsOf(repository.projects()), QStringList{QStringLiteral("l1")});
    EXPECT_EQ(repository.lastRefresh(), firstRefresh);
    EXPECT_EQ(readFile<QList<TaskRef>>(QStringLiteral("tasks-") + a.id + QStringLiteral(".json")),
              cachedTasks);

    // The error belongs to A: shown only while A is active.
    accounts->setActive(b.id);
    // The repository reacts to a change of the active environment in a posted callback, so the
    // callback has to run before lastError() can follow the switch.
    scheduler.runPosted();
    EXPECT_FALSE(repository.lastError());
    EXPECT_EQ(repository.error(a), message);
    accounts->setActive(a.id);
    scheduler.runPosted();
    EXPECT_EQ(repository.lastError(), message);

    // The next successful refresh clears it.
    refreshWith(a, {}, {});
    EXPECT_FALSE(repository.lastError());
    EXPECT_FALSE(repository.error(a));
}

TEST_F(RefreshTest, AFailedListFetchCancelsTheTaskFetchStillRunning) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();

    auto running = repository.refresh(a);
    ASSERT_FALSE(providerOf(a).taskFetches.back().cancel.isCancelled());
    // Everything below happens inside this one call. The rejected lists make the repository cancel
    // the token it passed to fetchTasks(), the token's notifier rejects the tasks answer, and the
    // refresh runs to its end. The cancellation brings an error of its own, which must not replace
    // the unauthorized one.
    providerOf(a).projectFetches.back().answer.reject(ClickUpError::unauthorized());
    // The tasks fetch ends by its cancellation; nobody has to answer it.
    EXPECT_TRUE(providerOf(a).taskFetches.back().cancel.isCancelled());
    ASSERT_TRUE(running.isReady());
    EXPECT_EQ(repository.lastError(), ClickUpError::unauthorized().message());
    EXPECT_FALSE(repository.isRefreshing());
}

TEST_F(RefreshTest, AFailedTaskFetchAloneFailsTheRefreshWithItsError) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();

    auto running = repository.refresh(a);
    // The lists have arrived in good order here, yet they must be held back until the tasks are in
    // too. Storing them at once would leave new lists beside old tasks when the second fetch
    // fails.
    providerOf(a).projectFetches.back().answer.resolve(
        {projectList(QStringLiteral("l1"), QStringLiteral("L"))});
    providerOf(a).taskFetches.back().answer.reject(ClickUpError::http(500, QStringLiteral("caído")));
    ASSERT_TRUE(settle(std::move(running)).succeeded());

    EXPECT_EQ(repository.lastError(), ClickUpError::http(500, QStringLiteral("caído")).message());
    // Half a refresh stores nothing.
    EXPECT_TRUE(repository.projects().isEmpty());
    EXPECT_FALSE(
        QFileInfo::exists(supportFile(QStringLiteral("projects-") + a.id + QStringLiteral(".json"))));
    EXPECT_FALSE(repository.lastRefresh());
}

// The footer shows a failed refresh's text: an answer Tavrilon cannot read is a plain sentence (the
// decoder's explanation is for the log), and a rate limit promises no retry the refresh does not make.
TEST_F(RefreshTest, AFailedRefreshSaysWhatHappenedInPlainWords) {
    const struct {
        const char* name;
        ClickUpError error;
        QString shown;
    } cases[] = {
        {"unreadable", ClickUpError::unreadable(QStringLiteral("dataCorrupted en (raíz): posición 7")),
         QStringLiteral("ClickUp respondió algo que Tavrilon no puede leer.")},
        {"rate limited", ClickUpError::rateLimited(), QStringLiteral("ClickUp ha limitado las peticiones.")},
        {"server error", ClickUpError::http(500, QStringLiteral("caído")),
         ClickUpError::http(500, QStringLiteral("caído")).message()},
    };
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto running = repository.refresh(a);
        // Rejecting the lists is enough, since the tasks fetch is then cancelled. Each round thus
        // ends completely, which the next one relies on: a refresh still running would make
        // refresh() return without asking for anything.
        providerOf(a).projectFetches.back().answer.reject(c.error);
        ASSERT_TRUE(settle(std::move(running)).succeeded());
        EXPECT_EQ(repository.lastError(), c.shown);
    }
}

TEST_F(RefreshTest, ARefreshWhoseProviderWasReplacedStillStoresItsAnswer) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();
    auto running = repository.refresh(a);
    // This copy keeps the first provider alive after the rebuild replaces it, so that its answers
    // can still be given. It has to be taken after refresh(), which is the call that first gets
    // the provider made.
    const std::shared_ptr<FakeProvider> original = built.back();

    repository.rebuildProviders();
    ASSERT_NE(&providerOf(a), original.get());
    EXPECT_EQ(providerOf(a).fetchCount(), 0);
    // The id is still refreshing, so the new provider is not asked meanwhile.
    auto again = repository.refresh(a);
    EXPECT_TRUE(again.isReady());
    EXPECT_EQ(providerOf(a).fetchCount(), 0);

    // The answers come from the replaced provider and still count, because the running refresh
    // belongs to the environment's id and not to the provider now registered for it.
    original->projectFetches.back().answer.resolve({projectList(QStringLiteral("l1"), QStringLiteral("L"))});
    original->taskFetches.back().answer.resolve({clickUpTask(QStringLiteral("t1"), QStringLiteral("Nueva"))});
    ASSERT_TRUE(settle(std::move(running)).succeeded());

    EXPECT_EQ(namesOf(repository.tasks()), QStringList{QStringLiteral("Nueva")});
    EXPECT_EQ(idsOf(repository.projects()), QStringList{QStringLiteral("l1")});
    EXPECT_FALSE(repository.isRefreshing());
    EXPECT_EQ(repository.lastRefresh(), clock.now());
}

TEST_F(RefreshTest, ListsAreOrderedByDisplayNameWithNumbersByValue) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    settings->setClientLevel(ClientLevel::list);
    TaskRepository& repository = makeRepository();

    // Plain text order would put "Proyecto 10" before "Proyecto 2" and the lower-case "proyecto 9"
    // after both. By value the numbers run 2, 9, 10. The two lists named Beta come first, with b
    // ahead of b2 because it was received earlier.
    refreshWith(a,
                {projectList(QStringLiteral("10"), QStringLiteral("Proyecto 10")),
                 projectList(QStringLiteral("9"), QStringLiteral("proyecto 9")),
                 projectList(QStringLiteral("b"), QStringLiteral("Beta")),
                 projectList(QStringLiteral("2"), QStringLiteral("Proyecto 2")),
                 projectList(QStringLiteral("b2"), QStringLiteral("Beta"))},
                {});

    // Letter case ignored, digits by value, equal names in the provider's order.
    EXPECT_EQ(idsOf(repository.projects()),
              (QStringList{QStringLiteral("b"), QStringLiteral("b2"), QStringLiteral("2"),
                           QStringLiteral("9"), QStringLiteral("10")}));
}

TEST_F(RefreshTest, CachesAreWrittenAfterASuccessfulRefreshAndReadBackAtStart) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();
    const QString tasksFile = QStringLiteral("tasks-") + a.id + QStringLiteral(".json");
    const QString listsFile = QStringLiteral("projects-") + a.id + QStringLiteral(".json");
    const TaskRef task = clickUpTask(QStringLiteral("t1"), QStringLiteral("Tarea"), a.id);
    const ProjectList list = projectList(QStringLiteral("l1"), QStringLiteral("Lista"), a.id);

    auto running = repository.refresh(a);
    providerOf(a).taskFetches.back().answer.resolve({task});
    // The tasks alone are not enough to write anything.
    EXPECT_FALSE(QFileInfo::exists(supportFile(tasksFile)));
    providerOf(a).projectFetches.back().answer.resolve({list});
    ASSERT_TRUE(settle(std::move(running)).succeeded());

    EXPECT_EQ(readFile<QList<TaskRef>>(tasksFile), QList<TaskRef>{task});
    EXPECT_EQ(readFile<QList<ProjectList>>(listsFile), QList<ProjectList>{list});

    // A new launch shows them without asking ClickUp, but does not count them as refreshed.
    built.clear();
    TaskRepository& relaunched = makeRepository();
    EXPECT_EQ(relaunched.tasks(), QList<TaskRef>{task});
    EXPECT_EQ(relaunched.projects(), QList<ProjectList>{list});
    EXPECT_FALSE(relaunched.lastRefresh());
    EXPECT_EQ(providerOf(a).fetchCount(), 0);
}

TEST_F(RefreshTest, TheOlderCachesServeTheFirstEnvironmentOnly) {
    const ClickUpAccount first = addEnvironment(QStringLiteral("A"));
    const ClickUpAccount second = addEnvironment(QStringLiteral("B"));
    const TaskRef legacyTask =
        clickUpTask(QStringLiteral("old"), QStringLiteral("De antes"), QStringLiteral("x"));
    writeFile<QList<TaskRef>>(QStringLiteral("tasks-cache.json"), {legacyTask});
    writeFile<QList<ProjectList>>(QStringLiteral("projects-cache.json"),
                                  {projectList(QStringLiteral("legacy"), QStringLiteral("L"))});
    // The first environment's own lists file loses to the older one while its own tasks file is missing.
    writeFile<QList<ProjectList>>(QStringLiteral("projects-") + first.id + QStringLiteral(".json"),
                                  {projectList(QStringLiteral("own"), QStringLiteral("L"))});

    TaskRepository& repository = makeRepository();

    // The older file's task carries the account id x. The repository has to replace it with the
    // first environment's id on reading, or the task would belong to an environment that does not
    // exist.
    TaskRef expected = legacyTask;
    expected.accountId = first.id;
    EXPECT_EQ(repository.tasks(), QList<TaskRef>{expected});
    ASSERT_EQ(repository.projects().size(), 1);
    EXPECT_EQ(repository.projects().first().id, QStringLiteral("legacy"));
    EXPECT_EQ(repository.projects().first().accountId, first.id);
    EXPECT_EQ(repository.taskCount(second), 0);
    EXPECT_EQ(repository.projectCount(second), 0);

    // After a refresh the environment's own files exist, and the next launch reads them instead.
    refreshWith(first, {}, {clickUpTask(QStringLiteral("new"), QStringLiteral("Nueva"))});
    built.clear();
    TaskRepository& relaunched = makeRepository();
    EXPECT_EQ(namesOf(relaunched.tasks()), QStringList{QStringLiteral("Nueva")});
    // The refresh stored an empty list over the file that held "own". Now that the environment's
    // tasks file exists as well, the older cache with "legacy" is passed over, so neither list
    // comes back.
    EXPECT_TRUE(relaunched.projects().isEmpty());
}

TEST_F(RefreshTest, CacheFileNamesStayInsideTheSupportFolder) {
    TaskCacheFiles files(support);
    EXPECT_EQ(QFileInfo(files.tasksPath(QStringLiteral("9F1C-AB"))).fileName(),
              QStringLiteral("tasks-9F1C-AB.json"));
    for (const QString& id : {QStringLiteral("../../escape"), QStringLiteral("a/b"), QStringLiteral("..")}) {
        for (const QString& path : {files.tasksPath(id), files.projectsPath(id)}) {
            // The folder must be the support folder itself, not merely one below it. The id a/b
            // used unchanged would give tasks-a/b.json, whose folder is tasks-a, and fail here
            // just as a path leading upwards would.
            EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(support).absoluteFilePath())
                << path.toStdString();
        }
    }
}

TEST_F(RefreshTest, SwitchingEnvironmentsRepublishesOnTheNextTurnAndRefreshesWhenStale) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    const ClickUpAccount b = addEnvironment(QStringLiteral("B"));
    TaskRepository& repository = makeRepository();
    refreshWith(a, {}, {clickUpTask(QStringLiteral("a1"), QStringLiteral("Ae"))});
    refreshWith(b, {}, {clickUpTask(QStringLiteral("b1"), QStringLiteral("Be"))});

    int published = 0;
    QObject::connect(&repository, &TaskRepository::tasksChanged, [&] { ++published; });

    // Exactly 120 s after B's refresh: shown, not refreshed again.
    clock.advance(120s);
    accounts->setActive(b.id);
    // setActive() only gets a callback posted, so until runPosted() nothing is signalled and A's
    // tasks are still the ones shown.
    EXPECT_EQ(published, 0);
    EXPECT_EQ(namesOf(repository.tasks()), QStringList{QStringLiteral("Ae")});
    scheduler.runPosted();
    EXPECT_EQ(published, 1);
    EXPECT_EQ(namesOf(repository.tasks()), QStringList{QStringLiteral("Be")});
    // These 2 are the fetches refreshWith() made. An age of exactly 120 s is still fresh, so the
    // limit has to be compared with "greater than" and not "at least".
    EXPECT_EQ(providerOf(b).fetchCount(), 2);

    // Setting the active id again changes nothing.
    accounts->setActive(b.id);
    EXPECT_EQ(scheduler.postedCount(), 0);

    // 121 s after A's refresh: shown and refreshed.
    clock.advance(1s);
    accounts->setActive(a.id);
    scheduler.runPosted();
    EXPECT_EQ(namesOf(repository.tasks()), QStringList{QStringLiteral("Ae")});
    EXPECT_EQ(providerOf(a).fetchesInFlight(), 2);
    EXPECT_TRUE(repository.isRefreshing());
    // The repository started this refresh itself, so the test has no task to settle. Giving the
    // last answer resumes it and carries it to its end before resolve() returns, which is why the
    // new name can be checked straight away.
    providerOf(a).projectFetches.back().answer.resolve({});
    providerOf(a).taskFetches.back().answer.resolve(
        {clickUpTask(QStringLiteral("a2"), QStringLiteral("Ae2"))});
    EXPECT_EQ(namesOf(repository.tasks()), QStringList{QStringLiteral("Ae2")});
}

TEST_F(RefreshTest, SwitchingToAnEnvironmentNeverRefreshedRefreshesIt) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    const ClickUpAccount b = addEnvironment(QStringLiteral("B"));
    TaskRepository& repository = makeRepository();

    accounts->setActive(b.id);
    scheduler.runPosted();

    EXPECT_EQ(providerOf(b).fetchesInFlight(), 2);
    // A has not been refreshed either, but a switch refreshes just the environment it leads to.
    EXPECT_EQ(providerOf(a).fetchCount(), 0);
    EXPECT_TRUE(repository.isRefreshing());
    providerOf(b).projectFetches.back().answer.resolve({});
    providerOf(b).taskFetches.back().answer.resolve({});
    EXPECT_FALSE(repository.isRefreshing());
}

TEST_F(RefreshTest, EveryTenMinutesEveryEnvironmentIsRefreshed) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    const ClickUpAccount b = addEnvironment(QStringLiteral("B"));
    makeRepository();
    EXPECT_EQ(scheduler.repeatingIntervals(), std::vector<Milliseconds>{Milliseconds(600000)});

    // The interval is 600000 ms, or 600 s. At 599 s nothing may have been fetched, and the one
    // second more reaches the limit exactly. Both environments are then refreshed, not just the
    // active one.
    scheduler.advance(599s);
    EXPECT_EQ(providerOf(a).fetchCount() + providerOf(b).fetchCount(), 0);
    scheduler.advance(1s);
    EXPECT_EQ(providerOf(a).fetchesInFlight(), 2);
    EXPECT_EQ(providerOf(b).fetchesInFlight(), 2);
    for (FakeProvider* provider : {&providerOf(a), &providerOf(b)}) {
        provider->projectFetches.back().answer.resolve({});
        provider->taskFetches.back().answer.resolve({});
    }

    // The timer goes with the repository.
    repo.reset();
    EXPECT_EQ(scheduler.activeTimers(), 0);
}

TEST_F(RefreshTest, RemovedEnvironmentsAreForgottenButTheirFilesStay) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    const ClickUpAccount b = addEnvironment(QStringLiteral("B"));
    TaskRepository& repository = makeRepository();
    // B is refreshed although A is active, which gives it a task in memory and a cache file on
    // disk. The checks below need both: the task has to go and the file has to remain.
    refreshWith(b, {}, {clickUpTask(QStringLiteral("b1"), QStringLiteral("Be"))});

    accounts->remove(b.id);
    repository.rebuildProviders();

    EXPECT_EQ(repository.taskCount(b), 0);
    EXPECT_FALSE(repository.providers().contains(b.id));
    EXPECT_TRUE(repository.providers().contains(a.id));
    EXPECT_TRUE(QFileInfo::exists(supportFile(QStringLiteral("tasks-") + b.id + QStringLiteral(".json"))));
}

TEST_F(RefreshTest, RebuildingReadsTheCachesOfNewEnvironmentsOnly) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    TaskRepository& repository = makeRepository();
    // A's provider is made here, before the rebuild, so A counts as known and its caches have been
    // read. The file written for it next comes too late to be picked up.
    ASSERT_EQ(settle(repository.loadProviders()).value, true);
    ASSERT_TRUE(repository.providers().contains(a.id));
    writeFile<QList<TaskRef>>(QStringLiteral("tasks-") + a.id + QStringLiteral(".json"),
                              {clickUpTask(QStringLiteral("t"), QStringLiteral("Escrita después"))});
    const ClickUpAccount b = addEnvironment(QStringLiteral("B"));
    writeFile<QList<TaskRef>>(QStringLiteral("tasks-") + b.id + QStringLiteral(".json"),
                              {clickUpTask(QStringLiteral("u"), QStringLiteral("De B"))});

    // This makes one provider for A and one for B, which with A's first one from loadProviders()
    // brings built to three. A keeps its count of 0 despite the new file, so a rebuild cannot
    // overwrite tasks in memory with older ones from disk.
    repository.rebuildProviders();

    EXPECT_EQ(repository.taskCount(a), 0);
    EXPECT_EQ(repository.taskCount(b), 1);
    // Every provider is made anew, also for A.
    EXPECT_EQ(built.size(), 3u);
    EXPECT_TRUE(repository.providers().contains(b.id));
}

TEST_F(RefreshTest, ARefreshOutlivingTheRepositoryEndsQuietly) {
    const ClickUpAccount a = addEnvironment(QStringLiteral("A"));
    makeRepository();
    auto running = repo->refresh(a);
    // The suspended refresh waits on this provider's answers. Holding the provider here lets the
    // test give them after the repository is gone.
    const std::shared_ptr<FakeProvider> provider = built.back();

    repo.reset();
    // The refresh resumes with its repository already destroyed, so from here on it must not touch
    // any of the repository's members. One good and one failed answer take it past both waits, and
    // it has to end without an exception and without writing a file.
    provider->projectFetches.back().answer.resolve({projectList(QStringLiteral("l"), QStringLiteral("L"))});
    provider->taskFetches.back().answer.reject(ClickUpError::network(QStringLiteral("sin red")));

    EXPECT_TRUE(settle(std::move(running)).succeeded());
    EXPECT_FALSE(
        QFileInfo::exists(supportFile(QStringLiteral("projects-") + a.id + QStringLiteral(".json"))));
}

} // namespace
} // namespace tavril::testing
