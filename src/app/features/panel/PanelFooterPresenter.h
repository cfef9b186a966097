#pragma once

#include "features/panel/PanelContext.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavril {

// The panel's bottom bar: the day's total, the refresh state of the task list, the tasks hidden today, and
// the ways to the reports and the settings.
class PanelFooterPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the panel")
    Q_PROPERTY(QString todayText READ todayText NOTIFY todayChanged)
    // False while the panel is hidden: nothing of the footer moves then (the spinner included).
    Q_PROPERTY(bool live READ isLive NOTIFY liveChanged)
    Q_PROPERTY(RefreshState refreshState READ refreshState NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY changed)
    Q_PROPERTY(QString hiddenText READ hiddenText NOTIFY changed)

public:
    // Capitalised, as QML sees only such values (PanelFooterPresenter.RefreshState.Failed).
    enum class RefreshState { None, Refreshing, Failed };
    Q_ENUM(RefreshState)

    explicit PanelFooterPresenter(PanelContext context, QObject* parent = nullptr);

    QString todayText() const;
    RefreshState refreshState() const;
    bool refreshing() const { return refreshState() == RefreshState::Refreshing; }
    bool failed() const { return refreshState() == RefreshState::Failed; }
    QString errorText() const;
    int hiddenCount() const;
    QString hiddenText() const { return QString::number(hiddenCount()); }

    bool isLive() const { return m_live; }
    // A footer nobody sees tells nothing; it catches up in one go when it is shown again.
    void setLive(bool live);

    Q_INVOKABLE void showHidden();
    Q_INVOKABLE void openReports();
    Q_INVOKABLE void openSettings();

signals:
    void changed();
    void todayChanged();
    void liveChanged();
    // The footer's buttons ask the panel's owner for the other windows.
    void reportsRequested();
    void settingsRequested();

private:
    void notify();
    void notifyToday();

    PanelContext m_context;
    bool m_live = true;
    bool m_stale = false;
};

// The row of environment chips, shown with two environments or more; a chip makes its environment active.
class AccountSwitcherPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the panel")
    Q_PROPERTY(bool visible READ isVisible NOTIFY changed)
    // One map per environment, in the user's order: id, name, colorIndex, active, help.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)

public:
    explicit AccountSwitcherPresenter(PanelContext context, QObject* parent = nullptr);

    bool isVisible() const;
    QVariantList chips();

    Q_INVOKABLE void select(const QString& id);
    // A switcher nobody sees tells nothing (its highlight would start an animation in a hidden window); it
    // catches up in one go when it is shown again.
    void setLive(bool live);

signals:
    void changed();
    // A chip was chosen: its environment is to become the active one.
    void selected(const QString& id);

private:
    void notify();

    PanelContext m_context;
    bool m_live = true;
    bool m_stale = false;
};

} // namespace tavril
