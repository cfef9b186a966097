#pragma once

#include "clickup/ClickUpRecords.h"
#include "features/settings/environments/EnvironmentServices.h"
#include "models/ClickUpAccount.h"
#include "time/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class QQuickItem;
Q_MOC_INCLUDE(<QQuickItem>)

namespace tavril {

// The editor of one environment inside the environments pane: its name, colour and activation; connecting
// it to ClickUp with a personal token and choosing the workspace and spaces; the task filter and the cached
// counts; its removal. Every change goes straight to the environment store; changes to what is fetched are
// announced by the ConnectionChanges::changed signal (the services' connectionChanges), which the
// application connects once.
//
// The token typed here lives in this object only while an attempt may still need it: it is cleared once a
// connection succeeds, and it is never logged or put into a message. Connection attempts are not cancelled
// when the editor goes away: their keyring and store writes still happen.
class EnvironmentEditorPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the environments pane")

    Q_PROPERTY(QString accountId READ accountId CONSTANT)
    Q_PROPERTY(QString header READ header NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int colorIndex READ colorIndex NOTIFY changed)
    Q_PROPERTY(bool showUseButton READ showUseButton NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)

    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    Q_PROPERTY(QString tokenPrompt READ tokenPrompt CONSTANT)
    Q_PROPERTY(QString tokenHint READ tokenHint NOTIFY tokenChanged)
    Q_PROPERTY(bool tokenHintWarning READ tokenHintWarning NOTIFY tokenChanged)
    Q_PROPERTY(bool canConnect READ canConnect NOTIFY tokenChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY tokenChanged)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString userLine READ userLine NOTIFY changed)
    Q_PROPERTY(QString teamLine READ teamLine NOTIFY changed)
    Q_PROPERTY(QString accountFooter READ accountFooter NOTIFY changed)

    Q_PROPERTY(bool showPicker READ showPicker NOTIFY changed)
    Q_PROPERTY(QStringList pickerRows READ pickerRows NOTIFY changed)
    Q_PROPERTY(int pickerIndex READ pickerIndex NOTIFY changed)

    Q_PROPERTY(bool allSpaces READ allSpaces NOTIFY changed)
    // One map per fetched space, in ClickUp's order: id, name, on.
    Q_PROPERTY(QVariantList spaceRows READ spaceRows NOTIFY changed)
    Q_PROPERTY(bool loadingSpaces READ loadingSpaces NOTIFY changed)
    Q_PROPERTY(bool onlyMyTasks READ onlyMyTasks NOTIFY changed)
    Q_PROPERTY(QString countsText READ countsText NOTIFY changed)
    Q_PROPERTY(bool refreshingTasks READ refreshingTasks NOTIFY changed)
    Q_PROPERTY(QString refreshError READ refreshError NOTIFY changed)

    Q_PROPERTY(bool confirmDelete READ confirmDelete NOTIFY changed)
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY changed)

public:
    // Shown under the failed attempt when the keyring refused the token.
    static QString keyringWriteFailedText();
    // Shown when "Desconectar" could not delete the token.
    static QString keyringDeleteFailedText();
    // Shown when ClickUp limited the requests again after the attempt waited once.
    static QString rateLimitedText();

    EnvironmentEditorPresenter(EnvironmentServices services, ClickUpAccount account,
                               QObject* parent = nullptr);
    ~EnvironmentEditorPresenter() override;

    const ClickUpAccount& account() const { return m_account; }
    QString accountId() const { return m_account.id; }
    QString header() const;
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    int colorIndex() const { return m_account.colorIndex; }
    bool showUseButton() const;
    // Connected: a workspace chosen and, at the repository's last reading of the keyring, a token it could
    // read (so a provider). The one rule for the pane's rows and the editor.
    static bool connectedIn(const TaskRepository& repo, const ClickUpAccount& account);
    bool connected() const;

    const QString& token() const { return m_token; }
    void setToken(const QString& token);
    QString tokenPrompt() const;
    QString tokenHint() const;
    bool tokenHintWarning() const;
    bool canConnect() const;
    bool connecting() const { return m_connecting; }
    QString error() const;
    QString userLine() const;
    QString teamLine() const { return m_account.teamName.value_or(QString()); }
    QString accountFooter() const;

    bool showPicker() const { return m_teams.size() >= 2; }
    QStringList pickerRows() const;
    int pickerIndex() const;
    const QList<CUTeam>& teams() const { return m_teams; }

    bool allSpaces() const { return m_account.spaceIds.isEmpty(); }
    QVariantList spaceRows() const;
    const QList<CUSpace>& spaces() const { return m_spaces; }
    bool loadingSpaces() const { return m_loadingSpaces; }
    bool onlyMyTasks() const { return m_account.onlyMyTasks; }
    QString countsText() const;
    bool refreshingTasks() const;
    QString refreshError() const;

    bool confirmDelete() const { return m_confirmDelete; }
    QString deleteTitle() const;

    // Refills the name field and, for a connected environment, fetches its workspaces and spaces again.
    Q_INVOKABLE void load();
    Q_INVOKABLE void saveName();
    Q_INVOKABLE void chooseColor(int index);
    Q_INVOKABLE void useNow();
    Q_INVOKABLE void paste();
    Q_INVOKABLE void openTokenHelp();
    // The token field, once built: accessibility clients see only its mask, and its name.
    Q_INVOKABLE void protectSecretField(QQuickItem* field, const QString& name);
    // Starts a connection attempt with the token field's text; returns at once.
    Q_INVOKABLE void connectToClickUp();
    Q_INVOKABLE void disconnectFromClickUp();
    // A row of pickerRows.
    Q_INVOKABLE void chooseWorkspace(int row);
    Q_INVOKABLE void setAllSpaces(bool on);
    Q_INVOKABLE void setSpace(const QString& spaceId, bool on);
    Q_INVOKABLE void setOnlyMyTasks(bool on);
    Q_INVOKABLE void refreshTasks();
    Q_INVOKABLE void askDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void confirmDeletion();

    // Makes `team` the environment's workspace (none clears it), and loads its spaces.
    void selectTeam(const std::optional<CUTeam>& team);
    void setSpaces(const QStringList& spaceIds);

signals:
    void changed();
    void nameChanged();
    void tokenChanged();

private:
    friend struct EditorAttempt;

    void followStore();
    void announce();
    void readToken(bool reloadLists);
    void keyringLocked();
    void clearKeyringLocked();

    EnvironmentServices m_services;
    ClickUpAccount m_account;
    quint64 m_tokenReads = 0;
    QString m_name;
    QString m_token;
    QList<CUTeam> m_teams;
    QList<CUSpace> m_spaces;
    bool m_loadingSpaces = false;
    bool m_connecting = false;
    std::optional<QString> m_error;
    bool m_confirmDelete = false;
};

} // namespace tavril
