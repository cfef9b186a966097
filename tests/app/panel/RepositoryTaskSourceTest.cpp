/*
 * Creates, completes and rechecks one task through a RepositoryTaskSource laid over a real
 * TaskRepository, reading the source's list, change signal and completion record after each step.
 */
#include "features/panel/RepositoryTaskSource.h"
#include "AsyncTest.h"
#include "PanelTestRig.h"
#include "services/TaskRepository.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

TEST(RepositoryTaskSourceTest, ShowsTheRepositorysTasksAndCompletesThroughIt) {
    PanelRig rig;
    TaskRepository repo(rig.settings, rig.accounts, rig.keychain, rig.clock, rig.scheduler, {},
                        rig.folder.path());
    RepositoryTaskSource source(repo, rig.accounts);
    QSignalSpy changed(&source, &PanelTaskSource::changed);

    // The spaces around the name are deliberate: the list below is expected to hold it trimmed.
    const auto created = settle(repo.createTask(QStringLiteral("  Escribir informe "), std::nullopt));
    ASSERT_TRUE(created.succeeded()) << created.errorMessage().toStdString();
    EXPECT_GE(changed.size(), 1);
    ASSERT_EQ(source.tasks().size(), 1);
    EXPECT_EQ(source.tasks().first().name, QStringLiteral("Escribir informe"));
    EXPECT_FALSE(source.isRefreshing());
    EXPECT_FALSE(source.lastRefresh());
    EXPECT_FALSE(source.defaultProject());

    // The created value is dereferenced here, so the ASSERT on its success has to come first.
    const auto completed = settle(source.complete(*created.value));
    ASSERT_TRUE(completed.succeeded()) << completed.errorMessage().toStdString();
    EXPECT_EQ(completed.value->statusType, QStringLiteral("closed"));
    EXPECT_TRUE(source.completedAt().contains(created.value->id));
    // Two answers are read: the check itself succeeded, and its value false says the task has not
    // been reopened.
    const auto reopened = settle(source.checkReopened(*created.value));
    ASSERT_TRUE(reopened.succeeded());
    EXPECT_FALSE(*reopened.value);
    // Nothing to refresh without environments; asking does no harm.
    source.refreshActive();
    source.refreshAll();
}

} // namespace
