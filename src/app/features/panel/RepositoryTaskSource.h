#pragma once

#include "features/panel/PanelTaskSource.h"

namespace tavril {

class AccountStore;
class ClickUpSyncService;
class TaskRepository;

// The panel's view of the application's task repository: the active environment's tasks, lists and refresh
// state, and the operations the panel and the status item's menu start. Both must outlive it.
class RepositoryTaskSource final : public PanelTaskSource {
    Q_OBJECT
public:
    RepositoryTaskSource(TaskRepository& repo, AccountStore& accounts, QObject* parent = nullptr);

    // Adds the timer synchronisation's last error to lastError(), so the footer's warning also tells of a
    // change that did not reach ClickUp. The service must outlive this object.
    void followSync(const ClickUpSyncService& sync);

    QList<TaskRef> tasks() const override;
    quint64 tasksRevision() const override;
    QMap<QString, QDateTime> completedAt() const override;
    bool isRefreshing() const override;
    std::optional<QString> lastError() const override;
    std::optional<QDateTime> lastRefresh() const override;
    std::optional<ProjectList> project(const std::optional<TaskRef>& task) const override;
    std::optional<ProjectList> defaultProject() const override;
    QList<ProjectList> projects() const override;
    bool isConnected() const override;
    void refreshActive() override;
    void refreshAll() override;
    QCoro::Task<TaskRef> complete(TaskRef task) override;
    QCoro::Task<std::optional<TaskRef>> checkReopened(TaskRef task) override;
    QCoro::Task<TaskRef> createTask(QString name, std::optional<ProjectList> list) override;

private:
    TaskRepository& m_repo;
    AccountStore& m_accounts;
    const ClickUpSyncService* m_sync = nullptr;
};

} // namespace tavril
