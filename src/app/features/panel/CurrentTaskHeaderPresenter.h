#pragma once

#include "features/panel/PanelContext.h"
#include "features/panel/PanelState.h"
#include "features/panel/StartTimeEditorPresenter.h"
#include "models/TaskRef.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavril {

// The top block of the panel's main page: an idle message, or the running task with its environment and
// client, its live clock and start, and the buttons that stop, complete, discard or open it. The same block
// shows the discard question or the start-time editor, as PanelState::headerMode says.
class CurrentTaskHeaderPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the panel")
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(tavril::PanelState::HeaderMode mode READ mode NOTIFY changed)
    Q_PROPERTY(QString idleTitle READ idleTitle CONSTANT)
    Q_PROPERTY(QString idleSubtitle READ idleSubtitle CONSTANT)
    Q_PROPERTY(QString taskName READ taskName NOTIFY changed)
    Q_PROPERTY(QString clientName READ clientName NOTIFY changed)
    Q_PROPERTY(QString clientKey READ clientKey NOTIFY changed)
    Q_PROPERTY(bool showAccountBadge READ showAccountBadge NOTIFY changed)
    Q_PROPERTY(QString accountName READ accountName NOTIFY changed)
    Q_PROPERTY(int accountColorIndex READ accountColorIndex NOTIFY changed)
    Q_PROPERTY(QString accountHelp READ accountHelp NOTIFY changed)
    Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged)
    Q_PROPERTY(QString startText READ startText NOTIFY clockChanged)
    Q_PROPERTY(QString completeHelp READ completeHelp NOTIFY changed)
    Q_PROPERTY(bool showInfo READ showInfo NOTIFY changed)
    Q_PROPERTY(QString discardQuestion READ discardQuestion NOTIFY clockChanged)
    Q_PROPERTY(tavril::StartTimeEditorPresenter* editor READ editor CONSTANT)

public:
    explicit CurrentTaskHeaderPresenter(PanelContext context, QObject* parent = nullptr);

    bool running() const;
    // The buttons, the discard question or the start editor.
    PanelState::HeaderMode mode() const;
    QString idleTitle() const { return QStringLiteral("Sin contador activo"); }
    QString idleSubtitle() const { return QStringLiteral("Elige una tarea para empezar a contar."); }
    QString taskName() const;
    QString clientName() const;
    QString clientKey() const;
    bool showAccountBadge() const;
    QString accountName() const;
    int accountColorIndex() const;
    QString accountHelp() const;
    // "0:12:05"
    QString clockText() const;
    // "Desde 9:05", with the short date before the time when the entry began on another day.
    QString startText() const;
    QString completeHelp() const;
    bool showInfo() const;
    // "¿Descartar 12 min sin guardarlos?"
    QString discardQuestion() const;
    StartTimeEditorPresenter* editor() { return &m_editor; }

    Q_INVOKABLE void stop();
    Q_INVOKABLE void complete();
    Q_INVOKABLE void askDiscard();
    Q_INVOKABLE void cancelDiscard();
    Q_INVOKABLE void confirmDiscard();
    Q_INVOKABLE void openTask();
    Q_INVOKABLE void editStart();

    // A header nobody sees tells nothing; it catches up in one go when it is shown again.
    void setLive(bool live);

signals:
    void changed();
    // The texts that follow the clock (the clock, the discard question, the start's date).
    void clockChanged();
    // What the header asks of the panel's owner: the running task completed, or its entry thrown away, or
    // the running task opened where it lives (ClickUp).
    void completeCurrentRequested();
    void discardCurrentRequested();
    void openTaskRequested(const tavril::TaskRef& task);

private:
    void notify();
    void notifyClock();

    std::optional<ClickUpAccount> taskAccount() const;
    void onCurrentChanged();

    PanelContext m_context;
    StartTimeEditorPresenter m_editor;
    std::optional<QUuid> m_shownEntryId;
    bool m_live = true;
    bool m_stale = false;
};

} // namespace tavril
