#pragma once

#include "features/settings/GeneralPresenter.h"
#include "features/settings/MessagesPresenter.h"
#include "features/settings/RemindersPresenter.h"
#include "features/settings/SettingsContext.h"
#include "features/settings/environments/EnvironmentsPresenter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavril {

// The settings window: the sidebar of panes and the one pane shown beside it. A pane's presenter is built
// afresh each time its pane is selected, so leaving a pane and coming back starts its view state over; the
// window owns this presenter, so a new window starts again on "Entornos".
class SettingsPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the settings window")
    Q_PROPERTY(Pane pane READ pane WRITE setPane NOTIFY paneChanged)
    Q_PROPERTY(int paneIndex READ paneIndex NOTIFY paneChanged)
    Q_PROPERTY(QString paneTitle READ paneTitle NOTIFY paneChanged)
    Q_PROPERTY(bool showsEnvironments READ showsEnvironments NOTIFY paneChanged)
    Q_PROPERTY(bool showsReminders READ showsReminders NOTIFY paneChanged)
    Q_PROPERTY(bool showsMessages READ showsMessages NOTIFY paneChanged)
    Q_PROPERTY(bool showsGeneral READ showsGeneral NOTIFY paneChanged)
    // One map per pane, in the sidebar's order: pane, id, title, symbol.
    Q_PROPERTY(QVariantList panes READ panes CONSTANT)
    Q_PROPERTY(QString sidebarName READ sidebarName CONSTANT)
    Q_PROPERTY(tavril::EnvironmentsPresenter* environments READ environments NOTIFY environmentsChanged)
    Q_PROPERTY(tavril::RemindersPresenter* reminders READ reminders NOTIFY remindersChanged)
    Q_PROPERTY(tavril::MessagesPresenter* messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(tavril::GeneralPresenter* general READ general NOTIFY generalChanged)

public:
    // Capitalised, as QML sees only such values (SettingsPresenter.Pane.Reminders).
    enum class Pane { ClickUp, Reminders, Messages, General };
    Q_ENUM(Pane)
    static constexpr Pane allPanes[] = {Pane::ClickUp, Pane::Reminders, Pane::Messages, Pane::General};

    static QString rawValue(Pane pane);
    // Exactly the four raw values, case-sensitive; none for any other text.
    static std::optional<Pane> paneFromRawValue(const QString& raw);
    static QString title(Pane pane);
    static QString symbol(Pane pane);

    explicit SettingsPresenter(SettingsContext context, QObject* parent = nullptr);
    ~SettingsPresenter() override;

    // The services the panes are built with.
    SettingsContext& context() { return m_context; }

    Pane pane() const { return m_pane; }
    void setPane(Pane pane);
    int paneIndex() const { return static_cast<int>(m_pane); }
    QString paneTitle() const { return title(m_pane); }
    bool showsEnvironments() const { return m_pane == Pane::ClickUp; }
    bool showsReminders() const { return m_pane == Pane::Reminders; }
    bool showsMessages() const { return m_pane == Pane::Messages; }
    bool showsGeneral() const { return m_pane == Pane::General; }
    QVariantList panes() const;
    QString sidebarName() const { return QStringLiteral("Secciones de los ajustes"); }

    Q_INVOKABLE void selectIndex(int index);
    // The sidebar's keyboard: one pane up or down, stopping at either end.
    Q_INVOKABLE void selectPrevious();
    Q_INVOKABLE void selectNext();
    // Ctrl+Tab and Ctrl+Page Down (step 1), Ctrl+Shift+Tab and Ctrl+Page Up (step -1): the next or the
    // previous pane from anywhere in the window, going round past either end.
    Q_INVOKABLE void cyclePanes(int step);

    EnvironmentsPresenter* environments() const { return m_environments; }
    RemindersPresenter* reminders() const { return m_reminders; }
    MessagesPresenter* messages() const { return m_messages; }
    GeneralPresenter* general() const { return m_general; }

signals:
    void paneChanged();
    void environmentsChanged();
    void remindersChanged();
    void messagesChanged();
    void generalChanged();
    // "Probar recordatorio": a reminder is to come now; the window's owner connects it.
    void testReminderRequested();

private:
    void buildPane(Pane pane);

    SettingsContext m_context;
    Pane m_pane = Pane::ClickUp;
    // A pane's presenter stays until its pane is selected again: the view that binds to it is torn down
    // after the selection moves, and must never see it vanish under its bindings.
    QPointer<EnvironmentsPresenter> m_environments;
    QPointer<RemindersPresenter> m_reminders;
    QPointer<MessagesPresenter> m_messages;
    QPointer<GeneralPresenter> m_general;
};

} // namespace tavril
