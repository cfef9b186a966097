#pragma once

#include "models/ProjectList.h"
#include "models/TaskRef.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tavril {

class AccountStore;
class AppSettings;
class Clock;
class PanelTaskSource;
class TaskRepository;
class TimeTracker;

// What the new-task page needs of the tasks: their lists, whether an environment is connected, and the
// creation. The panel binds these to its task source (PanelTaskSource::projects, ::isConnected and
// ::createTask), which passes them on to the repository.
struct NewTaskServices {
    std::function<QList<ProjectList>()> projects;
    std::function<bool()> isConnected;
    // Creates the task (in ClickUp in the list's connected environment, else locally); throws on failure.
    std::function<QCoro::Task<TaskRef>(QString name, std::optional<ProjectList> list)> createTask;

    // The repository's own, where there is no panel (it must outlive the page).
    static NewTaskServices of(TaskRepository& repository);
    // The panel's view of the repository, what the panel uses (it must outlive the page).
    static NewTaskServices of(PanelTaskSource& source);
};

// The panel page on which the user names a task, chooses its ClickUp list ("Cliente") and starts it at once
// with "Crear y empezar" (NewTaskPanel.qml). It holds the page's state (the name, the chosen list, whether
// a creation runs, the last error) until the panel model takes it over. Success starts the task from the
// menu bar and asks for the panel to close; a failure keeps the page as it was with the error under the
// fields, and starts nothing.
class NewTaskPage final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the panel")

    Q_PROPERTY(QString newTaskName READ newTaskName WRITE setNewTaskName NOTIFY newTaskNameChanged)
    Q_PROPERTY(
        QString newTaskListId READ newTaskListIdText WRITE setNewTaskListIdText NOTIFY newTaskListIdChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY isCreatingChanged)
    Q_PROPERTY(QString createError READ createErrorText NOTIFY createErrorChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY canCreateChanged)
    // One choice per list, {id, title}, in the repository's order.
    Q_PROPERTY(QVariantList listChoices READ listChoices NOTIFY listsChanged)
    // The index of the chosen list among the choices; -1 when it matches none.
    Q_PROPERTY(int listIndex READ listIndex NOTIFY newTaskListIdChanged)
    Q_PROPERTY(bool showsListChoice READ showsListChoice NOTIFY listsChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY listsChanged)
    Q_PROPERTY(QString noticeSymbol READ noticeSymbol NOTIFY listsChanged)
    Q_PROPERTY(bool showsAccountBadge READ showsAccountBadge NOTIFY accountsChanged)
    Q_PROPERTY(QString accountName READ accountName NOTIFY accountsChanged)
    Q_PROPERTY(int accountColorIndex READ accountColorIndex NOTIFY accountsChanged)
    Q_PROPERTY(int focusRequests READ focusRequests NOTIFY focusRequested)
    Q_PROPERTY(QString title MEMBER m_title CONSTANT)
    Q_PROPERTY(QString namePlaceholder MEMBER m_namePlaceholder CONSTANT)
    Q_PROPERTY(QString listLabel MEMBER m_listLabel CONSTANT)
    Q_PROPERTY(QString createLabel MEMBER m_createLabel CONSTANT)

public:
    // Everything given must outlive the page.
    NewTaskPage(TimeTracker& tracker, AppSettings& settings, AccountStore& accounts, NewTaskServices services,
                QObject* parent = nullptr);
    ~NewTaskPage() override;

    QString newTaskName() const { return m_name; }
    // Kept on one line (TypedText::oneLine): no line breaks, control characters or direction marks.
    void setNewTaskName(const QString& name);
    const std::optional<QString>& newTaskListId() const { return m_listId; }
    void setNewTaskListId(const std::optional<QString>& id);
    QString newTaskListIdText() const { return m_listId.value_or(QString()); }
    void setNewTaskListIdText(const QString& id);
    bool isCreating() const { return m_isCreating; }
    const std::optional<QString>& createError() const { return m_createError; }
    QString createErrorText() const { return m_createError.value_or(QString()); }
    // The name has a character other than blanks (TypedText::usedLine), and no creation runs.
    bool canCreate() const;

    QVariantList listChoices() const;
    int listIndex() const;
    bool showsListChoice() const;
    QString notice() const;
    QString noticeSymbol() const;
    bool showsAccountBadge() const;
    QString accountName() const;
    int accountColorIndex() const;
    int focusRequests() const { return m_focusRequests; }

    // Fills the page for an opening of the panel (the prefilled name and the default list).
    void prepare(const QString& name, const std::optional<QString>& listId);
    // Asks the name field for the keyboard (a new focus token).
    void requestFocus();

    // "Crear y empezar" and Return: does nothing while canCreate is false. The returned task ends when the
    // creation has ended (tests await it); the page does not need it awaited.
    QCoro::Task<> createAndStart();
    Q_INVOKABLE void create();
    Q_INVOKABLE void chooseList(int index);
    // The back button and Esc.
    Q_INVOKABLE void back();

signals:
    void newTaskNameChanged();
    void newTaskListIdChanged();
    void isCreatingChanged();
    void createErrorChanged();
    void canCreateChanged();
    void listsChanged();
    void accountsChanged();
    void focusRequested();
    // The panel goes back to its main page (mode main, a new focus token).
    void backRequested();
    // The panel closes (MainPanelPresenter passes it on as closeRequested).
    void closeRequested();

private:
    void setCreating(bool creating);
    void setCreateError(std::optional<QString> error);

    TimeTracker& m_tracker;
    AppSettings& m_settings;
    AccountStore& m_accounts;
    NewTaskServices m_services;
    QString m_name;
    std::optional<QString> m_listId;
    bool m_isCreating = false;
    std::optional<QString> m_createError;
    int m_focusRequests = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QString m_title = QStringLiteral("Nueva tarea");
    QString m_namePlaceholder = QStringLiteral("Nombre de la tarea");
    QString m_listLabel = QStringLiteral("Cliente");
    QString m_createLabel = QStringLiteral("Crear y empezar");
};

} // namespace tavril
