#pragma once

#include "features/settings/environments/EnvironmentEditorPresenter.h"
#include "features/settings/environments/EnvironmentServices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tavril {

class TimerHandle;

// The "Entornos" pane of the settings window: the environments with the one being edited, adding one, the
// level that counts as the client, and the ClickUp timer synchronisation with the time and outcome of its
// last check. Every control writes straight into the services.
class EnvironmentsPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")

    // One map per environment, in the store's order: id, name, subtitle, colorIndex, active, selected.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // The editor of the selected environment; null without environments.
    Q_PROPERTY(tavril::EnvironmentEditorPresenter* editor READ editor NOTIFY editorChanged)

    Q_PROPERTY(QStringList clientLevels READ clientLevels CONSTANT)
    Q_PROPERTY(int clientLevelIndex READ clientLevelIndex WRITE setClientLevelIndex NOTIFY settingsChanged)
    Q_PROPERTY(bool followTimers READ followTimers WRITE setFollowTimers NOTIFY settingsChanged)
    Q_PROPERTY(bool pushTimers READ pushTimers WRITE setPushTimers NOTIFY settingsChanged)
    Q_PROPERTY(QStringList pollChoices READ pollChoices CONSTANT)
    Q_PROPERTY(int pollIndex READ pollIndex WRITE setPollIndex NOTIFY settingsChanged)
    Q_PROPERTY(bool showLastPoll READ showLastPoll NOTIFY syncChanged)
    Q_PROPERTY(QString lastPollText READ lastPollText NOTIFY syncChanged)
    Q_PROPERTY(QString syncError READ syncError NOTIFY syncChanged)

public:
    // The poll intervals offered, in seconds.
    static constexpr int kPollChoices[] = {10, 15, 20, 30, 60, 120};

    explicit EnvironmentsPresenter(EnvironmentServices services, QObject* parent = nullptr);
    ~EnvironmentsPresenter() override;

    QVariantList rows() const;
    EnvironmentEditorPresenter* editor() const { return m_editor; }
    // The environment being edited: the picked one while it exists, else the active one.
    std::optional<ClickUpAccount> selected() const;

    QStringList clientLevels() const;
    int clientLevelIndex() const;
    void setClientLevelIndex(int index);
    bool followTimers() const;
    void setFollowTimers(bool on);
    bool pushTimers() const;
    void setPushTimers(bool on);
    QStringList pollChoices() const;
    // -1 when the stored interval is not one of the choices.
    int pollIndex() const;
    void setPollIndex(int index);
    bool showLastPoll() const;
    QString lastPollText() const;
    QString syncError() const;

    // The pane was built: the view state starts afresh, with the active environment selected.
    Q_INVOKABLE void begin();
    // Whether the pane is on screen; the relative time of the last check is kept current only then.
    Q_INVOKABLE void setShown(bool shown);
    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void addEnvironment();

signals:
    void rowsChanged();
    void editorChanged();
    void settingsChanged();
    void syncChanged();

private:
    void storeChanged();
    void placeEditor();
    void updateTicker();

    EnvironmentServices m_services;
    std::optional<QString> m_selectedId;
    QPointer<EnvironmentEditorPresenter> m_editor;
    bool m_shown = false;
    std::unique_ptr<TimerHandle> m_ticker;
};

} // namespace tavril
